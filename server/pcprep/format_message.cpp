/*
 * Turns a Windows error code into text. It uses the system's message for the code when
 * FormatMessageW has one, and otherwise a note with the raw code; either form is prefixed by the
 * caller's text when one is given.
 */
#include "pcprep/format_message.hpp"

#include <array>

#include <boost/format.hpp>

#include "utilities/ansi.hpp"
#include "win_last_error.h"

namespace vn {

namespace {

constexpr DWORD neutral_language = 0x0800;

// The system's message for the code, empty when it has none.
std::string system_message(int32_t code) {
  std::array<wchar_t, 1024> buffer{};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(code), neutral_language, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr);
  // A zero length covers both a code without a message and a message that does not fit the
  // 1024-character buffer; either way the caller gets the raw-code form.
  if (length == 0) return {};
  return utilities::wide_to_ansi(std::wstring(buffer.data(), length));
}

}  // namespace

// The code prints in lower-case hexadecimal without padding, so -1 appears as 0xffffffff.
std::string format_message(int32_t code, const char* text) {
  // Negative codes (HRESULTs) print as their 32-bit two's complement.
  const auto raw = static_cast<uint32_t>(code);
  const std::string message = system_message(code);
  if (message.empty()) {
    if (text != nullptr) return (boost::format("%s: can't format message, raw code is 0x%0x") % text % raw).str();
    return (boost::format("can't format message, raw code is 0x%0x") % raw).str();
  }
  if (text != nullptr) return (boost::format("%s: (0x%0x) %s") % text % raw % message).str();
  return (boost::format("(0x%0x) %s") % raw % message).str();
}

}  // namespace vn
