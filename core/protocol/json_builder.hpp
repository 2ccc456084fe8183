// Messages written member by member straight into the UTF-8 bytes that set_json writes
// for the same tree. The replies and events sent most often are built this way: a tree and
// a wide text for each cost more than everything else a request takes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/dataframe.hpp"
#include "protocol/tstring.hpp"

namespace utilities {

class json_builder {
 public:
  json_builder();

  // A text member, after those before it. Keys are the caller's to keep unique.
  json_builder& text(const wchar_t* key, std::wstring_view value);
  // A text member of the bytes in base64, as text(key, encode_base64(bytes)) writes it, but
  // without the wide text: a signature image of 256 MiB would take 1.3 GiB as one.
  json_builder& base64(const wchar_t* key, std::span<const uint8_t> bytes);
  // The members that follow go into an object under `key`, up to end_object(). An object
  // left without members is written as the tree writer writes such a node: an empty text.
  json_builder& begin_object(const wchar_t* key);
  json_builder& end_object();

  // Closes what is open and appends the message to the frame's payload, as set_json does.
  // The builder is spent afterwards.
  void finish(websocket::applications::vtpadserver::dataframe& frame);

 private:
  struct open_object {
    const wchar_t* key;
    // Where its member began and whether one came before it, for an object that stays empty.
    std::size_t start;
    bool parent_had_members;
    bool has_members;
  };
  void begin_member(const wchar_t* key);
  std::size_t depth() const { return levels_.size(); }

  std::string out_;
  std::vector<open_object> levels_;  // the root first
};

}  // namespace utilities
