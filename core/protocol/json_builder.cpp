#include "protocol/json_builder.hpp"

#include <boost/beast/core/detail/base64.hpp>

#include "protocol/json_writer.hpp"

namespace utilities {

namespace {

void indent(std::string& out, std::size_t level) { out.append(4 * level, ' '); }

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
  append_json_escaped(out_, key);
  out_ += "\":";
}

json_builder& json_builder::text(const wchar_t* key, std::wstring_view value) {
  begin_member(key);
  // Room for the value at once: a long one (an echoed command name) would otherwise grow
  // the text by doubling, with the old and the new copy both held at the last step.
  out_.reserve(out_.size() + value.size() + 16);
  out_ += " \"";
  append_json_escaped(out_, value);
  out_ += '"';
  return *this;
}

json_builder& json_builder::base64(const wchar_t* key, std::span<const uint8_t> bytes) {
  namespace base64 = boost::beast::detail::base64;
  begin_member(key);
  out_ += " \"";
  // Base64 holds no character that the layout escapes.
  const std::size_t start = out_.size();
  // Room for the members that follow too: growing a text of hundreds of MiB doubles it.
  out_.reserve(start + base64::encoded_size(bytes.size()) + 1024);
  out_.resize(start + base64::encoded_size(bytes.size()));
  out_.resize(start + base64::encode(out_.data() + start, bytes.data(), bytes.size()));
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
