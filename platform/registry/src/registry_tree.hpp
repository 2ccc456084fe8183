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

struct registry_value {
  std::wstring name;  // as first written
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct registry_node {
  std::wstring name;                               // as first created
  std::map<std::wstring, registry_node> children;  // by folded name
  std::map<std::wstring, registry_value> values;   // by folded name

  registry_node* find(const std::vector<std::wstring>& path);
  registry_node& create(const std::vector<std::wstring>& path, bool* created);
};

using key_path = std::vector<std::wstring>;

// One line per key ("K path") followed by its values ("V type :name =hex"); names are UTF-8
// with '%', '\', blanks and control characters percent-escaped.
std::string write_tree(const registry_node& root);
std::optional<registry_node> read_tree(std::string_view text);

}  // namespace vtpad_registry
