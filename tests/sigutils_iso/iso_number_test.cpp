// The record's building blocks: the 16-bit scaling value, the offset-binary and 24-bit numbers,
// and the channel descriptions.
#include <cmath>
#include <limits>

#include "iso/iso_channel_description.h"
#include "iso/iso_number.h"
#include "support.h"

using namespace sigutils_test;

TEST(SigIsoFloat16, EncodesAndDecodesKnownValues) {
  const struct {
    float value;
    uint16_t stored;
    // read_back is what Get returns after encoding; it differs from value when 16 bits cannot hold
    // it exactly, as with 1000 / 25.4 and 0.1.
    float read_back;
  } cases[] = {
      {1000, 0xCFA0, 1000},
      {200, 0xBC80, 200},
      {1, 0x8000, 1},
      {65520, 0xFFFF, 65520},
      {static_cast<float>(1000 / 25.4), 0xA9D8, 39.375f},
      {32, 0xA800, 32},                        // a power of two: mantissa 0
      {1.0f / 65536, 0x0000, 1.0f / 65536},    // the smallest value
      {1.99999f, 0x8800, 2},                   // the mantissa rounds up and carries
      {0.1f, 0x64CD, 0.100006103515625f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const CIsoFloat16 number(c.value);
    EXPECT_EQ(number.GetStored(), c.stored);
    EXPECT_EQ(number.Get(), c.read_back);
    // The bytes are in wire order, high byte first.
    EXPECT_EQ(number.GetBytes()[0], c.stored >> 8);
    EXPECT_EQ(number.GetBytes()[1], c.stored & 0xFF);
  }
}

TEST(SigIsoFloat16, RefusesValuesItCannotHold) {
  // The refused values are zero, a negative, half the smallest value, values above the largest of
  // 65520, NaN and infinity; each error names fValue.
  const float refused[] = {0, -1, 1.0f / 131072, 65520.5f, 70000, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
  for (float value : refused) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(throws_vt_error([&] { CIsoFloat16 number(value); }, E_INVALIDARG, L"fValue"));
  }
}

TEST(SigIsoNumber, StoresInWireOrder) {
  CIsoInt16 fresh;
  // A default CIsoInt16 holds 0, stored as 0x8000 because values are offset by 0x8000.
  EXPECT_EQ(fresh.GetStored(), 0x8000);
  EXPECT_EQ(fresh.Get(), 0);
  // -1 + 0x8000 = 0x7FFF.
  EXPECT_EQ(CIsoInt16(-1).GetStored(), 0x7FFF);
  EXPECT_EQ(CIsoInt16(40000).Get(), 40000 - 65536);  // outside the range: low 16 bits
  const BYTE int_bytes[] = {0x87, 0xD0};
  // Reading from bytes: 0x87D0 - 0x8000 = 2000.
  EXPECT_EQ(CIsoInt16(int_bytes).Get(), 2000);

  const BYTE bytes[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(CIsoUInt16(bytes).Get(), 0x1234);
  // Each width reads only its own leading bytes of the same array, most significant first.
  EXPECT_EQ(CIsoUInt24(bytes).Get(), 0x123456u);
  EXPECT_EQ(CIsoUInt32(bytes).Get(), 0x12345678u);
  BYTE out[4] = {};
  CIsoUInt32(0xA1B2C3D4).Write(out);
  EXPECT_EQ(out[0], 0xA1);
  EXPECT_EQ(out[3], 0xD4);

  CIsoUInt24 count;
  // 0xFFFFFF is the largest 24-bit value; one more is refused and the old value is kept.
  count.Set(0xFFFFFF);
  EXPECT_EQ(count.Get(), 0xFFFFFFu);
  EXPECT_TRUE(throws_vt_error([&] { count.Set(0x1000000); }, E_INVALIDARG, L"dwValue"));
  EXPECT_EQ(count.Get(), 0xFFFFFFu);

  // Null byte pointers are refused both when reading and when writing.
  EXPECT_TRUE(throws_vt_error([] { CIsoUInt16 n(static_cast<const BYTE*>(nullptr)); }, E_POINTER, L"pBytes"));
  EXPECT_TRUE(throws_vt_error([] { CIsoUInt16(1).Write(nullptr); }, E_POINTER, L"pBytes"));
}

TEST(SigIsoChannelDescription, SettersAnnounceTheirValues) {
  CIsoChDescSigned x;
  // A fresh description is only its preamble byte, so its size is 1.
  EXPECT_EQ(x.GetSize(), 1u);
  EXPECT_EQ(x.GetMaxValue(), 0);
  x.SetScaling(39.375f);
  x.SetMinValue(-5);
  x.SetMaxValue(2000);
  x.SetDeviation(-3);
  EXPECT_EQ(x.GetPreamble(), 0xE8);
  // Each setter adds its field to the preamble and two bytes to the size: 1 + 4 * 2 = 9; the mean
  // was never set, so it stays out.
  EXPECT_EQ(x.GetSize(), 9u);
  EXPECT_EQ(x.GetMinValue(), -5);
  EXPECT_EQ(x.GetMeanValue(), 0);
  EXPECT_EQ(x.GetDeviation(), -3);

  Bytes written(x.GetSize());
  CIsoWriter writer(written);
  x.Write(writer);
  // Fields follow the preamble, with signed ones offset by 0x8000: -5 as 7FFB, 2000 as 87D0 and -3
  // as 7FFD.
  EXPECT_EQ(written, hex("E8 A9D8 7FFB 87D0 7FFD"));

  CIsoChDescUnsigned f;
  // Setting a field announces it even without a scaling: the preamble now announces the mean
  // alone.
  f.SetMeanValue(70000);  // low 16 bits
  EXPECT_EQ(f.GetMeanValue(), 70000 - 65536);
  EXPECT_EQ(f.GetPreamble(), 0x10);
}

TEST(SigIsoChannelDescription, ReadTakesWhatThePreambleAnnounces) {
  CIsoChDescUnsigned f;
  f.SetMinValue(7);
  f.SetMaxValue(9);
  // Scaling and mean only, plus the two bits that are merely kept.
  const Bytes bytes = hex("93 BC80 0033 FF");
  CIsoReader reader(bytes);
  // Read replaces what was set: fields whose bit is clear are reset to 0, and only announced ones
  // are consumed, so the trailing FF stays unread.
  f.Read(reader);
  EXPECT_EQ(reader.Position(), 5u);
  EXPECT_EQ(f.GetPreamble(), 0x93);
  ASSERT_NE(f.GetScalingValue(), nullptr);
  EXPECT_EQ(f.GetScalingValue()->Get(), 200);
  EXPECT_EQ(f.GetMinValue(), 0);  // dropped: its bit is clear
  EXPECT_EQ(f.GetMaxValue(), 0);
  EXPECT_EQ(f.GetMeanValue(), 0x33);
  // Size counts the announced fields only: 1 + 2 + 2 = 5.
  EXPECT_EQ(f.GetSize(), 5u);

  const Bytes truncated = hex("E0 A9D8 8000");
  CIsoReader short_reader(truncated);
  // The preamble announces more fields than the bytes hold, so reading runs out and throws.
  EXPECT_TRUE(throws_vt_error([&] { f.Read(short_reader); }, E_INVALIDARG, L"pbtarrIsoData"));
}

TEST(SigIsoChannelDescription, RecordKnowsOnlyTheSixteenChannels) {
  CIsoRecord record;
  // A channel must be exactly one of the known single-bit values, so zero, two bits at once and
  // bits outside the set are all refused.
  for (uint16_t bad : {0x0000, 0x0003, 0xC000}) {
    EXPECT_TRUE(throws_vt_error([&] { record.GetChannelDescription(bad); }, E_INVALIDARG, L"wChannel"));
    EXPECT_TRUE(throws_vt_error([&] { record.SetScaling(bad, 1); }, E_INVALIDARG, L"wChannel"));
  }
  EXPECT_NE(dynamic_cast<CIsoChDescSigned*>(&record.GetChannelDescription(iso_channel::kS)), nullptr);
  EXPECT_NE(dynamic_cast<CIsoChDescUnsigned*>(&record.GetChannelDescription(iso_channel::kDT)), nullptr);
  // A channel joins the record's channel mask only once it gets a scaling.
  EXPECT_EQ(record.GetChannels(), 0);
  record.SetScaling(iso_channel::kDT, 1000);
  EXPECT_EQ(record.GetChannels(), iso_channel::kDT);
  // A scaling of 0 is refused by the 16-bit scaling type, as in the number tests.
  EXPECT_TRUE(throws_vt_error([&] { record.SetScaling(iso_channel::kT, 0); }, E_INVALIDARG, L"fValue"));

  // Samples of the same count survive a second allocation; another count starts afresh.
  record.AllocateSamples(2);
  record.Samples()[1].SetValue(0, -7);
  record.AllocateSamples(2);
  EXPECT_EQ(record.Samples()[1].GetValue(0), -7);
  // The S channel's slot is not index 0, and it still holds the offset-binary zero.
  EXPECT_EQ(record.Samples()[1].GetStored(iso_channel::IndexOf(iso_channel::kS)), 0x8000);
  record.AllocateSamples(3);
  // A different count starts from zeroed samples.
  EXPECT_EQ(record.Samples()[1].GetValue(0), 0);
}
