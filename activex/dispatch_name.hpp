// Member names as late binding looks them up: without regard to case, as lstrcmpiW compares.
#pragma once

#include <cwctype>

namespace websocket::applications::vtpadserver {

inline bool same_dispatch_name(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  return *a == *b;
}

}  // namespace websocket::applications::vtpadserver
