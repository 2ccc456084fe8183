// The fitting of the page's text blocks against the simulated driver: the same places, sizes,
// codes and driver font as trying one size at a time, with a bounded number of measurements.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <tuple>

#include "VTPadLib.h"
#include "pads/text_block_fitting.hpp"
#include "signing_fixture.hpp"
#include "utilities/utf.hpp"

namespace signing_test {
namespace {

using vt::text_area;
using vt::text_block;

// The driver, as the server measures with it, with two faults a page's text cannot provoke on
// the simulated pads: a font refused above a size, and a measurement that fails for one text.
class driver_measure final : public vt::text_block_measure {
 public:
  int32_t largest_font = 1000;  // the simulated driver's own largest
  std::wstring failing_text;    // measuring this text gives -8

  int32_t set_font(const text_block& block, int32_t size) override {
    const int32_t code = size > largest_font ? -3
                                             : VTDisplaySetFont(utilities::to_utf16(block.font_name).c_str(), size,
                                                                block.font_style);
    if (code >= 0) font_set = {std::wstring(block.font_name), size, block.font_style};
    return code;
  }

  int32_t text_height(const text_block& block) override {
    ++measurements[&block];
    if (block.text == failing_text) return -8;
    return VTDisplaySetTextInRect(block.x, block.y, block.pixel_width, 1, 0, utilities::to_utf16(block.text).c_str(),
                                  1);
  }

  std::tuple<std::wstring, int32_t, int32_t> font_set;  // what the driver holds
  std::map<const text_block*, int> measurements;
};

// The sizes tried one at a time, kept to show what the fitting must find.
int32_t fit_one_size_at_a_time(std::vector<text_block>& blocks, const text_area& area, driver_measure& measure,
                               int32_t code) {
  const double area_width = area.right - area.left;
  const double area_height = area.bottom - area.top;
  double x = area.left, row_y = area.top, previous_right = area.left;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    text_block& block = blocks[i];
    double y = row_y;
    if (i == 0) {
      x = area.left;
    } else if (previous_right < area.right) {
      x = previous_right;
    } else {
      x = area.left;
      for (std::size_t j = 0; j < i; ++j) y = std::max(y, double(blocks[j].y + blocks[j].pixel_height));
      row_y = y;
    }
    const double right_edge = x + block.width * area_width;
    const double bottom_edge = std::min(y + block.height * area_height, area.bottom);
    block.x = static_cast<int32_t>(std::floor(x + 0.5));
    block.y = static_cast<int32_t>(std::floor(y + 0.5));
    block.pixel_width = static_cast<int32_t>(std::floor(right_edge + 0.5)) - block.x;
    block.pixel_height = static_cast<int32_t>(std::floor(bottom_edge + 0.5)) - block.y;
    previous_right = right_edge;
    if (block.font_size_id >= 0) {
      for (std::size_t j = 0; j < i; ++j)
        if (blocks[j].font_size_id == block.font_size_id && blocks[j].font_size < block.max_font_size)
          block.max_font_size = blocks[j].font_size;
    }
    if (!block.text.empty()) {
      for (;;) {
        int32_t r = measure.set_font(block, block.font_size);
        code = r;
        if (r < 0) break;
        r = measure.text_height(block);
        if (r == -21) {
          --block.font_size;
          break;
        }
        code = r;
        if (r < 0) break;
        if (r >= block.pixel_height) {
          --block.font_size;
          break;
        }
        if (block.font_size >= block.max_font_size) break;
        ++block.font_size;
      }
    }
    if (block.font_size_id >= 0 && block.font_size != block.max_font_size) {
      for (std::size_t j = 0; j < i; ++j)
        if (blocks[j].font_size_id == block.font_size_id) blocks[j].font_size = block.font_size;
    }
  }
  return code;
}

std::string describe(const std::vector<text_block>& blocks) {
  std::string text;
  for (const text_block& b : blocks) {
    char line[200];
    std::snprintf(line, sizeof line, "%s: %d, %d, %d, %d at %d (max %d)\n", utilities::to_utf8(std::wstring(b.text)).c_str(), b.x,
                  b.y, b.pixel_width, b.pixel_height, b.font_size, b.max_font_size);
    text += line;
  }
  return text;
}

// Blocks whose texts are kept in `texts`.
std::vector<text_block> random_blocks(std::mt19937& random, std::deque<std::wstring>& texts) {
  static const std::vector<std::wstring> words = {L"Name", L"gjpq", L"x", L" ", L"Überlingen-Östlichestraße",
                                                  L"W", L"signature", L"MMMMMMMM", L"a b c d e f"};
  static const std::vector<int32_t> maxima = {-5, 0, 11, 12, 13, 20, 40, 100, 400, 1000, 1040, 100000};
  const auto pick = [&](auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)]; };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
  const auto share = [&] {
    return chance(0.1) ? 1.0 : chance(0.2) ? 0.0001 : std::uniform_real_distribution<double>(0.001, 1.0)(random);
  };
  std::vector<text_block> blocks(std::uniform_int_distribution<std::size_t>(1, 9)(random));
  for (text_block& block : blocks) {
    const int word_count = chance(0.15) ? 0 : std::uniform_int_distribution<int>(1, 12)(random);
    std::wstring& text = texts.emplace_back();
    for (int w = 0; w < word_count; ++w) text += (w ? L" " : L"") + pick(words);
    block.text = text;
    block.width = share();
    block.height = share();
    block.font_style = std::uniform_int_distribution<int32_t>(0, 7)(random);
    block.max_font_size = chance(0.5) ? pick(maxima) : std::uniform_int_distribution<int32_t>(1, 300)(random);
    block.font_size_id = std::uniform_int_distribution<int32_t>(-1, 2)(random);
  }
  return blocks;
}

