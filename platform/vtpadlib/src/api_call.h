// Every exported driver function runs its body through api_call: the call is logged with
// its arguments and result, a result forced by a test replaces the body, and no exception
// leaves the library (each becomes a negative code).
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>

#include "error_codes.h"
#include "instrumentation.h"
#include "utf16.h"
#include "win_types.h"

namespace vtpadsim {

inline void format_argument(std::ostringstream& out, int32_t value) { out << value; }
inline void format_argument(std::ostringstream& out, uint32_t value) { out << value; }
inline void format_argument(std::ostringstream& out, const char16_t* text) {
  if (text == nullptr) {
    out << "null";
  } else {
    out << '"' << to_utf8(from_c_text(text, 4096)) << '"';
  }
}
inline void format_argument(std::ostringstream& out, char16_t* buffer) {
  out << (buffer == nullptr ? "null" : "buffer");
}
inline void format_argument(std::ostringstream& out, const int32_t* value) {
  if (value == nullptr) {
    out << "null";
  } else {
    out << '&' << *value;
  }
}
inline void format_argument(std::ostringstream& out, const uint8_t* buffer) {
  out << (buffer == nullptr ? "null" : "buffer");
}
inline void format_argument(std::ostringstream& out, HBITMAP bitmap) {
  out << (bitmap == nullptr ? "null" : "bitmap");
}
inline void format_argument(std::ostringstream& out, const void* pointer) {
  out << (pointer == nullptr ? "null" : "pointer");
}

template <class... Args>
std::string format_call(const char* name, const Args&... args) {
  std::ostringstream out;
  out << name << '(';
  [[maybe_unused]] const char* separator = "";
  ((out << separator, format_argument(out, args), separator = ", "), ...);
  out << ')';
  return out.str();
}

// Body returns int32_t (or double for the one function with a floating result).
template <class Body, class... Args>
auto api_call(const char* name, Body&& body, const Args&... args) -> decltype(body()) {
  using result_type = decltype(body());
  std::string entry;
  result_type result{};
  try {
    entry = format_call(name, args...);
    if (auto forced = instrumentation::instance().take_forced(name)) {
      result = static_cast<result_type>(*forced);
    } else {
      result = body();
    }
  } catch (const error& e) {
    result = static_cast<result_type>(e.code());
  } catch (const std::bad_alloc&) {
    result = static_cast<result_type>(not_created);
  } catch (...) {
    result = static_cast<result_type>(failed);
  }
  try {
    std::ostringstream suffix;
    suffix << " = " << result;
    instrumentation::instance().record(entry + suffix.str());
  } catch (...) {
    // The log is a test aid; losing an entry must not change the result.
  }
  return result;
}

}  // namespace vtpadsim
