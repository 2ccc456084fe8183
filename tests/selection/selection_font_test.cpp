// The font-size search of the selection dialog, steered through the measurement: one size
// for the whole dialog, the largest at which every group of fields fits below the title bar,
// with fewer fields per group until each fits at 12.
#include <utility>

#include "selection_fixture.hpp"

namespace selection_test {
namespace {

using sizes = std::vector<std::pair<std::u16string, int32_t>>;

// Group B: the texts are measured from x = 2 x 20 below the bar and a half box: 480 - 66 left.
constexpr int32_t room = 480 - 66;

int32_t fields_in(const std::u16string& text) {
  int32_t count = 1;
  for (std::size_t at = text.find(u"\n\n"); at != std::u16string::npos; at = text.find(u"\n\n", at + 2)) ++count;
  return count;
}

sizes range(const std::u16string& text, int32_t from, int32_t to) {
  sizes steps;
  for (int32_t size = from; size <= to; ++size) steps.emplace_back(text, size);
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

TEST_F(Selection, FontSearchFindsTheLargestSizeThatFits) {
  const std::vector<field> three = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  const std::vector<field> four = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}};
  const struct {
    const char* name;
    std::vector<field> fields;
    measure::script answer;
    int code;
    int font;  // of the page drawn
    sizes steps;  // every measurement, in order; empty: not checked
  } cases[] = {
      {"three fields that fit at 30, not at 31", three,
       [](const std::u16string&, int32_t size) { return size <= 30 ? room - 1 : room; }, 0, 30,
       range(u"A\n\nB\n\nC", 12, 31)},
      {"never more than 40", three, [](const std::u16string&, int32_t) { return 10; }, 0, 40,
       range(u"A\n\nB\n\nC", 12, 40)},
      {"a text too wide is one size too large", three,
       [](const std::u16string&, int32_t size) { return size <= 17 ? 50 : -21; }, 0, 17, {}},
      {"fewer fields per group until each fits, the smallest size wins", four,
       [](const std::u16string& text, int32_t size) {
         if (fields_in(text) > 2) return 1000;
         const int32_t largest = text.starts_with(u"A") ? 25 : 20;
         return size <= largest ? 100 : room;
       },
       0, 20,
       range(u"A\n\nB\n\nC\n\nD", 12, 12) + range(u"A\n\nB\n\nC", 12, 12) + range(u"A\n\nB", 12, 26) +
           range(u"C\n\nD", 12, 21)},
      {"a later group stops at the size of the earlier ones", four,
       [](const std::u16string& text, int32_t size) {
         if (fields_in(text) > 2) return 1000;
         return text.starts_with(u"A") && size > 25 ? room : 100;
       },
       0, 25, range(u"A\n\nB\n\nC\n\nD", 12, 12) + range(u"A\n\nB\n\nC", 12, 12) + range(u"A\n\nB", 12, 26) +
                  range(u"C\n\nD", 12, 25)},
      {"one field that does not fit at 12", {{"a", "A"}},
       [](const std::u16string&, int32_t) { return room; }, -3, 0, range(u"A", 12, 12)},
      {"one word wider than the display", {{"a", "A"}, {"b", "B"}},
       [](const std::u16string&, int32_t) { return -21; }, -3, 0,
       range(u"A\n\nB", 12, 12) + range(u"A", 12, 12)},
      {"a library error while measuring", three, [](const std::u16string&, int32_t) { return -7; }, -7, 0,
       range(u"A\n\nB\n\nC", 12, 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_pad(11);
    measure::set(c.answer);
    EXPECT_EQ(dialog(c.fields), c.code);
    if (!c.steps.empty()) {
      sizes measured;
      for (const measure::measurement& m : measure::measured()) {
        measured.emplace_back(m.text, m.font_size);
        EXPECT_EQ(m.x, 40);
        EXPECT_EQ(m.y, 66);
      }
      EXPECT_EQ(measured, c.steps);
    }
    if (c.code == 0) {
      EXPECT_EQ(page_font_size(), c.font);
      EXPECT_EQ(drawn_texts().size(), c.fields.size());
    } else {
      EXPECT_TRUE(driver_calls("VTSensorClearHotSpots").empty()) << "no page is drawn";
    }
    measure::reset();
  }
}

TEST_F(Selection, ThreeFieldsAtSize30AreOnePageAndOkConfirms) {
  open_pad(11);
  measure::set([](const std::u16string&, int32_t size) { return size <= 30 ? room - 1 : room; });
  ASSERT_EQ(dialog({{"a", "Name"}, {"b", "Address"}, {"c", "Phone"}}), 0);
  measure::reset();
  EXPECT_EQ(shown_texts(480), (std::vector<std::string>{"Name", "Address", "Phone"}));
  const auto events = press(509 + 24, 4 + 24);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], L"TOKEN_TYPE"), L"TOKEN_TYPE_SEND");
  EXPECT_EQ(text(events[0], L"TOKEN_CMD"), L"TOKEN_CMD_SELECTION_CONFIRM");
}

}  // namespace
}  // namespace selection_test
