// The registry's content in memory: a tree of keys with typed values, and its text form on disk.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win_types.h"

namespace vtpad_registry {

// Names compare without regard to ASCII case, as Windows compares most names in practice.
std::wstring fold_name(std::wstring_view name);

// A name on Windows is UTF-16 text: none of its units lies beyond U+10FFFF. A unit that does
// cannot be a name, and the file could not hold it.
bool is_name_text(std::wstring_view name);

struct registry_value {
  std::wstring name;  // as first written
  DWORD type = 0;
  std::vector<BYTE> data;

  bool operator==(const registry_value&) const = default;
};

struct registry_node {
  std::wstring name;                               // as first created
  std::map<std::wstring, registry_node> children;  // by folded name
  std::map<std::wstring, registry_value> values;   // by folded name

  registry_node* find(const std::vector<std::wstring>& path);
  const registry_node* find(const std::vector<std::wstring>& path) const;
  registry_node& create(const std::vector<std::wstring>& path, bool* created);

  bool operator==(const registry_node&) const = default;
};

using key_path = std::vector<std::wstring>;

// A header line, one line per key ("K path") followed by its values ("V type :name =hex"), and
// a closing line "end": a file cut anywhere lacks it and is refused, never taken for a smaller
// registry. Names are UTF-8 with '%', '\', blanks and control characters percent-escaped.
// Files of the first version have no closing line; one whose last line is whole is read as it
// stands, since nothing in it tells a cut at a line's end from the file's end.
std::string write_tree(const registry_node& root);
std::optional<registry_node> read_tree(std::string_view text);

}  // namespace vtpad_registry
