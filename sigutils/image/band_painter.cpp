#include "image/band_painter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "image/settled_blocks.h"

namespace {

using imaging::detail::floor_to_int;

// The bits of pixels first..last (not negative) of word w, pixels 64 w to 64 w + 63; none when
// they miss it.
uint64_t WordBits(int64_t w, int64_t first, int64_t last) {
  const int64_t from = std::max(first - 64 * w, int64_t{0}), to = std::min(last - 64 * w, int64_t{63});
  return from > to ? 0 : bit_words::BitRange(static_cast<uint64_t>(from), static_cast<uint64_t>(to));
}

// Calls run(first, count) for each run of set bits.
template <class Run>
void ForEachRun(uint64_t bits, Run&& run) {
  while (bits != 0) {
    const int first = __builtin_ctzll(bits);
    const uint64_t from = bits >> first;
    const int count = ~from == 0 ? 64 - first : __builtin_ctzll(~from);
    run(first, count);
    bits &= count == 64 ? 0 : ~(((uint64_t{1} << count) - 1) << first);
  }
}

}  // namespace

bool CBandPainter::Allocate(int64_t nRows) noexcept {
  return m_settled.Allocate(m_hbm->width, std::min<int64_t>(nRows, m_hbm->height));
}

void CBandPainter::PaintLastFirst(const CKeptCircles& kept, RowBand band, std::size_t nMostPartCovers) noexcept {
  m_band = band;
  m_nEveryRowChanges = ~uint64_t{0};  // another band: its rows are reckoned afresh
  std::size_t nWaiting = kept.Count();  // the circles not painted last first
  std::size_t nKeptBefore = 0;
  m_bNoRoom = false;
  auto leftAlone = [&](const CKeptCircles::RunBounds& run) { return RunLeftAlone(run); };
  try {
    // Room for the budget at once, and never more: grown as it fills, the room would double
    // past it, and old and new room would be held together while the shares move. What the
    // shares do not fill is address space only.
    if (m_partCovers.capacity() != nMostPartCovers) {
      std::vector<PartCover>().swap(m_partCovers);
      m_partCovers.reserve(nMostPartCovers);
    }
    nWaiting = 0;
    kept.LastFirst(kept.Count(), band, leftAlone, [&](std::size_t next) {
      if (m_partCovers.size() == m_partCovers.capacity()) {
        nWaiting = next + 1;
        return false;
      }
      nKeptBefore = m_partCovers.size();
      Cover(kept[next], Order::lastFirst);
      // The circle whose shares found no room (in the budget or in memory) is painted in order
      // with those before it, over what it settled itself.
      if (m_bNoRoom) nWaiting = next + 1;
      return !m_bNoRoom;
    });
  } catch (const std::bad_alloc&) {
    m_bNoRoom = true;
  }
  if (m_bNoRoom) m_partCovers.resize(nKeptBefore);
  // Past the budget (rims laid over one another again and again), or out of memory: the
  // circles not reached yet are painted in order under what is settled, and the shares kept
  // go over them.
  kept.InOrder(nWaiting, band, leftAlone, [&](const KeptCircle& circle) { Cover(circle, Order::inOrderUnderSettled); });
  LayPartCovers();
  m_partCovers.clear();
  m_settled.Reset();
}

// False, keeping nothing, when the room for shares is full.
bool CBandPainter::KeepPartCover(PartCover part) noexcept {
  if (m_partCovers.size() == m_partCovers.capacity()) return false;
  m_partCovers.push_back(part);
  return true;
}

// Every circle has the one colour: a pixel that has it keeps it, whatever share of it or whole
// circle comes after, and is settled. Painted in order, the shares of a rim are laid at once, and
// nothing is kept: a pen of one colour ends as a band of settled pixels with a rim of shares.
// From the paper, or from a share of the colour laid over it, each share moves every channel at
// least a step towards the colour, so that rims laid over one another a thousand times settle
// after a few hundred at most.
void CBandPainter::PaintOneColourInOrder(const CKeptCircles& kept, RowBand band) noexcept {
  m_band = band;
  m_nEveryRowChanges = ~uint64_t{0};  // another band: its rows are reckoned afresh
  kept.InOrder(
      kept.Count(), band, [&](const CKeptCircles::RunBounds& run) { return RunLeftAlone(run); },
      [&](const KeptCircle& circle) { Cover(circle, Order::oneColourInOrder); });
  m_settled.Reset();
}

