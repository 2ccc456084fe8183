// The signing screen as the driver receives it: buttons and signing rectangle per pad group,
// the default and the page-defined text layouts, font fitting, the dialog image and the image
// memories; with a picture of each group's screen for a person to look at.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "VTPadLib.h"
#include "image_codec.h"
#include "resource_lookup.h"
#include "signing_fixture.hpp"
#include "utilities/base64.hpp"
#include "visible_screen.hpp"

namespace signing_test {
namespace {

using namespace vt::tokens;

// One text drawn (or measured) with VTDisplaySetTextInRect, with the font size set before it.
struct text_call {
  std::string rect;  // "x, y, width, height"
  int alignment = 0;
  std::string text;
  int option = 0;
  int font_size = 0;
};

std::vector<text_call> text_calls() {
  static const std::regex text_args(R"re(^(-?\d+, -?\d+, -?\d+, -?\d+), (\d+), "(.*)", (-?\d+)$)re");
  static const std::regex font_args(R"re(^".*", (-?\d+), (-?\d+)$)re");
  std::vector<text_call> calls;
  int font_size = 0;
  for (const logged_call& call : driver_calls()) {
    std::smatch m;
    if (call.name == "VTDisplaySetFont" && std::regex_match(call.args, m, font_args)) font_size = std::stoi(m[1]);
    if (call.name == "VTDisplaySetTextInRect" && std::regex_match(call.args, m, text_args))
      calls.push_back({m[1], std::stoi(m[2]), m[3], std::stoi(m[4]), font_size});
  }
  return calls;
}

// The draws of page-defined blocks (the fitting measures with a height of 1).
std::vector<text_call> block_draws() {
  std::vector<text_call> draws;
  for (text_call& call : text_calls())
    if (call.option == 1 && !call.rect.ends_with(", 1")) draws.push_back(std::move(call));
  return draws;
}

std::string block(const std::string& text, const std::string& width, const std::string& height,
                  const std::string& extra = "") {
  return R"({"TOKEN_PARAM_TEXT":")" + text + R"(","TOKEN_PARAM_WIDTH":")" + width + R"(","TOKEN_PARAM_HEIGHT":")" +
         height + "\"" + extra + "}";
}

std::string layout(const std::vector<std::string>& blocks, const std::string& layout_id = "") {
  std::string json = R"(,"TOKEN_PARAM_TEXT_LAYOUT":{)";
  if (!layout_id.empty()) json += R"("TOKEN_PARAM_LAYOUT_ID":")" + layout_id + "\",";
  json += R"("TOKEN_PARAM_TEXT_BLOCKS":[)";
  for (std::size_t i = 0; i < blocks.size(); ++i) json += (i ? "," : "") + blocks[i];
  return json + "]}";
}

std::filesystem::path output_folder() {
  const char* folder = std::getenv("VTPAD_TEST_OUTPUT");
  return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
}

// The hot spots and the signing rectangle the driver gets for each group, and the button
// centres that the simulated driver's README gives to people who press them through its control
// socket: each raises its own event.
TEST_F(Signing, ButtonsAndSigningRectanglePerGroup) {
  const struct {
    int type;
    std::vector<std::string> hot_spots;  // cancel, retry, OK
    std::string sign_rect;
    double cancel_x, retry_x, ok_x, button_y;  // as the README gives them
  } cases[] = {
      {1, {"35, 2, 36, 36", "142, 2, 36, 36", "248, 2, 36, 36"}, "0, 40, 0, 0", 53, 160, 266, 20},
      {11, {"82, 4, 48, 48", "296, 4, 48, 48", "509, 4, 48, 48"}, "0, 56, 0, 0", 106, 320, 533, 28},
      {16, {"109, 4, 48, 48", "376, 4, 48, 48", "642, 4, 48, 48"}, "0, 56, 0, 0", 133, 400, 666, 28},
      {21, {"189, 4, 48, 48", "616, 4, 48, 48", "1042, 4, 48, 48"}, "0, 56, 0, 0", 213, 640, 1066, 28},
      {31, {"88, 10, 80, 80", "344, 10, 80, 80", "600, 10, 80, 80"}, "0, 100, 0, 0", 128, 384, 640, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    start_afresh({pad_json(c.type)});
    ASSERT_EQ(open_and_start("", true), 0);
    EXPECT_EQ(driver_args("VTSensorAddHotSpot"), c.hot_spots);
    EXPECT_EQ(driver_args("VTSensorSetSignRect"), (std::vector<std::string>{c.sign_rect}));
    // The screen is put together elsewhere and shown last.
    const auto calls = driver_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3].name + "(" + calls[calls.size() - 3].args + ")", "VTDisplaySetTarget(0)");
    EXPECT_EQ(calls[calls.size() - 2].name + "(" + calls[calls.size() - 2].args + ")", "VTDisplaySetImageFromStore(1)");
    EXPECT_EQ(calls.back().name, "VTSignatureStart");

    const std::pair<double, const wchar_t*> presses[] = {{c.retry_x, TOKEN_CMD_SIGNATURE_RETRY},
                                                         {c.cancel_x, TOKEN_CMD_SIGNATURE_CANCEL},
                                                         {c.ok_x, TOKEN_CMD_SIGNATURE_CONFIRM}};
    for (const auto& [x, event] : presses) {
      server_.clear();
      ASSERT_EQ(vtpadsim_press(x, c.button_y), 0) << "at " << x << ", " << c.button_y;
      ASSERT_EQ(vtpadsim_wait_events(5000), 0);
      ASSERT_EQ(server_.count(), 1u) << "at " << x << ", " << c.button_y;
      EXPECT_EQ(text(server_.last(), TOKEN_CMD), event);
    }
  }
}

