// Several registry calls as one change, as a library's registration needs: a class key is
// deleted and written again, and no other process may see the class missing in between.
#pragma once

#include <functional>

#include "win_registry.h"

namespace vtpad_registry {

// Runs `steps` with the store locked against every other writer. Every Reg* call that this
// thread makes inside works on one copy of the store; when `steps` answers true, that copy
// replaces the store in one write, and only if it differs from it, so readers in any process
// see the store as it was before or as it is after, never in between. When `steps` answers
// false its changes are dropped. Other threads of the process wait for the end of the change
// before they change the store themselves.
//
// Returns ERROR_SUCCESS, or the store's error: it could not be read (then `steps` did not
// run) or the change could not be written (then the store is as it was).
LSTATUS as_one_change(const std::function<bool()>& steps);

}  // namespace vtpad_registry
