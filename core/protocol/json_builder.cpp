#include "protocol/json_builder.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <boost/locale/utf.hpp>

#include "protocol/json_writer.hpp"

namespace utilities {

namespace {

void indent(std::string& out, std::size_t level) { out.append(4 * level, ' '); }

bool written_as_it_stands(wchar_t c) {
  const auto code = static_cast<uint32_t>(c);
  return code >= 0x20 && code < 0x80 && c != L'"' && c != L'\\';
}

// Escaped as the tree writer escapes and encoded as its text is encoded for the wire:
// '"', '\\' and U+0000..U+001F escaped, what is no Unicode scalar value dropped. Runs of
// plain ASCII, nearly all of a message, are copied whole.
void append_escaped_utf8(std::string& out, std::wstring_view text) {
  namespace utf = boost::locale::utf;
  const wchar_t* p = text.data();
  const wchar_t* const end = p + text.size();
  while (p != end) {
    const wchar_t* const run = std::find_if_not(p, end, written_as_it_stands);
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(run - p));
    std::transform(p, run, out.data() + start, [](wchar_t c) { return static_cast<char>(c); });
    if (run == end) break;
    char escape[7];
    if (const std::size_t size = json_escape(*run, escape); size > 0)
      out.append(escape, size);
    else if (utf::is_valid_codepoint(static_cast<uint32_t>(*run)))
      utf::utf_traits<char>::encode(static_cast<uint32_t>(*run), std::back_inserter(out));
    p = run + 1;
  }
}

}  // namespace

json_builder::json_builder() {
  out_.reserve(256);  // a reply or an event fits
  out_ += "{\n";
  levels_.push_back({nullptr, 0, false, false});
}

void json_builder::begin_member(const wchar_t* key) {
  open_object& level = levels_.back();
  if (level.has_members) out_ += ",\n";
  level.has_members = true;
  indent(out_, depth());
  out_ += '"';
  append_escaped_utf8(out_, key);
  out_ += "\":";
}

json_builder& json_builder::text(const wchar_t* key, std::wstring_view value) {
  begin_member(key);
  // Room for the value at once: a long one (an echoed command name) would otherwise grow
  // the text by doubling, with the old and the new copy both held at the last step.
  out_.reserve(out_.size() + value.size() + 16);
  out_ += " \"";
  append_escaped_utf8(out_, value);
  out_ += '"';
  return *this;
}

json_builder& json_builder::begin_object(const wchar_t* key) {
  const std::size_t start = out_.size();
  const bool parent_had_members = levels_.back().has_members;
  begin_member(key);
  out_ += '\n';
  indent(out_, depth());
  out_ += "{\n";
  levels_.push_back({key, start, parent_had_members, false});
  return *this;
}

json_builder& json_builder::end_object() {
  if (depth() < 2) return *this;
  const open_object closing = levels_.back();
  levels_.pop_back();
  if (!closing.has_members) {
    out_.resize(closing.start);
    levels_.back().has_members = closing.parent_had_members;
    return text(closing.key, std::wstring_view());
  }
  out_ += '\n';
  indent(out_, depth());
  out_ += '}';
  return *this;
}

void json_builder::finish(websocket::applications::vtpadserver::dataframe& frame) {
  while (depth() > 1) end_object();
  if (levels_.back().has_members) out_ += '\n';
  out_ += "}\n";
  frame.payload.insert(frame.payload.end(), out_.begin(), out_.end());
}

}  // namespace utilities
