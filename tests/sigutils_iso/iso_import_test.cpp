// Reading records into the model: derived properties, the vendor block, the model-type guess,
// the y rule, and what a failed import leaves behind.
#include "iso/iso_vendor_block.h"
#include "support.h"

using namespace sigutils_test;

namespace {

// Fields to place in the vendor block; empty strings are not set in the model at all.
struct Vendor {
  uint32_t model_type = 0;
  std::string pad_id{}, timestamp{}, software_name{};
  uint16_t sample_rate = 0;
  int16_t major = 0, minor = 0, revision = 0, build = 0;
};

// Builds the block from a model, then overwrites the model-type field with the 32-bit value, most
// significant byte first, so any value, including 0x80000065, can be placed there.
IsoVendorBlock vendor_block(const Vendor& v) {
  CSignatureData model;
  model.m_wModelType = 0;
  model.m_nSoftwareMajor = v.major;
  model.m_nSoftwareMinor = v.minor;
  model.m_nSoftwareRevision = v.revision;
  model.m_nSoftwareBuild = v.build;
  model.m_dSampleRate = v.sample_rate;
  if (!v.pad_id.empty()) model.SetPadId(v.pad_id.c_str());
  if (!v.timestamp.empty()) model.SetTimestamp(v.timestamp.c_str());
  if (!v.software_name.empty()) model.SetSoftwareName(v.software_name.c_str());
  IsoVendorBlock block = BuildIsoVendorBlock(model);
  for (int i = 0; i < 4; ++i) block[iso_vendor::kModelType + i] = static_cast<BYTE>(v.model_type >> (24 - 8 * i));
  return block;
}

void import(CSignatureData& model, const Bytes& bytes) {
  const CByteBuffer buffer = to_buffer(bytes);
  model.ImportIsoData(&buffer);
}

// When a block is given, it is attached to the record before the record is written and the bytes
// imported.
void import(CSignatureData& model, CIsoRecord& record, const IsoVendorBlock* block = nullptr) {
  if (block != nullptr) record.SetVantorelData(*block);
  import(model, write_record(record));
}

}  // namespace

TEST(SigIsoImport, DerivesSensorPropertiesFromTheChannels) {
  // make_record takes each sample as X, Y, T, F, while the model's points list pressure before
  // time, which is why the last two values swap in the result.
  CIsoRecord record = make_record(2000, 1000, 1024, {{10, 980, 0, 0}, {300, 499, 5, 512}});
  record.GetChannelDescription(iso_channel::kX).SetMinValue(-100);
  CSignatureData model;
  import(model, record);
  // The width is the X range: the maximum of 2000 less the minimum of -100.
  EXPECT_EQ(model.m_dSensorWidth, 2100);
  EXPECT_EQ(model.m_dSensorHeight, 1000);
  EXPECT_EQ(model.m_dDisplayWidth, 2100);
  EXPECT_EQ(model.m_dDisplayHeight, 1000);
  EXPECT_EQ(model.m_dDisplayResolution, 0);
  EXPECT_EQ(model.m_dMaxPressure, 1024);
  // The X scaling was stored as 39.375 for 1000 / 25.4, so the resolution comes back as 39.375 *
  // 25.4 rather than 1000.
  EXPECT_DOUBLE_EQ(model.m_dSensorXResolution, 39.375 * 25.4);
  EXPECT_DOUBLE_EQ(model.m_dSensorYResolution, 1000.125);
  // Without a vendor block.
  EXPECT_EQ(model.m_dSampleRate, 250);
  // 20 is the fallback when neither a vendor block nor the sensor guess names a model type.
  EXPECT_EQ(model.m_wModelType, 20);
  EXPECT_EQ(model.GetPadId(), nullptr);
  EXPECT_EQ(model.GetSoftwareName(), nullptr);
  EXPECT_EQ(model.m_nSoftwareMajor, -1);
  EXPECT_EQ(model.m_nSoftwareBuild, -1);
  // Y is turned over against the height of 1000: 980 becomes 20 and 499 becomes 501.
  EXPECT_EQ(points_of(model), (std::vector<Point>{{10, 20, 0, 0}, {300, 501, 512, 5}}));
  // Unlike a model given points through BorrowPoints, an imported model owns its points.
  EXPECT_TRUE(model.OwnsPoints());
}

