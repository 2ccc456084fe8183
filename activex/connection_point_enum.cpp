/*
 * Lets the header-defined enumerator template lock and unlock the library's module count.
 */
#include "connection_point_enum.hpp"

#include "activex_app.hpp"

namespace websocket::applications::vtpadserver {

void lock_library_for_enumerator() noexcept { _AtlModule.Lock(); }
void unlock_library_for_enumerator() noexcept { _AtlModule.Unlock(); }

}  // namespace websocket::applications::vtpadserver
