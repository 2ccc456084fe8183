// The diagnostic sink every step of the core sends its texts to. It discards them
// unless the environment variable VTPAD_TRACE is set (to anything but "0"), which
// routes them to standard error, one line each.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/tstring.hpp"

namespace utilities {

// Whether the sink writes its texts anywhere.
bool tracing();

namespace trace_pieces {

void write_line(const tstring& text);

inline void append(tstring& text, std::wstring_view piece) { text += piece; }
// UTF-8, as the texts of exceptions are.
void append(tstring& text, std::string_view piece);
template <typename Number>
  requires std::integral<Number> && (!std::same_as<Number, char>) && (!std::same_as<Number, wchar_t>)
void append(tstring& text, Number piece) {
  text += std::to_wstring(piece);
}

}  // namespace trace_pieces

// One line made of the pieces: wide texts, UTF-8 texts and whole numbers. The line is formed
// only when the sink writes it: a text that quotes what a page sent can be as long as the
// message, and the others cost an allocation on every request.
template <typename... Pieces>
void trace(const Pieces&... pieces) {
  if (!tracing()) return;
  tstring text;
  (trace_pieces::append(text, pieces), ...);
  trace_pieces::write_line(text);
}

// For a text that takes more than pieces to form: `make` runs only when the sink writes it.
template <typename Make>
void trace_formed_by(Make&& make) {
  if (tracing()) trace_pieces::write_line(std::forward<Make>(make)());
}

}  // namespace utilities
