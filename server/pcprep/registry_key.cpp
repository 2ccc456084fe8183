/*
 * Wraps one handle to the current user's Internet Settings key; opened_ records whether hkey_ is
 * held, and each read and write checks it first. Reads fetch raw bytes through
 * query_registry_value, insist on REG_SZ or REG_EXPAND_SZ and turn the bytes into text.
 * read_string also expands %NAME% references, while read_stored_string keeps them. Writes turn
 * text into bytes stored as REG_SZ or REG_EXPAND_SZ. A copy opens a handle of its own, and the
 * destructor closes whatever is held.
 */
#include "pcprep/registry_key.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "pcprep/expand_environment.hpp"
#include "pcprep/registry_text.hpp"
#include "pcprep/registry_value_query.hpp"
#include "pcprep/type_error.hpp"
#include "pcprep/win_error.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr const wchar_t* internet_settings_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Windows refuses to expand into more room than this, terminator included.
constexpr std::size_t max_expanded_characters = 0x8000;

tstring expand(const tstring& text, std::size_t data_bytes) {
  // The first guess is half again the stored byte count; for example, 40 bytes give room for 60
  // characters. If the expansion reports that it needs more, the buffer grows to exactly that size
  // and the call repeats.
  std::vector<wchar_t> buffer(data_bytes * 3 / 2);
  for (;;) {
    const std::size_t needed = utilities::expand_environment_strings(text, buffer.data(), buffer.size());
    // `needed` counts the terminator, so the text is one character shorter.
    if (needed <= buffer.size()) return tstring(buffer.data(), needed - 1);
    if (needed > max_expanded_characters) throw std::runtime_error("unable to expand string from the registry");
    buffer.resize(needed);
  }
}

}  // namespace

registry_key::registry_key(const registry_key& other) {
  if (!other.opened_) return;
  // An empty subkey opens a second handle to the same key: the registry's DuplicateHandle.
  HKEY duplicate = nullptr;
  const LSTATUS status = RegOpenKeyExW(other.hkey_, nullptr, 0, KEY_ALL_ACCESS, &duplicate);
  if (status != ERROR_SUCCESS) throw vn::win_error("unable to copy registry key handle", status);
  hkey_ = duplicate;
  opened_ = true;
}

registry_key& registry_key::operator=(const registry_key& other) {
  // The new handle is opened before anything changes, so a failed copy leaves this key as it was.
  // After the swap, the old handle closes with `copy`.
  registry_key copy(other);
  std::swap(hkey_, copy.hkey_);
  std::swap(opened_, copy.opened_);
  return *this;
}

registry_key::~registry_key() { close(); }

void registry_key::open() {
  if (opened_) throw std::logic_error("attempt to open already opened key");
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, internet_settings_key, 0, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) throw vn::win_error("unable to open registry key", status);
  hkey_ = key;
  opened_ = true;
}

void registry_key::close() noexcept {
  if (!opened_) return;
  RegCloseKey(hkey_);
  hkey_ = nullptr;
  opened_ = false;
}

void registry_key::require_open() const {
  if (!opened_) throw std::logic_error("attempt to use non-opened registry key");
}

LSTATUS registry_key::query_value(const tstring& name, std::vector<BYTE>& data, DWORD& type) const {
  const auto read = [this, &name](DWORD* value_type, BYTE* bytes, DWORD* size) {
    return RegQueryValueExW(hkey_, name.c_str(), nullptr, value_type, bytes, size);
  };
  return query_registry_value(read, data, type);
}

tstring registry_key::load_text(const tstring& name, DWORD& type, std::size_t& data_bytes) const {
  require_open();
  std::vector<BYTE> data;
  // Reset first, so the caller's type reads REG_NONE when the query fails.
  type = REG_NONE;
  if (const LSTATUS status = query_value(name, data, type); status != ERROR_SUCCESS)
    throw vn::win_error("unable to load registry value", status);
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw vn::type_error("registry have another value type");
  data_bytes = data.size();
  return registry_text_of(data);
}

tstring registry_key::read_stored_string(const tstring& name, DWORD& type) const {
  std::size_t data_bytes = 0;
  return load_text(name, type, data_bytes);
}

tstring registry_key::read_string(const tstring& name) const {
  DWORD type = REG_NONE;
  std::size_t data_bytes = 0;
  const tstring text = load_text(name, type, data_bytes);
  // Expansion runs only when a '%' is present, so a REG_EXPAND_SZ value without references comes
  // back as read.
  if (type == REG_EXPAND_SZ && text.find(L'%') != tstring::npos) return expand(text, data_bytes);
  return text;
}

void registry_key::write_string(const tstring& name, const tstring& text, bool plain) {
  require_open();
  const std::vector<BYTE> data = registry_bytes_of(text);
  const LSTATUS status = RegSetValueExW(hkey_, name.c_str(), 0, plain ? REG_SZ : REG_EXPAND_SZ, data.data(),
                                        static_cast<DWORD>(data.size()));
  if (status != ERROR_SUCCESS) throw vn::win_error("unable to save text value in the registry key", status);
}

void registry_key::write_empty_string(const tstring& name) { write_string(name, tstring(), true); }

}  // namespace websocket::applications::vtpadserver
