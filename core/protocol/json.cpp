#include "protocol/json.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define BOOST_BIND_GLOBAL_PLACEHOLDERS  // quiets a deprecation note inside the JSON reader
#include <boost/property_tree/json_parser.hpp>

#include "protocol/json_writer.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"
#include "utilities/utf8_characters.hpp"

namespace utilities {

using websocket::applications::vtpadserver::dataframe;

namespace {

// The reader and the tree recurse once a level: a page must not be able to exhaust the
// stack with a message of brackets. Our messages nest a few levels at most.
constexpr int deepest_nesting = 256;
// Each value costs the tree some 300 bytes (its node in the parent's list, a list of its own with
// a head node) and up to about 50 more for the slack of its key's and its text's allocations, while
// it may cost the message 2 bytes ("0,"). A message may therefore hold a fixed number of values,
// which any ordinary request fits in many times over (a selection list of 1,000 fields holds
// about 5,000) and which costs the tree at most a few MiB, and one more for each 128 bytes it
// brings: the tree's nodes then take at most about 3 times the message, beside its texts, which
// take 4 bytes a character.
constexpr std::size_t values_of_any_message = 16384;
constexpr std::size_t message_bytes_per_value = 128;
constexpr std::size_t most_values = 100000;
// Characters of an unreadable input that go into the trace.
constexpr std::size_t traced_input = 4096;

namespace reader = boost::property_tree::json_parser::detail;

// The reader's callbacks, as the library's own (standard_callbacks) build the tree, with two
// changes for long texts: a run of characters goes into its text in one step, where appending
// from an iterator that is no pointer would first copy the run whole; and a member's name moves
// into the tree, where the library's callbacks copy it twice. A name of millions of characters
// then costs the tree's own copy and one for the moment of the insertion.
class tree_callbacks {
 public:
  using char_type = wchar_t;

  void on_null() { new_value() = L"null"; }
  void on_boolean(bool b) { new_value() = b ? L"true" : L"false"; }
  template <typename Range>
  void on_number(Range units) {
    new_value();
    on_code_units(units);
  }
  void on_begin_number() { new_value(); }
  void on_digit(wchar_t digit) { current_value() += digit; }
  void on_end_number() {}
  void on_begin_string() { new_value(); }
  template <typename Range>
  void on_code_units(Range units) {
    tstring& value = current_value();
    const std::size_t start = value.size();
    value.resize(start + static_cast<std::size_t>(std::distance(units.begin(), units.end())));
    std::copy(units.begin(), units.end(), value.begin() + static_cast<std::ptrdiff_t>(start));
  }
  void on_code_unit(wchar_t unit) { current_value() += unit; }
  void on_end_string() {}
  void on_begin_array() {
    new_tree();
    stack_.back().kind = layer_kind::array;
  }
  void on_end_array() { end_container(); }
  void on_begin_object() {
    new_tree();
    stack_.back().kind = layer_kind::object;
  }
  void on_end_object() { end_container(); }

  tptree& output() { return root_; }

 private:
  // A key is an object's member name being read; a leaf a value that is complete or being read.
  enum class layer_kind { array, object, key, leaf };
  struct layer {
    layer_kind kind;
    tptree* tree;
  };

  tstring& current_value() {
    layer& top = stack_.back();
    return top.kind == layer_kind::key ? key_ : top.tree->data();
  }

  void end_container() {
    if (stack_.back().kind == layer_kind::leaf) stack_.pop_back();
    stack_.pop_back();
  }

  tptree& new_tree() {
    if (stack_.empty()) {
      stack_.push_back({layer_kind::leaf, &root_});
      return root_;
    }
    layer& top = stack_.back();
    switch (top.kind) {
      case layer_kind::array:
        top.tree->push_back({tstring(), tptree()});
        break;
      case layer_kind::leaf:
        stack_.pop_back();
        return new_tree();
      case layer_kind::object:  // the reader reads a name first; taken as an empty one
      case layer_kind::key:
        top.tree->push_back(std::pair<tstring, tptree>(std::move(key_), tptree()));
        key_.clear();
        top.kind = layer_kind::object;
        break;
    }
    tptree* const added = &top.tree->back().second;
    stack_.push_back({layer_kind::leaf, added});
    return *added;
  }

