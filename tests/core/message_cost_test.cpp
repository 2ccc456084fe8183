// Messages of the largest size a connection takes (32 MiB), each handled by a session whose
// address space may grow by no more than ten times the message: whatever its shape, what a
// page sends must not cost the server many times its size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "address_space_budget.hpp"
#include "session_fixture.hpp"
#include "vtpadsim_control.h"

namespace {

using namespace vtpad_test;
using websocket::applications::vtpadserver::json_interface_versioning;

constexpr std::size_t message_size = 32u << 20;

// What the tests ask about the replies, not the replies: an echoed command of 32 MiB would
// otherwise be held once more.
class reply_summary : public vt::server_interface {
 public:
  void to_client(const vt::dataframe& frame, boost::system::error_code&) override {
    ++count;
    size = frame.payload.size();
    const std::string_view text(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
    const std::string_view key = "\"TOKEN_PARAM_RETURN_CODE\": \"";
    const std::size_t at = text.find(key);
    code = at == std::string_view::npos ? "none" : std::string(text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size()));
  }
  int count = 0;
  std::size_t size = 0;
  std::string code = "none";
};

struct outcome {
  bool delivered;
  const reply_summary& replies;
  std::string version;
};

struct message_case {
  const char* shape;
  std::string head;
  char filler;
  std::string tail;
  bool (*holds)(const outcome&);
};

// In the child of a death test: a fresh session handles the message within the budget. Exits
// with 0 when the outcome holds, and with 1 and a description of it when not.
[[noreturn]] void handle_within_budget(const message_case& c) {
  std::string payload = c.head;
  payload.append(message_size - c.head.size() - c.tail.size(), c.filler);
  payload += c.tail;
  const vt::dataframe frame = text_frame(payload);
  payload = std::string();
  reply_summary replies;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  bool delivered = false;
  std::string version;
  {
    vt::session session(&replies, &module, &slot);
    limit_address_space_growth(10 * message_size);
    try {
      session.from_client(frame);
      delivered = true;
    } catch (const std::exception&) {
    }
    version = utilities::to_utf8(session.versioning().to_text(json_interface_versioning::current));
  }
  if (c.holds({delivered, replies, version})) std::_Exit(0);
  std::fprintf(stderr, "%s: delivered %d, %d replies, last of %zu bytes with code %s, version %s\n", c.shape, delivered,
               replies.count, replies.size, replies.code.c_str(), version.c_str());
  std::_Exit(1);
}

TEST(CoreMessageCost, EveryShapeStaysWithinTenTimesItsSize) {
  if (!address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string request_head = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")";
  const message_case cases[] = {
      // Counted, not split: any count but three dots keeps the version.
      {"version text of dots", request_head + R"(TOKEN_CMD_SET_INTERFACE_VERSION","TOKEN_PARAM_VERSION":")", '.',
       "\"}",
       [](const outcome& o) {
         return o.delivered && o.replies.count == 1 && o.replies.code == "0" && o.version == "3.1.0.0";
       }},
      {"version of four parts, the last one long",
       request_head + R"(TOKEN_CMD_SET_INTERFACE_VERSION","TOKEN_PARAM_VERSION":"1.2.3.)", '7', "\"}",
       [](const outcome& o) {
         return o.delivered && o.replies.count == 1 && o.replies.code == "0" && o.version == "1.2.3.0";
       }},
      // Ignored, with a diagnostic that nobody reads unless tracing is on.
      {"unknown message type", R"({"TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION","TOKEN_TYPE":")", 'T', "\"}",
       [](const outcome& o) { return o.delivered && o.replies.count == 0; }},
      // Answered -5 without a pad, the command echoed whole.
      {"API command name", request_head + "TOKEN_CMD_API_", 'C', "\"}",
       [](const outcome& o) {
         return o.delivered && o.replies.count == 1 && o.replies.code == "-5" && o.replies.size > message_size;
       }},
      {"command name", request_head, 'C', "\"}",
       [](const outcome& o) {
         return o.delivered && o.replies.count == 1 && o.replies.code == "-5" && o.replies.size > message_size;
       }},
      {"long text parameter", request_head + R"(TOKEN_CMD_GET_INTERFACE_VERSION","TOKEN_PARAM_FILLER":")", 'x',
       "\"}", [](const outcome& o) { return o.delivered && o.replies.count == 1 && o.replies.code == "0"; }},
      // The name goes into the tree once, not copied on its way there.
      {"long member name", request_head + R"(TOKEN_CMD_GET_INTERFACE_VERSION",")", 'k', R"(":"v"})",
       [](const outcome& o) { return o.delivered && o.replies.count == 1 && o.replies.code == "0"; }},
      // The driver gets the page's text once, in its own encoding; nothing else copies it.
      {"long pad subset", request_head + R"(TOKEN_CMD_SEARCH_FOR_PADS","TOKEN_PARAM_PAD_SUBSET":")", 'A', "\"}",
       [](const outcome& o) { return o.delivered && o.replies.count == 1 && o.replies.code != "none"; }},
      {"long port list", request_head + R"(TOKEN_CMD_API_DEVICE_SET_COM_PORT","TOKEN_PARAM_PORT_LIST":")", '7', "\"}",
       [](const outcome& o) { return o.delivered && o.replies.count == 1 && o.replies.code != "none"; }},
  };
  for (const message_case& c : cases) EXPECT_EXIT(handle_within_budget(c), ::testing::ExitedWithCode(0), "") << c.shape;
}