TEST_F(Signing, MissingButtonImageEndsTheScreenWithoutACapture) {
  // Group B: cancel 102, retry 108; the buttons before the missing one stay drawn.
  for (const auto& [image, buttons_drawn] : {std::pair{102, 0u}, std::pair{108, 1u}}) {
    SCOPED_TRACE(image);
    start_afresh({pad_json(11)});
    resources::testing::remove(image);
    EXPECT_EQ(open_and_start("", true), -19);
    resources::testing::restore_all();
    EXPECT_EQ(driver_calls("VTSensorAddHotSpot").size(), buttons_drawn);
    EXPECT_TRUE(driver_calls("VTSignatureStart").empty());
  }
}

struct box {
  int left, top, width, height;
  bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

// The smallest box around the pixels where two screens differ inside `area`; empty when none do.
box changed_box(const vtpad_test::screen_pixels& a, const vtpad_test::screen_pixels& b, const box& area) {
  int left = area.left + area.width, top = area.top + area.height, right = area.left - 1, bottom = area.top - 1;
  for (int y = area.top; y < area.top + area.height; ++y)
    for (int x = area.left; x < area.left + area.width; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return right < left ? box{} : box{left, top, right - left + 1, bottom - top + 1};
}

int pixels_not_white(const vtpad_test::screen_pixels& screen, const box& area) {
  int count = 0;
  for (int y = area.top; y < area.top + area.height; ++y)
    for (int x = area.left; x < area.left + area.width; ++x) count += screen.at(x, y) != 0xFFFFFF;
  return count;
}

// How high the ink of one line of text is when nothing clips it; draws on the visible display.
int free_ink_height(const std::u16string& text, int font_size, int display_width, int display_height) {
  EXPECT_EQ(VTDisplaySetTarget(0), 0);
  EXPECT_EQ(VTDisplayErase(), 0);
  EXPECT_EQ(VTDisplaySetFont(u"Arial", font_size, 0), 0);
  EXPECT_EQ(VTDisplaySetText(0, 0, 0, text.c_str()), 0);
  int top = display_height, bottom = -1;
  for (int y = 0; y < 3 * font_size; ++y)
    for (int x = 0; x < display_width; ++x)
      if (vtpadsim_pixel(-1, 0, x, y) != 0xFFFFFF) top = std::min(top, y), bottom = std::max(bottom, y);
  return bottom - top + 1;
}

TEST_F(Signing, DefaultLayoutPerGroupWithAPictureOfEachScreen) {
  const std::string field_name = "Signature of the customer", custom_text = "I agree to the terms";
  // Groups A and E have blocks lower than their font, which clip the text.
  const struct {
    char group;
    int type, width, height, font_size;
    box field, custom;
  } cases[] = {
      {'A', 2, 320, 160, 20, {15, 43, 285, 18}, {15, 110, 265, 18}},
      {'B', 12, 640, 480, 40, {40, 86, 570, 40}, {40, 350, 520, 40}},
      {'C', 15, 800, 480, 40, {40, 86, 720, 40}, {40, 350, 670, 40}},
      {'D', 23, 1280, 800, 40, {40, 86, 1200, 50}, {40, 640, 670, 50}},
      {'E', 32, 768, 1366, 40, {20, 120, 730, 30}, {20, 1316, 730, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    start_afresh({pad_json(c.type)});
    ASSERT_EQ(open_and_start(), 0);
    const vtpad_test::screen_pixels background = vtpad_test::visible_screen(c.width, c.height);
    vtpadsim_clear_call_log();
    ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", R"(,"TOKEN_PARAM_FIELD_NAME":")" + field_name +
                                                        R"(","TOKEN_PARAM_CUSTOM_TEXT":")" + custom_text + "\"")),
              0);
    const auto rect_of = [](const box& b) {
      return std::to_string(b.left) + ", " + std::to_string(b.top) + ", " + std::to_string(b.width) + ", " +
             std::to_string(b.height);
    };
    const auto texts = text_calls();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rect, rect_of(c.field));
    EXPECT_EQ(texts[0].text, field_name);
    EXPECT_EQ(texts[1].rect, rect_of(c.custom));
    EXPECT_EQ(texts[1].text, custom_text);
    for (const text_call& call : texts) {
      EXPECT_EQ(call.alignment, 3);
      EXPECT_EQ(call.option, 0);
      EXPECT_EQ(call.font_size, c.font_size);
    }

    // The picture for a person to look at.
    const auto picture = output_folder() / (std::string("signing_default_layout_group_") + c.group + ".png");
    ASSERT_EQ(vtpadsim_dump_png(-1, 0, picture.c_str()), 0);
    std::ifstream file(picture, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto decoded = imaging::decode_image(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);

    // The texts change nothing outside their blocks.
    const vtpad_test::screen_pixels screen = vtpad_test::visible_screen(c.width, c.height);
    int outside = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (!c.field.contains(x, y) && !c.custom.contains(x, y)) outside += screen.at(x, y) != background.at(x, y);
    EXPECT_EQ(outside, 0) << "text ink outside its block";

    for (const auto& [block, text] : {std::pair{c.field, field_name}, std::pair{c.custom, custom_text}}) {
      SCOPED_TRACE(text);
      const box ink = changed_box(screen, background, block);
      ASSERT_GT(ink.width, 0) << "the text is shown";
      // Nothing of the background (signature line, its mark, the pen) where the text is.
      const int left = std::max(block.left, ink.left - 2), top = std::max(block.top, ink.top - 2);
      const box clear{left, top, std::min(block.left + block.width, ink.left + ink.width + 2) - left,
                      std::min(block.top + block.height, ink.top + ink.height + 2) - top};
      EXPECT_EQ(pixels_not_white(background, clear), 0) << "background ink under the text";
      // A block as high as its font shows the whole text, descenders included.
      if (block.height >= c.font_size) {
        EXPECT_EQ(ink.height, free_ink_height(std::u16string(text.begin(), text.end()), c.font_size, c.width, c.height));
      }
    }
  }
}

TEST_F(Signing, PageBlocksFillTheTextAreaRowByRow) {
  // Group B, 640 × 480: the text area is 52..588 across and 90..331 down.
  const std::string blocks = layout({block("One", "50", "20"), block("Two", "50", "10"), block("Three", "100", "50"),
                                     block("Wide", "150", "10"), block("Four", "10", "100"), block("Gone", "-10", "50"),
                                     block("", "20", "20")});
  ASSERT_EQ(open_and_start(blocks, true), 0);
  std::vector<std::string> drawn;
  for (const text_call& call : block_draws()) {
    drawn.push_back(call.text + ": " + call.rect);
    EXPECT_EQ(call.alignment, 0);
  }
  EXPECT_EQ(drawn,
            (std::vector<std::string>{"One: 52, 90, 268, 48", "Two: 320, 90, 268, 24", "Three: 52, 138, 536, 121",
                                      "Wide: 52, 259, 536, 24", "Four: 52, 283, 54, 48"}));
  // A block of no width is neither measured nor drawn.
  for (const text_call& call : text_calls()) EXPECT_NE(call.text, "Gone");
}

TEST_F(Signing, PadTypeInNoGroupIsNotSupported) {
  configure({pad_json(99)});
  EXPECT_EQ(open_and_start(R"(,"TOKEN_PARAM_FIELD_NAME":"Name")", true), -25);
  EXPECT_TRUE(driver_calls("VTSignatureStart").empty());
}

TEST_F(Signing, BlocksLowerThanTheSmallestFontStillShowTheirTexts) {
  // Blocks too low for size 12 are drawn at 11 and show what fits of their text, clipped to the
  // block: the whole screen is the one without texts, with each text drawn on it whole and cut
  // to its block.
  const std::string name = "Name gjpq";
  const std::string shared = R"(,"TOKEN_PARAM_FONT_SIZE_ID":"1")";
  const struct {
    const char* name;
    int type, width, height;
    std::vector<std::string> blocks;
  } cases[] = {
      {"group A, 12 and 18 pixels", 1, 320, 160,
       {block("Name", "100", "20"), block("City", "100", "20"), block("Date", "100", "30")}},
      {"group B, 5, 7 and 10 pixels", 11, 640, 480,
       {block(name, "100", "2"), block(name, "100", "3"), block(name, "100", "4")}},
      {"group A, 6 and 9 pixels", 1, 320, 160, {block(name, "100", "10"), block(name, "100", "15")}},
      {"a low block that shares its size with a high one", 11, 640, 480,
       {block(name, "100", "30", shared), block(name, "100", "4.6", shared)}},
      {"the same, the low block first", 11, 640, 480,
       {block(name, "100", "4.6", shared), block(name, "100", "30", shared)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh({pad_json(c.type)});
    ASSERT_EQ(open_and_start(layout(c.blocks), true), 0);
    const vtpad_test::screen_pixels shown = vtpad_test::visible_screen(c.width, c.height);
    const auto draws = block_draws();
    ASSERT_EQ(draws.size(), c.blocks.size());

    const auto screen_without_texts = [&] {
      EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
      return vtpad_test::visible_screen(c.width, c.height);
    };
    vtpad_test::screen_pixels expected = screen_without_texts();
    for (const text_call& call : draws) {
      SCOPED_TRACE(call.text + ": " + call.rect + " at " + std::to_string(call.font_size));
      box block{};
      ASSERT_EQ(std::sscanf(call.rect.c_str(), "%d, %d, %d, %d", &block.left, &block.top, &block.width, &block.height),
                4);
      const vtpad_test::screen_pixels whole = screen_without_texts();
      ASSERT_EQ(VTDisplaySetTarget(0), 0);
      ASSERT_EQ(VTDisplaySetFont(u"Arial", call.font_size, 0), 0);
      const std::u16string text_alone(call.text.begin(), call.text.end());
      ASSERT_EQ(VTDisplaySetText(block.left, block.top, 0, text_alone.c_str()), 0);
      const vtpad_test::screen_pixels text = vtpad_test::visible_screen(c.width, c.height);
      const box ink = changed_box(text, whole, block);
      EXPECT_GT(ink.width, 0) << "the block shows a part of its text";
      for (int y = block.top; y < block.top + block.height; ++y)
        for (int x = block.left; x < block.left + block.width; ++x)
          expected.rgb[static_cast<std::size_t>(y * c.width + x)] = text.at(x, y);
    }
    EXPECT_EQ(vtpad_test::pixels_that_differ(shown, expected), 0);
  }
}

TEST_F(Signing, BlockLeftWithNoRoomIsNotDrawn) {
  // A block placed once the text area is full, or one whose width rounds to nothing, has no room;
  // the pad would take its size of 0 as reaching to the display's edge.
  std::string overflow;
  for (int i = 0; i < 30; ++i) overflow += "Overflow gjpq ";
  const struct {
    const char* name;
    std::vector<std::string> blocks;  // the last one has no room
  } cases[] = {
      {"below a full text area", {block("Main", "100", "100"), block(overflow, "100", "10")}},
      {"beside a block as wide as the area", {block("Main", "99.88", "10"), block("Tiny gjpq", "0.02", "10")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh({pad_json(11)});
    ASSERT_EQ(open_and_start(layout({c.blocks.front()}), true), 0);
    const vtpad_test::screen_pixels without = vtpad_test::visible_screen(640, 480);
    vtpadsim_clear_call_log();
    ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", layout(c.blocks))), 0);
    EXPECT_EQ(block_draws().size(), 1u);
    EXPECT_EQ(vtpad_test::pixels_that_differ(vtpad_test::visible_screen(640, 480), without), 0);
  }
}

TEST_F(Signing, BlockOfNoWidthLeavesTheDefaultLayout) {
  ASSERT_EQ(open_and_start(layout({block("Gone", "-10", "50")}) + R"(,"TOKEN_PARAM_FIELD_NAME":"Name")", true), 0);
  const auto texts = text_calls();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Name");
  EXPECT_EQ(texts[0].alignment, 3);
}

TEST_F(Signing, BlocksSharingAFontSizeIdAreDrawnAtTheSmallerFit) {
  const std::string large = block("Name", "100", "40", R"(,"TOKEN_PARAM_FONT_SIZE_ID":"1")");
  const std::string small = block("Name", "100", "10", R"(,"TOKEN_PARAM_FONT_SIZE_ID":"1")");
  const auto sizes_of = [&](const std::vector<std::string>& blocks) {
    vtpadsim_clear_call_log();
    EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", layout(blocks))), 0);
    std::vector<int> sizes;
    for (const text_call& call : block_draws()) sizes.push_back(call.font_size);
    return sizes;
  };
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  const auto large_alone = sizes_of({large});
  const auto small_alone = sizes_of({small});
  ASSERT_EQ(large_alone.size(), 1u);
  ASSERT_EQ(small_alone.size(), 1u);
  ASSERT_GT(large_alone[0], small_alone[0]) << "the fixture needs two different fits";

  // The later block fits below the earlier one: the earlier one takes its size.
  EXPECT_EQ(sizes_of({large, small}), (std::vector<int>{small_alone[0], small_alone[0]}));
  // The later block would fit larger: its maximum is the earlier block's size.
  EXPECT_EQ(sizes_of({small, large}), (std::vector<int>{small_alone[0], small_alone[0]}));
  // Without a shared id each keeps its own fit.
  EXPECT_EQ(sizes_of({block("Name", "100", "40"), block("Name", "100", "10")}),
            (std::vector<int>{large_alone[0], small_alone[0]}));
}

TEST_F(Signing, MaximumFontSizeIsAShareOfTheGroupsLargest) {
  const struct {
    int type;
    std::string max_font_size;
    int drawn;
  } cases[] = {{11, "", 40}, {11, "50", 20}, {1, "", 20}, {1, "75", 15}, {1, "50", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.max_font_size);
    start_afresh({pad_json(c.type)});
    const std::string extra =
        c.max_font_size.empty() ? "" : R"(,"TOKEN_PARAM_MAX_FONT_SIZE":")" + c.max_font_size + "\"";
    ASSERT_EQ(open_and_start(layout({block("x", "100", "100", extra)}), true), 0);
    const auto draws = block_draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].font_size, c.drawn);
  }
}

TEST_F(Signing, MaximumFontSizeThatIsNoNumberIsRefusedBeforeAnythingIsDrawn) {
  const tptree response = [&] {
    EXPECT_EQ(search(), 0);
    EXPECT_EQ(open(), 0);
    vtpadsim_clear_call_log();
    return ask("TOKEN_CMD_SIGNATURE_START", layout({block("x", "50", "50", R"(,"TOKEN_PARAM_MAX_FONT_SIZE":"big")")}));
  }();
  EXPECT_EQ(code(response), -3);
  EXPECT_EQ(text(response, TOKEN_CMD_ORIGIN), TOKEN_CMD_SIGNATURE_START);
  for (const logged_call& call : driver_calls())
    EXPECT_TRUE(call.name == "VTControlGetErrorString") << call.name;  // only the text of the code
}

TEST_F(Signing, ConstantBlocksGoUnderTheDialogImageAndTheOthersOverIt) {
  imaging::image picture = imaging::make_image(10, 10, imaging::pixel_format::argb32);
  const std::string png = [&] {
    const auto bytes = imaging::encode_png(picture);
    const std::wstring wide = utilities::encode_base64(bytes);
    return std::string(wide.begin(), wide.end());
  }();
  const std::string params =
      layout({block("Fixed", "50", "20", R"(,"TOKEN_PARAM_CONSTANT":"true")"), block("Changing", "50", "20")}) +
      R"(,"TOKEN_PARAM_PAD_DIALOG_IMAGE":")" + png + "\"";
  ASSERT_EQ(open_and_start(params, true), 0);
  std::vector<std::string> order;
  for (const logged_call& call : driver_calls()) {
    if (call.name == "VTDisplaySetImage" && call.args == "0, 56, bitmap") order.push_back("dialog image");
    if (call.name == "VTDisplaySetTextInRect" && call.args.ends_with(", 1") &&
        !call.args.starts_with("52, 90, 268, 1,") && !call.args.starts_with("320, 90, 268, 1,"))
      order.push_back(call.args.substr(call.args.find('"')));
  }
  EXPECT_EQ(order, (std::vector<std::string>{R"("Fixed", 1)", "dialog image", R"("Changing", 1)"}));

  // Below interface 1.6.0.0 the page's image is not read.
  use_version("1.5.0.0");
  vtpadsim_clear_call_log();
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", R"(,"TOKEN_PARAM_PAD_DIALOG_IMAGE":")" + png + "\"")), 0);
  for (const logged_call& call : driver_calls("VTDisplaySetImage")) EXPECT_NE(call.args, "0, 56, bitmap");
}

