#include "protocol/json.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS  // quiets a deprecation note inside the JSON reader
#include <boost/property_tree/json_parser.hpp>

#include "protocol/json_writer.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"

namespace utilities {

using websocket::applications::vtpadserver::dataframe;

namespace {

// The reader and the tree recurse once a level: a page must not be able to exhaust the
// stack with a message of brackets. Our messages nest a few levels at most.
constexpr int deepest_nesting = 256;
// Each value costs the tree a node of well over a hundred bytes, so a message of short values
// would cost many times its size. A selection list of 1,000 fields or an image in base64 holds
// a few thousand values at most.
constexpr std::size_t most_values = 100000;
// Characters of an unreadable input that go into the trace.
constexpr std::size_t traced_input = 4096;

// Looks at the text the reader will see (invalid UTF-8 already dropped, so that no dropped
// byte can hide a quote or an escape) before the reader builds anything. Values are counted
// as the separators and containers that introduce them: an upper bound that is exact except
// for empty containers.
void check_nesting_and_size(const tstring& text) {
  int depth = 0;
  std::size_t values = 1;
  bool in_string = false;
  bool escaped = false;
  for (const wchar_t c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == L'\\') escaped = true;
      else if (c == L'"') in_string = false;
    } else if (c == L'"') {
      in_string = true;
    } else if (c == L'[' || c == L'{') {
      if (++depth > deepest_nesting) throw std::runtime_error("JSON nested deeper than 256 levels");
      if (++values > most_values) throw std::runtime_error("JSON holds more than 100000 values");
    } else if (c == L',') {
      if (++values > most_values) throw std::runtime_error("JSON holds more than 100000 values");
    } else if (c == L']' || c == L'}') {
      --depth;
    }
  }
}

}  // namespace

void get_json(tstring& text, const dataframe& frame, tptree& tree) {
  try {
    text = from_utf8(std::string_view(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()));
    check_nesting_and_size(text);
    // The reader that read_json runs, over the text in memory rather than through a stream.
    namespace reader = boost::property_tree::json_parser::detail;
    reader::standard_callbacks<tptree> callbacks;
    reader::encoding<wchar_t> encoding;
    reader::read_json_internal(text.cbegin(), text.cend(), encoding, callbacks, std::string());
    tptree& parsed = callbacks.output();
    // A lone string, number or literal parses to a root with a value: no message.
    if (!parsed.data().empty()) throw std::runtime_error("the top level is neither an object nor an array");
    tree.swap(parsed);
  } catch (const std::exception& e) {
    trace(L"EXCEPTION: in utilities::get_json() what: " + from_utf8(e.what()));
    // The start of the input tells what it was; all of it would cost a copy of up to 32 MiB.
    trace(L"WARNING: get json failed!!!, input:" + text.substr(0, traced_input));
    throw std::runtime_error(e.what());
  }
}

void set_json(const tptree& tree, tstring& text, dataframe& frame) {
  text = write_json_text(tree);
  append_utf8(frame.payload, text);
}

}  // namespace utilities
