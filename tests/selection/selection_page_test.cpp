// The selection page as the driver receives it: title bar and buttons per pad group, texts and
// boxes stacked below, the image memories, and the requests that are refused; with a picture
// of a group-B page for a person to look at; the screen as the signer sees it after a refused
// dialog and at the end of a page.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "image_codec.h"
#include "selection_fixture.hpp"
#include "visible_screen.hpp"

namespace selection_test {
namespace {

struct image_size {
  int width, height;
};

image_size resource_image_size(int id) {
  const auto decoded = imaging::decode_image(resources::find_rcdata(nullptr, id));
  if (!decoded) return {0, 0};
  return {decoded->width, decoded->height};
}

// The font size of the page: the last one set before its texts.
int page_font_size() {
  const auto fonts = driver_args("VTDisplaySetFont");
  if (fonts.empty()) return 0;
  return std::stoi(fonts.back().substr(fonts.back().find(", ") + 2));
}

TEST_F(Selection, PageLayoutPerGroupWithAPictureOfGroupB) {
  const struct {
    char group;
    int type, height;
    std::string cancel, ok;  // hot spots: x, y, width, height
    int text_x, first_y, box_x, empty_box, checked_box;
  } cases[] = {
      {'A', 1, 160, "35, 2, 36, 36", "249, 2, 36, 36", 20, 45, 5, 130, 125},
      {'B', 11, 480, "83, 4, 48, 48", "509, 4, 48, 48", 40, 66, 10, 131, 126},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    open_pad(c.type);
    ASSERT_EQ(dialog({{"terms", "I accept the terms", "TRUE"}, {"news", "Send me news"}}), 0);

    const auto hot_spots = driver_args("VTSensorAddHotSpot");
    ASSERT_EQ(hot_spots.size(), 4u);
    EXPECT_EQ(hot_spots[0], c.cancel);
    EXPECT_EQ(hot_spots[1], c.ok);

    const int font = page_font_size();
    EXPECT_GE(font, 12);
    EXPECT_LE(font, 40);
    const auto texts = drawn_texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "I accept the terms");
    EXPECT_EQ(texts[0].x, c.text_x);
    EXPECT_EQ(texts[0].y, c.first_y);
    EXPECT_EQ(texts[1].x, c.text_x);
    EXPECT_EQ(texts[1].y, c.first_y + font + texts[0].height);

    // Ticked at the start: the checked box; each box beside its text, its hot spot over both.
    const image_size boxes[] = {resource_image_size(c.checked_box), resource_image_size(c.empty_box)};
    const auto images = driver_args("VTDisplaySetImage");
    for (std::size_t i = 0; i < 2; ++i) {
      const int box_y = font / 2 - boxes[i].width / 2 + texts[i].y;
      const std::string where = std::to_string(c.box_x) + ", " + std::to_string(box_y) + ", bitmap";
      EXPECT_NE(std::find(images.begin(), images.end(), where), images.end()) << where;
      EXPECT_EQ(hot_spots[2 + i], "0, " + std::to_string(std::min(texts[i].y, box_y)) + ", 0, " +
                                      std::to_string(std::max(texts[i].height, boxes[i].height)));
    }

    if (c.group == 'B') {
      const auto picture = output_folder() / "selection_page_group_B.png";
      ASSERT_EQ(vtpadsim_dump_png(-1, 0, picture.c_str()), 0);
      std::ifstream file(picture, std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
      ASSERT_TRUE(imaging::decode_image(bytes));
      // Ink where the first text starts, white far right of the short texts.
      bool ink = false;
      for (int x = c.text_x; x < c.text_x + 40 && !ink; ++x)
        for (int y = texts[0].y; y < texts[0].y + texts[0].height && !ink; ++y)
          ink = vtpadsim_pixel(-1, 0, x, y) != 0xFFFFFF;
      EXPECT_TRUE(ink);
      EXPECT_EQ(vtpadsim_pixel(-1, 0, 630, 470), 0xFFFFFF);
    }
  }
}

TEST_F(Selection, PageIsBuiltInAStoreAndShownLast) {
  open_pad(11);
  ASSERT_EQ(dialog({{"a", "Yes"}}), 0);
  // Two stores handed out (the signing screen's and the dialog's); the bar goes into the
  // dialog's, which is copied into the working memory, and that onto the display.
  const auto targets = driver_calls("VTDisplaySetTarget");
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0].args, "-1");
  EXPECT_EQ(targets[1].args, "-1");
  const std::string store = targets[1].result;
  EXPECT_NE(store, "1");
  EXPECT_EQ(targets[2].args, "1");
  EXPECT_EQ(targets[3].args, "0");
  EXPECT_EQ(driver_args("VTDisplaySetImageFromStore"), (std::vector<std::string>{store, "1"}));

  // The memories stay the pad's: the next dialog asks for its store again.
  vtpadsim_clear_call_log();
  ASSERT_EQ(dialog({{"b", "No"}}), 0);
  EXPECT_EQ(driver_args("VTDisplaySetTarget"), (std::vector<std::string>{store, "1", "0"}));
}

