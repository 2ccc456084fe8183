// Messages that hold many values: a message may hold only as many as its size allows, so a test
// or a benchmark that needs many values in a short message makes it up with spaces, which cost
// the request's tree nothing and make the message as cheap per byte as the limit lets it be.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "protocol/json.hpp"

namespace test_support {

// The smallest size of a message that may hold `values` values (the outermost one included);
// 0 when no message may hold so many.
inline std::size_t smallest_message_for(std::size_t values) {
  std::size_t low = 0, high = std::size_t{1} << 40;
  if (utilities::json_values_allowed(high) < values) return 0;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (utilities::json_values_allowed(middle) >= values) high = middle;
    else low = middle + 1;
  }
  return low;
}

// `message`, a JSON object or array, with spaces before its closing bracket up to `size` bytes;
// unchanged when it is that long already.
inline std::string made_up_to(std::string message, std::size_t size) {
  if (message.empty() || message.size() >= size) return message;
  message.insert(message.size() - 1, size - message.size(), ' ');
  return message;
}

// `message` made up to the smallest size that may hold `values` values; unchanged when no message
// may hold so many (it is then refused, as it should be).
inline std::string with_room_for(std::string message, std::size_t values) {
  return made_up_to(std::move(message), smallest_message_for(values));
}

}  // namespace test_support
