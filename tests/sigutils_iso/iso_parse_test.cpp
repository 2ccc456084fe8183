// Reading records: what is taken, what is refused, and the extended data that is ignored.
#include <functional>

#include "support.h"

using namespace sigutils_test;

namespace {

// X, Y, T, F with two samples; the descriptions end at offset 34.
const Bytes kRecord = hex("53444900 20313000 C140"
                          "E0 A9D8 8000 87D0   E0 A9D8 8000 83E8   80 CFA0   E0 BC80 0000 0400"
                          "00 00 000002"
                          "800A 83D4 0000 0000   812C 81F3 0005 0200");
// The three-byte sample count starts at kAfterDescriptions + 2. Because of that, cutting at +4
// ends inside the count, and setting the byte at +2 to 0xFF asks for far more samples than follow.
constexpr std::size_t kAfterDescriptions = 34;

// The length 0x77 = 119 counts the bytes after the length field: the 8 further header bytes plus
// the 111-byte vendor block. So 118 is refused and 120 runs past the record.
const Bytes kExtendedHeader = hex("0077 49434400 0001 0001");
// The block's own leading length, 0x6F = 111, counts the whole block including itself, and a value
// of 110 makes it ignored.
const Bytes kVendorBlock = concat({hex("006F 56524400 0001 00000065"), Bytes(24), text_field("PAD-7", 17),
                                   hex("03E8 03E8 0000 0400 00C8"), Bytes(24), hex("0003 0001 0000 0007"),
                                   text_field("VTPadServer", 16)});

// The flag goes in the byte after the zero that closes the descriptions, and the extended data is
// appended after the samples. The two samples are therefore read exactly as in kRecord.
Bytes with_extended_data(const Bytes& extended) {
  Bytes record = kRecord;
  record[kAfterDescriptions + 1] = 0x80;
  record.insert(record.end(), extended.begin(), extended.end());
  return record;
}

// CIsoRecord::Parse throws a CVTError on refused input, and that error reaches the caller
// unchanged.
CIsoRecord parse(const Bytes& bytes) {
  const CByteBuffer buffer = to_buffer(bytes);
  return CIsoRecord::Parse(&buffer);
}

}  // namespace

TEST(SigIsoParse, ReadsHeaderDescriptionsAndSamples) {
  const CIsoRecord record = parse(kRecord);
  using namespace iso_channel;
  // The mask is the two bytes at offsets 8 and 9 of kRecord. The refusal cases drop X, Y or T
  // through byte 8 and add a channel through byte 9.
  EXPECT_EQ(record.GetChannels(), 0xC140);
  EXPECT_EQ(record.GetChannelDescription(kX).GetMaxValue(), 2000);
  EXPECT_EQ(record.GetChannelDescription(kY).GetMaxValue(), 1000);
  EXPECT_EQ(record.GetChannelDescription(kT).GetScalingValue()->Get(), 1000);
  EXPECT_EQ(record.GetChannelDescription(kF).GetMaxValue(), 1024);
  // Z is not in the mask, so its description keeps a zero preamble.
  EXPECT_EQ(record.GetChannelDescription(kZ).GetPreamble(), 0);
  ASSERT_EQ(record.GetSampleCount(), 2u);
  const CIsoSample& second = record.Samples()[1];
  EXPECT_EQ(second.GetValue(IndexOf(kX)), 300);
  EXPECT_EQ(second.GetValue(IndexOf(kY)), 499);
  EXPECT_EQ(second.GetValue(IndexOf(kT)), 5);
  EXPECT_EQ(second.GetValue(IndexOf(kF)), 512);
  // Without the extended-data flag there is no vendor data.
  EXPECT_EQ(record.GetVantorelData(), nullptr);
  // What was read writes back unchanged.
  EXPECT_EQ(write_record(record), kRecord);
}

TEST(SigIsoParse, RefusesMalformedRecords) {
  using Edit = std::function<void(Bytes&)>;
  // The thrown CVTError must carry exactly hr and name, and `what` labels the trace.
  const struct {
    const char* what;
    Edit edit;
    HRESULT hr;
    const wchar_t* name;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, E_POINTER, L"pbtarrData"},
      {"14 bytes", [](Bytes& b) { b.resize(14); }, E_POINTER, L"pbtarrData"},
      {"identifier", [](Bytes& b) { b[2] = 'J'; }, E_INVALIDARG, L"pbtarrIsoData"},
      {"identifier without zero", [](Bytes& b) { b[3] = ' '; }, E_INVALIDARG, L"pbtarrIsoData"},
      {"version", [](Bytes& b) { b[6] = '1'; }, E_INVALIDARG, L"pbtarrIsoData"},
      {"no X", [](Bytes& b) { b[8] = 0x40; }, E_INVALIDARG, L"pbtarrIsoData"},
      {"no Y", [](Bytes& b) { b[8] = 0x80; }, E_INVALIDARG, L"pbtarrIsoData"},
      {"no time", [](Bytes& b) { b[8] = 0xC0; }, E_INVALIDARG, L"pbtarrIsoData"},
      {"byte after descriptions", [](Bytes& b) { b[kAfterDescriptions] = 1; }, E_INVALIDARG, L"pbtarrIsoData"},
      {"ends in descriptions", [](Bytes& b) { b.resize(20); }, E_INVALIDARG, L"pbtarrIsoData"},
      {"ends before count", [](Bytes& b) { b.resize(kAfterDescriptions + 4); }, E_INVALIDARG, L"pbtarrIsoData"},
      {"ends in samples", [](Bytes& b) { b.pop_back(); }, E_INVALIDARG, L"pbtarrIsoData"},
      {"count beyond the bytes", [](Bytes& b) { b[kAfterDescriptions + 2] = 0xFF; }, E_INVALIDARG, L"pbtarrIsoData"},
      {"more channels than bytes", [](Bytes& b) { b[9] = 0x41; }, E_INVALIDARG, L"pbtarrIsoData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = kRecord;
    c.edit(bytes);
    EXPECT_TRUE(throws_vt_error([&] { parse(bytes); }, c.hr, c.name));
  }
  // A null buffer is refused as a pointer error under the same parameter name as a buffer that is
  // too short.
  EXPECT_TRUE(throws_vt_error([] { CIsoRecord::Parse(nullptr); }, E_POINTER, L"pbtarrData"));
}

