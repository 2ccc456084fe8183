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