TEST(SigIsoImport, TakesScalingOfOneWhenAbsentAndIgnoresOtherChannels) {
  using namespace iso_channel;
  CIsoRecord record;
  record.SetScaling(kDT, 1000);
  record.SetScaling(kZ, 1);
  record.AllocateSamples(1);
  record.Samples()[0].SetValue(IndexOf(kDT), 9);
  record.Samples()[0].SetValue(IndexOf(kZ), 77);
  Bytes bytes = write_record(record);
  bytes[8] |= 0xC0;  // include X and Y, with descriptions that hold nothing but a preamble
  bytes.insert(bytes.begin() + 10, {0x00, 0x00});
  // Samples grow by X and Y in front.
  bytes.insert(bytes.end() - 4, {0x80, 0x07, 0x80, 0x03});
  CSignatureData model;
  import(model, bytes);
  // With no scaling announced, X and Y count as 1, giving 1 * 25.4; width and maximum pressure
  // stay 0 without a maximum value.
  EXPECT_DOUBLE_EQ(model.m_dSensorXResolution, 25.4);
  EXPECT_DOUBLE_EQ(model.m_dSensorYResolution, 25.4);
  EXPECT_EQ(model.m_dSensorWidth, 0);
  EXPECT_EQ(model.m_dMaxPressure, 0);
  EXPECT_EQ(model.m_wModelType, 20);
  // Time 0: there is no T channel; y turned over against a height of 0.
  EXPECT_EQ(points_of(model), (std::vector<Point>{{7, -3, 0, 0}}));
}

TEST(SigIsoImport, TakesIdentificationFromTheVendorBlock) {
  CIsoRecord record = make_record(2000, 1000, 1024, {{0, 0, 0, 0}});
  // A 23-character timestamp and a negative revision are carried through as given.
  const IsoVendorBlock block = vendor_block({.model_type = 115, .pad_id = "1234567890123456",
                                             .timestamp = "12.12.2026 14:00:00 +01", .software_name = "VTPadCapt",
                                             .sample_rate = 333, .major = 9, .minor = 2, .revision = -3, .build = 4});
  CSignatureData model;
  import(model, record, &block);
  EXPECT_EQ(model.m_wModelType, 115);
  EXPECT_STREQ(model.GetPadId(), "1234567890123456");
  EXPECT_STREQ(model.GetTimestamp(), "12.12.2026 14:00:00 +01");
  EXPECT_STREQ(model.GetSoftwareName(), "VTPadCapt");
  EXPECT_EQ(model.m_dSampleRate, 333);
  EXPECT_EQ(model.m_nSoftwareMajor, 9);
  EXPECT_EQ(model.m_nSoftwareMinor, 2);
  EXPECT_EQ(model.m_nSoftwareRevision, -3);
  EXPECT_EQ(model.m_nSoftwareBuild, 4);
}

TEST(SigIsoImport, CutsVendorTextsThatFillTheirFields) {
  CIsoRecord record = make_record(2000, 1000, 1024, {{0, 0, 0, 0}});
  IsoVendorBlock block = vendor_block({.model_type = 0x80000065});
  // Each text field is filled to its full width, leaving no terminator.
  std::fill_n(block.begin() + iso_vendor::kPadId, iso_vendor::kPadIdWidth, 'P');
  std::fill_n(block.begin() + iso_vendor::kTimestamp, iso_vendor::kTimestampWidth, 'T');
  std::fill_n(block.begin() + iso_vendor::kSoftwareName, iso_vendor::kSoftwareNameWidth, 'S');
  CSignatureData model;
  import(model, record, &block);
  // Each text is cut to one character less than its field, keeping 16, 23 and 15 characters.
  EXPECT_EQ(std::string(model.GetPadId()), std::string(16, 'P'));
  EXPECT_EQ(std::string(model.GetTimestamp()), std::string(23, 'T'));
  EXPECT_EQ(std::string(model.GetSoftwareName()), std::string(15, 'S'));
  // A model type that is negative as a signed number counts as none: guessed, then 20.
  EXPECT_EQ(model.m_wModelType, 20);
}

