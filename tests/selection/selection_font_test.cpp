// The font-size search of the selection dialog: one size for the whole dialog, the largest at
// which every group of fields fits below the title bar, with fewer fields per group until each
// fits at 12. Steered through the measurement, and compared on real texts with the search that
// measures every group's joined text.
#include <optional>
#include <utility>

#include "VTPadLib.h"
#include "selection_fixture.hpp"

namespace selection_test {
namespace {

using sizes = std::vector<std::pair<std::u16string, int32_t>>;

// Group B: the texts are measured from x = 2 x 20 below the bar and a half box: 480 - 66 left.
constexpr int32_t room = 480 - 66;

// The measurements of these texts, in this order, at each size from `from` to `to`.
sizes each_size(const std::vector<std::u16string>& texts, int32_t from, int32_t to) {
  sizes steps;
  for (int32_t size = from; size <= to; ++size)
    for (const auto& text : texts) steps.emplace_back(text, size);
  return steps;
}

sizes operator+(sizes a, const sizes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int page_font_size() {
  const auto fonts = driver_args("VTDisplaySetFont");
  return fonts.empty() ? 0 : std::stoi(fonts.back().substr(fonts.back().find(", ") + 2));
}

TEST_F(Selection, FontSearchFindsTheLargestSizeThatFitsMeasuringEachTextOncePerSize) {
  const std::vector<field> three = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  const std::vector<field> four = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}};
  // Between two fields a group has a blank line; the search measures it as a line of one space.
  const std::u16string gap = u" ";
  const struct {
    const char* name;
    std::vector<field> fields;
    measure::script answer;
    int code;
    int font;     // of the page drawn
    sizes steps;  // every measurement, in order; empty: not checked
  } cases[] = {
      {"three fields and two gaps that fit at 30, not at 31", three,
       [](const std::u16string&, int32_t size) { return size <= 30 ? 80 : 83; }, 0, 30,
       each_size({u"A", gap, u"B", u"C"}, 12, 31)},
      {"never more than 40", three, [](const std::u16string&, int32_t) { return 10; }, 0, 40,
       each_size({u"A", gap, u"B", u"C"}, 12, 40)},
      {"a text too wide is one size too large", three,
       [](const std::u16string&, int32_t size) { return size <= 17 ? 50 : -21; }, 0, 17, {}},
      {"fewer fields per group until each fits, the smallest size wins", four,
       [](const std::u16string& text, int32_t size) {
         if (text == u" ") return 10;
         const int32_t largest = text == u"A" || text == u"B" ? 25 : 20;
         return size <= largest ? 150 : 300;
       },
       0, 20,
       each_size({u"A", gap, u"B", u"C", u"D"}, 12, 12) + each_size({u"A", gap, u"B"}, 13, 26) +
           each_size({u"C", u"D"}, 13, 21)},
      {"a later group stops at the size of the earlier ones", four,
       [](const std::u16string& text, int32_t size) {
         if (text == u" ") return 10;
         return text == u"A" && size > 25 ? 300 : 150;
       },
       0, 25, each_size({u"A", gap, u"B", u"C", u"D"}, 12, 12) + each_size({u"A", gap, u"B"}, 13, 26) +
                  each_size({u"C", u"D"}, 13, 25)},
      {"one field that does not fit at 12", {{"a", "A"}}, [](const std::u16string&, int32_t) { return room; }, -3,
       0, each_size({u"A"}, 12, 12)},
      {"one word wider than the display", {{"a", "A"}, {"b", "B"}},
       [](const std::u16string&, int32_t) { return -21; }, -3, 0, each_size({u"A"}, 12, 12)},
      {"a library error while measuring", three, [](const std::u16string&, int32_t) { return -7; }, -7, 0,
       each_size({u"A"}, 12, 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_pad(11);
    measure::set(c.answer);
    EXPECT_EQ(dialog(c.fields), c.code);
    const auto measurements = measure::measured();
    // A page drawn after the search measures each field it shows before drawing it.
    const auto drawn = drawn_texts();
    ASSERT_LE(drawn.size(), measurements.size());
    const std::size_t searched = measurements.size() - drawn.size();
    if (!c.steps.empty()) {
      sizes measured;
      for (std::size_t i = 0; i < searched; ++i) {
        measured.emplace_back(measurements[i].text, measurements[i].font_size);
        EXPECT_EQ(measurements[i].x, 40);
        EXPECT_EQ(measurements[i].y, 66);
      }
      EXPECT_EQ(measured, c.steps);
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const measure::measurement& m = measurements[searched + i];
      EXPECT_EQ(m.font_size, c.font);
      EXPECT_EQ(m.x, drawn[i].x);
      EXPECT_EQ(m.y, drawn[i].y);
    }
    if (c.code == 0) {
      EXPECT_EQ(page_font_size(), c.font);
      EXPECT_EQ(drawn.size(), c.fields.size());
    } else {
      EXPECT_TRUE(driver_calls("VTSensorClearHotSpots").empty()) << "no page is drawn";
    }
    measure::reset();
  }
}

TEST_F(Selection, ThreeFieldsAtSize30AreOnePageAndOkConfirms) {
  open_pad(11);
  measure::set([](const std::u16string&, int32_t size) { return size <= 30 ? 80 : 83; });
  ASSERT_EQ(dialog({{"a", "Name"}, {"b", "Address"}, {"c", "Phone"}}), 0);
  measure::reset();
  EXPECT_EQ(shown_texts(480), (std::vector<std::string>{"Name", "Address", "Phone"}));
  const auto events = press(509 + 24, 4 + 24);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], L"TOKEN_TYPE"), L"TOKEN_TYPE_SEND");
  EXPECT_EQ(text(events[0], L"TOKEN_CMD"), L"TOKEN_CMD_SELECTION_CONFIRM");
}