TEST(SigIsoParse, AcceptsTimeDifferencesInPlaceOfTimes) {
  Bytes bytes = kRecord;
  bytes[8] = 0xC0;
  // The third value of each sample (5 in the second) lands in DT, and T reads 0 because it is no
  // longer in the mask.
  bytes[9] = 0xC0;  // X, Y, DT, F: the T description is read as DT's
  const CIsoRecord record = parse(bytes);
  EXPECT_EQ(record.GetChannels(), 0xC0C0);
  EXPECT_EQ(record.Samples()[1].GetValue(iso_channel::IndexOf(iso_channel::kDT)), 5);
  EXPECT_EQ(record.Samples()[1].GetValue(iso_channel::IndexOf(iso_channel::kT)), 0);
}

TEST(SigIsoParse, SkipsValuesOfChannelsMarkedNotToBeTaken) {
  Bytes bytes = kRecord;
  // E4 in place of E0 marks F as not taking samples. F comes last in each sample, so T before it
  // still reads 5.
  bytes[27] = 0xE4;  // F's preamble
  const CIsoRecord record = parse(bytes);
  EXPECT_FALSE(record.GetChannelDescription(iso_channel::kF).TakesSamples());
  EXPECT_EQ(record.Samples()[1].GetValue(iso_channel::IndexOf(iso_channel::kF)), 0);
  EXPECT_EQ(record.Samples()[1].GetValue(iso_channel::IndexOf(iso_channel::kT)), 5);
  // Written again, the channel keeps its place in every sample, so a reader stays in step.
  const Bytes rewritten = write_record(record);
  // The same size shows that F's two bytes are still written in every sample.
  EXPECT_EQ(rewritten.size(), kRecord.size());
  const CIsoRecord again = parse(rewritten);
  // An X of 300 in the second sample shows the samples did not shift.
  EXPECT_EQ(again.Samples()[1].GetValue(iso_channel::IndexOf(iso_channel::kX)), 300);
  EXPECT_EQ(write_record(again), rewritten);
}

TEST(SigIsoParse, TakesTheVendorBlock) {
  const Bytes bytes = with_extended_data(concat({kExtendedHeader, kVendorBlock}));
  const CIsoRecord record = parse(bytes);
  ASSERT_NE(record.GetVantorelData(), nullptr);
  // The block is kept byte for byte, its own length included.
  EXPECT_EQ(Bytes(record.GetVantorelData()->begin(), record.GetVantorelData()->end()), kVendorBlock);
  EXPECT_EQ(write_record(record), bytes);
}

TEST(SigIsoParse, KeepsTheVendorBlockInFrontOfCustomData) {
  const Bytes custom = hex("0008 43555300 0001");
  Bytes header = kExtendedHeader;
  // The header length grows by the 8-byte custom block, and the block count in byte 9 becomes 2.
  header[1] = 0x77 + 8;
  header[9] = 2;
  const CIsoRecord record = parse(with_extended_data(concat({header, kVendorBlock, custom})));
  ASSERT_NE(record.GetVantorelData(), nullptr);
  EXPECT_EQ(Bytes(record.GetVantorelData()->begin(), record.GetVantorelData()->end()), kVendorBlock);
}

TEST(SigIsoParse, IgnoresMalformedExtendedData) {
  using Edit = std::function<void(Bytes&)>;
  // From at, the byte at +1 is the low length byte, +7 the version, +9 the block count, +11 the
  // vendor block's low length byte, +12 its first identifier byte and +17 its version.
  const std::size_t at = kRecord.size();  // start of the extended data
  const struct {
    const char* what;
    Edit edit;
  } cases[] = {
      {"flag clear", [](Bytes& b) { b[kAfterDescriptions + 1] = 0x00; }},
      {"length 118", [=](Bytes& b) { b[at + 1] = 118; }},
      {"length beyond the record", [=](Bytes& b) { b[at + 1] = 120; }},
      {"identifier", [=](Bytes& b) { b[at + 2] = 'X'; }},
      {"version 2", [=](Bytes& b) { b[at + 7] = 2; }},
      {"no blocks", [=](Bytes& b) { b[at + 9] = 0; }},
      {"block length 110", [=](Bytes& b) { b[at + 11] = 110; }},
      {"block identifier", [=](Bytes& b) { b[at + 12] = 'W'; }},
      {"block version 2", [=](Bytes& b) { b[at + 17] = 2; }},
      {"cut in the block", [](Bytes& b) { b.pop_back(); }},
      {"cut in the header", [=](Bytes& b) { b.resize(at + 5); }},
      {"nothing after the flag", [=](Bytes& b) { b.resize(at); }},
  };
  // Each case must still parse both samples: only the vendor data is dropped, never the record.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = with_extended_data(concat({kExtendedHeader, kVendorBlock}));
    c.edit(bytes);
    const CIsoRecord record = parse(bytes);
    EXPECT_EQ(record.GetVantorelData(), nullptr);
    EXPECT_EQ(record.GetSampleCount(), 2u);
  }
}
