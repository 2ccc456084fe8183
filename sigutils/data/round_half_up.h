#ifndef VTPAD_SIGUTILS_DATA_ROUND_HALF_UP_H
#define VTPAD_SIGUTILS_DATA_ROUND_HALF_UP_H

#include <cstdint>

// floor(x + 0.5). Results beyond the 32-bit range saturate and NaN gives 0, so no caller
// meets undefined behaviour on odd input.
int32_t RoundHalfUp(double x) noexcept;

#endif
