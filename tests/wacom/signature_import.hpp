// SignData read back through the signature utilities library, as any caller of the library
// would: the points and properties a SignatureUtilsLib object holds after ImportSignData.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace wacom_test {

struct imported_signature {
  double sensor_width = 0, sensor_height = 0, x_resolution = 0, max_pressure = 0, sample_rate = 0;
  std::vector<std::array<double, 4>> points;  // x, y, p, t
};

// The library must be registered; nothing when the import fails.
std::optional<imported_signature> import_sign_data(const std::vector<uint8_t>& sign_data);

}  // namespace wacom_test
