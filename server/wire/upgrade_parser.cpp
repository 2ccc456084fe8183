/*
 * Parses an HTTP upgrade request one byte at a time into an http_request: the request line, then
 * header lines, up to an empty line. Each call takes one byte and the caller's state and appends
 * it to the method, target, version or headers. It returns false on the first byte outside the
 * grammar and true after the final LF. parse_request runs a buffer through it and reports how many
 * bytes it used.
 */
#include "wire/upgrade_parser.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// The states follow the request in order; header_line_start is entered again after each header's
// LF.
enum state_id : unsigned {
  method_start = 0,
  method = 1,
  target = 2,
  version_h = 3,
  version_t1 = 4,
  version_t2 = 5,
  version_p = 6,
  version_slash = 7,
  major_start = 8,
  major = 9,
  minor_start = 10,
  minor = 11,
  request_line_lf = 12,
  header_line_start = 13,
  continuation_blanks = 14,
  header_name = 15,
  blank_after_colon = 16,
  header_value = 17,
  header_lf = 18,
  final_lf = 19
};

// Bytes 0x80 and up arrive negative, so they are neither chars nor token chars.
bool is_char(int c) { return c >= 0 && c <= 127; }
bool is_token_char(int c) { return is_char(c) && !is_control_char(c) && !is_separator_char(c); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }

// The version is not range-checked; a long run of digits wraps instead of overflowing.
int accumulate_digit(int value, int c) {
  return static_cast<int>(static_cast<unsigned>(value) * 10u + static_cast<unsigned>(c - '0'));
}

}  // namespace

// Negative codes are not control chars, so the target and header values accept bytes 0x80 and up.
bool is_control_char(int c) { return (c >= 0 && c <= 31) || c == 127; }

bool is_separator_char(int c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':': case '\\':
    case '"': case '/': case '[': case ']': case '?': case '=': case '{': case '}': case ' ': case '\t':
      return true;
    default:
      return false;
  }
}

boost::tribool http_upgrade_parser(http_request& request, unsigned& state, char byte) {
  // The sign extension makes the checks below see 0x80 to 0xFF as negative.
  const int c = static_cast<signed char>(byte);
  const auto go = [&state](unsigned next) {
    state = next;
    return boost::tribool(boost::indeterminate);
  };
  const auto expect = [&](char wanted, unsigned next) { return c == wanted ? go(next) : boost::tribool(false); };

  switch (state) {
    case method_start:
      // The first byte must be a token char, so an empty method is refused.
      if (!is_token_char(c)) return false;
      request.method.push_back(byte);
      return go(method);
    case method:
      if (c == ' ') return go(target);
      if (!is_token_char(c)) return false;
      request.method.push_back(byte);
      return boost::indeterminate;
    case target:
      // A second space would be taken as the start of the version and rejected at the 'H' check.
      if (c == ' ') return go(version_h);
      if (is_control_char(c)) return false;
      request.target.push_back(byte);
      return boost::indeterminate;
    case version_h: return expect('H', version_t1);
    case version_t1: return expect('T', version_t2);
    case version_t2: return expect('T', version_p);
    case version_p: return expect('P', version_slash);
    case version_slash:
      if (c != '/') return false;
      // Only the version is reset here; the method, target and headers of a reused request keep
      // what they held.
      request.http_version_major = 0;
      request.http_version_minor = 0;
      return go(major_start);
    case major_start:
    case major:
      // major_start and major share code, but the dot is accepted only in major, so "HTTP/.1"
      // fails.
      if (state == major && c == '.') return go(minor_start);
      if (!is_digit(c)) return false;
      request.http_version_major = accumulate_digit(request.http_version_major, c);
      return go(major);
    case minor_start:
    case minor:
      // Likewise CR needs a minor digit before it, so "HTTP/1." followed by CR fails.
      if (state == minor && c == '\r') return go(request_line_lf);
      if (!is_digit(c)) return false;
      request.http_version_minor = accumulate_digit(request.http_version_minor, c);
      return go(minor);
    case request_line_lf: return expect('\n', header_line_start);
    case header_line_start:
      if (c == '\r') return go(final_lf);
      // A leading blank continues the previous header's value with no separator: "X: a", CRLF,
      // then " b" gives the value "ab". Before any header a leading blank is an error.
      if (is_blank(c) && !request.headers.empty()) return go(continuation_blanks);
      if (!is_token_char(c)) return false;
      request.headers.push_back(http_header{std::string(1, byte), std::string()});
      return go(header_name);
    case continuation_blanks:
      if (c == '\r') return go(header_lf);
      if (is_blank(c)) return boost::indeterminate;
      if (is_control_char(c)) return false;
      request.headers.back().value.push_back(byte);
      return go(header_value);
    case header_name:
      // The name is never empty, because header_line_start stored its first char.
      if (c == ':') return go(blank_after_colon);
      if (!is_token_char(c)) return false;
      request.headers.back().name.push_back(byte);
      return boost::indeterminate;
    // Exactly one space must follow the colon: "Name:value" or a tab fails, and further blanks
    // become part of the value.
    case blank_after_colon: return expect(' ', header_value);
    case header_value:
      if (c == '\r') return go(header_lf);
      if (is_control_char(c)) return false;
      request.headers.back().value.push_back(byte);
      return boost::indeterminate;
    case header_lf: return expect('\n', header_line_start);
    // Only LF after the CR of the empty line accepts; any other byte rejects.
    case final_lf: return c == '\n';
    default: return false;
  }
}

parse_outcome parse_request(http_request& request, unsigned& state, const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    const boost::tribool result = http_upgrade_parser(request, state, *p);
    // p + 1 counts the deciding byte.
    if (!boost::indeterminate(result)) return {result, static_cast<std::size_t>(p + 1 - begin)};
  }
  return {boost::indeterminate, static_cast<std::size_t>(end - begin)};
}

}  // namespace websocket::applications::vtpadserver
