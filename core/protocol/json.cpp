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

void check_nesting(const tstring& text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (wchar_t c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == L'\\') escaped = true;
      else if (c == L'"') in_string = false;
    } else if (c == L'"') {
      in_string = true;
    } else if (c == L'[' || c == L'{') {
      if (++depth > deepest_nesting) throw std::runtime_error("JSON nested deeper than 256 levels");
    } else if (c == L']' || c == L'}') {
      --depth;
    }
  }
}

}  // namespace

void get_json(tstring& text, const dataframe& frame, tptree& tree) {
  try {
    text = from_utf8(std::string_view(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()));
    check_nesting(text);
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
    trace(L"WARNING: get json failed!!!, input:" + text);
    throw std::runtime_error(e.what());
  }
}

void set_json(const tptree& tree, tstring& text, dataframe& frame) {
  text = write_json_text(tree);
  append_utf8(frame.payload, text);
}

}  // namespace utilities
