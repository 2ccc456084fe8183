#include "image/settled_pixels.h"

#include <algorithm>
#include <new>

namespace {

int64_t WordsFor(int64_t nBits) { return (nBits + 63) / 64; }

}  // namespace

bool CSettledPixels::Allocate(int64_t width, int64_t height) noexcept {
  if (width < 1 || height < 1) return false;
  m_width = width;
  m_height = height;
  m_nWordsPerRow = WordsFor(width);
  m_nSummaryWords = WordsFor(m_nWordsPerRow);
  const int64_t nBlocks = (height + kBlockRows - 1) / kBlockRows;
  try {
    m_bits.assign(static_cast<std::size_t>(height * m_nWordsPerRow), 0);
    m_settledWords.assign(static_cast<std::size_t>(height * m_nSummaryWords), 0);
    m_settledBlockWords.assign(static_cast<std::size_t>(nBlocks * m_nSummaryWords), 0);
    m_blockBits.assign(static_cast<std::size_t>(nBlocks * m_nWordsPerRow), 0);
    m_runs.assign(static_cast<std::size_t>(height), Run{});
  } catch (const std::bad_alloc&) {
    m_bits.clear();
    return false;
  }
  m_firstTouched = 0;
  m_lastTouched = height - 1;
  Reset();
  return true;
}

// The pixels past the width, in the last word of each row, are settled from the start: they
// never hold ink, and a word holding them can be settled whole.
uint64_t CSettledPixels::LastWordPadding() const noexcept {
  const int64_t nUsed = m_width - (m_nWordsPerRow - 1) * 64;
  return nUsed == 64 ? 0 : ~uint64_t{0} << nUsed;
}

void CSettledPixels::Reset() noexcept {
  if (!IsAllocated() || m_firstTouched > m_lastTouched) return;
  const uint64_t padding = LastWordPadding();
  for (int64_t y = m_firstTouched; y <= m_lastTouched; ++y) {
    std::fill_n(m_bits.begin() + static_cast<std::ptrdiff_t>(WordIndex(y, 0)), m_nWordsPerRow, 0);
    m_bits[WordIndex(y, m_nWordsPerRow - 1)] = padding;
    std::fill_n(m_settledWords.begin() + y * m_nSummaryWords, m_nSummaryWords, 0);
    m_runs[static_cast<std::size_t>(y)] = {};
  }
  for (int64_t block = m_firstTouched / kBlockRows; block <= m_lastTouched / kBlockRows; ++block) {
    std::fill_n(m_settledBlockWords.begin() + block * m_nSummaryWords, m_nSummaryWords, 0);
    std::fill_n(m_blockBits.begin() + block * m_nWordsPerRow, m_nWordsPerRow, 0);
    m_blockBits[static_cast<std::size_t>(block * m_nWordsPerRow + m_nWordsPerRow - 1)] = padding;
  }
  m_firstTouched = m_height;
  m_lastTouched = -1;
  ++m_nRunChanges;
}

void CSettledPixels::SettleInBlock(int64_t y, int64_t w) noexcept {
  const int64_t block = y / kBlockRows;
  const int64_t first = block * kBlockRows, last = std::min(m_height, first + kBlockRows) - 1;
  uint64_t all = ~uint64_t{0};
  for (int64_t row = first; row <= last; ++row) all &= m_bits[WordIndex(row, w)];
  m_blockBits[static_cast<std::size_t>(block * m_nWordsPerRow + w)] = all;
  if (all == ~uint64_t{0})
    m_settledBlockWords[static_cast<std::size_t>(block * m_nSummaryWords + (w >> 6))] |= uint64_t{1} << (w & 63);
}

// The stretch of settled pixels of the word around a newly settled one joins the row's run when
// the two meet (a row settles from a circle's middle outwards), or takes its place when longer.
void CSettledPixels::GrowRun(int64_t y, int64_t w, uint64_t word, uint64_t newly) noexcept {
  Run& run = m_runs[static_cast<std::size_t>(y)];
  ++m_nRunChanges;
  const int64_t first = 64 * w, last = std::min(first + 63, m_width - 1);
  auto stretchAround = [&](int k) {  // bit k is set in word
    const uint64_t up = ~word >> k, down = ~word << (63 - k);
    const int64_t nUp = up == 0 ? 64 - k : __builtin_ctzll(up), nDown = down == 0 ? k + 1 : __builtin_clzll(down);
    return Run{static_cast<int32_t>(first + k - nDown + 1), static_cast<int32_t>(std::min(last, first + k + nUp - 1))};
  };
  for (const int k : {__builtin_ctzll(newly), 63 - __builtin_clzll(newly)}) {
    const Run stretch = stretchAround(k);
    if (run.x0 <= run.x1 && stretch.x0 <= run.x1 + 1 && stretch.x1 + 1 >= run.x0)
      run = {std::min(run.x0, stretch.x0), std::max(run.x1, stretch.x1)};
    else if (run.x0 > run.x1 || stretch.x1 - stretch.x0 > run.x1 - run.x0)
      run = stretch;
  }
}
