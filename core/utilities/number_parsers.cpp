/*
 * Turns request texts into numbers without throwing. The private readers check the whole text and
 * throw invalid_argument or out_of_range. Each public parser catches that, traces the exception
 * and the input, and returns 0 or the caller's default. The decimal readers share one scan that
 * records the sign and the magnitude; only parse_long also accepts a "0x" prefix.
 */
#include "utilities/number_parsers.hpp"

#include <limits>
#include <stdexcept>

#include <boost/lexical_cast.hpp>

#include "protocol/trace.hpp"
#include "utilities/utf.hpp"

namespace utilities {

namespace {

bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Gives -1 for any non-hexadecimal character, which read_hexadecimal uses as its stop mark.
int hex_digit(wchar_t c) {
  if (is_digit(c)) return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

struct signed_magnitude {
  bool negative = false;
  uint64_t magnitude = 0;
};

// An optional sign and decimal digits only, the magnitude no larger than `limit`.
signed_magnitude read_decimal(const tstring& text, uint64_t limit) {
  std::size_t i = 0;
  signed_magnitude result;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) result.negative = text[i++] == L'-';
  if (i == text.size()) throw std::invalid_argument("no digits");
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) throw std::invalid_argument("not a decimal number");
    // Because the magnitude is checked against the limit after every digit, it never exceeds the
    // limit (at most 2^32) before the next multiply. So magnitude * 10 + 9 cannot overflow 64
    // bits; for example, "4294967296" throws at its last digit when the limit is 0xFFFFFFFF.
    result.magnitude = result.magnitude * 10 + static_cast<uint64_t>(text[i] - L'0');
    if (result.magnitude > limit) throw std::out_of_range("out of range");
  }
  return result;
}

// "0x" then hexadecimal digits; the first other character ends the number.
uint32_t read_hexadecimal(const tstring& text) {
  uint64_t value = 0;
  std::size_t i = 2;
  for (; i < text.size() && hex_digit(text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<uint64_t>(hex_digit(text[i]));
    // Checking after each digit keeps the value within 32 bits: "0x1FFFFFFFF" throws at its ninth
    // digit.
    if (value > 0xFFFFFFFFull) throw std::out_of_range("out of range");
  }
  // Both "0x" and "0xg" throw here, while "0x1Fz" gives 31 because the trailing text is ignored.
  if (i == 2) throw std::invalid_argument("no hexadecimal digits");
  return static_cast<uint32_t>(value);
}

LONG read_long(const tstring& text) {
  // Only a lowercase "0x" counts as the prefix; "0X10" goes to read_decimal and throws there.
  if (text.size() >= 2 && text[0] == L'0' && text[1] == L'x') return static_cast<LONG>(read_hexadecimal(text));
  // The limit is 2^31 so that "-2147483648" passes; the next line then rejects "2147483648" and
  // "+2147483648".
  const signed_magnitude n = read_decimal(text, 2147483648ull);
  if (!n.negative && n.magnitude > 2147483647ull) throw std::out_of_range("out of range");
  // Negating through int64_t turns a magnitude of 2^31 into the lowest 32-bit value without
  // unsigned wrap.
  return n.negative ? static_cast<LONG>(-static_cast<int64_t>(n.magnitude)) : static_cast<LONG>(n.magnitude);
}

uint32_t read_unsigned(const tstring& text) {
  const signed_magnitude n = read_decimal(text, 0xFFFFFFFFull);
  const auto value = static_cast<uint32_t>(n.magnitude);
  // A negative value wraps modulo 2^32: "-5" gives 4294967291.
  return n.negative ? static_cast<uint32_t>(0u - value) : value;
}

void trace_failure(const wchar_t* parser, const wchar_t* target, const std::exception& e, const tstring& input) {
  trace_formed_by([&] { return tstring(L"EXCEPTION: in utilities::") + parser + L"() what: " + from_utf8(e.what()); });
  trace_formed_by([&] { return tstring(L"WARNING: Parsing to ") + target + L" failed, input: " + input; });
}

}  // namespace

LONG parse_long(const tstring& text) {
  try {
    return read_long(text);
  } catch (const std::exception& e) {
    trace_failure(L"parse_long", L"long", e, text);
    return 0;
  }
}

DWORD parse_dword(const tstring& text) {
  try {
    return read_unsigned(text);
  } catch (const std::exception& e) {
    trace_failure(L"parse_dword", L"DWORD", e, text);
    return 0;
  }
}

uint32_t parse_unsigned_int(const tstring& text) {
  try {
    return read_unsigned(text);
  } catch (const std::exception& e) {
    trace_failure(L"parse_unsigned_int", L"unsigned int", e, text);
    return 0;
  }
}

double parse_double(const tstring& text, double default_value) {
  try {
    return boost::lexical_cast<double>(text);
  } catch (const std::exception& e) {
    trace_failure(L"parse_double", L"double", e, text);
    return default_value;
  }
}

tstring parse_number(natural_number number, const tstring& default_value) {
  try {
    return std::to_wstring(number);
  } catch (const std::exception& e) {
    trace(L"EXCEPTION: in utilities::parse_number() what: ", e.what());
    return default_value;
  }
}

}  // namespace utilities
