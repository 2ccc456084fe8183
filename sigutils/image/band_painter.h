// Wide circles painted over one band of rows of an opaque bitmap, each only where no other circle
// settles the pixels. The pixels of one band owe nothing to what is painted in another, so bands
// can be painted one after another or side by side, each by a painter of its own.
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
#ifndef VTPAD_SIGUTILS_IMAGE_BAND_PAINTER_H
#define VTPAD_SIGUTILS_IMAGE_BAND_PAINTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap_handle.h"
#include "circle_fill.h"
#include "image/kept_circles.h"
#include "image/settled_pixels.h"

class CBandPainter {
 public:
  CBandPainter(HBITMAP hbm, bool bAntialias) noexcept : m_hbm(hbm), m_bAntialias(bAntialias) {}

  // Room for bands of up to nRows rows that start on a multiple of CSettledPixels::kBlockRows;
  // false (and unusable) when out of memory.
  bool Allocate(int64_t nRows) noexcept;
  bool IsAllocated() const noexcept { return m_settled.IsAllocated(); }

  // Paints the circles over the band, exactly as if one after another in full. Last first, room
  // for at most nMostPartCovers shares laid over pixels (8 bytes each) is allocated.
  void PaintLastFirst(const CKeptCircles& kept, RowBand band, std::size_t nMostPartCovers) noexcept;
  void PaintOneColourInOrder(const CKeptCircles& kept, RowBand band) noexcept;

 private:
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

  void Cover(const KeptCircle& kept, Order order);
  void CoverBlocks(const KeptCircle& kept, Order order, double reach, int64_t y0, int64_t y1);
  // Whether every pixel of the band that circles centred within minX..maxX reach is settled,
  // as the pixels settled on every row of the band tell, the circles reaching pixel centres up
  // to reach from their own and lying at least gap from the centres of the rows: false may
  // still mean they are.
  bool SettledOnEveryRow(double minX, double maxX, double gap, double reach) noexcept;
  bool RunLeftAlone(const CKeptCircles::RunBounds& run) noexcept;
  CSettledPixels::Run RunOfEveryRow() noexcept;
  // Row y's pixels that the circle reaches, and of those what it covers whole.
  void CoverRow(const KeptCircle& kept, Order order, int64_t y, imaging::detail::row_span reached,
                imaging::detail::row_span whole);
  void LayPartCovers() noexcept;
  bool KeepPartCover(PartCover part) noexcept;

  HBITMAP m_hbm;
  bool m_bAntialias;
  RowBand m_band{0, -1};     // the band being painted
  CSettledPixels m_settled;  // of the band's rows, the first row being row 0
  std::vector<PartCover> m_partCovers;
  // The pixels settled on every row of the band, as the rows' runs were when last reckoned.
  CSettledPixels::Run m_everyRow;
  uint64_t m_nEveryRowChanges = ~uint64_t{0};
  bool m_bNoRoom = false;  // a share of the circle being covered found no room
};

#endif
