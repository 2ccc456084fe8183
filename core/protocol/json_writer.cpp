#include "protocol/json_writer.hpp"

#include <cstdio>

#include <boost/property_tree/json_parser/error.hpp>

namespace utilities {

namespace {

// Runs of characters that need no escape are appended whole: texts are mostly such runs.
void append_json_escaped(tstring& out, const tstring& text) {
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
    append_json_escaped(out, node.data());
    out += L'"';
    return;
  }
  const bool array = level > 0 && is_array(node);
  out += array ? L"[\n" : L"{\n";
  for (auto it = node.begin(); it != node.end(); ++it) {
    indent(out, level + 1);
    if (!array) {
      out += L'"';
      append_json_escaped(out, it->first);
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
