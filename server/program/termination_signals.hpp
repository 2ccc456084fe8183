// SIGINT and SIGTERM for the whole life of the program, not only while a listener runs: a
// signal during the preparation, between attempts or in the back-off wait must still remove
// the Firefox exceptions and the proxy bypass entry on the way out.
#pragma once

#include <functional>

namespace websocket::applications::vtpadserver {

// From now on each of the two signals calls `on_signal` on a thread of its own; the first call
// in the process decides `on_signal`. Both signals stay blocked on the calling thread and on
// every thread it starts later, so they interrupt no system call of the program's own threads.
// The watch lasts until the process ends: a signal in the last moments of an orderly end must
// not find the default action back, which would kill the process before it has returned.
void watch_termination_signals(std::function<void()> on_signal);

}  // namespace websocket::applications::vtpadserver
