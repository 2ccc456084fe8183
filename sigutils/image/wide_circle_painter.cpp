#include "image/wide_circle_painter.h"

#include <algorithm>
#include <memory>
#include <new>

#include "image/side_by_side.h"

namespace {

using imaging::detail::floor_to_int;

// Rows of a band: enough that going through the batch for each band costs little, few enough
// that a batch on an image of few rows is shared among threads.
constexpr int64_t kMostBandRows = 64;

}  // namespace

bool CWideCirclePainter::Keep(const imaging::painted_circle& circle, uint32_t rgb) noexcept {
  if (!m_bTriedPainter) {
    m_bTriedPainter = true;
    m_painter.Allocate(kMostBandRows);
  }
  if (!m_painter.IsAllocated()) return false;
  const int64_t width = m_hbm->width, height = m_hbm->height;
  const double r = circle.diameter / 2, reach = m_bAntialias ? r + 0.5 : r;
  if (!imaging::detail::circle_touches(circle.cx, circle.cy, r, width, height)) return true;  // it changes nothing
  const int64_t top = std::max<int64_t>(0, floor_to_int(circle.cy - reach));
  const int64_t bottom = std::min<int64_t>(height - 1, floor_to_int(circle.cy + reach));
  if (m_kept.Count() >= m_nBatch) Paint();
  ReserveBatch();
  try {
    const uint32_t argb = 0xFF000000u | (rgb & 0xFFFFFFu);
    m_bOneColour = m_bOneColour && (m_kept.IsEmpty() || m_kept[0].argb == argb);
    m_kept.Add({circle, argb, static_cast<int32_t>(top), static_cast<int32_t>(bottom)});
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_nRowsKept += std::max<int64_t>(0, bottom - top + 1);
  return true;
}

// A helper that finds no memory for its painter leaves its bands to the others; the calling
// thread's painter has its memory from the first circle kept, so every band is painted.
void CWideCirclePainter::Paint() noexcept {
  if (m_kept.IsEmpty()) return;
  const std::size_t nHelpers = HelpersWanted();
  Bands bands;
  bands.nMostPartCovers = std::max<std::size_t>(1, m_nMostPartCovers / (nHelpers + 1));
  bands.nRows = BandRows(bands.nMostPartCovers);
  side_by_side::Run(nHelpers, [&](bool bCaller) {
    if (bCaller) {
      PaintBands(m_painter, bands);
      return;
    }
    try {
      auto painter = std::make_unique<CBandPainter>(m_hbm, m_bAntialias);
      if (painter->Allocate(bands.nRows)) PaintBands(*painter, bands);
    } catch (const std::bad_alloc&) {
    }
  });
  m_kept.Clear();
  m_bOneColour = true;
  m_nRowsKept = 0;
}

// The whole batch's room at once: grown as it fills, old and new room would be held together
// while the circles move. What the circles do not fill is address space only. Without that much
// memory, the batch grows as it can.
void CWideCirclePainter::ReserveBatch() noexcept {
  if (m_bTriedReserve) return;
  m_bTriedReserve = true;
  try {
    m_kept.Reserve(m_nBatch);
  } catch (const std::bad_alloc&) {
  }
}

void CWideCirclePainter::Finish() noexcept {
  Paint();
  m_kept.Release();
  m_bTriedReserve = false;
}

std::size_t CWideCirclePainter::BatchFor(HBITMAP hbm) noexcept {
  constexpr std::size_t kFewestInBatch = std::size_t{1} << 16;
  const auto nBitmapBytes = static_cast<std::size_t>(hbm->width) * static_cast<std::size_t>(hbm->height) * sizeof(uint32_t);
  return std::max(kFewestInBatch, CKeptCircles::CountFitting(nBitmapBytes / 2));
}

// Of several colours, no more rows than take two shares for every pixel.
int64_t CWideCirclePainter::BandRows(std::size_t nMostPartCovers) const noexcept {
  constexpr int64_t kBlockRows = CSettledPixels::kBlockRows;
  int64_t nRows = kMostBandRows;
  if (!m_bOneColour) nRows = std::min(nRows, static_cast<int64_t>(nMostPartCovers / 2) / m_hbm->width);
  return std::max(kBlockRows, nRows / kBlockRows * kBlockRows);
}

std::size_t CWideCirclePainter::HelpersWanted() const noexcept {
  if (m_nRowsKept < m_nRowsForHelpers) return 0;
  const auto nBands = static_cast<std::size_t>((m_hbm->height + kMostBandRows - 1) / kMostBandRows);
  return std::min(side_by_side::HelpersAvailable(), nBands > 0 ? nBands - 1 : 0);
}

void CWideCirclePainter::PaintBands(CBandPainter& painter, Bands& bands) const noexcept {
  const int64_t height = m_hbm->height;
  for (int64_t band = bands.nNext++; band * bands.nRows < height; band = bands.nNext++) {
    const RowBand rows{band * bands.nRows, std::min(height, (band + 1) * bands.nRows) - 1};
    if (m_bOneColour)
      painter.PaintOneColourInOrder(m_kept, rows);
    else
      painter.PaintLastFirst(m_kept, rows, bands.nMostPartCovers);
  }
}
