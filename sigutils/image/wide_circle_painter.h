// Wide circles kept and painted together on an opaque bitmap, each only where no other circle
// settles the pixels (see CBandPainter). The image is painted a band of rows at a time; bands
// owe nothing to one another, so a large batch has its bands painted side by side by as many
// threads as the processor runs at once, each joined before Paint returns.
#ifndef VTPAD_SIGUTILS_IMAGE_WIDE_CIRCLE_PAINTER_H
#define VTPAD_SIGUTILS_IMAGE_WIDE_CIRCLE_PAINTER_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "bitmap_handle.h"
#include "circle_fill.h"
#include "image/band_painter.h"
#include "image/kept_circles.h"

class CWideCirclePainter {
 public:
  // Passed as nBatch: as many circles as BatchFor gives for the bitmap.
  static constexpr std::size_t kBatchForBitmap = 0;

  // At most nBatch circles are kept at once. Of several colours, at most nMostPartCovers shares
  // laid over pixels (8 bytes each) are kept at once by all the painters together. Threads help
  // once the circles of a batch reach nRowsForHelpers rows between them: below, starting them
  // costs more than they save.
  explicit CWideCirclePainter(HBITMAP hbm, bool bAntialias, std::size_t nBatch = kBatchForBitmap,
                              std::size_t nMostPartCovers = std::size_t{1} << 22,
                              int64_t nRowsForHelpers = int64_t{1} << 16) noexcept
      : m_hbm(hbm),
        m_bAntialias(bAntialias),
        m_nBatch(nBatch == kBatchForBitmap ? BatchFor(hbm) : nBatch),
        m_nMostPartCovers(nMostPartCovers),
        m_nRowsForHelpers(nRowsForHelpers),
        m_painter(hbm, bAntialias) {}

  // Keeps the circle to be painted with those kept before it (when as many are kept as a batch
  // holds, they are painted first). False, keeping nothing, when there is no memory for it:
  // the caller paints it itself after Paint.
  bool Keep(const imaging::painted_circle& circle, uint32_t rgb) noexcept;
  // Paints every circle kept, exactly as if one after another in full, and forgets them.
  void Paint() noexcept;
  // Paints every circle kept and gives back the room they took.
  void Finish() noexcept;
  // Forgets the circles kept: what comes next paints over every pixel.
  void Drop() noexcept { m_kept.Clear(); }
  bool IsKeeping() const noexcept { return !m_kept.IsEmpty(); }

 private:
  struct Bands {
    int64_t nRows;                   // a band's
    std::size_t nMostPartCovers;     // a painter's
    std::atomic<int64_t> nNext{0};  // the first band no painter has taken
  };

  // A batch paints the pixels its circles reach once, whatever later batches paint over them:
  // the more circles a batch holds, the less of a long stroke of wide circles is painted in vain.
  // Its room is bounded by the bitmap's own bytes, which painting holds anyway: half as many bytes
  // of circles, and never fewer circles than a small bitmap's batch holds.
  static std::size_t BatchFor(HBITMAP hbm) noexcept;
  void ReserveBatch() noexcept;
  int64_t BandRows(std::size_t nMostPartCovers) const noexcept;
  std::size_t HelpersWanted() const noexcept;
  void PaintBands(CBandPainter& painter, Bands& bands) const noexcept;

  HBITMAP m_hbm;
  bool m_bAntialias;
  std::size_t m_nBatch;
  std::size_t m_nMostPartCovers;
  int64_t m_nRowsForHelpers;
  CKeptCircles m_kept;
  bool m_bOneColour = true;  // every circle kept has the colour of the first
  int64_t m_nRowsKept = 0;   // the rows of all circles kept, counted once for each circle
  CBandPainter m_painter;    // the calling thread's
  bool m_bTriedPainter = false;
  bool m_bTriedReserve = false;
};

#endif
