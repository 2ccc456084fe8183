// The system's own block in the extended data of an ISO record: the capturing pad and
// software, 111 bytes, big-endian numbers, NUL-terminated texts zero-filled to their width.
#ifndef VTPAD_SIGUTILS_ISO_ISO_VENDOR_BLOCK_H
#define VTPAD_SIGUTILS_ISO_ISO_VENDOR_BLOCK_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "win_types.h"

class CSignatureData;

inline constexpr std::size_t kIsoVendorBlockSize = 111;
using IsoVendorBlock = std::array<BYTE, kIsoVendorBlockSize>;

namespace iso_vendor {

inline constexpr std::size_t kLength = 0;
inline constexpr std::size_t kIdentifier = 2;
inline constexpr std::size_t kVersion = 6;
inline constexpr std::size_t kModelType = 8;
inline constexpr std::size_t kDeviceName = 12;
inline constexpr std::size_t kDeviceNameWidth = 24;
inline constexpr std::size_t kPadId = 36;
inline constexpr std::size_t kPadIdWidth = 17;
inline constexpr std::size_t kXResolution = 53;
inline constexpr std::size_t kYResolution = 55;
inline constexpr std::size_t kMaxPressure = 59;
inline constexpr std::size_t kSampleRate = 61;
inline constexpr std::size_t kTimestamp = 63;
inline constexpr std::size_t kTimestampWidth = 24;
inline constexpr std::size_t kSoftwareMajor = 87;
inline constexpr std::size_t kSoftwareMinor = 89;
inline constexpr std::size_t kSoftwareRevision = 91;
inline constexpr std::size_t kSoftwareBuild = 93;
inline constexpr std::size_t kSoftwareName = 95;
inline constexpr std::size_t kSoftwareNameWidth = 16;

}  // namespace iso_vendor

// The device name written for a model type; empty for types without one.
const char* IsoDeviceName(uint16_t wModelType) noexcept;

// Whether the bytes begin with a vendor block header: length 111, "VRD" and version 1.
bool IsIsoVendorBlock(std::span<const BYTE> bytes) noexcept;

// The block for the model's properties and identification; bytes not written stay 0.
IsoVendorBlock BuildIsoVendorBlock(const CSignatureData& model);

// Takes sample rate, model type, texts and versions into the model (through its setters).
void ApplyIsoVendorBlock(const IsoVendorBlock& block, CSignatureData& model);

#endif
