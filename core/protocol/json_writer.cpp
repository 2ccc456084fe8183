#include "protocol/json_writer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

#include <boost/locale/utf.hpp>

#include <boost/property_tree/json_parser/error.hpp>

namespace utilities {

namespace {

// Runs of characters that need no escape are appended whole: texts are mostly such runs.
void append_escaped(tstring& out, std::wstring_view text) {
  const wchar_t* run = text.data();
  const wchar_t* const end = run + text.size();
  char escape[7];
  for (const wchar_t* p = run; p != end; ++p) {
    const std::size_t size = json_escape(*p, escape);
    if (size == 0) continue;
    out.append(run, p);
    out.append(escape, escape + size);
    run = p + 1;
  }
  out.append(run, end);
}

void append_escaped(std::string& out, std::wstring_view text) { append_json_escaped(out, text); }

bool written_as_it_stands(wchar_t c) {
  const auto code = static_cast<uint32_t>(c);
  return code >= 0x20 && code < 0x80 && c != L'"' && c != L'\\';
}

bool representable(const tptree& node, bool root) {
  if (!node.data().empty() && (root || !node.empty())) return false;
  for (const auto& child : node)
    if (!representable(child.second, false)) return false;
  return true;
}

bool is_array(const tptree& node) { return node.count(tstring()) == node.size(); }

// The layout's marks (braces, quotes, line breaks, indentation) are ASCII, alike in both texts.
void append_mark(tstring& out, std::string_view mark) { out.append(mark.begin(), mark.end()); }
void append_mark(std::string& out, std::string_view mark) { out.append(mark); }

template <typename Text>
void indent(Text& out, int level) {
  out.append(4 * static_cast<std::size_t>(level), ' ');
}

template <typename Text>
void write_node(Text& out, const tptree& node, int level) {
  if (level > 0 && node.empty()) {
    append_mark(out, "\"");
    append_escaped(out, node.data());
    append_mark(out, "\"");
    return;
  }
  const bool array = level > 0 && is_array(node);
  append_mark(out, array ? "[\n" : "{\n");
  for (auto it = node.begin(); it != node.end(); ++it) {
    indent(out, level + 1);
    if (!array) {
      append_mark(out, "\"");
      append_escaped(out, it->first);
      append_mark(out, "\":");
      // A text follows on the same line, a nested object or array on the next.
      if (it->second.empty()) {
        append_mark(out, " ");
      } else {
        append_mark(out, "\n");
        indent(out, level + 1);
      }
    }
    write_node(out, it->second, level + 1);
    if (std::next(it) != node.end()) append_mark(out, ",");
    append_mark(out, "\n");
  }
  indent(out, level);
  append_mark(out, array ? "]" : "}");
}

void check_representable(const tptree& tree) {
  if (!representable(tree, true))
    throw boost::property_tree::json_parser::json_parser_error("ptree contains data that cannot be represented in JSON format",
                                                  "", 0);
}

// Room for the texts of the tree at once: a long one (an image in base64, an echoed
// command) would otherwise grow the output by doubling, the old and the new copy both held
// at the last step. Exact for ASCII, within the layout's few bytes a member.
std::size_t text_size(const tptree& node) {
  std::size_t size = node.data().size() + 8;
  for (const auto& child : node) size += child.first.size() + text_size(child.second);
  return size;
}

}  // namespace

void append_json_escaped(std::string& out, std::wstring_view text) {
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

std::size_t json_escape(wchar_t c, char (&escape)[7]) {
  const char* fixed = nullptr;
  switch (c) {
    case L'"': fixed = "\\\""; break;
    case L'\\': fixed = "\\\\"; break;
    case L'\b': fixed = "\\b"; break;
    case L'\f': fixed = "\\f"; break;
    case L'\n': fixed = "\\n"; break;
    case L'\r': fixed = "\\r"; break;
    case L'\t': fixed = "\\t"; break;
    default:
      if (c < 0 || c >= 0x20) return 0;
      return static_cast<std::size_t>(std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c)));
  }
  escape[0] = fixed[0];
  escape[1] = fixed[1];
  return 2;
}

tstring write_json_text(const tptree& tree) {
  check_representable(tree);
  tstring out;
  out.reserve(256);  // a reply or an event without an image fits
  write_node(out, tree, 0);
  out += L'\n';
  return out;
}

std::string write_json_utf8(const tptree& tree) {
  check_representable(tree);
  std::string out;
  out.reserve(text_size(tree));
  write_node(out, tree, 0);
  out += '\n';
  return out;
}

}  // namespace utilities
