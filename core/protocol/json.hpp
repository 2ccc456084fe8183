// JSON text in and out of the property tree, carried as the UTF-8 payload of a frame.
#pragma once

#include <cstddef>

#include "protocol/dataframe.hpp"
#include "protocol/tstring.hpp"

namespace utilities {

// The most values (objects, arrays, texts, numbers and literals, the outermost one included) that
// a message of `message_bytes` bytes may hold: each costs the tree hundreds of bytes, so their
// number grows with the message's size. A message that holds more is refused before it is parsed.
std::size_t json_values_allowed(std::size_t message_bytes);

// Parses the frame's payload (invalid UTF-8 dropped) into `tree`; the decoded text goes
// to `text`. Numbers, true, false and null arrive as text. Throws a standard exception
// when the text is no JSON object or array, or holds more values than json_values_allowed.
void get_json(tstring& text, const websocket::applications::vtpadserver::dataframe& frame, tptree& tree);
// As get_json, reading the payload in place: a caller that needs no decoded text saves its
// copy, which takes four bytes a character.
void parse_json(const websocket::applications::vtpadserver::dataframe& frame, tptree& tree);

// Writes `tree` as pretty JSON into `text` and appends its UTF-8 form to the payload.
void set_json(const tptree& tree, tstring& text, websocket::applications::vtpadserver::dataframe& frame);
// As set_json, for a caller that needs no text: the bytes are written without the wide text,
// which takes four bytes a character of the message.
void append_json(const tptree& tree, websocket::applications::vtpadserver::dataframe& frame);

}  // namespace utilities
