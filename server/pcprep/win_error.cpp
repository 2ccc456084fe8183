/*
 * Builds the message from the code and the caller's text.
 */
#include "pcprep/win_error.hpp"

#include "pcprep/format_message.hpp"

namespace vn {

win_error::win_error(const std::string& text, int32_t code)
    : std::runtime_error(format_message(code, text.c_str())), code_(code) {}

}  // namespace vn
