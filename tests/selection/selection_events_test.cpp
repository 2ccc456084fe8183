// The signer at the selection dialog: ticking boxes, OK with mandatory boxes, pages that
// follow on OK, cancel, and what the page is told of each.
#include "selection_fixture.hpp"

namespace selection_test {
namespace {

// Group B: the buttons' hot spots are 48 pixels square at (83, 4) and (509, 4).
constexpr double cancel_x = 83 + 24, ok_x = 509 + 24, button_y = 4 + 24;
// The type 11 pad's display height, which separates fields shown from fields measured past the
// bottom edge.
constexpr int display_height = 480;

// A point inside the row of a field that is on the display.
double row_y(const std::string& text) {
  for (const drawn_text& t : drawn_texts())
    if (t.text == text && t.y + t.height <= display_height) return t.y + 2;
  ADD_FAILURE() << text << " is not on the display";
  return 0;
}

// Each text is long enough that 16 of them run over more than one page, as the tests below expect.
std::vector<field> long_fields(int count) {
  std::vector<field> fields;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    fields.push_back({"f" + n, "Clause " + n +
                                   ": I have read the conditions of this contract and the notes on data "
                                   "protection, and I agree that my details are kept for the term of the "
                                   "contract and for ten years after its end, as the law asks."});
  }
  return fields;
}

std::wstring cmd(const tptree& event) { return event.get<std::wstring>(L"TOKEN_CMD", L"<none>"); }

// The keys of a message in the order they were written.
std::vector<std::wstring> keys(const tptree& message) {
  std::vector<std::wstring> names;
  // The tree keeps its children in insertion order, so this list checks the order in which the
  // session wrote the message.
  for (const auto& [key, value] : message) names.push_back(key);
  return names;
}

TEST_F(Selection, BoxPressFlipsTheTickAndTellsThePage) {
  open_pad(11);
  use_version("1.4.0.0");
  ASSERT_EQ(dialog({{"terms", "Terms", "TRUE"}, {"news", "News"}}), 0);
  const double terms_y = row_y("Terms");
  // Taken before the loop clears the log, so these are the dialog's first drawings.
  const auto box_draws = driver_args("VTDisplaySetImage");

  // "Terms" starts ticked, so three presses give FALSE, TRUE, FALSE.
  for (const wchar_t* state : {L"FALSE", L"TRUE", L"FALSE"}) {
    // Cleared before each press so that driver_args sees only the redraw this press caused.
    vtpadsim_clear_call_log();
    const auto events = press(300, terms_y);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(text(events[0], L"TOKEN_TYPE"), L"TOKEN_TYPE_SEND");
    EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_SELECTION_CHANGE");
    EXPECT_EQ(text(events[0], L"TOKEN_PARAM_FIELD_ID"), L"terms");
    EXPECT_EQ(text(events[0], L"TOKEN_PARAM_FIELD_CHECKED"), state);
    EXPECT_EQ(keys(events[0]), (std::vector<std::wstring>{L"TOKEN_TYPE", L"TOKEN_CMD", L"TOKEN_PARAM_FIELD_ID",
                                                           L"TOKEN_PARAM_FIELD_CHECKED"}));
    // The box is drawn again where it was, on the display itself.
    const auto drawn = driver_args("VTDisplaySetImage");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], box_draws[3]);  // bar, cancel, OK, then the first box
    EXPECT_TRUE(driver_calls("VTDisplaySetTarget").empty());
  }
}

TEST_F(Selection, BoxThatCannotBeRedrawnKeepsItsTick) {
  open_pad(11);
  ASSERT_EQ(dialog({{"news", "News"}}), 0);
  vtpadsim_force_result("VTDisplaySetImage", -7, 1);
  // The press whose redraw failed sends nothing and leaves the tick as it was, so the next press
  // still turns FALSE into TRUE.
  EXPECT_TRUE(press(300, row_y("News")).empty());
  const auto events = press(300, row_y("News"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], L"TOKEN_PARAM_FIELD_CHECKED"), L"TRUE");
}

