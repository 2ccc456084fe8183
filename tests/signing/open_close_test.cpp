// Opening and closing a pad: the keys of each interface version, the index text, an open
// that finds a pad already there, refusals of the driver and the order of a close.
#include "signing_fixture.hpp"

namespace signing_test {
namespace {

using namespace vt::tokens;

// Keys in stored order, so a test checks both which keys an answer has and their order.
std::vector<std::wstring> keys_of(const tptree& object) {
  std::vector<std::wstring> keys;
  for (const auto& [key, value] : object) keys.push_back(key);
  return keys;
}

TEST_F(Signing, OpenAnswersTheKeysOfItsInterfaceVersion) {
  const std::vector<std::wstring> oldest = {TOKEN_TYPE,
                                            TOKEN_CMD_ORIGIN,
                                            TOKEN_PARAM_PAD_DISPLAY_WIDTH,
                                            TOKEN_PARAM_PAD_DISPLAY_HEIGHT,
                                            TOKEN_PARAM_PAD_SAMPLING_RATE,
                                            TOKEN_PARAM_RETURN_CODE};
  const std::vector<std::wstring> with_resolutions = {TOKEN_TYPE,
                                                      TOKEN_CMD_ORIGIN,
                                                      TOKEN_PARAM_PAD_DISPLAY_WIDTH,
                                                      TOKEN_PARAM_PAD_X_RESOLUTION,
                                                      TOKEN_PARAM_PAD_DISPLAY_HEIGHT,
                                                      TOKEN_PARAM_PAD_Y_RESOLUTION,
                                                      TOKEN_PARAM_PAD_SAMPLING_RATE,
                                                      TOKEN_PARAM_RETURN_CODE};
  std::vector<std::wstring> newest = with_resolutions;
  // Inserted before the last key, so the return code stays last in the newest answer.
  newest.insert(newest.end() - 1,
                {TOKEN_PARAM_PAD_DIALOG_WIDTH, TOKEN_PARAM_PAD_DIALOG_HEIGHT, TOKEN_PARAM_PAD_DISPLAY_RESOLUTION});
  const struct {
    const char* version;
    // Held by reference, so the loop can tell the newest table apart by its address.
    const std::vector<std::wstring>& keys;
  } cases[] = {{"1.0.0.0", oldest},
               {"1.0.2.4", with_resolutions},
               {"1.5.0.0", with_resolutions},
               {"1.6.0.0", newest},
               {"3.1.0.0", newest}};

  // One search, then an open and a close for each version, all on the same pad.
  configure({pad_json(11, R"(,"display_resolution":203.2,"sample_rate_mode":2)")});
  ASSERT_EQ(search(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    use_version(c.version);
    const tptree response = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
    EXPECT_EQ(keys_of(response), c.keys);
    EXPECT_EQ(code(response), 0);
    EXPECT_EQ(text(response, TOKEN_PARAM_PAD_DISPLAY_WIDTH), L"640");
    EXPECT_EQ(text(response, TOKEN_PARAM_PAD_DISPLAY_HEIGHT), L"480");
    EXPECT_EQ(text(response, TOKEN_PARAM_PAD_SAMPLING_RATE), L"500");
    if (c.keys.size() > oldest.size()) {
      EXPECT_EQ(text(response, TOKEN_PARAM_PAD_X_RESOLUTION), L"1920");
      EXPECT_EQ(text(response, TOKEN_PARAM_PAD_Y_RESOLUTION), L"1440");
    }
    if (&c.keys == &newest) {
      EXPECT_EQ(text(response, TOKEN_PARAM_PAD_DIALOG_WIDTH), L"640");
      EXPECT_EQ(text(response, TOKEN_PARAM_PAD_DIALOG_HEIGHT), L"424");
      EXPECT_EQ(text(response, TOKEN_PARAM_PAD_DISPLAY_RESOLUTION), L"203.2");
    }
    // While a pad is open, the slot points at this session. The close must empty it again.
    EXPECT_EQ(slot_.load(), session_.get());
    ASSERT_EQ(close(), 0);
    EXPECT_EQ(slot_.load(), nullptr);
  }
}

TEST_F(Signing, PadIndexMissingMeansMinusOneAndNoNumberMeansZero) {
  ASSERT_EQ(search(), 0);
  // Without TOKEN_PARAM_PAD_INDEX, VTDeviceOpen is still called, with -1 as checked below. The
  // answer is negative and carries an error description.
  const tptree refused = ask("TOKEN_CMD_OPEN_PAD");
  EXPECT_LT(code(refused), 0);
  EXPECT_NE(text(refused, TOKEN_PARAM_ERROR_DESCRIPTION), L"<none>");
  EXPECT_EQ(session_->current_pad(), nullptr);

  // "first" is not a number and opens index 0, and "last" likewise closes index 0.
  EXPECT_EQ(open("first"), 0);
  EXPECT_EQ(close("last"), 0);
  const auto opens = driver_args("VTDeviceOpen");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0], "-1, 0");
  EXPECT_EQ(opens[1], "0, 0");
  ASSERT_FALSE(driver_args("VTDeviceClose").empty());
  EXPECT_EQ(driver_args("VTDeviceClose")[0], "0");
}

TEST_F(Signing, OpenWithAPadThereKeepsThatPad) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  const vt::pad* first = session_->current_pad();
  // A second open of an index already open answers 0 and the geometry again, keeping the same pad
  // object.
  const tptree again = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
  EXPECT_EQ(code(again), 0);
  EXPECT_EQ(text(again, TOKEN_PARAM_PAD_DISPLAY_WIDTH), L"640");
  EXPECT_EQ(session_->current_pad(), first);
  EXPECT_EQ(slot_.load(), session_.get());
}

