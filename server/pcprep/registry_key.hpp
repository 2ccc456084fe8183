// One open key of the user's registry: the Internet Settings key, whose text values the
// proxy bypass edits. The object owns its handle; a copy holds a handle of its own.
#pragma once

#include <cstddef>
#include <vector>

#include "protocol/tstring.hpp"
#include "win_registry.h"

namespace websocket::applications::vtpadserver {

class registry_key {
 public:
  registry_key() = default;
  // Throws vn::win_error "unable to copy registry key handle"; a closed key copies as closed.
  registry_key(const registry_key& other);
  registry_key& operator=(const registry_key& other);
  ~registry_key();

  // HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings, all access.
  void open();
  void close() noexcept;
  bool is_open() const noexcept { return opened_; }

  // The value's bytes and type; returns the system's code and throws nothing.
  LSTATUS query_value(const tstring& name, std::vector<BYTE>& data, DWORD& type) const;
  // REG_SZ, or REG_EXPAND_SZ expanded when it refers to variables.
  tstring read_string(const tstring& name) const;
  // The text as stored, unexpanded, and its type (REG_SZ or REG_EXPAND_SZ), so that an
  // edit can write the value back in the form it had.
  tstring read_stored_string(const tstring& name, DWORD& type) const;
  // `plain`: REG_SZ; otherwise REG_EXPAND_SZ.
  void write_string(const tstring& name, const tstring& text, bool plain = true);
  void write_empty_string(const tstring& name);

 private:
  void require_open() const;
  tstring load_text(const tstring& name, DWORD& type, std::size_t& data_bytes) const;

  HKEY hkey_ = nullptr;
  bool opened_ = false;
};

}  // namespace websocket::applications::vtpadserver