TEST_F(Signing, ImageMemoriesAreChosenOnceForTheLifeOfThePad) {
  const std::string params = layout({block("Fixed", "50", "20", R"(,"TOKEN_PARAM_CONSTANT":"TRUE")")}, "2");
  ASSERT_EQ(open_and_start(params, true), 0);
  const auto first_targets = driver_args("VTDisplaySetTarget");
  // The signing screen's memory, the selection memory and one for each layout id up to 2.
  EXPECT_EQ(std::count(first_targets.begin(), first_targets.end(), "-1"), 5);

  vtpadsim_clear_call_log();
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", params)), 0);
  const auto again = driver_args("VTDisplaySetTarget");
  EXPECT_EQ(std::count(again.begin(), again.end(), "-1"), 0);
  EXPECT_EQ(again.front(), "2");
}

TEST_F(Signing, PadOnConnectionType1DrawsInMemory1) {
  configure({pad_json(11, R"(,"port":"COM4")")});
  ASSERT_EQ(open_and_start("", true), 0);
  const auto targets = driver_args("VTDisplaySetTarget");
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets.front(), "1");
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "-1"), 0);
}

TEST_F(Signing, FailedMemoryChoiceIsNotKeptForTheNextStart) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  vtpadsim_force_result("VTDisplaySetTarget", -8, 1);
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), -8);
  EXPECT_TRUE(driver_calls("VTSignatureStart").empty());

  vtpadsim_clear_call_log();
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
  ASSERT_FALSE(driver_args("VTDisplaySetTarget").empty());
  EXPECT_EQ(driver_args("VTDisplaySetTarget").front(), "-1");
}

