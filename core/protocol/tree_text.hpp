// Texts into the trees that become messages, and out of those that came as messages. Every reply and event is built from these
// calls, so they skip what tree.put() would do for nothing: reading the key as a path and
// copying the text on its way in (base64 images run to megabytes).
#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

// As tree.put(key, text) for a key that names a direct child: the child's text is
// replaced if it exists, or a child is added after the others.
void put_text(tptree& tree, const wchar_t* key, tstring text);

// As tree.get<tstring>(key) for a key that names a direct child, failing the same way
// when there is none.
const tstring& text_at(const tptree& tree, const wchar_t* key);

}  // namespace utilities
