// The sixteen channels of an ISO/IEC 19794-7 record. A channel is named by its bit in the
// channel inclusion field; channel order runs from the most significant bit down.
#ifndef VTPAD_SIGUTILS_ISO_ISO_CHANNELS_H
#define VTPAD_SIGUTILS_ISO_ISO_CHANNELS_H

#include <cstdint>

namespace iso_channel {

inline constexpr int kCount = 16;

inline constexpr uint16_t kX = 0x8000;
inline constexpr uint16_t kY = 0x4000;
inline constexpr uint16_t kZ = 0x2000;
inline constexpr uint16_t kVX = 0x1000;
inline constexpr uint16_t kVY = 0x0800;
inline constexpr uint16_t kAX = 0x0400;
inline constexpr uint16_t kAY = 0x0200;
inline constexpr uint16_t kT = 0x0100;
inline constexpr uint16_t kDT = 0x0080;
inline constexpr uint16_t kF = 0x0040;
inline constexpr uint16_t kS = 0x0020;
inline constexpr uint16_t kTX = 0x0010;
inline constexpr uint16_t kTY = 0x0008;
inline constexpr uint16_t kA = 0x0004;
inline constexpr uint16_t kE = 0x0002;
inline constexpr uint16_t kR = 0x0001;

// Positions, velocities, accelerations, the tip switch and the tilts can be negative.
inline constexpr uint16_t kSignedChannels = kX | kY | kVX | kVY | kAX | kAY | kS | kTX | kTY;

constexpr uint16_t Bit(int index) noexcept { return static_cast<uint16_t>(0x8000u >> index); }

constexpr bool IsSigned(int index) noexcept { return (kSignedChannels & Bit(index)) != 0; }

// The position of a single channel bit in channel order, or -1 for anything else.
constexpr int IndexOf(uint16_t wChannel) noexcept {
  for (int i = 0; i < kCount; ++i) {
    if (Bit(i) == wChannel) return i;
  }
  return -1;
}

}  // namespace iso_channel

#endif
