#include "data/round_half_up.h"

#include <cmath>
#include <limits>

int32_t RoundHalfUp(double x) noexcept {
  if (std::isnan(x)) return 0;
  const double rounded = std::floor(x + 0.5);
  if (rounded >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (rounded <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}
