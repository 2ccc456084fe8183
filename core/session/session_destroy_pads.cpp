#include <boost/thread/lock_guard.hpp>

#include "protocol/trace.hpp"
#include "session/pad_event_gate.hpp"
#include "session/session.hpp"
#include "utilities/integer_text.hpp"

namespace websocket::applications::vtpadserver {

void session::destroy_pads(int32_t index) {
  // A request running on another thread may be using the pad. Waiting for it could wait for
  // the driver, which may be waiting for this event: leave the deletion to it. Holding the
  // request state keeps a new request from reaching the pad while it goes.
  const auto left_to_running_request = [&] {
    if (request_thread_ == std::thread::id{} || request_thread_ == std::this_thread::get_id()) return false;
    pad_removal_pending_ = true;
    pending_removal_index_ = index;
    utilities::trace(L"pad removal left to the running request, index: ", index, trace_label_);
    return true;
  };
  pad* held = nullptr;
  {
    std::lock_guard request_state(request_state_mutex_);
    if (left_to_running_request()) return;
    boost::lock_guard<boost::mutex> lock(mutex_);
    held = pad_;
  }
  // Most sessions that end never held a pad: they leave the events of the pad's holder alone.
  // One whose pad a disconnection has just removed waits for that event, which still writes to
  // it; nothing else is held up.
  if (held == nullptr) {
    pad_event_gate::process().wait_for_events_of(this);
    utilities::trace(L"WARNING: The pads could not be destroyed, no pads are there.", trace_label_);
    return;
  }
  // A pad event running on another thread may still use the pad: turn new events for it away
  // and wait for it before taking the mutex, which its writes to the client need.
  pad_event_gate::closed_scope no_events(held);
  std::lock_guard request_state(request_state_mutex_);
  if (left_to_running_request()) return;
  boost::lock_guard<boost::mutex> lock(mutex_);
  if (pad_ == nullptr) {
    utilities::trace(L"WARNING: The pads could not be destroyed, no pads are there.", trace_label_);
    return;
  }
  utilities::trace(L"destroying pad, index: ", index, trace_label_);
  reset_pad_event_data();
  delete pad_;
  pad_ = nullptr;
  if (session_with_opened_device_ != nullptr) session_with_opened_device_->store(nullptr);
}

bool session::send_unless_pad_removed(const dataframe& answer) {
  // The removal is left under this lock before the page is told of the pull (pad::disconnect_event
  // sends its event once destroy_pads has returned), so holding it while the answer goes out
  // puts the answer either after a pull the page has heard of (refused here) or before it.
  std::lock_guard request_state(request_state_mutex_);
  if (pad_removal_pending_) return false;
  send_frame(answer);
  return true;
}

}  // namespace websocket::applications::vtpadserver