TEST_F(Signing, TextFittingFindsWhatOneSizeAtATimeFindsWithFewMeasurements) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  // Group B's area on its 640 × 480 pad, and a smaller one of the same display.
  const text_area areas[] = {{52, 90, 588, 331}, {25, 45, 295, 107}};
  std::mt19937 random(38);
  for (int round = 0; round < 300; ++round) {
    std::deque<std::wstring> texts;
    const std::vector<text_block> blocks = random_blocks(random, texts);
    const text_area& area = areas[round % 2];
    driver_measure reference_driver, fitting_driver;
    if (round % 5 == 1) reference_driver.largest_font = fitting_driver.largest_font = 8 + round % 40;
    if (round % 7 == 3) reference_driver.failing_text = fitting_driver.failing_text = blocks.front().text;

    std::vector<text_block> expected = blocks;
    const int32_t expected_code = fit_one_size_at_a_time(expected, area, reference_driver, 77);
    std::vector<text_block> fitted = blocks;
    const int32_t code = vt::place_and_fit_text_blocks(fitted, area, &fitting_driver, 77);

    SCOPED_TRACE("round " + std::to_string(round) + "\n" + describe(expected));
    EXPECT_EQ(describe(fitted), describe(expected));
    EXPECT_EQ(code, expected_code);
    EXPECT_EQ(fitting_driver.font_set, reference_driver.font_set) << "the font the driver holds afterwards";
    for (const auto& [block, count] : fitting_driver.measurements) EXPECT_LE(count, 20) << describe({*block});
  }
}

// A page's request of many blocks with the largest maximum: each block is measured a bounded
// number of times, not once per size up to where its text no longer fits.
TEST_F(Signing, ManyBlocksWithTheLargestMaximumAreMeasuredAFewTimesEach) {
  const std::string block =
      R"({"TOKEN_PARAM_TEXT":" ","TOKEN_PARAM_WIDTH":"0.0001","TOKEN_PARAM_HEIGHT":"100","TOKEN_PARAM_MAX_FONT_SIZE":"2500"})";
  constexpr int count = 40;
  std::string blocks;
  for (int i = 0; i < count; ++i) blocks += (i ? "," : "") + block;
  ASSERT_EQ(open_and_start(R"(,"TOKEN_PARAM_TEXT_LAYOUT":{"TOKEN_PARAM_TEXT_BLOCKS":[)" + blocks + "]}", true), 0);
  int measurements = 0;
  for (const std::string& call : vtpadsim::call_log())
    if (call.starts_with("VTDisplaySetTextInRect(") && call.find(", 1, 0, \" \", 1)") != std::string::npos)
      ++measurements;
  EXPECT_GE(measurements, count);
  EXPECT_LE(measurements, count * 14);
}

}  // namespace
}  // namespace signing_test
