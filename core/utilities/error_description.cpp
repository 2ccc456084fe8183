#include "utilities/error_description.hpp"

#include <algorithm>
#include <atomic>
#include <string>

#include "VTPadLib.h"
#include "utilities/utf.hpp"
#include "win_locale.h"

namespace utilities {

namespace {

constexpr int32_t first_own_code = -400;
constexpr LANGID german = 0x0407;

struct own_description {
  const wchar_t* english;
  const wchar_t* german;
};

// Row k holds the code -400 - k.
constexpr own_description own_descriptions[] = {
    {L"Not all mandatory fields were selected.", L"Es wurden nicht alle Pflichtfelder ausgew\u00e4hlt."},
};

std::atomic<bool> wacom_exists{false};

void own_description_of(int32_t code, tstring& text) {
  const auto row = static_cast<std::size_t>(static_cast<int64_t>(first_own_code) - code);
  if (row >= std::size(own_descriptions)) return;
  text = GetUserDefaultUILanguage() == german ? own_descriptions[row].german : own_descriptions[row].english;
}

void driver_description_of(int32_t code, tstring& text) {
  int32_t size = 0;
  if (VTControlGetErrorString(nullptr, &size, code) < 0) return;
  // Under one unit there is no room even for the zero: no text, but the reply still goes out.
  if (size < 2) return;
  std::u16string buffer(static_cast<std::size_t>(size) / 2, u'\0');
  // An odd size must not let the library write past the whole units we hold.
  int32_t capacity = static_cast<int32_t>(buffer.size() * 2);
  if (VTControlGetErrorString(buffer.data(), &capacity, code) < 0) return;
  // The text ends at its zero, which need not be the last unit.
  const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
  text = from_utf16(std::u16string_view(buffer.data(), static_cast<std::size_t>(end - buffer.begin())));
}

}  // namespace

void get_error_description(int32_t code, tstring& text) {
  if (code <= first_own_code)
    own_description_of(code, text);
  else if (wacom_support_exists())
    text = L"An wacom error occured.";
  else
    driver_description_of(code, text);
}

bool wacom_support_exists() { return wacom_exists.load(); }

void set_wacom_support_exists(bool exists) { wacom_exists.store(exists); }

}  // namespace utilities
