/*
 * An in-place iterative radix-2 transform of n = 2^nLogPoints complex values. The two arrays are
 * first reordered by bit-reversed index. Butterfly stages then run with block length doubling from
 * 2 to n, each stage reusing one twiddle per offset k across all blocks. Direction 1 ends by
 * dividing every value by n.
 */
#include "image/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "data/vt_error.h"

void FFT(double* pdReal, double* pdImaginary, int32_t nLogPoints, int32_t nDirection) {
  if (pdReal == nullptr) throw CVTError(E_POINTER, L"pdReal");
  if (pdImaginary == nullptr) throw CVTError(E_POINTER, L"pdImaginary");
  // Besides the header's lower bound, sizes above 2^30 points are rejected, and each array must
  // hold n values.
  if (nLogPoints <= 0 || nLogPoints > 30) throw CVTError(E_INVALIDARG, L"nLogPoints");
  const std::size_t n = std::size_t{1} << nLogPoints;

  // j is i with its bits reversed, kept by adding 1 from the top bit down; for n = 8, i = 1, 2, 3
  // give j = 4, 2, 6.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    // Swapping only when i < j moves each pair once; a second swap would undo it.
    if (i < j) {
      std::swap(pdReal[i], pdReal[j]);
      std::swap(pdImaginary[i], pdImaginary[j]);
    }
  }

  // Direction 1 takes the negative exponent, and any other value takes the positive one.
  const double sign = nDirection == 1 ? -1.0 : 1.0;
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const double angle = sign * 2.0 * std::numbers::pi / static_cast<double>(length);
    for (std::size_t k = 0; k < length / 2; ++k) {
      const double wr = std::cos(angle * static_cast<double>(k));
      const double wi = std::sin(angle * static_cast<double>(k));
      for (std::size_t start = 0; start < n; start += length) {
        const std::size_t a = start + k, b = a + length / 2;
        const double tr = pdReal[b] * wr - pdImaginary[b] * wi;
        const double ti = pdReal[b] * wi + pdImaginary[b] * wr;
        pdReal[b] = pdReal[a] - tr;
        pdImaginary[b] = pdImaginary[a] - ti;
        pdReal[a] += tr;
        pdImaginary[a] += ti;
      }
    }
  }

  if (nDirection == 1) {
    for (std::size_t i = 0; i < n; ++i) {
      pdReal[i] /= static_cast<double>(n);
      pdImaginary[i] /= static_cast<double>(n);
    }
  }
}
