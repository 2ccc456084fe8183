// The Reg* functions over the file-backed tree. A handle remembers the path of its key; the key
// is looked up again on every call, so a key deleted behind a handle reports ERROR_KEY_DELETED.
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "registry_store.hpp"
#include "win_registry.h"

// An open handle: its own copy of the key's path, whose first element is a hive name, and the
// access it was opened with. The key is looked up again by path on every call.
struct HKEY__ {
  vtpad_registry::key_path path;
  REGSAM access;
};

namespace {

using vtpad_registry::change_registry;
using vtpad_registry::fold_name;
using vtpad_registry::is_name_text;
using vtpad_registry::key_path;
using vtpad_registry::read_registry;
using vtpad_registry::registry_node;

// Longest key name component append_subkey accepts; a component of 256 characters gives
// ERROR_INVALID_PARAMETER.
constexpr std::size_t max_key_name = 255;

std::mutex& handles_lock() {
  static std::mutex lock;
  return lock;
}

// Every handle from new_handle stays here until RegCloseKey. A pointer not in the set is refused
// with ERROR_INVALID_HANDLE and never dereferenced.
std::set<HKEY>& live_handles() {
  static std::set<HKEY> handles;
  return handles;
}

// The predefined keys are fixed values, not allocations; their names become the first path
// component, so each path starts with a hive.
const wchar_t* predefined_name(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
  if (key == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (key == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  return nullptr;
}

// The path and access of a handle; false for a handle that is not open.
bool handle_target(HKEY key, key_path* path, REGSAM* access) {
  // A predefined hive has every access and needs no lookup in the set.
  if (const wchar_t* hive = predefined_name(key)) {
    *path = {hive};
    *access = KEY_ALL_ACCESS;
    return true;
  }
  std::lock_guard guard(handles_lock());
  // The path is copied while the lock is held, so a RegCloseKey on another thread cannot delete
  // the handle during the copy.
  if (!live_handles().contains(key)) return false;
  *path = key->path;
  *access = key->access;
  return true;
}

// Appends the components of a subkey; empty components (doubled or trailing backslashes) are
// skipped. False for a component longer than Windows allows or one that is no name.
bool append_subkey(key_path* path, const wchar_t* subkey) {
  // A null subkey leaves the path as it is, naming the handle's own key.
  if (subkey == nullptr) return true;
  std::wstring part;
  for (const wchar_t* c = subkey;; ++c) {
    if (*c == L'\\' || *c == L'\0') {
      // For L"Software\\Classes" this appends "Software" then "Classes". On a failing component,
      // the components before it are already appended, so callers drop the path.
      if (part.size() > max_key_name || !is_name_text(part)) return false;
      if (!part.empty()) path->push_back(part);
      part.clear();
      if (*c == L'\0') return true;
    } else {
      part += *c;
    }
  }
}

// nothrow new turns a failed allocation into ERROR_NOT_ENOUGH_MEMORY, so no exception leaves the C
// functions.
LSTATUS new_handle(key_path path, REGSAM access, HKEY* result) {
  HKEY handle = new (std::nothrow) HKEY__{std::move(path), access};
  if (handle == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  std::lock_guard guard(handles_lock());
  live_handles().insert(handle);
  *result = handle;
  return ERROR_SUCCESS;
}

// The path a call names, checked for the access it needs.
LSTATUS target_path(HKEY key, const wchar_t* subkey, REGSAM needed, key_path* path) {
  // The handle is checked first, then its access, then the subkey. With `needed` zero any open
  // handle passes.
  REGSAM access = 0;
  if (!handle_target(key, path, &access)) return ERROR_INVALID_HANDLE;
  if ((access & needed) != needed) return ERROR_ACCESS_DENIED;
  if (!append_subkey(path, subkey)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// The node of an open handle's key: a hive always exists, though nothing may be in it yet; any
// other key may have been deleted. Changes look keys up here first and change the tree only
// when there is something to change, so that a call that changes nothing writes nothing.
const registry_node* find_key(const registry_node& root, const key_path& path, LSTATUS* missing) {
  // A path of length one is a hive. When it has no node yet it reads as this empty node, so its
  // calls answer ERROR_FILE_NOT_FOUND or ERROR_NO_MORE_ITEMS rather than ERROR_KEY_DELETED.
  static const registry_node empty_hive;
  if (const registry_node* node = root.find(path)) return node;
  if (path.size() == 1) return &empty_hive;
  *missing = ERROR_KEY_DELETED;
  return nullptr;
}

// The key that find_key found, to change it: a hive that had no node yet gets one.
registry_node& key_to_change(registry_node& root, const key_path& path) {
  // create adds any node missing on the path, here at most the hive itself; whether it did is not
  // needed.
  bool created = false;
  return root.create(path, &created);
}

// Null and empty names fold to the same key, the default value, and folding makes names match
// without regard to case.
std::wstring value_key(const wchar_t* name) { return fold_name(name == nullptr ? L"" : name); }

// Removes the key at `path` (never a hive); with `whole_tree` false only a key without subkeys.
LSTATUS delete_key(HKEY key, const wchar_t* subkey, bool whole_tree) {
  key_path path;
  if (LSTATUS status = target_path(key, subkey, 0, &path); status != ERROR_SUCCESS) return status;
  return change_registry([&](registry_node& root, bool* changed) -> LSTATUS {
    // A hive cannot be deleted.
    if (path.size() == 1) return ERROR_ACCESS_DENIED;
    key_path parent_path(path.begin(), path.end() - 1);
    registry_node* parent = root.find(parent_path);
    // Deleting A\B when A is gone gives ERROR_FILE_NOT_FOUND, as does a missing B.
    registry_node* node = parent == nullptr ? nullptr : root.find(path);
    if (node == nullptr) return ERROR_FILE_NOT_FOUND;
    if (!whole_tree && !node->children.empty()) return ERROR_ACCESS_DENIED;
    // Children are keyed by folded name, so the key goes whatever case the caller spelled it in.
    parent->children.erase(fold_name(path.back()));
    *changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subkey, DWORD, REGSAM desired, HKEY* result) {
  // Cleared first, so every failure leaves *result null.
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  key_path path;
  if (LSTATUS status = target_path(key, subkey, 0, &path); status != ERROR_SUCCESS) return status;
  // This only checks that the key exists; the handle's own access is not checked here.
  LSTATUS status = read_registry([&](const registry_node& root) -> LSTATUS {
    if (path.size() == 1) return ERROR_SUCCESS;
    return root.find(path) == nullptr ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  // The new handle gets `desired`, whatever the access of `key` was.
  return new_handle(std::move(path), desired, result);
}

LSTATUS RegCreateKeyExW(HKEY key, const wchar_t* subkey, DWORD, wchar_t*, DWORD, REGSAM desired, void*,
                        HKEY* result, DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  key_path path;
  REGSAM access = 0;
  // target_path is not used because the parent's path is needed on its own, and KEY_CREATE_SUB_KEY
  // is checked only when a key would be added.
  if (!handle_target(key, &path, &access)) return ERROR_INVALID_HANDLE;
  const key_path parent = path;
  if (!append_subkey(&path, subkey)) return ERROR_INVALID_PARAMETER;
  // False for a null or empty subkey, when the new handle names the same key as `key`.
  const bool adds_keys = path.size() > parent.size();
  bool created = false;
  LSTATUS status = change_registry([&](registry_node& root, bool* changed) -> LSTATUS {
    LSTATUS missing = ERROR_SUCCESS;
    // The handle's own key must still exist; if it was deleted, ERROR_KEY_DELETED.
    if (find_key(root, parent, &missing) == nullptr) return missing;
    // A hive or an existing key needs no write and no access check; disposition then reports an
    // existing key.
    if (path.size() == 1 || root.find(path) != nullptr) return ERROR_SUCCESS;
    if (adds_keys && (access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    root.create(path, &created);
    *changed = created;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return new_handle(std::move(path), desired, result);
}

LSTATUS RegCloseKey(HKEY key) {
  // Closing a predefined key does nothing. Erasing from the set before deleting means a second
  // close of the same handle gives ERROR_INVALID_HANDLE and frees nothing twice.
  if (predefined_name(key) != nullptr) return ERROR_SUCCESS;
  std::lock_guard guard(handles_lock());
  if (live_handles().erase(key) == 0) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  // Null data with a size only reports the type and size; data without a size is refused.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  key_path path;
  if (LSTATUS status = target_path(key, nullptr, KEY_QUERY_VALUE, &path); status != ERROR_SUCCESS) return status;
  return read_registry([&](const registry_node& root) -> LSTATUS {
    LSTATUS missing = ERROR_SUCCESS;
    const registry_node* node = find_key(root, path, &missing);
    if (node == nullptr) return missing;
    auto it = node->values.find(value_key(name));
    if (it == node->values.end()) return ERROR_FILE_NOT_FOUND;
    const auto& value = it->second;
    if (type != nullptr) *type = value.type;
    const auto needed = static_cast<DWORD>(value.data.size());
    // A 10-byte value with *size 8 sets *size to 10 and answers ERROR_MORE_DATA, copying nothing;
    // *type has already been set.
    if (data != nullptr && *size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed > 0) std::memcpy(data, value.data.data(), needed);
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  // Null data is allowed only with size zero, and then stores an empty value.
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  if (name != nullptr && !is_name_text(name)) return ERROR_INVALID_PARAMETER;
  key_path path;
  if (LSTATUS status = target_path(key, nullptr, KEY_SET_VALUE, &path); status != ERROR_SUCCESS) return status;
  const std::vector<BYTE> bytes(data, data + size);
  return change_registry([&](registry_node& root, bool* changed) -> LSTATUS {
    LSTATUS missing = ERROR_SUCCESS;
    const registry_node* found = find_key(root, path, &missing);
    if (found == nullptr) return missing;
    // Same type and same bytes: nothing is marked changed, so nothing is written.
    if (auto it = found->values.find(value_key(name)); it != found->values.end() && it->second.type == type &&
                                                          it->second.data == bytes)
      return ERROR_SUCCESS;
    auto& value = key_to_change(root, path).values[value_key(name)];
    // The first spelling of a name is kept: setting "Foo" and then "FOO" leaves the stored name
    // "Foo".
    if (value.name.empty() && name != nullptr) value.name = name;
    value.type = type;
    value.data = bytes;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name) {
  key_path path;
  if (LSTATUS status = target_path(key, nullptr, KEY_SET_VALUE, &path); status != ERROR_SUCCESS) return status;
  return change_registry([&](registry_node& root, bool* changed) -> LSTATUS {
    LSTATUS missing = ERROR_SUCCESS;
    const registry_node* found = find_key(root, path, &missing);
    if (found == nullptr) return missing;
    // A missing value answers ERROR_FILE_NOT_FOUND and writes nothing.
    if (!found->values.contains(value_key(name))) return ERROR_FILE_NOT_FOUND;
    key_to_change(root, path).values.erase(value_key(name));
    *changed = true;
    return ERROR_SUCCESS;
  });
}


LSTATUS RegDeleteKeyW(HKEY key, const wchar_t* subkey) {
  // Without a subkey there is no key below `key` to delete.
  if (subkey == nullptr || *subkey == L'\0') return ERROR_INVALID_PARAMETER;
  return delete_key(key, subkey, false);
}

LSTATUS RegDeleteTreeW(HKEY key, const wchar_t* subkey) {
  // With a subkey, that key goes with all below it; without one, the key stays and only its
  // subkeys and values are removed.
  if (subkey != nullptr && *subkey != L'\0') return delete_key(key, subkey, true);
  key_path path;
  if (LSTATUS status = target_path(key, nullptr, 0, &path); status != ERROR_SUCCESS) return status;
  return change_registry([&](registry_node& root, bool* changed) -> LSTATUS {
    LSTATUS missing = ERROR_SUCCESS;
    const registry_node* found = find_key(root, path, &missing);
    if (found == nullptr) return missing;
    // An empty key is left alone, so nothing is written.
    if (found->children.empty() && found->values.empty()) return ERROR_SUCCESS;
    registry_node& node = key_to_change(root, path);
    node.children.clear();
    node.values.clear();
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* size, DWORD*, wchar_t*, DWORD*, void*) {
  if (name == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  key_path path;
  if (LSTATUS status = target_path(key, nullptr, 0, &path); status != ERROR_SUCCESS) return status;
  return read_registry([&](const registry_node& root) -> LSTATUS {
    LSTATUS missing = ERROR_SUCCESS;
    const registry_node* node = find_key(root, path, &missing);
    if (node == nullptr) return missing;
    // An index past the last subkey answers ERROR_NO_MORE_ITEMS, which ends a caller's enumeration
    // loop.
    if (index >= node->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = node->children.begin();
    std::advance(it, index);
    // The stored spelling is returned, not the folded key.
    const std::wstring& child = it->second.name;
    // "Classes" has 7 characters and needs *size of at least 8 for its terminating zero; a smaller
    // buffer gives ERROR_MORE_DATA with *size unchanged, and success sets *size to 7.
    if (child.size() + 1 > *size) return ERROR_MORE_DATA;
    std::memcpy(name, child.c_str(), (child.size() + 1) * sizeof(wchar_t));
    *size = static_cast<DWORD>(child.size());
    return ERROR_SUCCESS;
  });
}

}  // extern "C"
