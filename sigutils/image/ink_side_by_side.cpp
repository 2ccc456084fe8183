/*
 * Inks circles on a canvas in two parallel passes. First, circles are split into runs. Each run
 * goes through its own CCircleChain, whose calls a CInkSteps records as InkSteps carrying their
 * row ranges, each run into a vector of its own. Second, once every run is done, the canvas rows
 * are split into bands. Each band gets a CRowInk that replays, in run order, every recorded step
 * whose rows meet the band. Both passes hand out work from an atomic counter, and the step vectors
 * are only read in the second pass.
 */
#include "image/ink_side_by_side.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#include "image/side_by_side.h"

namespace {

// What a chain said to ink, and the rows it may reach.
struct InkStep {
  // Selects which CRowInk method Replay calls for the step.
  enum class Kind : uint8_t { whole, rows, centre };
  imaging::painted_circle circle;
  // The rows the step may reach, used to skip steps that miss a band.
  int64_t first, last;
  Kind kind;
};

// Keeps what a chain says to ink, for the bands to ink later.
class CInkSteps final : public CChainTarget {
 public:
  CInkSteps(int64_t width, int64_t height, std::vector<InkStep>& steps) noexcept
      : m_width(width), m_height(height), m_steps(steps) {}
  bool Failed() const noexcept { return m_bFailed; }

  int64_t ChainWidth() const noexcept override { return m_width; }
  int64_t ChainHeight() const noexcept override { return m_height; }
  void InkWhole(const imaging::painted_circle& circle) noexcept override {
    const double r = circle.diameter / 2;
    if (!imaging::detail::circle_touches(circle.cx, circle.cy, r, m_width, m_height)) return;
    // Rows floor(cy - r) to floor(cy + r); for cy = 10.5 and diameter 4, that is rows 8 to 12.
    Add({circle, imaging::detail::floor_to_int(circle.cy - r), imaging::detail::floor_to_int(circle.cy + r),
         InkStep::Kind::whole});
  }
  void InkRows(const imaging::painted_circle& circle, int64_t first, int64_t last) noexcept override {
    // An empty row range records nothing.
    if (first <= last) Add({circle, first, last, InkStep::Kind::rows});
  }
  void InkCentre(const imaging::painted_circle& circle) noexcept override {
    const int64_t py = imaging::detail::floor_to_int(circle.cy);
    Add({circle, py, py, InkStep::Kind::centre});
  }

 private:
  // The target's methods are noexcept, so running out of memory only sets a flag, and the step is
  // lost.
  void Add(const InkStep& step) noexcept {
    try {
      m_steps.push_back(step);
    } catch (const std::bad_alloc&) {
      m_bFailed = true;
    }
  }

  int64_t m_width, m_height;
  // Each target writes only to the vector of its own run, so threads never share one.
  std::vector<InkStep>& m_steps;
  bool m_bFailed = false;
};

void Replay(const InkStep& step, CRowInk& ink) noexcept {
  switch (step.kind) {
    case InkStep::Kind::whole:
      ink.InkWhole(step.circle);
      break;
    case InkStep::Kind::rows:
      ink.InkRows(step.circle, step.first, step.last);
      break;
    case InkStep::Kind::centre:
      ink.InkCentre(step.circle);
      break;
  }
}

}  // namespace

// Each thread takes runs (or bands) from a common counter: a few more than threads, so that one
// slow run or a band full of ink does not leave the others waiting.
bool InkSideBySide(CBitmapCanvas& canvas, CRowInk::Span* pPending,
                   const std::vector<imaging::painted_circle>& circles, std::size_t nHelpers) noexcept {
  const int64_t width = canvas.GetWidth(), height = canvas.GetHeight();
  // Four parts for each thread, the caller's included; 3 helpers give 16 runs and 16 bands.
  const std::size_t nParts = 4 * (nHelpers + 1);
  std::vector<std::vector<InkStep>> steps;
  try {
    steps.resize(nParts);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Rounded up: 100 circles in 16 parts give 7 a run, so run 14 holds 98 and 99 and run 15 is
  // empty.
  const std::size_t nRun = (circles.size() + nParts - 1) / nParts;
  std::atomic<std::size_t> nNextRun{0};
  std::atomic<bool> bFailed{false};
  side_by_side::Run(nHelpers, [&](bool) {
    // Each increment hands a run index to exactly one thread.
    for (std::size_t run = nNextRun++; run < nParts; run = nNextRun++) {
      const std::size_t first = std::min(circles.size(), run * nRun), last = std::min(circles.size(), first + nRun);
      try {
        // A failed reserve is ignored, since push_back still reports running out of memory through
        // the flag.
        steps[run].reserve(3 * (last - first));  // about what a chain says of a circle
      } catch (const std::bad_alloc&) {
      }
      CInkSteps target(width, height, steps[run]);
      CCircleChain chain(target);
      for (std::size_t i = first; i < last; ++i) chain.Add(circles[i]);
      chain.End();
      if (target.Failed()) bFailed = true;
    }
  });
  // A lost step means some band could not be inked fully, so the function gives up before any band
  // is inked.
  if (bFailed) return false;
  // Rounded up: with 100 rows and 16 parts, bands are 7 rows, band 14 covers rows 98 and 99, and
  // band 15 stops the loop.
  const int64_t nBandRows = (height + static_cast<int64_t>(nParts) - 1) / static_cast<int64_t>(nParts);
  std::atomic<int64_t> nNextBand{0};
  side_by_side::Run(nHelpers, [&](bool) {
    for (int64_t band = nNextBand++; band * nBandRows < height; band = nNextBand++) {
      const imaging::detail::row_range rows{band * nBandRows, std::min(height, (band + 1) * nBandRows) - 1};
      CRowInk ink(canvas, pPending, rows);
      // Runs and their steps are walked in order, so each band sees the steps in the order the
      // circles came.
      for (const std::vector<InkStep>& run : steps)
        for (const InkStep& step : run)
          if (step.first <= rows.last && step.last >= rows.first) Replay(step, ink);
      ink.Write();
    }
  });
  return true;
}
