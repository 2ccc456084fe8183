// Reading the Wacom library's little-endian records.
#pragma once

#include <cstdint>

namespace websocket::applications::vtpadserver::wacom_records {

inline uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Display size over sensor range; a tablet that reports no sensor range gives no scale
// rather than an infinite one.
inline float scale_factor(int32_t display, int32_t sensor) {
  return sensor > 0 ? static_cast<float>(display) / static_cast<float>(sensor) : 0.0f;
}

}  // namespace websocket::applications::vtpadserver::wacom_records
