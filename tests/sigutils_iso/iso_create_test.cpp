// Writing the model as a record: the exact bytes for a small model, the vendor block, custom
// data, and the refusals.
#include "support.h"

using namespace sigutils_test;

namespace {

// The fixed header bytes that every expected record starts with.
const Bytes kHeader = hex("53444900 20313000 C140");
// The channel descriptions the fixture's sensor and rate produce, 24 bytes in all.
const Bytes kDescriptions = hex("E0 A9D8 8000 87D0   E0 A9D8 8000 83E8   80 CFA0   E0 BC80 0000 0400");
// Per sample X, Y, T, F; y turned over against the sensor height of 1000.
const Bytes kSamples = hex("800A 83D4 0000 0000   812C 81F3 0005 0200");

// The 111-byte vendor block the fixture writes, its text fields zero-padded to widths of 24, 17,
// 24 and 16 bytes.
Bytes vendor_block() {
  return concat({hex("006F 56524400 0001 00000065"), text_field("Vantorel Tarvo HID", 24), text_field("PAD-0001", 17),
                 hex("03E8 03E8 0000 0400 00C8"), text_field("2026-12-12 14:00:00", 24), hex("0003 0001 0000 0007"),
                 text_field("VTPadServer", 16)});
}

class SigIsoCreate : public ::testing::Test {
 protected:
  // Fills every property CreateIsoData needs, plus the identification that goes into the vendor
  // block.
  void SetUp() override {
    model_.m_dSensorXResolution = 1000;
    model_.m_dSensorYResolution = 1000;
    model_.m_dSensorWidth = 2000;
    model_.m_dSensorHeight = 1000;
    model_.m_dMaxPressure = 1024;
    model_.m_dSampleRate = 200;
    model_.m_wModelType = 101;
    model_.SetPadId("PAD-0001");
    model_.SetTimestamp("2026-12-12 14:00:00");
    model_.SetSoftwareName("VTPadServer");
    model_.m_nSoftwareMajor = 3;
    model_.m_nSoftwareMinor = 1;
    model_.m_nSoftwareRevision = 0;
    model_.m_nSoftwareBuild = 7;
    lend({{10, 20, 0, 1000}, {300.4, 500.5, 512, 1005}});
  }
  // Points are kept in points_ because the model only borrows them; the buffer must live as long
  // as the model reads it, and each call replaces it right before BorrowPoints.
  void lend(const std::vector<Point>& points) {
    points_ = make_points(points);
    model_.BorrowPoints(points_.data(), static_cast<DWORD>(points_.size()));
  }
  Bytes create(int32_t options, const CByteBuffer* custom = nullptr, int32_t blocks = 0) {
    CByteBuffer out;
    model_.CreateIsoData(&out, options, custom, blocks);
    return to_vector(out);
  }

  CSignatureData model_;
  std::vector<SignaturePoint> points_;
};

}  // namespace

TEST_F(SigIsoCreate, WritesKnownModelByteForByte) {
  // 55 bytes without extras: 10 of header, 24 of descriptions, 5 before the samples and 8 for each
  // of the two samples; option 1 adds a 10-byte extended-data header and the vendor block.
  EXPECT_EQ(create(0), concat({kHeader, kDescriptions, hex("00 00 000002"), kSamples}));
  EXPECT_EQ(create(1), concat({kHeader, kDescriptions, hex("00 80 000002"), kSamples,
                               hex("0077 49434400 0001 0001"), vendor_block()}));
  // Only bit 0 of the options counts.
  EXPECT_EQ(create(0xFE).size(), 55u);
  // 3 has bit 0 set, so it gives the full 55 + 10 + 111 bytes.
  EXPECT_EQ(create(3).size(), 55u + 121u);
}

TEST_F(SigIsoCreate, OnePointGivesTheSmallestRecords) {
  lend({{1, 2, 3, 4}});
  // One sample fewer: 55 - 8 = 47, and 47 + 121 = 168 with the vendor block.
  EXPECT_EQ(create(0).size(), 47u);
  EXPECT_EQ(create(1).size(), 168u);
}

