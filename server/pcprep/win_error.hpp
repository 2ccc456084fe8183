// A failed Windows call: the caller's text with the system's message, and the code that
// callers use to tell errors apart.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vn {

class win_error : public std::runtime_error {
 public:
  win_error(const std::string& text, int32_t code);

  int32_t code() const noexcept { return code_; }

 private:
  int32_t code_;
};

}  // namespace vn
