// The HTTP upgrade request parser: a byte-at-a-time state machine whose state
// the caller keeps, so a request may arrive in any number of reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/logic/tribool.hpp>

#include "wire/http_message.hpp"
#include "wire/parse_result.hpp"

namespace websocket::applications::vtpadserver {

// Character codes are bytes taken as signed 8-bit values, so 0x80..0xFF are negative.
bool is_control_char(int c);
bool is_separator_char(int c);

boost::tribool http_upgrade_parser(http_request& request, unsigned& state, char c);

// Feeds [begin, end) until a byte decides; bytes after it are not looked at.
parse_outcome parse_request(http_request& request, unsigned& state, const char* begin, const char* end);

}  // namespace websocket::applications::vtpadserver