// Kept while going backwards, so the last kept was drawn first.
void CBandPainter::LayPartCovers() noexcept {
  uint32_t* pPixels = m_hbm->argb.data();
  for (auto part = m_partCovers.rbegin(); part != m_partCovers.rend(); ++part) {
    uint32_t& pixel = pPixels[part->nPixel];
    const uint32_t argb = 0xFF000000u | part->colourAndShare;
    if (pixel != argb) pixel = imaging::detail::blend(pixel, argb, part->colourAndShare >> 24);
  }
}

// The circle's pixels in the band that are not settled. Anti-aliased, a circle reaches half a
// pixel beyond its radius and covers whole what lies half a pixel within it; aliased, it covers
// whole the pixels whose centres lie within it, and the pixel under its centre.
void CBandPainter::Cover(const KeptCircle& kept, Order order) {
  const double reach = kept.circle.diameter / 2 + (m_bAntialias ? 0.5 : 0);
  const int64_t y0 = std::max<int64_t>(m_band.first, kept.top), y1 = std::min<int64_t>(m_band.last, kept.bottom);
  const double cx = kept.circle.cx, cy = kept.circle.cy;
  const double gap = std::fabs(static_cast<double>(std::clamp(floor_to_int(cy), y0, y1)) + 0.5 - cy);
  if (!SettledOnEveryRow(cx, cx, gap, reach)) CoverBlocks(kept, order, reach, y0, y1);
}

// Rows y0..y1 of the circle, block by block.
void CBandPainter::CoverBlocks(const KeptCircle& kept, Order order, double reach, int64_t y0, int64_t y1) {
  const int64_t width = m_hbm->width;
  const double cx = kept.circle.cx, cy = kept.circle.cy, r = kept.circle.diameter / 2;
  constexpr int64_t kBlockRows = CSettledPixels::kBlockRows;
  static_assert(kBlockRows <= imaging::detail::row_spans::max_rows);
  CSettledBlocks settledBlocks(m_settled, m_band.first, cx, cy, reach, width);
  imaging::detail::row_spans reached, covered;
  for (int64_t block = y0 / kBlockRows; block <= y1 / kBlockRows; ++block) {
    const int64_t first = std::max(y0, block * kBlockRows), last = std::min(y1, block * kBlockRows + kBlockRows - 1);
    const int n = static_cast<int>(last - first + 1);
    if (settledBlocks.Hold(first, n)) continue;
    reached.compute(cx, cy, reach, first, n, width, m_bAntialias);
    int kCovered = -1;  // the first row whose covered span is known
    for (int k = 0; k < n; ++k) {
      if (m_settled.RunHolds(first + k - m_band.first, reached.x0[k], reached.x1[k])) continue;
      // What the circle covers whole, for this row and the rest of the block at once: most of
      // them have a pixel open when one has.
      if (m_bAntialias && kCovered < 0) {
        covered.compute(cx, cy, r - 0.5, first + k, n - k, width, true);
        kCovered = k;
      }
      const imaging::detail::row_span whole =
          m_bAntialias ? imaging::detail::row_span{covered.x0[k - kCovered], covered.x1[k - kCovered]}
                       : imaging::detail::row_span{reached.x0[k], reached.x1[k]};
      CoverRow(kept, order, first + k, {reached.x0[k], reached.x1[k]}, whole);
    }
  }
  if (m_bAntialias) return;
  const int64_t px = floor_to_int(cx), py = floor_to_int(cy);
  if (px >= 0 && py >= y0 && px < width && py <= y1) CoverRow(kept, order, py, {px, px}, {px, px});
}

// Whether the circles of a run leave the band alone: they reach none of its pixels but those
// settled on every row of it. None of their centres is nearer to a row of the band that they
// reach than the gap between the two.
bool CBandPainter::RunLeftAlone(const CKeptCircles::RunBounds& run) noexcept {
  const int64_t y0 = std::max(m_band.first, run.rows.first), y1 = std::min(m_band.last, run.rows.last);
  const double gap = std::max({0.0, static_cast<double>(y0) + 0.5 - run.maxY, run.minY - (static_cast<double>(y1) + 0.5)});
  return SettledOnEveryRow(run.minX, run.maxX, gap, run.dLargestDiameter / 2 + (m_bAntialias ? 0.5 : 0));
}