TEST_F(Signing, OpenThatTheDriverRefusesChangesNothing) {
  configure({pad_json(11), pad_json(1, R"(,"port":"COM3")")});
  ASSERT_EQ(search(), 0);
  // The refused open leaves no pad, an empty slot and no remembered COM port.
  vtpadsim_force_result("VTDeviceOpen", -6, 1);
  EXPECT_EQ(open("1"), -6);
  EXPECT_EQ(session_->current_pad(), nullptr);
  EXPECT_EQ(slot_.load(), nullptr);
  EXPECT_EQ(session_->com_port(), L"");
}

// The device is open by then and stays so; the session holds no pad, and the next open builds one.
TEST_F(Signing, OpenWhosePadCannotBeBuiltIsAnsweredMinus19) {
  ASSERT_EQ(search(), 0);
  // The next VTControlSetAppName throws bad_alloc, after VTDeviceOpen has succeeded.
  overrides::fail_pad_construction_once();
  vtpadsim_clear_call_log();
  const tptree response = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
  EXPECT_EQ(code(response), -19);
  // Only type, origin, code and description: no geometry keys are written when the pad cannot be
  // built.
  EXPECT_EQ(keys_of(response), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE,
                                                          TOKEN_PARAM_ERROR_DESCRIPTION}));
  EXPECT_EQ(session_->current_pad(), nullptr);
  EXPECT_EQ(slot_.load(), nullptr);
  // A single VTDeviceOpen shows the failure came after the device was opened, not from a second
  // attempt.
  EXPECT_EQ(driver_args("VTDeviceOpen").size(), 1u);
  EXPECT_TRUE(driver_calls("VTDeviceClose").empty());

  EXPECT_EQ(open(), 0);
  EXPECT_NE(session_->current_pad(), nullptr);
  EXPECT_EQ(slot_.load(), session_.get());
}

TEST_F(Signing, NegativeGeometryIsTheAnswerAndThePadStaysHeld) {
  ASSERT_EQ(search(), 0);
  // Only the height read fails. Width and X resolution were read before it.
  vtpadsim_force_result("VTDisplayGetHeight", -7, 1);
  const tptree response = ask("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
  EXPECT_EQ(code(response), -7);
  // The keys before the failing value stay in the answer.
  EXPECT_EQ(keys_of(response), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_PAD_DISPLAY_WIDTH,
                                                          TOKEN_PARAM_PAD_X_RESOLUTION, TOKEN_PARAM_RETURN_CODE,
                                                          TOKEN_PARAM_ERROR_DESCRIPTION}));
  // A geometry failure does not release the pad: it stays current and in the slot.
  EXPECT_NE(session_->current_pad(), nullptr);
  EXPECT_EQ(slot_.load(), session_.get());
}

TEST_F(Signing, CloseRemovesTheCallbackBeforeItClosesTheDevice) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  vtpadsim_clear_call_log();
  const tptree response = ask("TOKEN_CMD_CLOSE_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")");
  EXPECT_EQ(keys_of(response), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_RETURN_CODE}));
  EXPECT_EQ(code(response), 0);
  const auto calls = driver_calls();
  ASSERT_GE(calls.size(), 2u);
  // The first two calls after the close request must be clearing the callback, then
  // VTDeviceClose(0), in that order.
  EXPECT_EQ(calls[0].name + "(" + calls[0].args + ")", "VTControlSetCallback(null, null)");
  EXPECT_EQ(calls[1].name + "(" + calls[1].args + ")", "VTDeviceClose(0)");
  EXPECT_EQ(session_->current_pad(), nullptr);
  EXPECT_EQ(slot_.load(), nullptr);
}

TEST_F(Signing, CloseThatTheDriverRefusesLeavesThePadHeldWithoutEvents) {
  ASSERT_EQ(open_and_start(), 0);
  // The refused close has already removed the callback, so the button press below reaches no one.
  vtpadsim_force_result("VTDeviceClose", -7, 1);
  EXPECT_EQ(close(), -7);
  EXPECT_NE(session_->current_pad(), nullptr);
  EXPECT_EQ(slot_.load(), session_.get());

  server_.clear();
  ASSERT_EQ(vtpadsim_press(509 + 24, 4 + 24), 0);  // the OK button
  ASSERT_EQ(vtpadsim_wait_events(5000), 0);
  // The pad is still held, yet nothing was sent to the page for the press.
  EXPECT_EQ(server_.count(), 0u);

  // A second close succeeds and releases both pad and slot.
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(session_->current_pad(), nullptr);
  EXPECT_EQ(slot_.load(), nullptr);
}

}  // namespace
}  // namespace signing_test
