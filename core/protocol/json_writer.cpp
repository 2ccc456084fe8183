#include "protocol/json_writer.hpp"

#include <cstdio>

#include <boost/property_tree/json_parser/error.hpp>

namespace utilities {

namespace {

bool needs_escape(wchar_t c) { return c == L'"' || c == L'\\' || (c >= 0 && c < 0x20); }

void append_escape(tstring& out, wchar_t c) {
  switch (c) {
    case L'"': out += L"\\\""; break;
    case L'\\': out += L"\\\\"; break;
    case L'\b': out += L"\\b"; break;
    case L'\f': out += L"\\f"; break;
    case L'\n': out += L"\\n"; break;
    case L'\r': out += L"\\r"; break;
    case L'\t': out += L"\\t"; break;
    default: {
      wchar_t escape[7];
      std::swprintf(escape, 7, L"\\u%04X", static_cast<unsigned>(c));
      out += escape;
    }
  }
}

// Runs of characters that need no escape are appended whole: texts are mostly such runs.
void append_escaped(tstring& out, const tstring& text) {
  const wchar_t* run = text.data();
  const wchar_t* const end = run + text.size();
  for (const wchar_t* p = run; p != end; ++p) {
    if (!needs_escape(*p)) continue;
    out.append(run, p);
    append_escape(out, *p);
    run = p + 1;
  }
  out.append(run, end);
}

bool representable(const tptree& node, bool root) {
  if (!node.data().empty() && (root || !node.empty())) return false;
  for (const auto& child : node)
    if (!representable(child.second, false)) return false;
  return true;
}

bool is_array(const tptree& node) { return node.count(tstring()) == node.size(); }

void indent(tstring& out, int level) { out.append(4 * static_cast<std::size_t>(level), L' '); }

void write_node(tstring& out, const tptree& node, int level) {
  if (level > 0 && node.empty()) {
    out += L'"';
    append_escaped(out, node.data());
    out += L'"';
    return;
  }
  const bool array = level > 0 && is_array(node);
  out += array ? L"[\n" : L"{\n";
  for (auto it = node.begin(); it != node.end(); ++it) {
    indent(out, level + 1);
    if (!array) {
      out += L'"';
      append_escaped(out, it->first);
      out += L"\":";
      // A text follows on the same line, a nested object or array on the next.
      if (it->second.empty()) {
        out += L' ';
      } else {
        out += L'\n';
        indent(out, level + 1);
      }
    }
    write_node(out, it->second, level + 1);
    if (std::next(it) != node.end()) out += L',';
    out += L'\n';
  }
  indent(out, level);
  out += array ? L']' : L'}';
}

}  // namespace

tstring write_json_text(const tptree& tree) {
  if (!representable(tree, true))
    throw boost::property_tree::json_parser::json_parser_error("ptree contains data that cannot be represented in JSON format",
                                                  "", 0);
  tstring out;
  out.reserve(256);  // a reply or an event without an image fits
  write_node(out, tree, 0);
  out += L'\n';
  return out;
}

}  // namespace utilities
