// Wide circles painted on an opaque bitmap, each only where no other circle settles the pixels.
//
// Circles of several colours (a shaded pen) are painted last first. A pixel that a circle covers
// whole takes its colour, whatever came before; so, going backwards, the first circle to cover a
// pixel whole settles it, and every earlier circle leaves it alone. A circle then costs the
// pixels it still shows, not its area: a shaded pen far wider than its strokes paints about the
// image once. What circles after the settling one lay over a pixel in part (the anti-aliased
// rim) is kept and laid over it in the order drawn, once the base is painted.
//
// Circles of one colour are painted in order: a pixel that has the colour keeps it whatever of
// the colour comes after, and is settled (see PaintOneColourInOrder).
#ifndef VTPAD_SIGUTILS_IMAGE_WIDE_CIRCLE_PAINTER_H
#define VTPAD_SIGUTILS_IMAGE_WIDE_CIRCLE_PAINTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap_handle.h"
#include "circle_fill.h"
#include "image/settled_pixels.h"

class CWideCirclePainter {
 public:
  // At most nBatch circles are kept at once. Of several colours, a batch is painted a band of
  // rows at a time, for which at most nMostPartCovers shares laid over pixels (8 bytes each) are
  // kept: a band holds as many rows as take two for every pixel.
  explicit CWideCirclePainter(HBITMAP hbm, bool bAntialias, std::size_t nBatch = std::size_t{1} << 16,
                              std::size_t nMostPartCovers = std::size_t{1} << 22) noexcept
      : m_hbm(hbm), m_bAntialias(bAntialias), m_nBatch(nBatch), m_nMostPartCovers(nMostPartCovers) {}

  // Keeps the circle to be painted with those kept before it (when as many are kept as a batch
  // holds, they are painted first). False, keeping nothing, when there is no memory for it:
  // the caller paints it itself after Paint.
  bool Keep(const imaging::painted_circle& circle, uint32_t rgb) noexcept;
  // Paints every circle kept, exactly as if one after another in full, and forgets them.
  void Paint() noexcept;
  // Forgets the circles kept: what comes next paints over every pixel.
  void Drop() noexcept { m_kept.clear(); }
  bool IsKeeping() const noexcept { return !m_kept.empty(); }

 private:
  struct Kept {
    imaging::painted_circle circle;
    uint32_t argb;
  };
  // A share of a circle's colour to be laid over a pixel: the colour with the share (1 to 255)
  // in its top byte.
  struct PartCover {
    uint32_t nPixel;
    uint32_t colourAndShare;
  };

  // How the pixels a circle reaches and that are not settled are painted.
  enum class Order {
    lastFirst,            // shares of the rim kept for later; what it covers whole settles
    oneColourInOrder,     // shares laid at once; a pixel that has the colour settles
    inOrderUnderSettled,  // shares laid at once; nothing settles
  };
  struct Rows {
    int64_t first, last;
  };

  void PaintLastFirst() noexcept;
  void PaintOneColourInOrder() noexcept;
  void Cover(const Kept& kept, Order order, Rows rows);
  void CoverRow(const Kept& kept, Order order, int64_t y, int64_t x0, int64_t x1);
  void LayPartCovers() noexcept;

  HBITMAP m_hbm;
  bool m_bAntialias;
  std::vector<Kept> m_kept;
  bool m_bOneColour = true;  // every circle kept has the colour of the first
  std::size_t m_nBatch;
  std::size_t m_nMostPartCovers;
  CSettledPixels m_settled;
  bool m_bTriedSettled = false;
  std::vector<PartCover> m_partCovers;
};

#endif
