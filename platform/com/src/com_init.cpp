/*
 * Per-thread start count: the first CoInitializeEx gets S_OK, later ones S_FALSE.
 */
#include "win_com.h"

namespace {

thread_local int initialised_count = 0;

}  // namespace

HRESULT CoInitializeEx(void*, DWORD) { return initialised_count++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (initialised_count > 0) --initialised_count;
}
