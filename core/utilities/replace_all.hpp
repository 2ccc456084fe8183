#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

// Replaces every match from the start; the scan goes on after each inserted
// replacement, so a replacement that contains the search text is not matched again.
void replace_all(tstring& subject, const tstring& search, const tstring& replacement);

}  // namespace utilities
