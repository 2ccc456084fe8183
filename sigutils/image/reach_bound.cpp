#include "image/reach_bound.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A chord's ends move by a few units in the last place of the coordinates under rounding; the
// bound asks for a billionth of them more. The squared half chord is reckoned as the chords
// reckon it (reach * reach - dy * dy), so where they cancel they cancel alike.
CReachBound::CReachBound(double cx, double cy, double reach, int64_t width) noexcept
    : m_cx(cx), m_cy(cy), m_reach2(reach * reach), m_width(width) {
  const double dRounding = 1e-9 * (1 + std::abs(cx) + std::abs(reach));
  m_margin = 4 * dRounding * std::abs(reach) + dRounding * dRounding;
}

// The pixel before a and the one after b lie beyond the half chord h on their sides: their
// centres' distances from cx exceed it, squared, with the margin.
bool CReachBound::Within(int64_t y, int64_t a, int64_t b) const noexcept {
  if (a > b) return false;
  const double dy = static_cast<double>(y) + 0.5 - m_cy;
  const double limit = m_reach2 - dy * dy + m_margin;
  auto beyond = [limit](double d) { return d > 0 && d * d > limit; };
  return (a == 0 || beyond(m_cx - (static_cast<double>(a) - 0.5))) &&
         (b == m_width - 1 || beyond(static_cast<double>(b) + 1.5 - m_cx));
}

bool CReachBound::RowsWithin(int64_t first, int n, const CSettledPixels::Run* runs) const noexcept {
  int k = 0;
#if defined(__SSE2__)
  static_assert(sizeof(CSettledPixels::Run) == 8);
  const __m128d cx = _mm_set1_pd(m_cx), cy = _mm_set1_pd(m_cy), reach2 = _mm_set1_pd(m_reach2);
  const __m128d margin = _mm_set1_pd(m_margin), half = _mm_set1_pd(0.5), oneHalf = _mm_set1_pd(1.5);
  const __m128d zero = _mm_setzero_pd(), last = _mm_set1_pd(static_cast<double>(m_width - 1));
  auto beyond = [zero](__m128d d, __m128d limit) {
    return _mm_and_pd(_mm_cmpgt_pd(d, zero), _mm_cmpgt_pd(_mm_mul_pd(d, d), limit));
  };
  for (; k + 1 < n; k += 2) {
    const __m128d y = _mm_set_pd(static_cast<double>(first + k + 1), static_cast<double>(first + k));
    const __m128d dy = _mm_sub_pd(_mm_add_pd(y, half), cy);
    const __m128d limit = _mm_add_pd(_mm_sub_pd(reach2, _mm_mul_pd(dy, dy)), margin);
    // Two runs, x0 x1 x0 x1, as x0 x0 x1 x1.
    const __m128i pair =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(runs + k)), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128d a = _mm_cvtepi32_pd(pair), b = _mm_cvtepi32_pd(_mm_srli_si128(pair, 8));
    const __m128d left = _mm_or_pd(_mm_cmpeq_pd(a, zero), beyond(_mm_sub_pd(cx, _mm_sub_pd(a, half)), limit));
    const __m128d right = _mm_or_pd(_mm_cmpeq_pd(b, last), beyond(_mm_sub_pd(_mm_add_pd(b, oneHalf), cx), limit));
    if (_mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(a, b), _mm_and_pd(left, right))) != 3) return false;
  }
#endif
  for (; k < n; ++k)
    if (!Within(first + k, runs[k].x0, runs[k].x1)) return false;
  return true;
}