TEST_F(SigIsoCreate, VendorBlockLeavesUnsetFieldsZero) {
  model_.Reset();
  model_.m_dSensorXResolution = model_.m_dSensorYResolution = 1000;
  model_.m_dSensorWidth = 2000;
  model_.m_dSensorHeight = 1000;
  model_.m_dMaxPressure = 1024;
  // The fields Reset cleared are written as zeros, the sample-rate word included, while the four
  // version words come out as FFFF.
  model_.m_wModelType = 7;  // no device name
  lend({{0, 0, 0, 0}});
  const Bytes record = create(1);
  // The vendor block is the last 111 bytes of the record.
  const Bytes block(record.end() - 111, record.end());
  EXPECT_EQ(block, concat({hex("006F 56524400 0001 00000007"), Bytes(24 + 17), hex("03E8 03E8 0000 0400 0000"),
                           Bytes(24), hex("FFFF FFFF FFFF FFFF"), Bytes(16)}));
}

TEST_F(SigIsoCreate, AppendsCustomDataOnlyWithTheVendorBlock) {
  const Bytes custom = hex("000C 43555300 0001 AABBCCDD");
  const CByteBuffer buffer = to_buffer(custom);
  const Bytes plain = create(1);

  const Bytes with_custom = create(1, &buffer, 1);
  // Custom data is appended after the vendor block unchanged, and the extended-data header in
  // front of the vendor block changes with it.
  ASSERT_EQ(with_custom.size(), plain.size() + custom.size());
  EXPECT_EQ(Bytes(with_custom.begin() + 55, with_custom.begin() + 65), hex("0083 49434400 0001 0002"));
  EXPECT_EQ(Bytes(with_custom.begin() + 65, with_custom.begin() + 176), vendor_block());
  EXPECT_EQ(Bytes(with_custom.end() - 12, with_custom.end()), custom);

  EXPECT_EQ(create(1, &buffer, 3)[64], 4);   // 1 + the caller's block count
  // A block count of zero or below, or an empty buffer, drops the custom data and yields the
  // record without it.
  EXPECT_EQ(create(1, &buffer, 0), plain);   // no blocks: no custom data
  EXPECT_EQ(create(1, &buffer, -2), plain);
  const CByteBuffer empty;
  EXPECT_EQ(create(1, &empty, 1), plain);
  EXPECT_EQ(create(0, &buffer, 1).size(), 55u);  // no vendor block: no extended data at all
}

TEST_F(SigIsoCreate, RefusesCustomDataThatTheLengthFieldCannotDescribe) {
  const CByteBuffer largest = to_buffer(Bytes(65416, 0x5A));
  // 65416 bytes is the largest custom payload accepted; one byte more is refused, naming
  // pCustomData.
  EXPECT_EQ(create(1, &largest, 1).size(), 176u + 65416u);
  const CByteBuffer too_large = to_buffer(Bytes(65417, 0x5A));
  EXPECT_TRUE(throws_vt_error([&] { create(1, &too_large, 1); }, E_INVALIDARG, L"pCustomData"));
}

TEST_F(SigIsoCreate, RefusesMissingPropertiesInOrder) {
  const struct {
    double CSignatureData::*property;
    const wchar_t* name;
  } required[] = {{&CSignatureData::m_dSensorWidth, L"SensorWidth"},
                  {&CSignatureData::m_dSensorHeight, L"SensorHeight"},
                  {&CSignatureData::m_dSensorXResolution, L"SensorXResolution"},
                  {&CSignatureData::m_dSensorYResolution, L"SensorYResolution"},
                  {&CSignatureData::m_dMaxPressure, L"MaxPressure"}};
  model_.m_dSampleRate = 0;  // not required
  // Every required property starts invalid; each pass expects the error to name the first one
  // still invalid and then repairs it, so the loop also pins the order of the checks.
  for (const auto& r : required) model_.*r.property = -1;
  for (const auto& r : required) {
    SCOPED_TRACE(r.name);
    CByteBuffer out;
    EXPECT_TRUE(throws_vt_error([&] { model_.CreateIsoData(&out, 1, nullptr, 0); }, VTSIG_PROPERTY_NOT_POSITIVE,
                                r.name));
    model_.*r.property = 1000;
  }
  // A null output buffer is refused even though all properties are now valid.
  EXPECT_TRUE(throws_vt_error([&] { model_.CreateIsoData(nullptr, 0, nullptr, 0); }, E_POINTER, L"pbtarrSignData"));
}

