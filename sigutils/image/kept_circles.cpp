/*
 * Add appends a circle and widens the bounds of its run of kRunLength circles; every kRunLength-th
 * circle starts a new run whose bounds are that circle alone.
 */
#include "image/kept_circles.h"

void CKeptCircles::Add(const KeptCircle& kept) {
  const double cx = kept.circle.cx, cy = kept.circle.cy;
  // A new run starts at circles 0, 32, 64 and so on.
  const bool bNewRun = m_circles.size() % kRunLength == 0;
  if (bNewRun) m_runs.push_back({{kept.top, kept.bottom}, cx, cx, cy, cy, kept.circle.diameter});
  try {
    m_circles.push_back(kept);
  } catch (...) {
    // The new run is dropped if the circle cannot be kept, so no run is left without circles.
    if (bNewRun) m_runs.pop_back();
    throw;
  }
  if (bNewRun) return;
  RunBounds& run = m_runs.back();
  run.rows = {std::min<int64_t>(run.rows.first, kept.top), std::max<int64_t>(run.rows.last, kept.bottom)};
  run.minX = std::min(run.minX, cx);
  run.maxX = std::max(run.maxX, cx);
  run.minY = std::min(run.minY, cy);
  run.maxY = std::max(run.maxY, cy);
  run.dLargestDiameter = std::max(run.dLargestDiameter, kept.circle.diameter);
}
