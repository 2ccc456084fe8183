// Pad events: the driver (or the Wacom reader) calls pad_event_callback on a thread of its
// own; the event is copied into the one record and dispatched to the open pad's handler.
#pragma once

#include <atomic>
#include <cstdint>

namespace websocket::applications::vtpadserver {

class pad;

// Lets pad event messages through; set by the pad constructors once the callback is
// registered, cleared before a pad goes away.
extern std::atomic<bool> writing_to_client_allowed;

class pad_event_data {
 public:
  virtual ~pad_event_data() = default;
  void reset();

  uint32_t type_ = 0;
  int32_t value_ = 0;
  int32_t hot_spot_id_ = 0;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t pressure_ = 0;
  int32_t time_ = 0;
  int32_t scroll_x_ = 0;
  int32_t scroll_y_ = 0;
  pad* pad_ = nullptr;
};

// The one record of the process. Only an event invocation, or a pad's deletion while no
// invocation runs, touches it.
pad_event_data& last_pad_event();

// The callback registered with VTControlSetCallback (or kept by the Wacom support);
// `context` is the open pad. Invocations are serialised and never reach a pad that is
// being deleted.
void pad_event_callback(uint32_t type, const void* data, int32_t size, void* context);

// Calls the handler for the record's type on the record's pad.
void dispatch_pad_event(pad_event_data& event);

// The pad that events may reach: set when a pad is ready for events, cleared when its
// destruction begins. An event whose context is any other pad is dropped.
void set_event_target(pad* target);
pad* event_target();

}  // namespace websocket::applications::vtpadserver