TEST_F(Selection, SerialPadDrawsInTheWorkingMemory) {
  open_pad(11, R"(,"port":"COM3")");
  ASSERT_EQ(dialog({{"a", "Yes"}}), 0);
  EXPECT_EQ(driver_args("VTDisplaySetTarget"), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(driver_args("VTDisplaySetImageFromStore"), (std::vector<std::string>{"1"}));
}

TEST_F(Selection, FailedChoiceOfMemoryIsAnsweredAndAskedAgainNextTime) {
  open_pad(11);
  vtpadsim_force_result("VTDisplaySetTarget", -8, 1);
  EXPECT_EQ(dialog({{"a", "Yes"}}), -8);
  vtpadsim_clear_call_log();
  ASSERT_EQ(dialog({{"a", "Yes"}}), 0);
  const auto targets = driver_args("VTDisplaySetTarget");
  ASSERT_GE(targets.size(), 2u);
  EXPECT_EQ(targets[0], "-1");
  EXPECT_EQ(targets[1], "-1");

  // The same once the dialog's store is known.
  const std::string store = driver_calls("VTDisplaySetTarget")[1].result;
  vtpadsim_force_result("VTDisplaySetTarget", -7, 1);
  EXPECT_EQ(dialog({{"a", "Yes"}}), -7);
  vtpadsim_clear_call_log();
  ASSERT_EQ(dialog({{"a", "Yes"}}), 0);
  EXPECT_EQ(driver_args("VTDisplaySetTarget").front(), store);
}

TEST_F(Selection, RefusedRequests) {
  open_pad(11);
  EXPECT_EQ(dialog({{"a", "First"}, {"a", "Second"}}), -3) << "the same id twice";
  EXPECT_TRUE(driver_calls("VTDisplaySetImage").empty());
  EXPECT_EQ(dialog({{"a", "First"}, {"A", "Second"}}), 0) << "ids differ in letter case";

  use_version("1.3.0.0");
  EXPECT_EQ(dialog({{"a", "First"}}), -25);
  use_version("1.4.0.0");
  EXPECT_EQ(dialog({{"a", "First"}}), 0);

  open_pad(5);  // a type of no pad group
  EXPECT_EQ(dialog({{"a", "First"}}), -25);
  EXPECT_TRUE(driver_calls("VTDisplaySetImage").empty());
}

TEST_F(Selection, MissingImageOfTheGroupAnswersMinus19) {
  // Group B: title bar 122, cancel 102, OK 105, empty box 131, checked box 126.
  for (const int image : {122, 102, 105, 131, 126}) {
    SCOPED_TRACE(image);
    resources::testing::remove(image);
    open_pad(11);
    EXPECT_EQ(dialog({{"a", "Ticked", "TRUE"}}), -19);
    resources::testing::restore_all();
    EXPECT_TRUE(driver_args("VTDisplaySetImageFromStore").empty() ||
                driver_args("VTDisplaySetImageFromStore").back() != "1")
        << "a broken page is never shown";
  }
}

TEST_F(Selection, EmptyListShowsTheBarWithTheFontSizeLeftByTheLastDialog) {
  open_pad(11);
  measure::set([](const std::u16string&, int32_t size) { return size <= 22 ? 100 : 1000; });
  ASSERT_EQ(dialog({{"a", "Yes"}}), 0);
  measure::reset();
  vtpadsim_clear_call_log();

  ASSERT_EQ(dialog({}), 0);
  EXPECT_EQ(driver_args("VTSensorAddHotSpot").size(), 2u) << "the two buttons only";
  EXPECT_TRUE(drawn_texts().empty());
  EXPECT_EQ(page_font_size(), 22);
  const auto events = press(509 + 24, 4 + 24);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], L"TOKEN_CMD"), L"TOKEN_CMD_SELECTION_CONFIRM");
}

TEST_F(Selection, RefusedDialogLeavesTheScreenAsItWas) {
  std::string too_wide;
  for (int i = 0; i < 2000; ++i) too_wide += "ÄÖÜÉ";
  open_pad(11);
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", R"(,"TOKEN_PARAM_FIELD_NAME":"Signature")")), 0);
  const vtpad_test::screen_pixels before = vtpad_test::visible_screen(640, 480);
  // The search measures the first field at every size before the second proves too wide.
  EXPECT_EQ(dialog({{"a", "ÄÖÜ ÂÊÎ"}, {"b", too_wide}}), -3);
  EXPECT_EQ(vtpad_test::pixels_that_differ(before, vtpad_test::visible_screen(640, 480)), 0);
}

TEST_F(Selection, FieldThatWouldRunPastTheBottomIsShownWholeOnTheNextPage) {
  // Group C, 800 × 480, title bar 56: OK in the right third of the bar.
  std::vector<field> fields;
  std::vector<std::string> texts;
  for (int i = 1; i <= 30; ++i) {
    std::string text = "Field " + std::to_string(i) + ": I accept clause " + std::to_string(i) + " of the agreement gjpqy";
    if (i % 3 == 0) text += " and the annex on the processing of personal data that belongs to it, gjpqy";
    fields.push_back({"f" + std::to_string(i), text});
    texts.push_back(text);
  }
  open_pad(15);
  ASSERT_EQ(dialog(fields), 0);
  std::vector<std::string> shown;
  for (int page = 1; page <= 30; ++page) {
    SCOPED_TRACE(page);
    const auto drawn = drawn_texts();
    ASSERT_FALSE(drawn.empty());
    // Where the next field would have started below the last one that fits.
    int below_last = 0;
    for (const drawn_text& t : drawn) {
      shown.push_back(t.text);
      if (t.y + t.height <= 480) below_last = t.y + t.height + page_font_size();
    }
    // Below the last field the page is empty: nothing of a field kept for the next page.
    const vtpad_test::screen_pixels screen = vtpad_test::visible_screen(800, 480);
    int ink = 0;
    for (int y = below_last; y < 480; ++y)
      for (int x = 0; x < 800; ++x) ink += screen.at(x, y) != 0xFFFFFF;
    EXPECT_EQ(ink, 0) << "ink below y " << below_last;
    vtpadsim_clear_call_log();
    if (!press(800 * 5 / 6, 28).empty()) break;
  }
  EXPECT_EQ(shown, texts) << "each field drawn once, in order";
}

}  // namespace
}  // namespace selection_test
