#include "protocol/json_writer.hpp"

#include <cstdio>

#include <boost/property_tree/json_parser/error.hpp>

namespace utilities {

namespace {

void append_escaped(tstring& out, const tstring& text) {
  for (wchar_t c : text) {
    switch (c) {
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      case L'\b': out += L"\\b"; break;
      case L'\f': out += L"\\f"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default:
        if (c >= 0 && c < 0x20) {
          wchar_t escape[7];
          std::swprintf(escape, 7, L"\\u%04X", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
}

bool representable(const tptree& node, bool root) {
  if (!node.data().empty() && (root || !node.empty())) return false;
  for (const auto& child : node)
    if (!representable(child.second, false)) return false;
  return true;
}

bool is_array(const tptree& node) { return node.count(tstring()) == node.size(); }

tstring indentation(int level) { return tstring(4 * static_cast<std::size_t>(level), L' '); }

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
    out += indentation(level + 1);
    if (!array) {
      out += L'"';
      append_escaped(out, it->first);
      out += L"\":";
      // A text follows on the same line, a nested object or array on the next.
      if (it->second.empty())
        out += L' ';
      else
        out += L'\n' + indentation(level + 1);
    }
    write_node(out, it->second, level + 1);
    if (std::next(it) != node.end()) out += L',';
    out += L'\n';
  }
  out += indentation(level);
  out += array ? L']' : L'}';
}

}  // namespace

tstring write_json_text(const tptree& tree) {
  if (!representable(tree, true))
    throw boost::property_tree::json_parser::json_parser_error("ptree contains data that cannot be represented in JSON format",
                                                  "", 0);
  tstring out;
  write_node(out, tree, 0);
  out += L'\n';
  return out;
}

}  // namespace utilities
