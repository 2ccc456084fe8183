// The pixels of a surface that are settled: none of the circles still to be painted can change
// them, so those leave them alone. A bit per pixel, with what is settled whole kept for each
// 64-pixel word of a row, what is settled in every row of a block of rows, and a run of settled
// pixels for each row, so that a circle finds the little it still has to paint without visiting
// what is settled.
#ifndef VTPAD_SIGUTILS_IMAGE_SETTLED_PIXELS_H
#define VTPAD_SIGUTILS_IMAGE_SETTLED_PIXELS_H

#include <algorithm>
#include <cstdint>
#include <vector>

class CSettledPixels {
 public:
  static constexpr int64_t kBlockRows = 8;

  // Nothing settled on a surface of the size; false (and unusable) when out of memory.
  bool Allocate(int64_t width, int64_t height) noexcept;
  bool IsAllocated() const noexcept { return !m_bits.empty(); }
  // Nothing settled again.
  void Reset() noexcept;

  // Whether pixels x0..x1 are settled in every row of the block.
  bool BlockSettled(int64_t block, int64_t x0, int64_t x1) const noexcept;
  // The words of w0..w1 in row y that hold a pixel not settled: visit(w, bits) with the settled
  // bits of each, bit k for pixel 64 w + k (bits past the width count as settled).
  template <class Visit>
  void ForEachOpenWord(int64_t y, int64_t w0, int64_t w1, Visit&& visit) const noexcept;
  // A run of settled pixels kept for each row (a row settled from the middle out mostly is one
  // run); pixels outside it may be settled too.
  struct Run {
    int32_t x0 = 1, x1 = 0;  // empty when x0 > x1; a surface is at most 2^26 pixels
  };
  // The runs of row y and the rows after it.
  const Run* KnownRuns(int64_t y) const noexcept { return m_runs.data() + y; }
  // Counts the changes of the runs: while it stays the same, so do they.
  uint64_t RunChanges() const noexcept { return m_nRunChanges; }
  // Whether pixels x0..x1 of row y are settled, as far as its run tells: false may still mean
  // settled.
  bool RunHolds(int64_t y, int64_t x0, int64_t x1) const noexcept {
    const Run& run = m_runs[static_cast<std::size_t>(y)];
    return x0 >= run.x0 && x1 <= run.x1;
  }
  // Settles the pixels of word w of row y whose bits are set.
  void Settle(int64_t y, int64_t w, uint64_t bits) noexcept {
    uint64_t& word = m_bits[WordIndex(y, w)];
    const uint64_t newly = bits & ~word;
    if (newly == 0) return;
    word |= bits;
    m_firstTouched = std::min(m_firstTouched, y);
    m_lastTouched = std::max(m_lastTouched, y);
    if (word == ~uint64_t{0})
      m_settledWords[static_cast<std::size_t>(y * m_nSummaryWords + (w >> 6))] |= uint64_t{1} << (w & 63);
    SettleInBlock(y, w);
    GrowRun(y, w, word, newly);
  }

 private:
  std::size_t WordIndex(int64_t y, int64_t w) const noexcept {
    return static_cast<std::size_t>(y * m_nWordsPerRow + w);
  }
  uint64_t LastWordPadding() const noexcept;
  void SettleInBlock(int64_t y, int64_t w) noexcept;
  void GrowRun(int64_t y, int64_t w, uint64_t word, uint64_t newly) noexcept;

  int64_t m_width = 0, m_height = 0;
  int64_t m_nWordsPerRow = 0;
  int64_t m_nSummaryWords = 0;                 // words of a row's (or block's) summary: a bit per word
  std::vector<uint64_t> m_bits;                // per row, its words
  std::vector<uint64_t> m_settledWords;        // per row, a bit per word settled whole
  std::vector<uint64_t> m_settledBlockWords;   // per block, a bit per word settled whole in all its rows
  std::vector<uint64_t> m_blockBits;           // per block, its words: a pixel settled in every row of the block
  std::vector<Run> m_runs;                     // per row, pixels known settled
  int64_t m_firstTouched = 0, m_lastTouched = -1;  // the rows that Reset must clear
  uint64_t m_nRunChanges = 0;
};

namespace bit_words {

// Bits from..to (0 to 63) of a word.
inline uint64_t BitRange(uint64_t from, uint64_t to) noexcept { return (~uint64_t{0} >> (63 - (to - from))) << from; }

// Calls part(k, mask) for each word k of a bit array that bits first..last (first <= last)
// fall in, with the mask of those bits in it; stops when part answers false.
template <class Part>
bool ForEachMaskedWord(uint64_t first, uint64_t last, Part&& part) noexcept {
  const uint64_t kFirst = first >> 6, kLast = last >> 6;
  if (kFirst == kLast) return part(kFirst, BitRange(first & 63, last & 63));
  if (!part(kFirst, BitRange(first & 63, 63))) return false;
  for (uint64_t k = kFirst + 1; k < kLast; ++k)
    if (!part(k, ~uint64_t{0})) return false;
  return part(kLast, BitRange(0, last & 63));
}

// Whether all bits first..last of a bit array are set.
inline bool AllBitsSet(const uint64_t* words, uint64_t first, uint64_t last) noexcept {
  return ForEachMaskedWord(first, last, [&](uint64_t k, uint64_t mask) { return (words[k] & mask) == mask; });
}

}  // namespace bit_words

inline bool CSettledPixels::BlockSettled(int64_t block, int64_t x0, int64_t x1) const noexcept {
  const uint64_t* summary = m_settledBlockWords.data() + block * m_nSummaryWords;
  const uint64_t* bits = m_blockBits.data() + block * m_nWordsPerRow;
  const uint64_t w0 = static_cast<uint64_t>(x0) >> 6, w1 = static_cast<uint64_t>(x1) >> 6;
  if (w0 == w1) {
    const uint64_t mask = bit_words::BitRange(static_cast<uint64_t>(x0) & 63, static_cast<uint64_t>(x1) & 63);
    return (bits[w0] & mask) == mask;
  }
  const uint64_t head = bit_words::BitRange(static_cast<uint64_t>(x0) & 63, 63);
  const uint64_t tail = bit_words::BitRange(0, static_cast<uint64_t>(x1) & 63);
  return (bits[w0] & head) == head && (bits[w1] & tail) == tail &&
         (w1 == w0 + 1 || bit_words::AllBitsSet(summary, w0 + 1, w1 - 1));
}

template <class Visit>
void CSettledPixels::ForEachOpenWord(int64_t y, int64_t w0, int64_t w1, Visit&& visit) const noexcept {
  const uint64_t* summary = m_settledWords.data() + y * m_nSummaryWords;
  const uint64_t* row = m_bits.data() + y * m_nWordsPerRow;
  bit_words::ForEachMaskedWord(static_cast<uint64_t>(w0), static_cast<uint64_t>(w1), [&](uint64_t k, uint64_t mask) {
    for (uint64_t open = ~summary[k] & mask; open != 0; open &= open - 1) {
      const uint64_t w = k * 64 + static_cast<uint64_t>(__builtin_ctzll(open));
      visit(static_cast<int64_t>(w), row[w]);
    }
    return true;
  });
}

#endif
