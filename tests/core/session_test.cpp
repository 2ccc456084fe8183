/*
 * Drives a session through from_client with single JSON frames and checks what it writes back
 * through the recording server. The cases cover the incorrect-command event, the -5 answer when no
 * pad is open, and UTF-8 handling of echoed text. They also cover handing requests to a pad or to
 * API mode, and the shared slot that lets one session hold the pad. The rest check version replies
 * and how write errors and a missing writer are absorbed. Each test gets a fresh host and session
 * from the fixture, so frames and the slot never carry over.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <boost/asio/error.hpp>

#include "session_fixture.hpp"
#include "utilities/error_description.hpp"

namespace {

using namespace vtpad_test;

struct CoreSession : ::testing::Test {
  session_host host;
  // Declared after host so that it is built after it; the session keeps pointers to host's server,
  // module and slot.
  std::unique_ptr<test_session> s = host.make();

  tptree only_reply() {
    // Checks the count but still returns the last frame, which throws when there is none.
    EXPECT_EQ(host.server.count(), 1u);
    return host.server.last();
  }
  static tstring description(int32_t code) {
    tstring text;
    // Expected descriptions come from get_error_description rather than fixed strings, so a
    // wording change there does not break these tests.
    utilities::get_error_description(code, text);
    return text;
  }
};

TEST_F(CoreSession, EmptyObjectOrArrayGivesNoMessage) {
  // An empty object or array, with or without surrounding blanks, is accepted and answered with
  // nothing.
  EXPECT_TRUE(deliver(*s, "{}"));
  EXPECT_TRUE(deliver(*s, "[]"));
  EXPECT_TRUE(deliver(*s, " { } "));
  EXPECT_EQ(host.server.count(), 0u);
}

TEST_F(CoreSession, MissingCommandGivesTheIncorrectCommandEventAndRethrows) {
  // The session both sends the event and rethrows the property tree's error, so the event's cause
  // and the exception text match.
  try {
    s->from_client(text_frame("{\"TOKEN_TYPE\":\"TOKEN_TYPE_REQUEST\"}"));
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No such node (TOKEN_CMD)");
  }
  EXPECT_EQ(host.server.last_text(),
            "{\n"
            "    \"TOKEN_TYPE\": \"TOKEN_TYPE_SEND\",\n"
            "    \"TOKEN_CMD\": \"TOKEN_CMD_INCORRECT_COMMAND\",\n"
            "    \"TOKEN_PARAM_EXCEPTION_CAUSE\": \"No such node (TOKEN_CMD)\"\n"
            "}\n");
}

TEST_F(CoreSession, IncorrectCommandEventIsGatedAt310) {
  deliver(*s, request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"3.0.0.0\""));
  host.server.clear();
  EXPECT_FALSE(deliver(*s, "{\"TOKEN_TYPE\":\"TOKEN_TYPE_REQUEST\"}"));
  EXPECT_FALSE(deliver(*s, "not json"));
  EXPECT_EQ(host.server.count(), 0u);
}

TEST_F(CoreSession, NoJsonAndMissingTypeGiveTheEvent) {
  // At the default version, both failures send the event and still throw, so deliver returns
  // false.
  EXPECT_FALSE(deliver(*s, "not json"));
  EXPECT_FALSE(deliver(*s, "{\"TOKEN_CMD\":\"TOKEN_CMD_GET_SERVER_VERSION\"}"));
  ASSERT_EQ(host.server.count(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(host.server.message(i).get<tstring>(L"TOKEN_CMD"), L"TOKEN_CMD_INCORRECT_COMMAND");
  EXPECT_EQ(host.server.message(1).get<tstring>(L"TOKEN_PARAM_EXCEPTION_CAUSE"), L"No such node (TOKEN_TYPE)");
}

TEST_F(CoreSession, CommandThatNeedsAPadGetsMinusFive) {
  // With no pad open, known pad commands and unknown names alike get -5, with the command echoed
  // as the origin.
  for (const char* cmd : {"TOKEN_CMD_SIGNATURE_START", "TOKEN_CMD_SELECTION_DIALOG", "TOKEN_CMD_NO_PART_KNOWS"}) {
    host.server.clear();
    ASSERT_TRUE(deliver(*s, request(cmd)));
    const tptree reply = only_reply();
    EXPECT_EQ(reply.get<tstring>(L"TOKEN_CMD_ORIGIN"), utilities::from_utf8(cmd));
    EXPECT_EQ(reply.get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"-5");
    EXPECT_EQ(reply.get<tstring>(L"TOKEN_PARAM_ERROR_DESCRIPTION"), description(-5));
  }
}

TEST_F(CoreSession, MinusFiveReplyIsByteExact) {
  deliver(*s, request("TOKEN_CMD_SIGNATURE_START"));
  // Pins the member order and the four-space, newline-terminated layout of the reply.
  EXPECT_EQ(host.server.last_text(), "{\n"
                                     "    \"TOKEN_TYPE\": \"TOKEN_TYPE_RESPONSE\",\n"
                                     "    \"TOKEN_CMD_ORIGIN\": \"TOKEN_CMD_SIGNATURE_START\",\n"
                                     "    \"TOKEN_PARAM_RETURN_CODE\": \"-5\",\n"
                                     "    \"TOKEN_PARAM_ERROR_DESCRIPTION\": \"" +
                                         utilities::to_utf8(description(-5)) + "\"\n}\n");
}

TEST_F(CoreSession, EchoedTextKeepsUmlautAndSolidusAndEscapesQuotes) {
  // The C++ literal puts TOKEN_CMD_ä/\"x into the JSON, so the name that is read holds a quote.
  // The reply keeps ä as raw UTF-8 and / unescaped, and escapes the quote again.
  deliver(*s, request("TOKEN_CMD_\xC3\xA4/\\\"x"));
  const std::string text = host.server.last_text();
  EXPECT_NE(text.find("\"TOKEN_CMD_ORIGIN\": \"TOKEN_CMD_\xC3\xA4/\\\"x\",\n"), std::string::npos) << text;
}

TEST_F(CoreSession, InvalidUtf8IsDroppedBeforeTheRequestIsRead) {
  // 0xFF and 0x80 are not valid UTF-8. Removing them before the JSON is read joins the name back
  // into TOKEN_CMD_SIGNATURE_START.
  deliver(*s, request("TOKEN_CMD_SIGNATURE_\xFFSTA\x80RT"));
  EXPECT_EQ(only_reply().get<tstring>(L"TOKEN_CMD_ORIGIN"), L"TOKEN_CMD_SIGNATURE_START");
}

// A sequence cut short right before the closing quote loses its own bytes, not the quote.
TEST_F(CoreSession, ASequenceCutShortBeforeAQuoteLeavesTheQuote) {
  // 0xE2 0x82 opens a three-byte sequence that the closing quote cuts short.
  deliver(*s, request("TOKEN_CMD_SIGNATURE_START\xE2\x82"));
  EXPECT_EQ(only_reply().get<tstring>(L"TOKEN_CMD_ORIGIN"), L"TOKEN_CMD_SIGNATURE_START");
}

TEST_F(CoreSession, UnknownCommandGoesToThePad) {
  // Once a pad is open, a command the session does not handle goes to it, and the fake pad answers
  // -25.
  fake_pad* pad = s->open_fake_pad();
  ASSERT_TRUE(deliver(*s, request("TOKEN_CMD_NO_PART_KNOWS")));
  ASSERT_EQ(pad->handled.size(), 1u);
  const tptree reply = only_reply();
  EXPECT_EQ(reply.get<tstring>(L"TOKEN_CMD_ORIGIN"), L"TOKEN_CMD_NO_PART_KNOWS");
  EXPECT_EQ(reply.get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"-25");
}

TEST_F(CoreSession, OtherTokenTypesAreIgnoredButApiCommandsStillGoToApiMode) {
  // With no session holding the pad, a message whose type is not a request is ignored without a
  // reply.
  EXPECT_TRUE(deliver(*s, "{\"TOKEN_TYPE\":\"TOKEN_TYPE_RESPONSE\",\"TOKEN_CMD\":\"TOKEN_CMD_GET_SERVER_VERSION\"}"));
  EXPECT_EQ(host.server.count(), 0u);
  // Even with a response type, an API command is routed to api_mode_request, which the
  // test_session override records before calling the base.
  EXPECT_TRUE(deliver(*s, "{\"TOKEN_TYPE\":\"TOKEN_TYPE_RESPONSE\",\"TOKEN_CMD\":\"TOKEN_CMD_API_DEVICE_GET_COUNT\"}"));
  ASSERT_EQ(s->api_requests.size(), 1u);
  EXPECT_EQ(s->api_requests[0].get<tstring>(L"TOKEN_CMD"), L"TOKEN_CMD_API_DEVICE_GET_COUNT");
  EXPECT_EQ(host.server.count(), 0u);  // API mode checks the type itself
}

TEST_F(CoreSession, AnotherSessionHoldingThePadBlocksAllButTheVersionRequests) {
  // Opening the fake pad writes holder into the shared slot, so s finds the pad taken.
  auto holder = host.make();
  holder->open_fake_pad();
  for (const char* type : {"TOKEN_TYPE_REQUEST", "TOKEN_TYPE_RESPONSE"}) {
    host.server.clear();
    // Here the -6 answer comes for a response type as well, although such a message is otherwise
    // ignored.
    deliver(*s, std::string("{\"TOKEN_TYPE\":\"") + type + "\",\"TOKEN_CMD\":\"TOKEN_CMD_SEARCH_FOR_PADS\"}");
    const tptree reply = only_reply();
    EXPECT_EQ(reply.get<tstring>(L"TOKEN_CMD_ORIGIN"), L"TOKEN_CMD_SEARCH_FOR_PADS");
    EXPECT_EQ(reply.get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"-6");
    EXPECT_EQ(reply.get<tstring>(L"TOKEN_PARAM_ERROR_DESCRIPTION"), description(-6));
  }
  host.server.clear();
  deliver(*s, request("TOKEN_CMD_API_DEVICE_GET_COUNT"));
  EXPECT_EQ(only_reply().get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"-6");
  // Version requests are still answered with 0 while the pad is held.
  for (const char* cmd : {"TOKEN_CMD_GET_INTERFACE_VERSION", "TOKEN_CMD_GET_SERVER_VERSION"}) {
    host.server.clear();
    deliver(*s, request(cmd));
    EXPECT_EQ(only_reply().get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"0") << cmd;
  }
}

TEST_F(CoreSession, DeletingTheHolderFreesThePadAndTheSlot) {
  int destroyed = 0;
  auto holder = host.make();
  holder->open_fake_pad(&destroyed);
  EXPECT_EQ(host.slot.load(), holder.get());
  // Destroying the holding session deletes its pad exactly once and empties the slot, after which
  // s can search again with code 0.
  holder.reset();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(host.slot.load(), nullptr);
  deliver(*s, request("TOKEN_CMD_SEARCH_FOR_PADS"));
  EXPECT_EQ(only_reply().get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"0");
}

TEST_F(CoreSession, DestroyPadsWithoutAPadLeavesTheSlot) {
  auto holder = host.make();
  holder->open_fake_pad();
  // s owns no pad, so destroy_pads leaves the slot naming holder and writes nothing.
  s->destroy_pads(0);
  EXPECT_EQ(host.slot.load(), holder.get());
  EXPECT_EQ(host.server.count(), 0u);
}

TEST_F(CoreSession, ServerVersionReportsTheModuleRecordAndThePlatform) {
  deliver(*s, request("TOKEN_CMD_GET_SERVER_VERSION"));
  EXPECT_EQ(host.server.last_text(), "{\n"
                                     "    \"TOKEN_TYPE\": \"TOKEN_TYPE_RESPONSE\",\n"
                                     "    \"TOKEN_CMD_ORIGIN\": \"TOKEN_CMD_GET_SERVER_VERSION\",\n"
                                     "    \"TOKEN_PARAM_VERSION\": \"3.1.0.0\",\n"
                                     "    \"TOKEN_PARAM_OS\": \"Linux\",\n"
                                     "    \"TOKEN_PARAM_RETURN_CODE\": \"0\"\n"
                                     "}\n");
  // After a lower interface version is set, the reply keeps the server version but drops the
  // operating system member.
  deliver(*s, request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"1.5.0.0\""));
  host.server.clear();
  deliver(*s, request("TOKEN_CMD_GET_SERVER_VERSION"));
  const tptree reply = only_reply();
  EXPECT_EQ(reply.get<tstring>(L"TOKEN_PARAM_VERSION"), L"3.1.0.0");
  EXPECT_FALSE(reply.get_child_optional(L"TOKEN_PARAM_OS"));
}

TEST_F(CoreSession, ServerVersionOfAModuleWithoutARecordIsMinusNineteen) {
  // The C library carries no version record of ours.
  Dl_info info{};
  // dladdr on its own address yields the base of the library that defines it.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&::dladdr), &info), 0);
  // The session holds &host.module, so changing it after make() takes effect for the next request.
  host.module = info.dli_fbase;
  deliver(*s, request("TOKEN_CMD_GET_SERVER_VERSION"));
  const tptree reply = only_reply();
  EXPECT_FALSE(reply.get_child_optional(L"TOKEN_PARAM_VERSION"));
  EXPECT_EQ(reply.get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"-19");
  EXPECT_TRUE(reply.get_child_optional(L"TOKEN_PARAM_ERROR_DESCRIPTION"));
}

TEST_F(CoreSession, InterfaceVersionStartsAt310) {
  deliver(*s, request("TOKEN_CMD_GET_INTERFACE_VERSION"));
  EXPECT_EQ(host.server.last_text(), "{\n"
                                     "    \"TOKEN_TYPE\": \"TOKEN_TYPE_RESPONSE\",\n"
                                     "    \"TOKEN_CMD_ORIGIN\": \"TOKEN_CMD_GET_INTERFACE_VERSION\",\n"
                                     "    \"TOKEN_PARAM_VERSION\": \"3.1.0.0\",\n"
                                     "    \"TOKEN_PARAM_RETURN_CODE\": \"0\"\n"
                                     "}\n");
}

TEST_F(CoreSession, WriteFailuresAreForgottenAndEndOfFileIsQuiet) {
  // Each write reports next_error. Neither end-of-file nor a broken pipe makes from_client throw,
  // and both frames were still recorded.
  host.server.next_error = boost::asio::error::eof;
  EXPECT_TRUE(deliver(*s, request("TOKEN_CMD_SIGNATURE_START")));
  host.server.next_error = boost::asio::error::broken_pipe;
  EXPECT_TRUE(deliver(*s, request("TOKEN_CMD_SIGNATURE_START")));
  EXPECT_EQ(host.server.count(), 2u);
}

TEST_F(CoreSession, WithoutAWriterFramesAreDropped) {
  // With null writer and module pointers, a request is still handled without throwing.
  vtpad_test::test_session lonely(nullptr, nullptr, &host.slot);
  EXPECT_TRUE(deliver(lonely, request("TOKEN_CMD_SIGNATURE_START")));
  EXPECT_EQ(host.server.count(), 0u);
}

TEST_F(CoreSession, SentFramesAreFinalTextFrames) {
  deliver(*s, request("TOKEN_CMD_SIGNATURE_START"));
  const auto frame = host.server.frame(0);
  // The reply must be one final, unmasked text frame; WebSocket forbids masking on frames a server
  // sends.
  EXPECT_EQ(frame.fin, 1);
  EXPECT_EQ(frame.type, websocket::applications::vtpadserver::dataframe::text_frame);
  EXPECT_EQ(frame.mask, 0);
}

}  // namespace
