// The result of a request as every reply carries it.
#pragma once

#include <cstdint>

#include "protocol/tstring.hpp"

namespace utilities {

class json_builder;

// Puts `code` as the reply's return code; a negative code adds its description, so that a page
// can show why the request failed without a table of its own.
void put_return_code(tptree& reply, int32_t code);
// The same for a reply written straight to the wire's bytes.
void put_return_code(json_builder& reply, int32_t code);

}  // namespace utilities