// The search as first written: every group's joined text measured anew at every size. Gives
// the dialog's font size, or the code that the dialog answers.
int32_t joined_text_search(const std::vector<field>& fields, int32_t x, int32_t y, int32_t display_height) {
  const int32_t room = display_height - y;
  for (std::size_t per_group = fields.size(); per_group > 0; --per_group) {
    int32_t best = 41;
    bool all_fit = true;
    for (std::size_t first = 0; first < fields.size() && all_fit; first += per_group) {
      std::u16string text;
      for (std::size_t i = first; i < std::min(first + per_group, fields.size()); ++i)
        text += (i != first ? u"\n\n" : u"") + std::u16string(fields[i].text.begin(), fields[i].text.end());
      int32_t size = 12;
      for (;; ++size) {
        EXPECT_EQ(VTDisplaySetFont(u"Arial", size, 0), 0);
        const int32_t needed = VTDisplaySetTextInRect(x, y, 0, 1, 0, text.c_str(), 1);
        if (needed == -21 || needed >= room) {
          --size;
          break;
        }
        if (needed < 0) return needed;
        if (size >= best || size >= 40) break;
      }
      if (size < 12) all_fit = false;
      best = std::min(best, size);
    }
    if (all_fit) return best;
  }
  return -3;
}

// How many fields each page shows at a font size: a field goes to the next page when its text
// would run beyond the bottom edge.
std::vector<std::size_t> pages_at(const std::vector<field>& fields, int32_t size, int32_t x, int32_t first_y,
                                  int32_t display_height) {
  std::vector<std::size_t> pages{0};
  EXPECT_EQ(VTDisplaySetFont(u"Arial", size, 0), 0);
  int32_t y = first_y;
  for (const field& f : fields) {
    const std::u16string text(f.text.begin(), f.text.end());
    const int32_t height = VTDisplaySetTextInRect(x, y, 0, 1, 0, text.c_str(), 1);
    if (y + height > display_height) {
      pages.push_back(0);
      y = first_y;
    }
    ++pages.back();
    y += size + height;
  }
  return pages;
}

std::vector<field> numbered(int count, const std::string& text, int spread) {
  std::vector<field> fields;
  for (int i = 0; i < count; ++i)
    fields.push_back({"f" + std::to_string(i), "Item " + std::to_string(i + 1) + ": " +
                                                   text.substr(0, text.size() - static_cast<std::size_t>((i * 7) % spread))});
  return fields;
}

TEST_F(Selection, FontSearchGivesTheSizesAndPagesOfTheJoinedTextSearch) {
  const std::string consent =
      "I agree that my data may be stored and processed for the purposes of the contract and that I may "
      "revoke this consent at any time with effect for the future";
  const std::string unbreakable(90, 'W');
  const struct {
    const char* name;
    int type, width, height;
    int box, bar;  // empty-box width and title-bar height of the group
    std::vector<field> fields;
  } cases[] = {
      {"three short fields", 11, 640, 480, 20, 56, {{"a", "Name"}, {"b", "Address"}, {"c", "Phone"}}},
      {"ten long fields", 11, 640, 480, 20, 56, numbered(10, consent, 60)},
      {"forty fields of mixed length", 11, 640, 480, 20, 56, numbered(40, consent, 140)},
      {"texts with line breaks", 11, 640, 480, 20, 56,
       {{"a", "First line\\nsecond line"}, {"b", "One"}, {"c", "Two\\n\\nafter a blank line"}}},
      {"long texts with blank lines", 11, 640, 480, 20, 56, numbered(6, "Terms\\n\\n" + consent, 60)},
      {"a word wider than the display among others", 11, 640, 480, 20, 56,
       {{"a", "Short"}, {"b", unbreakable}, {"c", "Short"}}},
      {"a group-A pad with thirty fields", 1, 320, 160, 10, 40, numbered(30, consent, 120)},
      {"a group-C pad with sixty fields", 15, 800, 480, 20, 56, numbered(60, consent, 150)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_pad(c.type);
    std::vector<field> fields = c.fields;
    for (field& f : fields)  // the texts as the pad receives them, with real line feeds
      for (std::size_t at; (at = f.text.find("\\n")) != std::string::npos;) f.text.replace(at, 2, "\n");
    const int32_t expected = joined_text_search(fields, 2 * c.box, c.bar + c.box / 2, c.height);
    vtpadsim_clear_call_log();

    const int answer = dialog(c.fields);
    if (expected < 0) {
      EXPECT_EQ(answer, expected);
      continue;
    }
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(page_font_size(), expected);
    const int ok_x = c.width * 5 / 6, ok_y = c.bar / 2;
    // Each field shown has a hot spot, beside those of cancel and OK.
    std::vector<std::size_t> pages;
    for (;;) {
      pages.push_back(driver_calls("VTSensorAddHotSpot").size() - 2);
      vtpadsim_clear_call_log();
      const auto events = press(ok_x, ok_y);
      if (!events.empty()) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(text(events[0], L"TOKEN_CMD"), L"TOKEN_CMD_SELECTION_CONFIRM");
        break;
      }
      ASSERT_LE(pages.size(), fields.size()) << "every page shows a field at least";
    }
    EXPECT_EQ(pages, pages_at(fields, expected, 2 * c.box, c.bar + c.box / 2, c.height));
  }
}

}  // namespace
}  // namespace selection_test
