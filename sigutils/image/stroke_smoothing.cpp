/*
 * Smooths one stroke in place. Pressure is low-pass filtered by a transform of direction -1,
 * cutting the middle bins, and a transform back. Then, for a window of at least 2, x and y are
 * replaced by running means over points that have already been rewritten. The last point's
 * neighbourhood is re-averaged and its pressure tapered.
 */
#include "image/stroke_smoothing.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "data/vt_error.h"
#include "image/fft.h"

namespace {

// Turns a failed allocation into CVTError E_OUTOFMEMORY naming szName.
std::vector<double> ZeroArray(std::size_t n, const wchar_t* szName) {
  try {
    return std::vector<double>(n, 0.0);
  } catch (const std::bad_alloc&) {
    throw CVTError(E_OUTOFMEMORY, szName);
  }
}

void LowPassPressure(SignaturePoint* pSigPnt, int32_t nPoints) {
  // n is the smallest power of two not below nPoints, and at least 2. For example, 5 points give
  // nLog 3 and n 8, and 1 point gives n 2.
  int32_t nLog = 1;
  while ((int64_t{1} << nLog) < nPoints) ++nLog;
  const std::size_t n = std::size_t{1} << nLog;
  std::vector<double> real = ZeroArray(n, L"pdReal");
  std::vector<double> imaginary = ZeroArray(n, L"pdImaginary");
  for (int32_t i = 0; i < nPoints; ++i) real[static_cast<std::size_t>(i)] = pSigPnt[i].p;
  FFT(real.data(), imaginary.data(), nLog, -1);
  // Only for n of 32 or more: bins 0 to 9 and the last 11 are kept. For n 32 that zeroes bins 10
  // to 20.
  if (n > 21) {
    std::fill(real.begin() + 10, real.end() - 11, 0.0);
    std::fill(imaginary.begin() + 10, imaginary.end() - 11, 0.0);
  }
  FFT(real.data(), imaginary.data(), nLog, 1);
  for (int32_t i = 0; i < nPoints; ++i) {
    const double value = real[static_cast<std::size_t>(i)];
    // A result that is not positive becomes 1.0.
    pSigPnt[i].p = value > 0 ? value : 1.0;
  }
}

// Point target takes the means of x and y over points first to last.
void AverageInto(SignaturePoint* pSigPnt, int32_t target, int32_t first, int32_t last) {
  double x = 0, y = 0;
  for (int32_t k = first; k <= last; ++k) {
    x += pSigPnt[k].x;
    y += pSigPnt[k].y;
  }
  const double count = last - first + 1;
  pSigPnt[target].x = x / count;
  pSigPnt[target].y = y / count;
}

// The factor starts at 0.9 and is raised to the power 1.25 per point. It is raised once more below
// 500 Hz and twice more below 250 Hz, so ends fade faster at low rates: the second factor is about
// 0.877 at 500 Hz or more and about 0.773 below 250 Hz.
void TaperEnd(SignaturePoint* pSigPnt, int32_t first, int32_t last, double dSampleRate) {
  double f = 0.9;
  for (int32_t k = first; k <= last; ++k) {
    pSigPnt[k].p *= f;
    f = std::pow(f, 1.25);
    if (dSampleRate < 500) f = std::pow(f, 1.25);
    if (dSampleRate < 250) {
      f = std::pow(f, 1.25);
      f = std::pow(f, 1.25);
    }
  }
}

}  // namespace

void SmoothStroke(SignaturePoint* pSigPnt, int32_t nPoints, int32_t nSmoothPoints, double dSampleRate) {
  RequirePositive(dSampleRate, L"SampleRate");
  if (pSigPnt == nullptr) throw CVTError(E_POINTER, L"pSigPnt");
  if (nPoints < 1) throw CVTError(E_INVALIDARG, L"nPoints");
  if (nSmoothPoints < 0) throw CVTError(E_INVALIDARG, L"nSmoothPoints");

  LowPassPressure(pSigPnt, nPoints);
  if (nSmoothPoints < 2) return;

  for (int32_t i = 0; i < nPoints; ++i) {
    // For a window of 4 at i 3, s is -1 and c is 2, so s becomes 0 and points 0 to 2 are averaged
    // into point 1.
    int32_t s = i - nSmoothPoints;
    int32_t c = nSmoothPoints / 2;
    if (s < 0) {
      c += static_cast<int32_t>(std::floor(s * 0.5 + 0.5));
      s = 0;
    }
    if (i < nPoints - 1) {
      if (i - s > 0 && i - c >= 0 && i - c < nPoints) AverageInto(pSigPnt, i - c, s, i - 1);
      continue;
    }
    // Each j averages points j to i into their rounded-up centre. With a window of 4 and i 9, j 5
    // fills point 7 and j 8 fills point 8.
    for (int32_t j = std::max(0, i - nSmoothPoints); j <= i - 1; ++j) {
      const int32_t m = i - j + 1;
      AverageInto(pSigPnt, i - static_cast<int32_t>(std::floor((m - 1) * 0.5 + 0.5)), j, i);
    }
    TaperEnd(pSigPnt, s, i, dSampleRate);
  }
}
