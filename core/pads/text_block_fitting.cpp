// The server answers every page on one thread, so a request of many blocks with large maxima
// may not cost a measurement per size and block, nor a pass over the earlier blocks per block:
//  - A text that fits at one size fits at every smaller one (its glyphs, and with them its words
//    and lines, grow with the size), and the driver refuses every size above its largest. So the
//    sizes at which the fitting stops form one run up to the block's maximum, and the first of
//    them is found by halving: about a dozen measurements instead of one per size.
//  - Where a new row starts is the lowest bottom of the blocks so far, kept as it grows.
//  - The blocks of one font size id are kept as those that share one size, written when all are
//    fitted, and those fitted since with their own sizes.
#include "pads/text_block_fitting.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "pads/defaultpad_layout.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr int32_t does_not_fit = -21;

// What the driver says of one size, as the fitting goes up one size at a time.
struct size_verdict {
  bool stops = false;        // no larger size is tried
  int32_t size = 0;          // the block's size when the fitting stops here
  int32_t code = 0;          // the code of the last call made at this size
  bool font_failed = false;  // the driver refused the font at this size
};

size_verdict try_size(text_block_measure& measure, const text_block& block, int32_t size) {
  const int32_t font = measure.set_font(block, size);
  if (font < 0) return {true, size, font, true};
  const int32_t height = measure.text_height(block);
  if (height == does_not_fit) return {true, size - 1, font, false};  // one size down, and that is the fit
  if (height < 0) return {true, size, height, false};
  if (height >= block.pixel_height) return {true, size - 1, height, false};
  return {size >= block.max_font_size, size, height, false};
}

// Fits the block's font from its size up and gives the code of the last call. The driver is
// left as one size at a time would leave it: the font of the size that stops set last, or, when
// the driver refuses that size, the size below it.
int32_t fit_font(text_block_measure& measure, text_block& block) {
  const int32_t first = block.font_size;
  int32_t low = first;
  int32_t high = std::max(first, block.max_font_size);  // stops whatever the driver says
  std::optional<std::pair<int32_t, size_verdict>> last;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    const size_verdict verdict = try_size(measure, block, middle);
    last.emplace(middle, verdict);
    if (verdict.stops)
      high = middle;
    else
      low = middle + 1;
  }
  size_verdict verdict = last && last->first == low ? last->second : try_size(measure, block, low);
  if (verdict.font_failed && low > first) {
    measure.set_font(block, low - 1);
    verdict = try_size(measure, block, low);
  }
  block.font_size = verdict.size;
  return verdict.code;
}

// The blocks of one font size id end at one size: a block that fits below its maximum gives its
// size to every earlier block of its id, and the earlier blocks' sizes cap a later one's maximum.
class size_sharing {
 public:
  // The smallest size of the earlier blocks of `id`.
  int32_t smallest(int32_t id) const {
    const auto found = ids_.find(id);
    if (found == ids_.end()) return std::numeric_limits<int32_t>::max();
    const members& m = found->second;
    return m.shared.empty() ? m.own_smallest : std::min(m.shared_size, m.own_smallest);
  }

  // Every block of `id` so far takes `size`.
  void share(int32_t id, int32_t size) {
    members& m = ids_[id];
    m.shared.insert(m.shared.end(), m.own.begin(), m.own.end());
    m.own.clear();
    m.own_smallest = std::numeric_limits<int32_t>::max();
    m.shared_size = size;
  }

  void add(int32_t id, std::size_t index, int32_t size) {
    members& m = ids_[id];
    m.own.push_back(index);
    m.own_smallest = std::min(m.own_smallest, size);
  }

  // Writes the shared sizes into the blocks.
  void settle(std::vector<text_block>& blocks) const {
    for (const auto& [id, m] : ids_)
      for (const std::size_t index : m.shared) blocks[index].font_size = m.shared_size;
  }

 private:
  struct members {
    std::vector<std::size_t> shared;  // the blocks that take `shared_size`
    int32_t shared_size = 0;
    std::vector<std::size_t> own;  // the blocks since, each at its own size
    int32_t own_smallest = std::numeric_limits<int32_t>::max();
  };
  std::unordered_map<int32_t, members> ids_;
};

}  // namespace

int32_t place_and_fit_text_blocks(std::vector<text_block>& blocks, const text_area& area, text_block_measure* measure,
                                  int32_t code) {
  const double area_width = area.right - area.left;
  const double area_height = area.bottom - area.top;
  double row_y = area.top;
  double previous_right = area.left;
  double lowest_bottom = -std::numeric_limits<double>::infinity();  // of the blocks placed so far
  size_sharing sharing;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    text_block& block = blocks[i];
    double x = area.left;
    double y = row_y;
    if (i > 0 && previous_right < area.right) {
      x = previous_right;
    } else if (i > 0) {
      y = row_y = std::max(row_y, lowest_bottom);
    }
    const double right_edge = x + block.width * area_width;
    const double bottom_edge = std::min(y + block.height * area_height, area.bottom);
    block.x = round_half_up(x);
    block.y = round_half_up(y);
    block.pixel_width = round_half_up(right_edge) - block.x;
    block.pixel_height = round_half_up(bottom_edge) - block.y;
    previous_right = right_edge;
    lowest_bottom = std::max(lowest_bottom, double(block.y + block.pixel_height));

    const int32_t id = block.font_size_id;
    if (id >= 0) block.max_font_size = std::min(block.max_font_size, sharing.smallest(id));
    if (!block.text.empty() && measure != nullptr) code = fit_font(*measure, block);
    if (id >= 0) {
      if (block.font_size != block.max_font_size) sharing.share(id, block.font_size);
      sharing.add(id, i, block.font_size);
    }
  }
  sharing.settle(blocks);
  return code;
}

}  // namespace websocket::applications::vtpadserver
