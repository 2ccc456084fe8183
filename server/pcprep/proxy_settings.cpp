/*
 * Adds or removes the server's host in the ProxyOverride value of the Internet Settings key. It
 * reads the stored list, edits it with the bypass-list functions and writes it back with the value
 * type it had. Each step turns its failure into a small negative code, which the public functions
 * trace with host and port before returning it.
 */
#include "pcprep/proxy_settings.hpp"

#include <exception>
#include <optional>
#include <string>

#include "pcprep/proxy_override_list.hpp"
#include "pcprep/registry_key.hpp"
#include "pcprep/win_error.hpp"
#include "protocol/trace.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr const wchar_t* proxy_override = L"ProxyOverride";

struct stored_text {
  tstring text;
  DWORD type = REG_SZ;
};

void trace_failure(const wchar_t* operation, const tstring& host, const tstring& port, int code) {
  utilities::trace(operation, L" failed: ip_address=", host, L", port=", port, L", ret=", code);
}

// The list as stored: a REG_EXPAND_SZ list is edited and written back unexpanded, so the
// variables in it survive.
stored_text read_list(const registry_key& key) {
  stored_text list;
  list.text = key.read_stored_string(proxy_override, list.type);
  return list;
}

int write_list(registry_key& key, const stored_text& list, int failure) {
  try {
    // `plain` is false only for REG_EXPAND_SZ, so the value keeps the type it was read with.
    key.write_string(proxy_override, list.text, list.type != REG_EXPAND_SZ);
    return 0;
  } catch (const std::exception&) {
    return failure;
  }
}

// The current list, created empty when missing; or a failure code.
int load_or_create_list(registry_key& key, stored_text& list) {
  try {
    list = read_list(key);
    return 0;
  } catch (const vn::win_error& e) {
    // Only a missing value goes on to be created; any other system error gives -4, and any other
    // exception gives -5.
    if (e.code() != ERROR_FILE_NOT_FOUND) return -4;
  } catch (const std::exception&) {
    return -5;
  }
  try {
    // The value is created empty as REG_SZ and then read back, so the list's type comes from the
    // registry rather than from the default.
    key.write_empty_string(proxy_override);
  } catch (const std::exception&) {
    return -2;
  }
  try {
    list = read_list(key);
    return 0;
  } catch (const std::exception&) {
    return -3;
  }
}

int write_entry(const tstring& host) {
  registry_key key;
  try {
    key.open();
  } catch (const std::exception&) {
    return -1;
  }
  stored_text list;
  if (const int failure = load_or_create_list(key, list); failure != 0) return failure;
  list.text = add_proxy_bypass(list.text, host);
  return write_list(key, list, -6);
}

// Codes: -1 when the key cannot be opened, -3 for a read failure that is not a system error, -4
// when the write fails.
int remove_entry(const tstring& host) {
  registry_key key;
  try {
    key.open();
  } catch (const std::exception&) {
    return -1;
  }
  stored_text list;
  try {
    list = read_list(key);
  } catch (const vn::win_error&) {
    // A missing list holds nothing to remove; other system errors leave it alone as well.
    return 0;
  } catch (const std::exception&) {
    return -3;
  }
  list.text = remove_proxy_bypass(list.text, host);
  return write_list(key, list, -4);
}

}  // namespace

int write_proxy_settings_in_registry(const tstring& host, const tstring& port) {
  // An empty host leaves the registry untouched and counts as success.
  if (host.empty()) return 0;
  const int result = write_entry(host);
  if (result != 0) trace_failure(L"write_proxy_settings_in_registry", host, port, result);
  return result;
}

int remove_proxy_settings_from_registry(const tstring& host, const tstring& port) {
  if (host.empty()) return 0;
  const int result = remove_entry(host);
  if (result != 0) trace_failure(L"remove_proxy_settings_from_registry", host, port, result);
  return result;
}

}  // namespace websocket::applications::vtpadserver
