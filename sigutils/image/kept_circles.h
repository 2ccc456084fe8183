// Wide circles kept to be painted a band of rows at a time, in the order drawn. Every band goes
// through all of them, and a long stroke of wide circles reaches few of the bands at once, and
// in those mostly lies on pixels that other circles settle: what each run of a few dozen
// circles reaches is kept beside them, so that a band passes over a run that misses it, or that
// lies on what is settled, at one test rather than one for each circle.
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
  // What the circles of a run reach: their rows, the span of their centres, the widest of them.
  struct RunBounds {
    RowBand rows;
    double minX, maxX, minY, maxY;
    double dLargestDiameter;
  };

  // Room for n circles; throws std::bad_alloc.
  void Reserve(std::size_t n) {
    m_circles.reserve(n);
    m_runs.reserve((n + kRunLength - 1) / kRunLength);
  }
  // Throws std::bad_alloc, keeping nothing.
  void Add(const KeptCircle& kept);
  void Clear() noexcept {
    m_circles.clear();
    m_runs.clear();
  }
  // Forgets every circle and gives back their room.
  void Release() noexcept {
    std::vector<KeptCircle>().swap(m_circles);
    std::vector<RunBounds>().swap(m_runs);
  }
  bool IsEmpty() const noexcept { return m_circles.empty(); }
  std::size_t Count() const noexcept { return m_circles.size(); }
  const KeptCircle& operator[](std::size_t i) const noexcept { return m_circles[i]; }

  // How many circles fit in nBytes, with what their runs reach.
  static constexpr std::size_t CountFitting(std::size_t nBytes) noexcept {
    return nBytes / (kRunLength * sizeof(KeptCircle) + sizeof(RunBounds)) * kRunLength;
  }
  static bool Reaches(const KeptCircle& kept, RowBand band) noexcept {
    return kept.top <= band.last && kept.bottom >= band.first;
  }
  // Calls visit(i) for each circle i before circle end that reaches the band, last first, but
  // for the runs that leftAlone(bounds) passes over; stops once visit answers false.
  template <class LeftAlone, class Visit>
  void LastFirst(std::size_t end, RowBand band, LeftAlone&& leftAlone, Visit&& visit) const;
  // Calls visit(circle) for each circle before circle end that reaches the band, in order, but
  // for the runs that leftAlone(bounds) passes over.
  template <class LeftAlone, class Visit>
  void InOrder(std::size_t end, RowBand band, LeftAlone&& leftAlone, Visit&& visit) const;

 private:
  static constexpr std::size_t kRunLength = 32;

  static bool RunReaches(const RunBounds& run, RowBand band) noexcept {
    return run.rows.first <= band.last && run.rows.last >= band.first;
  }

  std::vector<KeptCircle> m_circles;
  std::vector<RunBounds> m_runs;  // of circles kRunLength i .. kRunLength (i + 1) - 1
};

template <class LeftAlone, class Visit>
void CKeptCircles::LastFirst(std::size_t end, RowBand band, LeftAlone&& leftAlone, Visit&& visit) const {
  end = std::min(end, m_circles.size());
  while (end > 0) {
    const std::size_t first = (end - 1) / kRunLength * kRunLength;
    const RunBounds& run = m_runs[first / kRunLength];
    if (RunReaches(run, band) && !leftAlone(run))
      for (std::size_t i = end; i-- > first;)
        if (Reaches(m_circles[i], band) && !visit(i)) return;
    end = first;
  }
}

template <class LeftAlone, class Visit>
void CKeptCircles::InOrder(std::size_t end, RowBand band, LeftAlone&& leftAlone, Visit&& visit) const {
  end = std::min(end, m_circles.size());
  for (std::size_t first = 0; first < end; first += kRunLength) {
    const RunBounds& run = m_runs[first / kRunLength];
    if (!RunReaches(run, band) || leftAlone(run)) continue;
    for (std::size_t i = first; i < std::min(end, first + kRunLength); ++i)
      if (Reaches(m_circles[i], band)) visit(m_circles[i]);
  }
}

#endif