TEST_F(Signing, FittingTheTextsLeavesNothingButTheTexts) {
  const struct {
    int type, width, height;
    std::vector<std::u16string> texts;
    std::vector<std::string> blocks;
  } cases[] = {
      // The small block lowers the size of the first one, which was measured larger.
      {11, 640, 480, {u"ÂÊÎÔÛ ÄÖÜ Éé", u"small"},
       {block("ÂÊÎÔÛ ÄÖÜ Éé", "100", "20", R"(,"TOKEN_PARAM_FONT_SIZE_ID":"1")"),
        block("small", "100", "6", R"(,"TOKEN_PARAM_FONT_SIZE_ID":"1")")}},
      {15, 800, 480, {u"Käufer: Jürgen Müller, Östliche Straße 5, Überlingen"},
       {block("Käufer: Jürgen Müller, Östliche Straße 5, Überlingen", "100", "20")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    start_afresh({pad_json(c.type)});
    ASSERT_EQ(open_and_start(layout(c.blocks), true), 0);
    const vtpad_test::screen_pixels fitted = vtpad_test::visible_screen(c.width, c.height);
    const auto draws = block_draws();
    ASSERT_EQ(draws.size(), c.texts.size());

    // The same screen without texts, and each text drawn on it once at the size it was given.
    ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
    ASSERT_EQ(VTDisplaySetTarget(0), 0);
    for (std::size_t i = 0; i < draws.size(); ++i) {
      int x = 0, y = 0, width = 0, height = 0;
      ASSERT_EQ(std::sscanf(draws[i].rect.c_str(), "%d, %d, %d, %d", &x, &y, &width, &height), 4);
      ASSERT_EQ(VTDisplaySetFont(u"Arial", draws[i].font_size, 0), 0);
      ASSERT_GE(VTDisplaySetTextInRect(x, y, width, height, 0, c.texts[i].c_str(), 1), 0);
    }
    EXPECT_EQ(vtpad_test::pixels_that_differ(fitted, vtpad_test::visible_screen(c.width, c.height)), 0);
  }
}

}  // namespace
}  // namespace signing_test
