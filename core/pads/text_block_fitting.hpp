// The page's text blocks on the signing screen: where each goes in the text area, row by row,
// and the largest font size, from the block's starting size up to its maximum, at which its text
// fits the block's height.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pads/defaultpad_records.hpp"

namespace websocket::applications::vtpadserver {

// The text area in display pixels.
struct text_area {
  double left, top, right, bottom;
};

// What the fitting asks the pad driver; each call gives the driver's code.
class text_block_measure {
 public:
  virtual ~text_block_measure() = default;
  // Sets the block's font name and style at `size`.
  virtual int32_t set_font(const text_block& block, int32_t size) = 0;
  // The height the block's text needs at its rectangle's width with the font set last, or a
  // negative code (-21: a word is wider than the block).
  virtual int32_t text_height(const text_block& block) = 0;
};

// Places `blocks` in `area` and fits each non-empty text, also sharing sizes between blocks
// of one font size id. Without `measure` the blocks are only placed. Gives the code of the last
// call to `measure`, or `code` when none was made.
int32_t place_and_fit_text_blocks(std::vector<text_block>& blocks, const text_area& area, text_block_measure* measure,
                                  int32_t code);

}  // namespace websocket::applications::vtpadserver
