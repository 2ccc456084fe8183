/*
 * Builds, checks and reads the 111-byte vendor block. BuildIsoVendorBlock fills a zeroed block
 * from a CSignatureData, IsIsoVendorBlock checks the header, and ApplyIsoVendorBlock copies fields
 * back into a model. Numbers go through the big-endian 16-bit helpers. Texts are bounded to one
 * byte less than their field width, so each field keeps a zero byte. Device names come from a
 * fixed model-type table.
 */
#include "iso/iso_vendor_block.h"

#include <cstring>
#include <string>

#include "data/signature_data.h"
#include "iso/iso_bytes.h"

namespace {

constexpr BYTE kBlockIdentifier[4] = {'V', 'R', 'D', 0};
constexpr uint16_t kBlockVersion = 1;

struct DeviceName {
  uint16_t model_type;
  const char* name;
};

// Searched linearly, first match wins; a model type that is not listed gets no name.
constexpr DeviceName kDeviceNames[] = {
    {20, "Tablet PC"},
    {23, "Wacom"},
    {101, "Vantorel Tarvo HID"},
    {102, "Vantorel Tarvo serial"},
    {111, "Vantorel Kelmo HID"},
    {112, "Vantorel Kelmo serial"},
    {115, "Vantorel Brenix USB"},
    {116, "Vantorel Brenix serial"},
    {121, "Vantorel Farnel USB"},
    {122, "Vantorel Farnel serial"},
    {123, "Vantorel Farnel IP"},
    {124, "Vantorel Farnel PD"},
    {131, "Vantorel Ruvik USB"},
    {132, "Vantorel Ruvik serial"},
    {133, "Vantorel Ruvik IP"},
};

// Only the low 16 bits of value are stored; larger values are cut, not clamped.
void store16(IsoVendorBlock& block, std::size_t offset, uint32_t value) {
  StoreBigEndian16(block.data() + offset, static_cast<uint16_t>(value));
}

// The model's setters keep every text within its field, terminator included.
void store_text(IsoVendorBlock& block, std::size_t offset, std::size_t width, const char* text) {
  if (text == nullptr) return;
  // Copies at most width - 1 bytes and no terminator. The terminator comes from the
  // zero-initialized block in BuildIsoVendorBlock. Null text leaves the field all zero.
  std::memcpy(block.data() + offset, text, strnlen(text, width - 1));
}

// A field that holds no zero byte ends where its terminator belongs, so the text never runs
// into the next field.
std::string load_text(const IsoVendorBlock& block, std::size_t offset, std::size_t width) {
  const char* field = reinterpret_cast<const char*>(block.data() + offset);
  // For example, a 17-byte pad id field with no zero byte yields its first 16 characters.
  return std::string(field, strnlen(field, width - 1));
}

int16_t load_signed16(const IsoVendorBlock& block, std::size_t offset) {
  return static_cast<int16_t>(LoadBigEndian16(block.data() + offset));
}

}  // namespace

const char* IsoDeviceName(uint16_t wModelType) noexcept {
  for (const DeviceName& entry : kDeviceNames) {
    if (entry.model_type == wModelType) return entry.name;
  }
  return "";
}

bool IsIsoVendorBlock(std::span<const BYTE> bytes) noexcept {
  // The size test comes first so the three reads stay in bounds. A longer span passes when its
  // first 111 bytes carry the header.
  return bytes.size() >= kIsoVendorBlockSize && LoadBigEndian16(&bytes[iso_vendor::kLength]) == kIsoVendorBlockSize &&
         LoadBigEndian16(&bytes[iso_vendor::kVersion]) == kBlockVersion &&
         std::memcmp(&bytes[iso_vendor::kIdentifier], kBlockIdentifier, sizeof kBlockIdentifier) == 0;
}

IsoVendorBlock BuildIsoVendorBlock(const CSignatureData& model) {
  using namespace iso_vendor;
  IsoVendorBlock block{};
  store16(block, kLength, kIsoVendorBlockSize);
  std::memcpy(block.data() + kIdentifier, kBlockIdentifier, sizeof kBlockIdentifier);
  store16(block, kVersion, kBlockVersion);
  // The model type fills only the low half of the 4-byte field at kModelType; the high half stays
  // 0.
  store16(block, kModelType + 2, model.m_wModelType);
  store_text(block, kDeviceName, kDeviceNameWidth, IsoDeviceName(model.m_wModelType));
  store_text(block, kPadId, kPadIdWidth, model.GetPadId());
  // The rounded values are then cut to 16 bits by store16.
  store16(block, kXResolution, static_cast<uint32_t>(RoundHalfUp(model.m_dSensorXResolution)));
  store16(block, kYResolution, static_cast<uint32_t>(RoundHalfUp(model.m_dSensorYResolution)));
  store16(block, kMaxPressure, static_cast<uint32_t>(RoundHalfUp(model.m_dMaxPressure)));
  store16(block, kSampleRate, static_cast<uint32_t>(RoundHalfUp(model.m_dSampleRate)));
  store_text(block, kTimestamp, kTimestampWidth, model.GetTimestamp());
  store16(block, kSoftwareMajor, static_cast<uint16_t>(model.m_nSoftwareMajor));
  store16(block, kSoftwareMinor, static_cast<uint16_t>(model.m_nSoftwareMinor));
  store16(block, kSoftwareRevision, static_cast<uint16_t>(model.m_nSoftwareRevision));
  store16(block, kSoftwareBuild, static_cast<uint16_t>(model.m_nSoftwareBuild));
  store_text(block, kSoftwareName, kSoftwareNameWidth, model.GetSoftwareName());
  return block;
}

void ApplyIsoVendorBlock(const IsoVendorBlock& block, CSignatureData& model) {
  using namespace iso_vendor;
  // Of the numeric properties only the sample rate is applied; the resolutions and pressure in the
  // block are not taken into the model.
  model.m_dSampleRate = LoadBigEndian16(block.data() + kSampleRate);
  // Both halves are read as one 32-bit value. Zero or a value with the high bit set becomes 0;
  // otherwise only the low 16 bits are kept. For example, halves 0x0001 and 0x0065 give 0x10065
  // and model type 101.
  const auto model_type = static_cast<int32_t>(static_cast<uint32_t>(LoadBigEndian16(block.data() + kModelType)) << 16 |
                                               LoadBigEndian16(block.data() + kModelType + 2));
  model.m_wModelType = model_type > 0 ? static_cast<uint16_t>(model_type) : 0;
  // An empty text leaves the model's current value as it is rather than clearing it.
  if (const std::string pad_id = load_text(block, kPadId, kPadIdWidth); !pad_id.empty()) {
    model.SetPadId(pad_id.c_str());
  }
  if (const std::string timestamp = load_text(block, kTimestamp, kTimestampWidth); !timestamp.empty()) {
    model.SetTimestamp(timestamp.c_str());
  }
  if (const std::string name = load_text(block, kSoftwareName, kSoftwareNameWidth); !name.empty()) {
    model.SetSoftwareName(name.c_str());
  }
  // The versions are read as signed, so a stored 0xFFFF becomes -1.
  model.m_nSoftwareMajor = load_signed16(block, kSoftwareMajor);
  model.m_nSoftwareMinor = load_signed16(block, kSoftwareMinor);
  model.m_nSoftwareRevision = load_signed16(block, kSoftwareRevision);
  model.m_nSoftwareBuild = load_signed16(block, kSoftwareBuild);
}