TEST_F(SigIsoCreate, RefusesWhatTheRecordCannotHold) {
  lend({});
  EXPECT_TRUE(throws_vt_error([&] { create(0); }, E_UNEXPECTED, L"No samples set!"));
  lend({{1, 2, 3, 4}});
  // 0.0001 / 25.4 becomes the Y scaling, which is too small for CIsoFloat16.
  model_.m_dSensorYResolution = 0.0001;  // a scaling below 2^-16
  EXPECT_TRUE(throws_vt_error([&] { create(0); }, E_INVALIDARG, L"fValue"));

  CIsoRecord record;
  CByteBuffer out;
  EXPECT_TRUE(throws_vt_error([&] { record.Write(nullptr, nullptr, 0); }, E_POINTER, L"pbtarrData"));
  // The record checks its output pointer, then samples, then channels; none of these failures
  // writes anything to out.
  EXPECT_TRUE(throws_vt_error([&] { record.Write(&out, nullptr, 0); }, E_UNEXPECTED, L"No samples set!"));
  record.AllocateSamples(1);
  EXPECT_TRUE(throws_vt_error([&] { record.Write(&out, nullptr, 0); }, E_UNEXPECTED, L"No channels specified!"));
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(SigIsoCreate, WrapsCoordinatesAndTimesModulo65536) {
  // Coordinates are offset by 0x8000 and keep only their low 16 bits.
  lend({{40000, -40000, 70000, -5}, {-40000, 1000, 1, 69995}});
  const CByteBuffer bytes = to_buffer(create(0));
  const CIsoRecord record = CIsoRecord::Parse(&bytes);
  using namespace iso_channel;
  const auto stored = [&](std::size_t i, uint16_t channel) { return record.Samples()[i].GetStored(IndexOf(channel)); };
  EXPECT_EQ(stored(0, kX), 0x1C40);                      // 40000 + 0x8000 - 65536
  EXPECT_EQ(stored(1, kX), 0xE3C0);                      // -40000 + 0x8000 + 65536
  EXPECT_EQ(stored(0, kY), (1000 + 40000 + 0x8000) & 0xFFFF);
  EXPECT_EQ(stored(0, kF), 70000 - 65536);
  // Times are stored relative to the first sample: -5 becomes 0 and 69995 becomes 70000, which
  // wraps to 4464.
  EXPECT_EQ(stored(0, kT), 0);
  EXPECT_EQ(stored(1, kT), 70000 - 65536);
}

TEST_F(SigIsoCreate, DividesResolutionsBeyondTheScalingRange) {
  // 78740 is above the largest scaling of 65520, so the scaling is clamped and values are divided
  // by 78740 / 65520 ≈ 1.2018.
  model_.m_dSensorXResolution = 2000000;  // 78740 lines per millimetre
  model_.m_dMaxPressure = 400000;         // 78125 per unit
  lend({{1000, 0, 100000, 0}});
  const CByteBuffer bytes = to_buffer(create(0));
  const CIsoRecord record = CIsoRecord::Parse(&bytes);
  using namespace iso_channel;
  EXPECT_EQ(record.GetChannelDescription(kX).GetScalingValue()->GetStored(), 0xFFFF);
  EXPECT_EQ(record.GetChannelDescription(kF).GetScalingValue()->GetStored(), 0xFFFF);
  EXPECT_EQ(record.Samples()[0].GetValue(IndexOf(kX)), 832);    // 1000 / 1.2018
  // Pressure is handled the same way: 78125 / 65520 ≈ 1.1924.
  EXPECT_EQ(record.Samples()[0].GetValue(IndexOf(kF)), 83866 - 65536);  // 100000 / 1.1924, low 16 bits
}
