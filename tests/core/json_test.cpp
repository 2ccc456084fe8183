/*
 * Tests the JSON layer on the wire. set_json and append_json write a tptree as indented UTF-8,
 * get_json reads a frame's payload into a tree within limits on values and depth, and json_builder
 * writes messages without a tree. written and parsed wrap the writer and the reader, so most tests
 * compare exact bytes. The builder tests take the tree writer's bytes as the reference in every
 * case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser/error.hpp>

#include "protocol/json.hpp"
#include "protocol/json_builder.hpp"
#include "protocol/tokens.hpp"
#include "recording_server.hpp"
#include "utilities/base64.hpp"

namespace {

using namespace websocket::applications::vtpadserver::tokens;
using vtpad_test::text_frame;
using websocket::applications::vtpadserver::dataframe;

// Only the payload bytes are returned; the text that set_json also fills is dropped.
std::string written(const tptree& tree) {
  dataframe frame;
  tstring text;
  utilities::set_json(tree, text, frame);
  return std::string(frame.payload.begin(), frame.payload.end());
}

// get_json also fills a text with the decoded message; only the tree is kept here.
tptree parsed(const std::string& payload) {
  tstring text;
  tptree tree;
  utilities::get_json(text, text_frame(payload), tree);
  return tree;
}

// Sends that keep no text write the wire's bytes directly; they must be set_json's bytes.
TEST(CoreJson, BytesWrittenWithoutTheTextAreTheSame) {
  tptree nested;
  // One value carries quote, tab, newline, backslash, solidus, a two-byte and a four-byte
  // character, under a key with quotes.
  nested.put(L"key \"quoted\"", L"tab\there, line\nbreak, back\\slash, /solidus, \u00e4\U0001F600");
  tptree list;
  list.push_back({L"", nested});
  list.push_back({L"", tptree(L"")});
  tptree tree;
  tree.put(TOKEN_TYPE, TOKEN_TYPE_SEND);
  tree.put(L"control", tstring(L"\x01\x1F\x7F"));
  // No Unicode scalar values: dropped on the way to UTF-8.
  tree.put(L"invalid", tstring{L'a', static_cast<wchar_t>(0xD800), L'b', static_cast<wchar_t>(0x110000)});
  tree.add_child(L"list", list);
  tree.add_child(L"empty", tptree());
  tree.put(L"long", tstring(100000, L'x'));
  // The full tree, an empty tree and the nested child alone must each match.
  for (const tptree& each : {tree, tptree(), nested}) {
    dataframe frame;
    // The leading '>' shows that append_json adds after existing bytes instead of replacing them.
    frame.payload.push_back('>');  // what the payload holds already stays
    utilities::append_json(each, frame);
    EXPECT_EQ(std::string(frame.payload.begin(), frame.payload.end()), ">" + written(each));
  }
}

// Members keep insertion order, with four spaces of indent, a colon and a space before each value,
// and a newline after the closing brace.
TEST(CoreJson, ResponseLayoutIsByteExact) {
  tptree tree;
  tree.put(TOKEN_TYPE, TOKEN_TYPE_RESPONSE);
  tree.put(TOKEN_CMD_ORIGIN, TOKEN_CMD_SIGNATURE_START);
  tree.put(TOKEN_PARAM_RETURN_CODE, L"-5");
  tree.put(TOKEN_PARAM_ERROR_DESCRIPTION, L"No pad is open.");
  EXPECT_EQ(written(tree),
            "{\n"
            "    \"TOKEN_TYPE\": \"TOKEN_TYPE_RESPONSE\",\n"
            "    \"TOKEN_CMD_ORIGIN\": \"TOKEN_CMD_SIGNATURE_START\",\n"
            "    \"TOKEN_PARAM_RETURN_CODE\": \"-5\",\n"
            "    \"TOKEN_PARAM_ERROR_DESCRIPTION\": \"No pad is open.\"\n"
            "}\n");
}

// An array or object value starts on the line after its key, and each depth adds four spaces.
TEST(CoreJson, NestedObjectsAndArraysStartOnTheirOwnLine) {
  tptree pad;
  pad.put(TOKEN_PARAM_PAD_INDEX, L"0");
  pad.put(TOKEN_PARAM_PAD_TYPE, L"11");
  tptree pads;
  pads.push_back({L"", pad});
  tptree tree;
  tree.put(TOKEN_TYPE, TOKEN_TYPE_RESPONSE);
  tree.add_child(TOKEN_PARAM_CONNECTED_PADS, pads);
  tree.put(TOKEN_PARAM_RETURN_CODE, L"0");
  EXPECT_EQ(written(tree),
            "{\n"
            "    \"TOKEN_TYPE\": \"TOKEN_TYPE_RESPONSE\",\n"
            "    \"TOKEN_PARAM_CONNECTED_PADS\":\n"
            "    [\n"
            "        {\n"
            "            \"TOKEN_PARAM_PAD_INDEX\": \"0\",\n"
            "            \"TOKEN_PARAM_PAD_TYPE\": \"11\"\n"
            "        }\n"
            "    ],\n"
            "    \"TOKEN_PARAM_RETURN_CODE\": \"0\"\n"
            "}\n");
}

TEST(CoreJson, OnlyQuoteBackslashAndControlCharactersAreEscaped) {
  tptree tree;
  tree.put(L"k", L"\u00e4/\"\\\n\t\x01\u20ac");
  EXPECT_EQ(written(tree), "{\n    \"k\": \"\xC3\xA4/\\\"\\\\\\n\\t\\u0001\xE2\x82\xAC\"\n}\n");
}

TEST(CoreJson, EmptyTreeAndEmptyValue) {
  EXPECT_EQ(written(tptree()), "{\n}\n");
  tptree tree;
  tree.put(L"k", L"");
  EXPECT_EQ(written(tree), "{\n    \"k\": \"\"\n}\n");
}

// The payload gets the JSON after its 'x', and the text holds the same JSON as wide characters.
TEST(CoreJson, SetJsonAppendsToThePayloadAndKeepsTheText) {
  dataframe frame;
  frame.payload = {'x'};
  tstring text;
  utilities::set_json(tptree(), text, frame);
  EXPECT_EQ(text, L"{\n}\n");
  EXPECT_EQ(std::string(frame.payload.begin(), frame.payload.end()), "x{\n}\n");
}

// A root with a value, or a node with both a value and children, has no JSON form, so the writer
// throws json_parser_error.
TEST(CoreJson, WriterRefusesTreesJsonCannotCarry) {
  tptree root_value(L"v");
  EXPECT_THROW(written(root_value), boost::property_tree::json_parser::json_parser_error);
  tptree both;
  both.put(L"a", L"v");
  both.put(L"a.b", L"w");
  EXPECT_THROW(written(both), boost::property_tree::json_parser::json_parser_error);
}

// Numbers, null and true come back as their literal text. 0xFF is dropped, while the valid
// two-byte sequence after it still decodes.
TEST(CoreJson, ReaderTurnsLiteralsIntoTextAndDropsInvalidUtf8) {
  const tptree tree = parsed("{\"n\":3,\"z\":null,\"t\":true,\"s\":\"a\xFF" "b\xC3\xA4\",\"o\":{\"x\":\"1\"}}");
  EXPECT_EQ(tree.get<tstring>(L"n"), L"3");
  EXPECT_EQ(tree.get<tstring>(L"z"), L"null");
  EXPECT_EQ(tree.get<tstring>(L"t"), L"true");
  EXPECT_EQ(tree.get<tstring>(L"s"), L"ab\u00e4");
  EXPECT_EQ(tree.get<tstring>(L"o.x"), L"1");
}

// The kept text is the payload decoded to wide characters, exactly as sent, with no reformatting.
TEST(CoreJson, ReaderKeepsTheDecodedText) {
  tstring text;
  tptree tree;
  utilities::get_json(text, text_frame("{\"a\":\"\xC3\xA4\"}"), tree);
  EXPECT_EQ(text, L"{\"a\":\"\u00e4\"}");
}

// A large payload is read in place, a small one decoded first: both must read as the decoded
// text would. Spaces after the message make it large.
TEST(CoreJson, InvalidBytesGoAsTheDecodedTextLosesThem) {
  // 2 << 20 spaces (2,097,152 bytes) send the message down the in-place path; no padding sends it
  // down the decode-first path.
  for (const std::size_t padding : {std::size_t{0}, std::size_t{2} << 20}) {
    const auto read = [padding](const std::string& payload) { return parsed(payload + std::string(padding, ' ')); };
    // A lead byte without its continuation goes alone: the quote after it still ends the text.
    EXPECT_EQ(read("{\"a\":\"x\xC3\"}").get<tstring>(L"a"), L"x") << padding;
    // With the lone lead byte dropped, the second quote opens a string that never ends, so reading
    // fails.
    EXPECT_THROW(read("{\"a\":\"x\xC3\"\"}"), std::runtime_error) << padding;
    // 0xFF inside a number is dropped as well, which joins 12 and 3 into 123.
    const tptree numbers = read("{\"n\":12\xFF" "3,\"m\":-4.5e1}");
    EXPECT_EQ(numbers.get<tstring>(L"n"), L"123") << padding;
    EXPECT_EQ(numbers.get<tstring>(L"m"), L"-4.5e1") << padding;
    // An unfinished three-byte sequence after the object vanishes, so nothing follows the object.
    EXPECT_TRUE(read("{}\xE2\x82").empty()) << padding;
    EXPECT_EQ(read("[\"\xF0\x9F\x98\x80\\u00e4\"]").begin()->second.data(), L"\U0001F600\u00e4") << padding;
    EXPECT_EQ(read("{\"s\":\"a\xFF" "b\xC3\xA4\",\"o\":{\"x\":[\"1\",true,null]}}").get<tstring>(L"s"), L"ab\u00e4")
        << padding;
  }
}

// Every refused payload must leave the target tree as it was; the "kept" entry checks this.
TEST(CoreJson, ReaderThrowsForWhatIsNoObjectOrArray) {
  for (const char* payload : {"", "no json", "{\"a\":", "\"text\"", "12", "{} x"}) {
    tstring text;
    tptree tree;
    tree.put(L"kept", L"1");
    EXPECT_THROW(utilities::get_json(text, text_frame(payload), tree), std::runtime_error) << payload;
    EXPECT_EQ(tree.get<tstring>(L"kept"), L"1") << payload;
  }
  EXPECT_TRUE(parsed("{}").empty());
  EXPECT_TRUE(parsed("[]").empty());
}

// Each value costs the tree hundreds of bytes: a message may hold 16,384 of them, one more for
// each 128 bytes it brings, and never more than 100,000. The array and the root are values too.
TEST(CoreJson, TheValuesAMessageMayHoldGrowWithItsSize) {
  // An array of `count` one-digit values, made up to `size` bytes with spaces.
  const auto array_of = [](std::size_t count, std::size_t size = 0) {
    // Example: count 3 and size 10 give "[0,0,0" (6 bytes), then 10 - 6 - 1 = 3 spaces, then "]",
    // for 10 bytes in all.
    std::string text = "[0";
    // Without padding the text is "[0", then count - 1 times ",0", then "]", which is 2 * count +
    // 1 bytes.
    text.reserve(std::max(size, 2 * count + 1));
    for (std::size_t i = 1; i < count; ++i) text += ",0";
    if (text.size() + 1 < size) text.append(size - text.size() - 1, ' ');
    return text + "]";
  };
  struct values_case {
    std::size_t count;
    std::size_t size;
    bool held;
  };
  // The limit is 16,384 + size / 128, counting the root array. 65,536 bytes give 16,896, so 16,895
  // elements plus the root fit. 128 more bytes raise the limit by one, but 127 do not, because the
  // division rounds down. 32 MiB would allow 278,528, so the cap of 100,000 applies.
  const values_case cases[] = {
      {16895, 64u << 10, true},  // 16,384 + 65,536 / 128 = 16,896 with the root
      {16896, 64u << 10, false},
      {16896, (64u << 10) + 128, true},
      {16896, (64u << 10) + 127, false},
      {24575, 1u << 20, true},  // 16,384 + 8,192
      {24576, 1u << 20, false},
      {99999, 32u << 20, true},  // never more than 100,000
      {100000, 32u << 20, false},
  };
  for (const values_case& c : cases) {
    const std::string message = array_of(c.count, c.size);
    if (c.held) {
      EXPECT_EQ(parsed(message).size(), c.count) << c.count << " values in " << message.size() << " bytes";
    } else {
      try {
        parsed(message);
        ADD_FAILURE() << c.count << " values in " << message.size() << " bytes were taken";
      } catch (const std::runtime_error& e) {
        // The refusal must name the count it met followed by "values".
        EXPECT_NE(std::string(e.what()).find(std::to_string(c.count) + " values"), std::string::npos) << e.what();
      }
    }
  }
  // An object's members count as an array's elements do; separators inside strings are no values.
  EXPECT_THROW(parsed("{\"a\":" + array_of(200000) + "}"), std::runtime_error);
  // 300,004 bytes allow 16,384 + 2,343 values, far fewer than 300,000 commas. Passing shows that
  // commas inside the string are not counted.
  EXPECT_NO_THROW(parsed("[\"" + std::string(300000, ',') + "\"]"));
}

TEST(CoreJson, DeepNestingIsRefusedBeforeItCanExhaustTheStack) {
  // Refusing 200,000 brackets shows that depth is checked, rather than left to recursion.
  EXPECT_THROW(parsed(std::string(200000, '[')), std::runtime_error);
  EXPECT_THROW(parsed(std::string(300, '{') + "\"a\":1"), std::runtime_error);
  std::string deep_but_fine = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  // An object holding 200 nested arrays, 201 levels deep, stays within the limit.
  EXPECT_NO_THROW(parsed(deep_but_fine));
  // Brackets inside strings do not count.
  EXPECT_EQ(parsed("{\"a\":\"" + std::string(1000, '[') + "\\\"\"}").get<tstring>(L"a"),
            tstring(1000, L'[') + L"\"");
}

// Reading a payload and writing it again gives the same bytes: member order, nesting and escapes
// survive the round trip.
TEST(CoreJson, RoundTripKeepsMemberOrderAndText) {
  const std::string payload =
      "{\n    \"b\": \"2\",\n    \"a\": \"\xC3\xA4 / \\\" \\\\\",\n    \"P\":\n    {\n        \"x\": \"1\"\n    }\n}\n";
  EXPECT_EQ(written(parsed(payload)), payload);
}

std::string of_builder(utilities::json_builder& builder) {
  dataframe frame;
  // finish appends the builder's JSON to the frame's payload.
  builder.finish(frame);
  return std::string(frame.payload.begin(), frame.payload.end());
}

// The builder must give, byte for byte, what the tree writer gives for the same message.
TEST(CoreJsonBuilder, WritesWhatTheTreeWriterWrites) {
  struct message_case {
    const char* name;
    std::function<void(tptree&)> tree;
    std::function<void(utilities::json_builder&)> build;
  };
  // The last two cases leave objects open, which finish must close. A member-less object must come
  // out as the empty text "", as the tree writes a node with an empty value.
  const message_case cases[] = {
      {"empty", [](tptree&) {}, [](utilities::json_builder&) {}},
      {"texts with escapes and non-ASCII",
       [](tptree& t) {
         t.put(L"TOKEN_TYPE", L"TOKEN_TYPE_RESPONSE");
         t.put(L"k\"ey", L"\u00e4/\"\\\n\t\x01\u20ac");
         t.put(L"empty", L"");
         // The builder must drop a lone surrogate just as the tree writer does.
         t.put(L"no scalar value", tstring(L"a") + wchar_t(0xD800) + L"b");
       },
       [](utilities::json_builder& b) {
         b.text(L"TOKEN_TYPE", L"TOKEN_TYPE_RESPONSE").text(L"k\"ey", L"\u00e4/\"\\\n\t\x01\u20ac").text(L"empty", L"");
         b.text(L"no scalar value", tstring(L"a") + wchar_t(0xD800) + L"b");
       }},
      {"an object between texts",
       [](tptree& t) {
         t.put(L"TOKEN_TYPE", L"TOKEN_TYPE_SEND");
         t.put(L"TOKEN_PARAM_POINT.x", L"1");
         t.put(L"TOKEN_PARAM_POINT.y", L"2");
         t.put(L"after", L"3");
       },
       [](utilities::json_builder& b) {
         b.text(L"TOKEN_TYPE", L"TOKEN_TYPE_SEND").begin_object(L"TOKEN_PARAM_POINT").text(L"x", L"1").text(L"y", L"2");
         b.end_object().text(L"after", L"3");
       }},
      {"objects in objects, left open",
       [](tptree& t) {
         t.put(L"a.b.c", L"1");
         t.put(L"a.d", L"2");
       },
       [](utilities::json_builder& b) { b.begin_object(L"a").begin_object(L"b").text(L"c", L"1").end_object().text(L"d", L"2"); }},
      {"an object without members",
       [](tptree& t) {
         t.put(L"first", L"1");
         t.put(L"none", L"");
         t.put(L"last", L"2");
       },
       [](utilities::json_builder& b) { b.text(L"first", L"1").begin_object(L"none").end_object().text(L"last", L"2"); }},
      {"only an object without members",
       [](tptree& t) { t.put(L"none", L""); },
       [](utilities::json_builder& b) { b.begin_object(L"none"); }},
  };
  for (const auto& c : cases) {
    tptree tree;
    c.tree(tree);
    utilities::json_builder builder;
    c.build(builder);
    EXPECT_EQ(of_builder(builder), written(tree)) << c.name;
  }
}

// Signature images go through the builder's base64 member: every length's padding and every
// byte must come out as the tree does it with the system's base64 text.
TEST(CoreJsonBuilder, Base64MemberIsTheBase64TextOfTheTree) {
  // The fixed seed repeats the same lengths and bytes on every run. Lengths 0 to 64 cover each
  // base64 padding case many times, and 20 lengths up to 200,000 cover image sizes.
  std::mt19937 random(7);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 64; ++n) lengths.push_back(n);
  for (int i = 0; i < 20; ++i) lengths.push_back(std::uniform_int_distribution<std::size_t>(65, 200000)(random));
  for (const std::size_t length : lengths) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    tptree tree;
    tree.put(L"TOKEN_TYPE", L"TOKEN_TYPE_RESPONSE");
    tree.put(L"TOKEN_PARAM_IMAGE", utilities::encode_base64(bytes));
    tree.put(L"TOKEN_PARAM_RETURN_CODE", L"0");
    utilities::json_builder builder;
    builder.text(L"TOKEN_TYPE", L"TOKEN_TYPE_RESPONSE").base64(L"TOKEN_PARAM_IMAGE", bytes).text(L"TOKEN_PARAM_RETURN_CODE", L"0");
    // ASSERT stops at the first length that differs, so one fault does not report for every later
    // length.
    ASSERT_EQ(of_builder(builder), written(tree)) << length << " bytes";
  }
}

TEST(CoreJsonBuilder, AppendsToThePayload) {
  dataframe frame;
  frame.payload = {'x'};
  // finish works on a temporary builder too, and appends after the existing 'x'.
  utilities::json_builder().text(L"k", L"v").finish(frame);
  EXPECT_EQ(std::string(frame.payload.begin(), frame.payload.end()), "x{\n    \"k\": \"v\"\n}\n");
}

}  // namespace
