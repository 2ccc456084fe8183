#include "image/kept_circles.h"

void CKeptCircles::Add(const KeptCircle& kept) {
  const bool bNewRun = m_circles.size() % kRunLength == 0;
  if (bNewRun) m_runRows.push_back({kept.top, kept.bottom});
  try {
    m_circles.push_back(kept);
  } catch (...) {
    if (bNewRun) m_runRows.pop_back();
    throw;
  }
  if (bNewRun) return;
  RowBand& rows = m_runRows.back();
  rows.first = std::min<int64_t>(rows.first, kept.top);
  rows.last = std::max<int64_t>(rows.last, kept.bottom);
}

std::size_t CKeptCircles::LastReaching(std::size_t end, RowBand band) const noexcept {
  end = std::min(end, m_circles.size());
  while (end > 0) {
    const std::size_t first = (end - 1) / kRunLength * kRunLength;
    if (RunReaches(m_runRows[first / kRunLength], band))
      for (std::size_t i = end; i-- > first;)
        if (Reaches(m_circles[i], band)) return i;
    end = first;
  }
  return kNone;
}