  tstring& new_value() {
    if (stack_.empty()) return new_tree().data();
    layer& top = stack_.back();
    switch (top.kind) {
      case layer_kind::leaf:
        stack_.pop_back();
        return new_value();
      case layer_kind::object:
        top.kind = layer_kind::key;
        key_.clear();
        return key_;
      default:
        return new_tree().data();
    }
  }

  tptree root_;
  tstring key_;
  std::vector<layer> stack_;
};

[[noreturn]] void refuse_values(std::size_t allowed, std::size_t message_bytes) {
  throw std::runtime_error("JSON holds more than " + std::to_string(allowed) + " values, the most that a message of " +
                           std::to_string(message_bytes) + " bytes may hold");
}

// Looks at the text the reader will see (invalid UTF-8 already dropped, so that no dropped
// byte can hide a quote or an escape) before the reader builds anything. Values are counted
// as the separators and containers that introduce them, the tree's root as one more: the nodes
// of the tree exactly, except that an empty container counts one more than it holds.
template <typename Characters>
void check_nesting_and_size(Characters c, Characters end, std::size_t message_bytes) {
  const std::size_t allowed = json_values_allowed(message_bytes);
  int depth = 0;
  std::size_t values = 1;
  bool in_string = false;
  bool escaped = false;
  for (; c != end; ++c) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (*c == L'\\') escaped = true;
      else if (*c == L'"') in_string = false;
    } else if (*c == L'"') {
      in_string = true;
    } else if (*c == L'[' || *c == L'{') {
      if (++depth > deepest_nesting) throw std::runtime_error("JSON nested deeper than 256 levels");
      if (++values > allowed) refuse_values(allowed, message_bytes);
    } else if (*c == L',') {
      if (++values > allowed) refuse_values(allowed, message_bytes);
    } else if (*c == L']' || *c == L'}') {
      --depth;
    }
  }
}

std::string_view bytes_of(const dataframe& frame) {
  return {reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()};
}

// The start of the input tells what it was; all of it would cost a copy of up to 32 MiB.
tstring start_of(std::string_view bytes) {
  tstring text;
  const utf8_characters end = utf8_characters::end_of(bytes);
  for (utf8_characters c = utf8_characters::begin_of(bytes); c != end && text.size() < traced_input; ++c)
    text += *c;
  return text;
}

template <typename Characters>
void parse_characters(Characters begin, Characters end, std::size_t message_bytes, tptree& tree) {
  check_nesting_and_size(begin, end, message_bytes);
  tree_callbacks callbacks;
  reader::encoding<wchar_t> encoding;
  reader::read_json_internal(begin, end, encoding, callbacks, std::string());
  tptree& parsed = callbacks.output();
  // A lone string, number or literal parses to a root with a value: no message.
  if (!parsed.data().empty()) throw std::runtime_error("the top level is neither an object nor an array");
  tree.swap(parsed);
}

// Up to this size a message is decoded into a wide text first, which the reader goes through
// fastest; a larger one is read in place, where its wide copy would cost four times its size.
constexpr std::size_t decoded_whole_up_to = 1u << 20;

}  // namespace

std::size_t json_values_allowed(std::size_t message_bytes) {
  return std::min(most_values, values_of_any_message + message_bytes / message_bytes_per_value);
}

void parse_json(const dataframe& frame, tptree& tree) {
  const std::string_view bytes = bytes_of(frame);
  try {
    if (bytes.size() <= decoded_whole_up_to) {
      const tstring text = from_utf8(bytes);
      parse_characters(text.data(), text.data() + text.size(), bytes.size(), tree);
    } else {
      parse_characters(utf8_characters::begin_of(bytes), utf8_characters::end_of(bytes), bytes.size(), tree);
    }
  } catch (const std::exception& e) {
    trace_formed_by([&] { return L"EXCEPTION: in utilities::get_json() what: " + from_utf8(e.what()); });
    trace_formed_by([&] { return L"WARNING: get json failed!!!, input:" + start_of(bytes); });
    throw std::runtime_error(e.what());
  }
}

void get_json(tstring& text, const dataframe& frame, tptree& tree) {
  text = from_utf8(bytes_of(frame));
  parse_json(frame, tree);
}

void set_json(const tptree& tree, tstring& text, dataframe& frame) {
  text = write_json_text(tree);
  append_utf8(frame.payload, text);
}

void append_json(const tptree& tree, dataframe& frame) {
  const std::string bytes = write_json_utf8(tree);
  frame.payload.insert(frame.payload.end(), bytes.begin(), bytes.end());
}

}  // namespace utilities
