// The owner of the Wacom support's threads that their support could not join itself: a reader or
// a presence watch that a close had to let go (a read blocked in the device), or one whose own
// event closed the support. Each is kept here until it has ended and is then joined, so that every
// thread of the support is joined by someone, and the module that holds their code is never
// unloaded, nor the process's statics destroyed, while one of them can still run.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

namespace websocket::applications::vtpadserver {

class wacom_thread_run;

namespace wacom_threads {

// Takes the thread over; `run` says when it has ended. Joins the kept threads that have ended.
void keep(std::thread thread, std::shared_ptr<wacom_thread_run> run);
// Joins the kept threads that have ended; true when none is left.
bool all_joined();
// Waits up to `limit` for the kept threads to end and joins them; true when none is left.
bool join_all(std::chrono::milliseconds limit);

}  // namespace wacom_threads
}  // namespace websocket::applications::vtpadserver
