/*
 * Holds the registry as a tree of nodes whose children and values sit in maps keyed by an
 * ASCII-lowercased name, while each node and value keeps the spelling it was first given. find
 * walks an existing path, and create adds whatever keys are missing along one. write_tree turns
 * the tree into lines of text, with names escaped to percent-coded UTF-8 and data written as hex.
 * read_tree parses such text back and refuses the whole input at the first malformed line.
 */
#include "registry_tree.hpp"

#include <cstdint>
#include <cstdio>
#include <sstream>

#include "system_utf8.h"

namespace vtpad_registry {

// Only A to Z are lowered, so "Run" and "RUN" share the key "run", while non-ASCII letters keep
// their case and stay distinct.
std::wstring fold_name(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return folded;
}

// Each part is folded before lookup, so a path matches whatever case the caller used. An empty
// path yields this node, and the first missing part yields nullptr without changing the tree.
registry_node* registry_node::find(const key_path& path) {
  registry_node* node = this;
  for (const std::wstring& part : path) {
    auto it = node->children.find(fold_name(part));
    if (it == node->children.end()) return nullptr;
    node = &it->second;
  }
  return node;
}

const registry_node* registry_node::find(const key_path& path) const {
  // Reuses the non-const walk, which only reads the maps.
  return const_cast<registry_node*>(this)->find(path);
}

bool is_name_text(std::wstring_view name) {
  for (wchar_t c : name)
    if (static_cast<std::uint32_t>(c) > 0x10FFFF) return false;
  return true;
}

// try_emplace adds a node only when the folded name is new, so an existing key keeps its first
// spelling even when this path spells it otherwise. *created turns true if any part was added; it
// stays false for an empty path, which returns this node.
registry_node& registry_node::create(const key_path& path, bool* created) {
  registry_node* node = this;
  *created = false;
  for (const std::wstring& part : path) {
    auto [it, inserted] = node->children.try_emplace(fold_name(part));
    if (inserted) {
      it->second.name = part;
      *created = true;
    }
    node = &it->second;
  }
  return *node;
}

namespace {

constexpr std::string_view first_header = "vtpad-registry 1";
constexpr std::string_view header = "vtpad-registry 2";
constexpr std::string_view closing = "end";

// Each wide unit is encoded to UTF-8 first; then every byte up to the blank, '%', '\' and DEL
// becomes %XX in upper-case hex, so "a b" gives "a%20b". Escaping the blank keeps a V line
// splittable on ' ', and escaping '\' keeps a name from being read as a path separator.
std::string escape(std::wstring_view name) {
  std::string utf8;
  for (wchar_t c : name) vtpad_utf8::append_utf8(utf8, static_cast<char32_t>(c));
  std::string out;
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c == '%' || c == '\\' || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> unpercent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two hex digits must follow the '%': in "ab%4", i is 2, i + 2 equals the size 4, and the text
    // is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::wstring> from_utf8(std::string_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes: 0 for ASCII, 1 to 3 for the 110, 1110
    // and 11110 patterns, and -1 for a stray continuation byte or anything else, which refuses the
    // text.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    // The lead keeps only its payload bits, 0x3F >> extra: for 0xC3 0xA9 that is 0xC3 & 0x1F = 3,
    // then (3 << 6) | 0x29 = 0xE9.
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((cont & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (cont & 0x3F);
    }
    out += static_cast<wchar_t>(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::optional<std::wstring> unescape(std::string_view text) {
  auto bytes = unpercent(text);
  if (!bytes) return std::nullopt;
  return from_utf8(*bytes);
}

// Every key gets its K line even when it has no values, so empty keys come back on reading. The
// maps' order by folded name makes the output the same for equal trees, and each data byte becomes
// two lower-case hex digits, 0x3C as "3c".
void write_node(std::ostringstream& out, const registry_node& node, const std::string& path) {
  out << "K " << path << '\n';
  for (const auto& [folded, value] : node.values) {
    out << "V " << value.type << " :" << escape(value.name) << " =";
    static const char digits[] = "0123456789abcdef";
    for (BYTE b : value.data) out << digits[b >> 4] << digits[b & 15];
    out << '\n';
  }
  for (const auto& [folded, child] : node.children)
    write_node(out, child, path.empty() ? escape(child.name) : path + '\\' + escape(child.name));
}

// Yields one part more than there are separators, so an empty line gives one empty part and a
// trailing separator gives a final empty part.
std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == separator) {
      parts.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::optional<std::vector<BYTE>> read_hex(std::string_view hex) {
  // An odd length is refused as a byte cut in half; an empty text gives empty data.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<BYTE> data;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    data.push_back(static_cast<BYTE>(hi * 16 + lo));
  }
  return data;
}

}  // namespace

// The root holds keys only: its own name and values are not written, matching read_tree, which
// refuses a V line that comes before any K line.
std::string write_tree(const registry_node& root) {
  std::ostringstream out;
  out << header << '\n';
  for (const auto& [folded, child] : root.children) write_node(out, child, escape(child.name));
  out << closing << '\n';
  return out.str();
}

std::optional<registry_node> read_tree(std::string_view text) {
  // Every line ends in a line feed: anything after the last one is a line cut short.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  // The final line feed is dropped first so that split adds no empty last line. lines.front()
  // exists because split always gives at least one part.
  std::vector<std::string_view> lines = split(text.substr(0, text.size() - 1), '\n');
  if (lines.front() == header) {
    // Version 2 needs at least the header and the closing line, and the closing line is dropped so
    // the loop never sees it.
    if (lines.size() < 2 || lines.back() != closing) return std::nullopt;
    lines.pop_back();
  } else if (lines.front() != first_header) {
    return std::nullopt;
  }
  registry_node root;
  registry_node* current = nullptr;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    if (line.starts_with("K ")) {
      key_path path;
      for (std::string_view part : split(line.substr(2), '\\')) {
        auto name = unescape(part);
        // An empty part, as from a bare "K " or a doubled '\', is refused, since no key has an
        // empty name.
        if (!name || name->empty()) return std::nullopt;
        path.push_back(*name);
      }
      bool created = false;
      // A K line naming a key seen before continues that key, and the values after it are added
      // there.
      current = &root.create(path, &created);
      continue;
    }
    const auto fields = split(line, ' ');
    // A value line needs a current key and exactly four blank-separated fields, which holds
    // because escape turns blanks in names into %20.
    if (current == nullptr || fields.size() != 4 || fields[0] != "V" || !fields[2].starts_with(':') ||
        !fields[3].starts_with('='))
      return std::nullopt;
    registry_value value;
    try {
      // stoul throws on text that starts with no digit, and the catch turns that into refusal.
      value.type = static_cast<DWORD>(std::stoul(std::string(fields[1])));
    } catch (const std::exception&) {
      return std::nullopt;
    }
    auto name = unescape(fields[2].substr(1));
    auto data = read_hex(fields[3].substr(1));
    if (!name || !data) return std::nullopt;
    value.name = *name;
    value.data = std::move(*data);
    // A later value whose name folds the same replaces the earlier one.
    current->values[fold_name(value.name)] = std::move(value);
  }
  return root;
}

}  // namespace vtpad_registry
