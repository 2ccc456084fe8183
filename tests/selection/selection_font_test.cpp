// The font-size search of the selection dialog: one size for the whole dialog, the largest at
// which every group of fields fits below the title bar, with fewer fields per group until each
// fits at 12. Steered through the measurement, and compared on real texts with the search that
// measures every group's joined text.
#include <array>
#include <map>
#include <optional>
#include <random>
#include <utility>

#include "VTPadLib.h"
#include "selection_fixture.hpp"

namespace selection_test {
namespace {

// Group B: the texts are measured from x = 2 x 20 below the bar and a half box: 480 - 66 left.
constexpr int32_t room = 480 - 66;

int page_font_size() {
  const auto fonts = driver_args("VTDisplaySetFont");
  return fonts.empty() ? 0 : std::stoi(fonts.back().substr(fonts.back().find(", ") + 2));
}

// How often the search measured each text, and each text at each size.
struct measure_counts {
  std::map<std::u16string, int> per_text;
  std::map<std::pair<std::u16string, int32_t>, int> per_size;
};

measure_counts count_measurements(const std::vector<measure::measurement>& measured) {
  measure_counts counts;
  for (const measure::measurement& m : measured) {
    ++counts.per_text[m.text];
    ++counts.per_size[{m.text, m.font_size}];
  }
  return counts;
}

// A text is measured once at 12, once where its group is first tried, and while its group's own
// size is halved down from there to 12: never at every size.
constexpr int most_sizes_per_text = 7;

TEST_F(Selection, FontSearchFindsTheLargestSizeThatFitsMeasuringEachTextAtFewSizes) {
  const std::vector<field> three = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  const std::vector<field> four = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}};
  const struct {
    const char* name;
    std::vector<field> fields;
    measure::script answer;
    int code;
    int font;  // of the page drawn
  } cases[] = {
      // Between two fields a group has a blank line; the search measures it as a line of one space.
      {"three fields and two gaps that fit at 30, not at 31", three,
       [](const std::u16string&, int32_t size) { return size <= 30 ? 80 : 83; }, 0, 30},
      {"never more than 40", three, [](const std::u16string&, int32_t) { return 10; }, 0, 40},
      {"a text too wide is one size too large", three,
       [](const std::u16string&, int32_t size) { return size <= 17 ? 50 : -21; }, 0, 17},
      {"fewer fields per group until each fits, the smallest size wins", four,
       [](const std::u16string& text, int32_t size) {
         if (text == u" ") return 10;
         const int32_t largest = text == u"A" || text == u"B" ? 25 : 20;
         return size <= largest ? 150 : 300;
       },
       0, 20},
      {"a later group stops at the size of the earlier ones", four,
       [](const std::u16string& text, int32_t size) {
         if (text == u" ") return 10;
         return text == u"A" && size > 25 ? 300 : 150;
       },
       0, 25},
      {"one field that does not fit at 12", {{"a", "A"}}, [](const std::u16string&, int32_t) { return room; }, -3, 0},
      {"one word wider than the display", {{"a", "A"}, {"b", "B"}},
       [](const std::u16string&, int32_t) { return -21; }, -3, 0},
      {"a library error while measuring", three, [](const std::u16string&, int32_t) { return -7; }, -7, 0},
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
    for (std::size_t i = 0; i < searched; ++i) {
      EXPECT_EQ(measurements[i].x, 40);
      EXPECT_EQ(measurements[i].y, 66);
    }
    const measure_counts counts = count_measurements({measurements.begin(), measurements.begin() + searched});
    for (const auto& [text_and_size, times] : counts.per_size) EXPECT_EQ(times, 1) << text_and_size.second;
    for (const auto& [text, times] : counts.per_text) {
      if (text == u" ") continue;  // the blank line, once per size
      EXPECT_LE(times, most_sizes_per_text);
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

// The search tried size by size, on heights that a script gives: the size of the dialog, or -3.
int32_t size_by_size_search(const std::vector<field>& fields, const measure::script& height) {
  for (std::size_t per_group = fields.size(); per_group > 0; --per_group) {
    int32_t best = 41;
    bool all_fit = true;
    for (std::size_t first = 0; first < fields.size() && all_fit; first += per_group) {
      int32_t size = 12;
      for (;; ++size) {
        int64_t needed = 0;
        for (std::size_t i = first; i < std::min(first + per_group, fields.size()); ++i)
          needed += height(std::u16string(fields[i].text.begin(), fields[i].text.end()), size) +
                    (i > first ? height(u" ", size) : 0);
        if (needed >= room) {
          --size;
          break;
        }
        if (size >= best || size >= 40) break;
      }
      all_fit = size >= 12;
      best = std::min(best, size);
    }
    if (all_fit) return best;
  }
  return -3;
}

TEST_F(Selection, FontSearchMeasuresEachFieldAtFewSizesWhateverTheShapes) {
  // Heights as the pad gives them: whole lines of the font's size, more lines at larger sizes.
  const auto lines = [](const std::u16string& text) { return static_cast<int32_t>(text[1] - u'a' + 1); };
  const measure::script answer = [&](const std::u16string& text, int32_t size) {
    if (text == u" ") return size;
    if (text == u"tall") return 33 * size;  // fits alone at 12, and with nothing else
    return (lines(text) + size / (5 + lines(text))) * size;
  };
  const auto numbered = [](std::size_t count, bool tall_last) {
    std::vector<field> fields;
    for (std::size_t i = 0; i < count; ++i) {
      const char lines = static_cast<char>('a' + i * 7 % 4);
      fields.push_back({"f" + std::to_string(i), std::string{'L', lines} + std::to_string(i)});
    }
    if (tall_last) fields.back().text = "tall";
    return fields;
  };
  for (const auto& [name, fields] : {std::pair{"long fields", numbered(400, false)},
                                     std::pair{"long fields, the last one tall", numbered(400, true)},
                                     std::pair{"one field", numbered(1, false)}}) {
    SCOPED_TRACE(name);
    const int32_t expected = size_by_size_search(fields, answer);
    ASSERT_GE(expected, 12);
    open_pad(11);
    measure::set(answer);
    ASSERT_EQ(dialog(fields), 0);
    EXPECT_EQ(page_font_size(), expected);
    const auto measurements = measure::measured();
    // The page measures each field it shows, and the first one that goes to the next page.
    const std::size_t shown = drawn_texts().size();
    const std::size_t searched = measurements.size() - shown - (shown < fields.size() ? 1 : 0);
    const measure_counts counts = count_measurements({measurements.begin(), measurements.begin() + searched});
    for (const auto& [text, times] : counts.per_text) {
      if (text == u" ") continue;  // the blank line, once per size
      EXPECT_LE(times, most_sizes_per_text);
    }
    for (const auto& [text_and_size, times] : counts.per_size)
      EXPECT_EQ(times, 1) << std::string(text_and_size.first.begin(), text_and_size.first.end()) << " at "
                          << text_and_size.second;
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

// A pad of one group: display size, empty-box width and title-bar height.
struct pad_shape {
  int type, width, height;
  int box, bar;
};

class SelectionSearch : public Selection {
 protected:
  // The dialog's size and pages on this pad are those of the joined-text search.
  void expect_sizes_and_pages_of_the_joined_text_search(const pad_shape& pad, const std::vector<field>& sent) {
    open_pad(pad.type);
    std::vector<field> fields = sent;
    for (field& f : fields)  // the texts as the pad receives them, with real line feeds
      for (std::size_t at; (at = f.text.find("\\n")) != std::string::npos;) f.text.replace(at, 2, "\n");
    const int32_t expected = joined_text_search(fields, 2 * pad.box, pad.bar + pad.box / 2, pad.height);
    vtpadsim_clear_call_log();

    const int answer = dialog(sent);
    if (expected < 0) {
      EXPECT_EQ(answer, expected);
      return;
    }
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(page_font_size(), expected);
    const int ok_x = pad.width * 5 / 6, ok_y = pad.bar / 2;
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
    EXPECT_EQ(pages, pages_at(fields, expected, 2 * pad.box, pad.bar + pad.box / 2, pad.height));
  }
};

constexpr pad_shape group_a{1, 320, 160, 10, 40};
constexpr pad_shape group_b{11, 640, 480, 20, 56};
constexpr pad_shape group_c{15, 800, 480, 20, 56};
constexpr pad_shape group_d{21, 1280, 800, 20, 56};
constexpr pad_shape group_e{31, 768, 1366, 36, 100};

TEST_F(SelectionSearch, FontSearchGivesTheSizesAndPagesOfTheJoinedTextSearch) {
  const std::string consent =
      "I agree that my data may be stored and processed for the purposes of the contract and that I may "
      "revoke this consent at any time with effect for the future";
  const std::string unbreakable(90, 'W');
  const struct {
    const char* name;
    pad_shape pad;
    std::vector<field> fields;
  } cases[] = {
      {"three short fields", group_b, {{"a", "Name"}, {"b", "Address"}, {"c", "Phone"}}},
      {"ten long fields", group_b, numbered(10, consent, 60)},
      {"forty fields of mixed length", group_b, numbered(40, consent, 140)},
      {"texts with line breaks", group_b,
       {{"a", "First line\\nsecond line"}, {"b", "One"}, {"c", "Two\\n\\nafter a blank line"}}},
      {"long texts with blank lines", group_b, numbered(6, "Terms\\n\\n" + consent, 60)},
      {"a word wider than the display among others", group_b, {{"a", "Short"}, {"b", unbreakable}, {"c", "Short"}}},
      {"a group-A pad with thirty fields", group_a, numbered(30, consent, 120)},
      {"a group-C pad with sixty fields", group_c, numbered(60, consent, 150)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_sizes_and_pages_of_the_joined_text_search(c.pad, c.fields);
  }
}

// Random lists on every group: short and long texts, line breaks, blank lines, tall fields that
// leave room for no other, the odd word wider than the display.
TEST_F(SelectionSearch, FontSearchGivesTheSizesAndPagesOfTheJoinedTextSearchOnRandomLists) {
  const std::vector<std::string> words = {"I", "agree", "to", "the", "terms", "of", "delivery", "Kaufvertrag",
                                          "consent", "W", "data", "1234", "signature", "and", "revoke", "x"};
  std::mt19937 random(29);
  const auto pick = [&](int least, int most) { return std::uniform_int_distribution(least, most)(random); };
  const auto random_text = [&](const pad_shape& pad) {
    std::string text;
    switch (pick(0, 9)) {
      case 0:  // tall: a line per word, as many as fit the display at sizes near 12
        for (int line = pick(3, pad.height / 13); line > 0; --line)
          text += (text.empty() ? "" : "\\n") + words[random() % words.size()];
        return text;
      case 1:
        if (pick(0, 9) == 0) return std::string(pick(20, 60), 'W');  // may be wider than the display
        [[fallthrough]];
      default:
        for (int word = pick(1, 80); word > 0; --word) {
          text += text.empty() ? "" : pick(0, 12) == 0 ? "\\n" : pick(0, 25) == 0 ? "\\n\\n" : " ";
          text += words[random() % words.size()];
        }
        return text;
    }
  };
  for (int list = 0; list < 50; ++list) {
    const pad_shape pad = std::array{group_a, group_b, group_c, group_d, group_e}[random() % 5];
    std::vector<field> fields;
    for (int i = pick(1, 24); i > 0; --i) fields.push_back({"f" + std::to_string(i), random_text(pad)});
    SCOPED_TRACE(std::to_string(list) + ": " + std::to_string(fields.size()) + " fields on type " +
                 std::to_string(pad.type));
    expect_sizes_and_pages_of_the_joined_text_search(pad, fields);
  }
}

}  // namespace
}  // namespace selection_test