// A wide circle lying on settled pixels (settled by the circles after it, painted last first, or
// by those before it in the one colour) mostly lies within what is settled on every row of the
// band: one test, with no look at its blocks and no root. A chord of a circle on a row is centred
// on its centre and the narrower, the further the row is from it; with the centre over the
// settled pixels, the chord lies within them when the pixels just beyond them lie outside the
// circle on the nearest row it may have. The pixel under the centre, which an aliased circle
// paints however small, is within them too. A pixel counts as outside only by a margin far above
// the rounding of the chords, so that no pixel a chord holds is taken for one outside.
bool CBandPainter::SettledOnEveryRow(double minX, double maxX, double gap, double reach) noexcept {
  const CSettledPixels::Run settled = RunOfEveryRow();
  if (!(minX >= settled.x0 && maxX < settled.x1 + 1.0)) return false;
  const double reachSquared = reach * reach, within = reachSquared + 1e-7 * (reachSquared + 1);
  auto outside = [&](double dx) { return dx * dx + gap * gap > within; };
  return (settled.x0 == 0 || outside(minX - (settled.x0 - 0.5))) &&
         (settled.x1 == m_hbm->width - 1 || outside(settled.x1 + 1.5 - maxX));
}

CSettledPixels::Run CBandPainter::RunOfEveryRow() noexcept {
  if (m_nEveryRowChanges == m_settled.RunChanges()) return m_everyRow;
  const CSettledPixels::Run* runs = m_settled.KnownRuns(0);
  CSettledPixels::Run every = runs[0];
  for (int64_t row = 1; row <= m_band.last - m_band.first && every.x0 <= every.x1; ++row) {
    every.x0 = std::max(every.x0, runs[row].x0);
    every.x1 = std::min(every.x1, runs[row].x1);
  }
  m_everyRow = every;
  m_nEveryRowChanges = m_settled.RunChanges();
  return m_everyRow;
}

void CBandPainter::CoverRow(const KeptCircle& kept, Order order, int64_t y, imaging::detail::row_span reached,
                            imaging::detail::row_span whole) {
  const int64_t x0 = reached.x0, x1 = reached.x1;
  if (x0 > x1) return;
  const int64_t width = m_hbm->width, row = y - m_band.first;
  uint32_t* pRow = m_hbm->argb.data() + y * width;
  const double cx = kept.circle.cx, dy = static_cast<double>(y) + 0.5 - kept.circle.cy, r = kept.circle.diameter / 2;
  m_settled.ForEachOpenWord(row, x0 >> 6, x1 >> 6, [&](int64_t w, uint64_t settled) {
    const uint64_t open = ~settled & WordBits(w, x0, x1);
    if (open == 0) return;
    const uint64_t inside = open & WordBits(w, whole.x0, whole.x1);
    uint64_t newlySettled = order == Order::inOrderUnderSettled ? 0 : inside;
    ForEachRun(inside, [&](int first, int count) {
      uint32_t* pFirst = pRow + 64 * w + first;
      imaging::detail::fill_pixels(pFirst, pFirst + count, kept.argb);
    });
    // The rim: each pixel by the share the circle covers.
    ForEachRun(open & ~inside, [&](int first, int count) {
      for (int64_t x = 64 * w + first; x < 64 * w + first + count; ++x) {
        const uint32_t alpha = imaging::detail::coverage_alpha(r, static_cast<double>(x) + 0.5 - cx, dy);
        if (alpha >= 256) {
          pRow[x] = kept.argb;
        } else if (alpha == 0) {
          continue;
        } else if (order == Order::lastFirst) {
          if (!KeepPartCover({static_cast<uint32_t>(y * width + x), (kept.argb & 0xFFFFFFu) | (alpha << 24)}))
            m_bNoRoom = true;
          continue;
        } else if (pRow[x] != kept.argb) {
          pRow[x] = imaging::detail::blend(pRow[x], kept.argb, alpha);
          if (pRow[x] != kept.argb) continue;
        }
        if (order != Order::inOrderUnderSettled) newlySettled |= uint64_t{1} << (x - 64 * w);
      }
    });
    m_settled.Settle(row, w, newlySettled);
  });
}
