// A value that exists but holds another type than the caller can use.
#pragma once

#include <stdexcept>
#include <string>

namespace vn {

class type_error : public std::runtime_error {
 public:
  explicit type_error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace vn