TEST_F(Selection, OkWaitsForEveryMandatoryBox) {
  open_pad(11);
  ASSERT_EQ(dialog({{"terms", "Terms", "FALSE", "true"}, {"news", "News"}}), 0);
  const double terms_y = row_y("Terms");
  vtpadsim_clear_call_log();

  // "Terms" is mandatory and unticked, so OK answers -400 and draws nothing.
  auto events = press(ok_x, button_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_ERROR");
  EXPECT_EQ(text(events[0], L"TOKEN_PARAM_ERROR_CONTEXT"), L"TOKEN_CMD_SELECTION_DIALOG");
  EXPECT_EQ(text(events[0], L"TOKEN_PARAM_RETURN_CODE"), L"-400");
  EXPECT_EQ(text(events[0], L"TOKEN_PARAM_ERROR_DESCRIPTION"), L"Not all mandatory fields were selected.");
  EXPECT_EQ(keys(events[0]),
            (std::vector<std::wstring>{L"TOKEN_TYPE", L"TOKEN_CMD", L"TOKEN_PARAM_ERROR_CONTEXT",
                                       L"TOKEN_PARAM_RETURN_CODE", L"TOKEN_PARAM_ERROR_DESCRIPTION"}));
  EXPECT_TRUE(driver_calls().empty()) << "the page stays as it is";

  // Ticking the mandatory box is the only change before OK confirms with a message of just type
  // and command.
  ASSERT_EQ(press(300, terms_y).size(), 1u);
  events = press(ok_x, button_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_SELECTION_CONFIRM");
  EXPECT_EQ(keys(events[0]), (std::vector<std::wstring>{L"TOKEN_TYPE", L"TOKEN_CMD"}));
}

// The texts of the page on the display and of each page that OK (`press_ok`) brings after it,
// until OK confirms the dialog.
template <typename PressOk>
std::vector<std::string> pages_until_confirmed(PressOk press_ok, int& pages) {
  std::vector<std::string> shown;
  // pages counts from 1, the page already on the display, and is left at the number of pages seen
  // for the caller.
  for (pages = 1;; ++pages) {
    // Reads the log cleared before the last press, or the dialog's own drawing on the first round.
    const auto page = shown_texts(display_height);
    if (page.empty()) {
      ADD_FAILURE() << "page " << pages << " shows no field";
      return shown;
    }
    shown.insert(shown.end(), page.begin(), page.end());
    // Without this, the next round would also see this page's texts again.
    vtpadsim_clear_call_log();
    const auto events = press_ok();
    if (!events.empty()) {
      EXPECT_EQ(events.size(), 1u);
      EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_SELECTION_CONFIRM");
      return shown;
    }
    // Every page shows at least one field, so with at most 16 fields more than 16 pages means OK
    // never confirms.
    if (pages == 16) {
      ADD_FAILURE() << "the pages never end";
      return shown;
    }
  }
}

std::vector<std::string> texts_of(const std::vector<field>& fields) {
  std::vector<std::string> texts;
  for (const field& f : fields) texts.push_back(f.text);
  return texts;
}

TEST_F(Selection, LongListRunsOverPagesOnOk) {
  open_pad(11);
  const auto fields = long_fields(16);
  ASSERT_EQ(dialog(fields), 0);
  int pages = 0;
  // Equal lists mean no field was lost, repeated or moved across the pages.
  EXPECT_EQ(pages_until_confirmed([this] { return press(ok_x, button_y); }, pages), texts_of(fields)) << "every field once, in order";
  EXPECT_GT(pages, 1);
}

// The fields after a page wait for the next one from the moment the page has drawn its own: a
// failure after that must give them back behind the page that is owed. On connection type 1 the
// page is drawn straight into memory 1, whose one copy to the display comes last.
TEST_F(Selection, PageThatFailsAfterDrawingItsFieldsIsShownWholeOnTheNextOk) {
  open_pad(11, R"(,"connection_type":1)");
  const auto fields = long_fields(24);
  ASSERT_EQ(dialog(fields), 0);
  std::vector<std::string> shown = shown_texts(display_height);
  vtpadsim_clear_call_log();
  // The copy to the display comes last, so this failure falls after the page has drawn its fields.
  vtpadsim_force_result("VTDisplaySetImageFromStore", -7, 1);
  const auto events = press(ok_x, button_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_ERROR");
  EXPECT_EQ(text(events[0], L"TOKEN_PARAM_RETURN_CODE"), L"-7");
  ASSERT_FALSE(shown_texts(display_height).empty()) << "the page failed before it drew its fields";

  vtpadsim_clear_call_log();
  // This OK shows the owed page instead of confirming, and its drawing begins the rest collected
  // below.
  EXPECT_TRUE(press(ok_x, button_y).empty()) << "no confirmation before the page was shown";
  int pages = 0;
  const auto rest = pages_until_confirmed([this] { return press(ok_x, button_y); }, pages);
  // The first page plus every later page, in order, must be the whole list.
  shown.insert(shown.end(), rest.begin(), rest.end());
  EXPECT_GT(pages, 1);
  EXPECT_EQ(shown, texts_of(fields)) << "every field once, in order";
}

TEST_F(Selection, NextPageThatFailsIsReportedAndShownOnTheNextOk) {
  open_pad(11);
  const auto fields = long_fields(16);
  ASSERT_EQ(dialog(fields), 0);
  const std::size_t first_page = shown_texts(display_height).size();
  ASSERT_LT(first_page, fields.size());
  // Fails while the next page is being set up, before any of its fields are drawn.
  vtpadsim_force_result("VTSensorClearSignRect", -7, 1);
  const auto events = press(ok_x, button_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_ERROR");
  EXPECT_EQ(text(events[0], L"TOKEN_PARAM_ERROR_CONTEXT"), L"TOKEN_CMD_SELECTION_DIALOG");
  EXPECT_EQ(text(events[0], L"TOKEN_PARAM_RETURN_CODE"), L"-7");
  EXPECT_NE(text(events[0], L"TOKEN_PARAM_ERROR_DESCRIPTION"), L"<none>");

  vtpadsim_clear_call_log();
  EXPECT_TRUE(press(ok_x, button_y).empty()) << "no confirmation before the page was shown";
  const auto page = shown_texts(display_height);
  ASSERT_FALSE(page.empty());
  // The page that failed is shown whole: it starts with the first field the first page did not
  // show.
  EXPECT_EQ(page.front(), fields[first_page].text);
}

TEST_F(Selection, CancelledDialogLeavesNothingToTheNextOne) {
  open_pad(11);
  ASSERT_EQ(dialog(long_fields(16)), 0);
  auto events = press(cancel_x, button_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_SELECTION_CANCEL");

  vtpadsim_clear_call_log();
  // A dialog of one field, shown after the cancelled sixteen-field list.
  ASSERT_EQ(dialog({{"yes", "Yes"}}), 0);
  EXPECT_EQ(shown_texts(display_height), (std::vector<std::string>{"Yes"}));
  vtpadsim_clear_call_log();
  events = press(ok_x, button_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_SELECTION_CONFIRM");
  // After the confirmation the log holds no drawn text, so no page of the cancelled list was
  // drawn.
  EXPECT_TRUE(drawn_texts().empty()) << "no page of the cancelled dialog comes back";
}

TEST_F(Selection, EventsAreNotSentBelowInterface1_4) {
  open_pad(11);
  ASSERT_EQ(dialog({{"news", "News"}}), 0);
  const double news_y = row_y("News");
  // Below 1.4 the presses below send nothing, although they are still handled.
  use_version("1.3.0.0");
  EXPECT_TRUE(press(300, news_y).empty());
  EXPECT_TRUE(press(ok_x, button_y).empty());
  EXPECT_TRUE(press(cancel_x, button_y).empty());
  // The tick changed all the same.
  use_version("3.1.0.0");
  // FALSE here means the press under 1.3 had ticked "News".
  const auto events = press(300, news_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(text(events[0], L"TOKEN_PARAM_FIELD_CHECKED"), L"FALSE");
}

TEST_F(Selection, SigningScreenReplacesTheDialogsHotSpots) {
  open_pad(11);
  ASSERT_EQ(dialog({{"news", "News"}}), 0);
  const double news_y = row_y("News");
  // The signing screen's hot spots take the place of the dialog's, so OK's position now confirms
  // the signature.
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
  const auto events = press(ok_x, button_y);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(cmd(events[0]), L"TOKEN_CMD_SIGNATURE_CONFIRM");
  // Lets the confirmation go out before the record is cleared, so only the events of the next
  // press remain.
  vtpadsim_wait_events(5000);
  server_.clear();
  vtpadsim_press(300, news_y);
  vtpadsim_wait_events(5000);
  // No message at all may be a selection change, as the "News" row no longer has a hot spot.
  for (std::size_t i = 0; i < server_.count(); ++i)
    EXPECT_NE(cmd(server_.message(i)), L"TOKEN_CMD_SELECTION_CHANGE");
}

}  // namespace
}  // namespace selection_test
