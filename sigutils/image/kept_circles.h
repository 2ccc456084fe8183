// Wide circles kept to be painted a band of rows at a time, in the order drawn. Every band goes
// through all of them, and a long stroke of wide circles reaches few of the bands at once: the
// rows that each run of a few dozen circles reach are kept beside them, so that a band passes
// over a run that misses it at one test rather than one for each circle.
#ifndef VTPAD_SIGUTILS_IMAGE_KEPT_CIRCLES_H
#define VTPAD_SIGUTILS_IMAGE_KEPT_CIRCLES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "circle_fill.h"

struct KeptCircle {
  imaging::painted_circle circle;
  uint32_t argb;
  int32_t top, bottom;  // the rows it reaches
};

struct RowBand {
  int64_t first, last;
};

class CKeptCircles {
 public:
  static constexpr std::size_t kNone = ~std::size_t{0};

  // Room for n circles; throws std::bad_alloc.
  void Reserve(std::size_t n) {
    m_circles.reserve(n);
    m_runRows.reserve((n + kRunLength - 1) / kRunLength);
  }
  // Throws std::bad_alloc, keeping nothing.
  void Add(const KeptCircle& kept);
  void Clear() noexcept {
    m_circles.clear();
    m_runRows.clear();
  }
  // Forgets every circle and gives back their room.
  void Release() noexcept {
    std::vector<KeptCircle>().swap(m_circles);
    std::vector<RowBand>().swap(m_runRows);
  }
  bool IsEmpty() const noexcept { return m_circles.empty(); }
  std::size_t Count() const noexcept { return m_circles.size(); }
  const KeptCircle& operator[](std::size_t i) const noexcept { return m_circles[i]; }

  // How many circles fit in nBytes, with the rows of their runs.
  static constexpr std::size_t CountFitting(std::size_t nBytes) noexcept {
    return nBytes / (kRunLength * sizeof(KeptCircle) + sizeof(RowBand)) * kRunLength;
  }
  static bool Reaches(const KeptCircle& kept, RowBand band) noexcept {
    return kept.top <= band.last && kept.bottom >= band.first;
  }
  // The last circle before circle end that reaches the band; kNone when none does.
  std::size_t LastReaching(std::size_t end, RowBand band) const noexcept;
  // Calls visit(circle) for each circle before circle end that reaches the band, in order.
  template <class Visit>
  void ForEachReaching(std::size_t end, RowBand band, Visit&& visit) const;

 private:
  static constexpr std::size_t kRunLength = 32;

  static bool RunReaches(const RowBand& rows, RowBand band) noexcept {
    return rows.first <= band.last && rows.last >= band.first;
  }

  std::vector<KeptCircle> m_circles;
  std::vector<RowBand> m_runRows;  // of circles kRunLength i .. kRunLength (i + 1) - 1
};

template <class Visit>
void CKeptCircles::ForEachReaching(std::size_t end, RowBand band, Visit&& visit) const {
  end = std::min(end, m_circles.size());
  for (std::size_t run = 0; run * kRunLength < end; ++run) {
    if (!RunReaches(m_runRows[run], band)) continue;
    const std::size_t last = std::min(end, (run + 1) * kRunLength);
    for (std::size_t i = run * kRunLength; i < last; ++i)
      if (Reaches(m_circles[i], band)) visit(m_circles[i]);
  }
}

#endif
