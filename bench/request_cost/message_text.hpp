// The text of requests, built to exact sizes.
#pragma once

#include <cstddef>
#include <string>

namespace request_cost {

inline std::string head(const std::string& cmd) {
  return R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")" + cmd + "\"";
}

inline std::string token(const std::string& name) { return "TOKEN_PARAM_" + name; }

inline std::string member(const std::string& key, const std::string& value) {
  return ",\"" + key + "\":\"" + value + "\"";
}

inline std::string request(const std::string& cmd, const std::string& params_text = "") {
  return head(cmd) + params_text + "}";
}

// `before`, then `piece` as often as it fits, then `after`: `size` bytes in all, the last few
// made up with spaces before `after`.
inline std::string filled(std::string before, const std::string& piece, const std::string& after, std::size_t size) {
  const std::size_t room = size > before.size() + after.size() ? size - before.size() - after.size() : 0;
  before.reserve(size);
  for (std::size_t n = room / piece.size(); n > 0; --n) before += piece;
  if (before.size() + after.size() < size) before.append(size - before.size() - after.size(), ' ');
  return before + after;
}

// A request whose parameter `key` is a text that fills the message.
inline std::string long_text(const std::string& cmd, const std::string& others, const std::string& key,
                             const std::string& piece, std::size_t size) {
  return filled(head(cmd) + others + ",\"" + key + "\":\"", piece, "\"}", size);
}

// `count` copies of `item` joined by commas.
inline std::string repeated(const std::string& item, int count) {
  std::string text;
  text.reserve((item.size() + 1) * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) (text += item) += ',';
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace request_cost