// A message of one-digit values costs 2 bytes a value and the tree some 300: a session refuses
// one that holds more than its size allows before it builds anything, and answers one within
// the allowance as before. Budget: the reply's frame, which reserves 10 MiB, and a few MiB.
[[noreturn]] void answer_digits_within_budget(std::size_t values, bool refused) {
  std::string payload = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION",)"
                        R"("TOKEN_PARAM_FILLER":[0)";
  for (std::size_t i = 1; i < values; ++i) payload += ",0";
  payload += "]}";
  const vt::dataframe frame = text_frame(payload);
  reply_summary replies;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  std::string what = "nothing thrown";
  {
    vt::session session(&replies, &module, &slot);
    limit_address_space_growth(std::size_t{16} << 20);
    try {
      session.from_client(frame);
    } catch (const std::exception& e) {
      what = e.what();
    }
  }
  const bool answered = refused ? replies.count == 1 && what.find("more than") != std::string::npos
                                : replies.count == 1 && replies.code == "0";
  if (answered) std::_Exit(0);
  std::fprintf(stderr, "%zu values in %zu bytes: %s, %d replies, last with code %s\n", values, frame.payload.size(),
               what.c_str(), replies.count, replies.code.c_str());
  std::_Exit(1);
}

TEST(CoreMessageCost, ManyValuesInASmallMessageAreRefusedBeforeTheTreeIsBuilt) {
  if (!address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 200 KB: 100,000 values would have cost the tree some 30 MB.
  EXPECT_EXIT(answer_digits_within_budget(99990, true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(answer_digits_within_budget(16000, false), ::testing::ExitedWithCode(0), "");
}

// The same budget for requests to an open pad: a default pad of type 11, or the pad that API
// mode opens. Each is asked once with a small message of the same shape before the budget is
// set, so that what any first drawing sets up (fonts, image memories) is not counted.
namespace open_pad {

enum class mode { default_pad, api };

struct message_case {
  const char* shape;
  mode pad;
  std::string (*message)(std::size_t size);  // the request, about `size` bytes long
};

// `head`, then `filler` up to `size` bytes in all, then `tail`.
std::string filled(const std::string& head, char filler, const std::string& tail, std::size_t size) {
  std::string text = head;
  text.append(size - head.size() - tail.size(), filler);
  return text + tail;
}

// `head`, then as many `piece`s, separated by commas, as fit in `size` bytes with `tail`.
std::string repeated(const std::string& head, const std::string& piece, const std::string& tail, std::size_t size) {
  std::string text = head;
  for (bool first = true; text.size() + piece.size() + 1 + tail.size() <= size; first = false)
    (text += first ? "" : ",") += piece;
  return text + tail;
}

const std::string request_head = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")";

// Words of letters that wrap, as a page's long text does.
std::string words(std::size_t size) {
  std::string text;
  while (text.size() + 10 <= size) text += "Signature ";
  return text;
}

std::string pad_ready(vt::session& session, reply_summary& replies, mode pad) {
  const auto ask = [&](const std::string& payload) {
    replies = reply_summary();
    session.from_client(text_frame(payload));
    return replies.code;
  };
  std::string steps = ask(request_head + R"(TOKEN_CMD_SET_INTERFACE_VERSION","TOKEN_PARAM_VERSION":"3.1.0.0"})");
  if (pad == mode::default_pad) {
    steps += " " + ask(request_head + R"(TOKEN_CMD_SEARCH_FOR_PADS","TOKEN_PARAM_PAD_SUBSET":""})");
    steps += " " + ask(request_head + R"(TOKEN_CMD_OPEN_PAD","TOKEN_PARAM_PAD_INDEX":"0"})");
  } else {
    steps += " " + ask(request_head + R"(TOKEN_CMD_API_DEVICE_GET_COUNT"})");
    steps += " " + ask(request_head + R"(TOKEN_CMD_API_DEVICE_OPEN","TOKEN_PARAM_INDEX":"0"})");
  }
  return steps;
}