TEST(SigIsoImport, GuessesOurPadsFromTheirSensor) {
  const struct {
    int32_t width, height, fmax;
    uint16_t model_type;
  } cases[] = {
      {8192, 4096, 1024, 101}, {5461, 4096, 1024, 111}, {12370, 7422, 1024, 115}, {43598, 27398, 1024, 20},
      {5738, 10206, 1024, 131}, {5461, 4096, 1023, 20}, {5462, 4096, 1024, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    CIsoRecord record = make_record(c.width, c.height, c.fmax, {{0, 0, 0, 0}});
    CSignatureData model;
    import(model, record);
    // A width above 32767 does not survive the signed maximum of X, so 121 is never recognised.
    EXPECT_EQ(model.m_wModelType, c.model_type);
  }
  // A vendor block that names no model lets the guess run too.
  CIsoRecord record = make_record(5461, 4096, 1024, {{0, 0, 0, 0}});
  const IsoVendorBlock none = vendor_block({.model_type = 0});
  CSignatureData model;
  import(model, record, &none);
  EXPECT_EQ(model.m_wModelType, 111);
}

TEST(SigIsoImport, KeepsYOnlyForEarlyVersionsOfOurCaptureSoftware) {
  const struct {
    const char* name;
    int16_t major, minor, revision, build;
    bool kept;
  } cases[] = {
      {"VTPadLib", 8, 3, 2, 3, true},      {"VTPadLib", 8, 3, 2, 4, false},    {"VTPadLib", -1, 3, 2, 3, false},
      {"VTPadLib", 8, 3, 2, -1, false},    {"vtpadlib", 8, 3, 2, 3, false},    {"VTPadCapt", 1, 0, 0, 0, true},
      {"VTPadLibNet", 0, 0, 0, 0, true},   {"VTPadServer", 1, 0, 0, 0, false}, {"VTPadLib", 0x108, 3, 2, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.major) + "." + std::to_string(c.build));
    CIsoRecord record = make_record(2000, 1000, 1024, {{5, 30, 0, 0}});
    const IsoVendorBlock block = vendor_block(
        {.model_type = 23, .software_name = c.name, .major = c.major, .minor = c.minor, .revision = c.revision, .build = c.build});
    CSignatureData model;
    import(model, record, &block);
    // Kept gives the stored 30; otherwise y is turned over against the height: 1000 - 30 = 970.
    EXPECT_EQ(model.Points()[0].y, c.kept ? 30 : 970);
  }
}

TEST(SigIsoImport, FailedImportLeavesTheModelAsItWas) {
  CSignatureData model;
  CIsoRecord record = make_record(2000, 1000, 1024, {{1, 2, 3, 4}});
  import(model, record);
  ASSERT_TRUE(model.HasPoints());
  model.SetPadId("keep");
  // The buffer's address is taken so the test can show that a failed import does not reallocate
  // it.
  const SignaturePoint* points = model.Points().data();
  Bytes bytes = write_record(record);
  bytes[32] = 7;  // the byte after the descriptions
  // Parsing must fail before anything is copied into the model, so points, sensor properties,
  // sample rate, model type and pad id all stay as the first import left them.
  EXPECT_TRUE(throws_vt_error([&] { import(model, bytes); }, E_INVALIDARG, L"pbtarrIsoData"));
  EXPECT_EQ(model.Points().data(), points);
  EXPECT_EQ(model.Points().size(), 1u);
  EXPECT_EQ(model.m_wModelType, 20);
  EXPECT_EQ(model.m_dSensorWidth, 2000);
  EXPECT_EQ(model.m_dSampleRate, 250);
  EXPECT_STREQ(model.GetPadId(), "keep");

  EXPECT_TRUE(throws_vt_error([&] { model.ImportIsoData(nullptr); }, E_POINTER, L"pbtarrIsoData"));
  const CByteBuffer empty;
  // An empty buffer is refused like a null one, with the same parameter name; 14 zero bytes get
  // past that check and fail in the record reader instead, naming pbtarrData.
  EXPECT_TRUE(throws_vt_error([&] { model.ImportIsoData(&empty); }, E_POINTER, L"pbtarrIsoData"));
  EXPECT_TRUE(throws_vt_error([&] { import(model, Bytes(14)); }, E_POINTER, L"pbtarrData"));
}

TEST(SigIsoImport, RecordWithoutSamplesGivesNoPoints) {
  CIsoRecord record = make_record(2000, 1000, 1024, {{1, 2, 3, 4}});
  Bytes bytes = write_record(record);
  // Drops the single 8-byte sample, so the sample count now ends the bytes and its last byte is
  // cleared from 1 to 0.
  bytes.resize(bytes.size() - 8);
  bytes[bytes.size() - 1] = 0;  // count 0
  CSignatureData model;
  import(model, bytes);
  EXPECT_FALSE(model.HasPoints());
  // Sensor properties are still derived from the descriptions.
  EXPECT_EQ(model.m_dSensorWidth, 2000);
}
