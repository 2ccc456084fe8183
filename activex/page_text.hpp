// The page's UTF-16 text as the core's wide text. Unpaired surrogates are left out one unit at
// a time: a lone high surrogate does not take the character after it along.
#pragma once

#include <string_view>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

tstring from_page_text(std::u16string_view units);

}  // namespace websocket::applications::vtpadserver