// In the child of a death test: a session with an open pad handles the message within the
// budget and answers it once.
[[noreturn]] void handle_within_budget(const message_case& c) {
  vtpadsim_reset();
  if (vtpadsim_configure_json(R"({"pads":[{"type":11}]})") != 0) std::_Exit(2);
  reply_summary replies;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  bool delivered = false;
  std::string small_code;
  std::string steps;
  {
    vt::session session(&replies, &module, &slot);
    steps = pad_ready(session, replies, c.pad);
    session.from_client(text_frame(c.message(4096)));
    small_code = replies.code;
    vt::dataframe frame = text_frame(c.message(message_size));
    replies = reply_summary();
    limit_address_space_growth(10 * frame.payload.size());
    try {
      session.from_client(frame);
      delivered = true;
    } catch (const std::exception&) {
    }
  }
  if (delivered && replies.count == 1 && replies.code != "none") std::_Exit(0);
  std::fprintf(stderr, "%s: pad steps %s, small message %s, delivered %d, %d replies, last with code %s\n", c.shape,
               steps.c_str(), small_code.c_str(), delivered, replies.count, replies.code.c_str());
  std::_Exit(1);
}

}  // namespace open_pad

TEST(CoreMessageCost, RequestsToAnOpenPadStayWithinTenTimesTheirSize) {
  if (!address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using open_pad::filled;
  using open_pad::mode;
  using open_pad::repeated;
  using open_pad::request_head;
  const open_pad::message_case cases[] = {
      {"signing screen with a long custom text", mode::default_pad,
       [](std::size_t size) {
         const std::string head = request_head + R"(TOKEN_CMD_SIGNATURE_START","TOKEN_PARAM_CUSTOM_TEXT":")";
         return head + open_pad::words(size - head.size() - 2) + "\"}";
       }},
      {"signing screen with a long dialog image", mode::default_pad,
       [](std::size_t size) {
         return filled(request_head + R"(TOKEN_CMD_SIGNATURE_START","TOKEN_PARAM_PAD_DIALOG_IMAGE":")", 'A', "\"}",
                       size);
       }},
      {"signing screen with a long text block", mode::default_pad,
       [](std::size_t size) {
         const std::string head = request_head +
                                  R"(TOKEN_CMD_SIGNATURE_START","TOKEN_PARAM_TEXT_LAYOUT":{"TOKEN_PARAM_TEXT_BLOCKS":[)"
                                  R"({"TOKEN_PARAM_WIDTH":"100","TOKEN_PARAM_HEIGHT":"100","TOKEN_PARAM_TEXT":")";
         return head + open_pad::words(size - head.size() - 5) + "\"}]}}";
       }},
      {"selection dialog of many fields", mode::default_pad,
       [](std::size_t size) {
         const std::string field = R"({"TOKEN_PARAM_FIELD_ID":"f","TOKEN_PARAM_FIELD_TEXT":")" +
                                   open_pad::words(1700) + R"(","TOKEN_PARAM_FIELD_CHECKED":"FALSE"})";
         return repeated(request_head + R"(TOKEN_CMD_SELECTION_DIALOG","TOKEN_PARAM_FIELD_LIST":[)", field, "]}",
                         size);
       }},
      // Every field its own: the font search measures them all, and those after the first page
      // wait for the next one.
      {"selection dialog of the most fields", mode::default_pad,
       [](std::size_t size) {
         const std::string text = open_pad::words(940);
         std::string dialog = request_head + R"(TOKEN_CMD_SELECTION_DIALOG","TOKEN_PARAM_FIELD_LIST":[)";
         for (int i = 0; dialog.size() + text.size() + 80 <= size && i < 33000; ++i)
           dialog += (i ? R"(,{"TOKEN_PARAM_FIELD_ID":"f)" : R"({"TOKEN_PARAM_FIELD_ID":"f)") + std::to_string(i) +
                     R"(","TOKEN_PARAM_FIELD_TEXT":")" + text + "\"}";
         return dialog + "]}";
       }},
      {"API text", mode::api,
       [](std::size_t size) {
         const std::string head = request_head + R"(TOKEN_CMD_API_DISPLAY_SET_TEXT","TOKEN_PARAM_X_POS":"0",)"
                                                 R"("TOKEN_PARAM_Y_POS":"0","TOKEN_PARAM_ALIGNMENT":"0","TOKEN_PARAM_TEXT":")";
         return head + open_pad::words(size - head.size() - 2) + "\"}";
       }},
      {"API font name", mode::api,
       [](std::size_t size) {
         return filled(request_head + R"(TOKEN_CMD_API_DISPLAY_SET_FONT","TOKEN_PARAM_SIZE":"20","TOKEN_PARAM_NAME":")",
                       'F', "\"}", size);
       }},
      {"API slide show", mode::api,
       [](std::size_t size) {
         return repeated(request_head + R"(TOKEN_CMD_API_DISPLAY_CONFIG_SLIDE_SHOW_EX","TOKEN_PARAM_DURATION_LIST":"1",)"
                                        R"("TOKEN_PARAM_SLIDE_LIST":")",
                         "1", "\"}", size);
       }},
  };
  for (const auto& c : cases) EXPECT_EXIT(open_pad::handle_within_budget(c), ::testing::ExitedWithCode(0), "") << c.shape;
}
}  // namespace

// The text as the request's tree holds it, at four bytes a character: splitting it at every
// dot would make millions of parts only to find that there are not four.
[[noreturn]] void parse_dots_within_budget() {
  const tstring dots(message_size, L'.');
  json_interface_versioning versioning;
  limit_address_space_growth(10 * message_size);
  const int32_t code = versioning.parse_interface_version(json_interface_versioning::current, dots);
  const tstring version = versioning.to_text(json_interface_versioning::current);
  if (code == 0 && version == L"3.1.0.0") std::_Exit(0);
  std::fprintf(stderr, "code %d, version %s\n", code, utilities::to_utf8(version).c_str());
  std::_Exit(1);
}

TEST(CoreMessageCost, AVersionTextOfManyDotsIsCountedNotSplit) {
  if (!address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(parse_dots_within_budget(), ::testing::ExitedWithCode(0), "");
}
