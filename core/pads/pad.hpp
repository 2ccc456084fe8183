// The open pad of a session: a default pad or an API pad. The session reaches it only
// through handle_request and deletes it through the virtual destructor.
#pragma once

#include <cstdint>

#include "protocol/dataframe.hpp"
#include "protocol/json_builder.hpp"
#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

class session;
class json_interface_versioning;

class pad {
 public:
  // Names the application to the driver, outside Wacom mode.
  pad(session* owner, int32_t index, json_interface_versioning* versioning);
  // Turns events off, removes the callback and closes the device.
  virtual ~pad();
  pad(const pad&) = delete;
  pad& operator=(const pad&) = delete;

  // Answers a request that the session forwards to the open pad.
  virtual void handle_request(const tptree& request) = 0;
  virtual void sensor_hot_spot_pressed(int32_t /*id*/) {}

  // The -25 reply for a command this pad does not serve.
  void request_not_supported(const tstring& cmd);

  // Event handlers, called by dispatch_pad_event on the thread that delivers the event.
  // A disconnection of this pad deletes it: nothing of the pad may be used afterwards.
  void disconnect_event(int32_t value);
  void scroll_pos_changed_event(int32_t x, int32_t y);
  void signature_point_event(int32_t x, int32_t y, int32_t pressure);

  int32_t index() const { return index_; }
  // The session the pad writes its events to.
  session* owner() const { return session_; }

 protected:
  // Writes an event message while events are allowed; drops it with a trace otherwise.
  void send_event(const tptree& message);
  void send_event(utilities::json_builder& message);
  // Stops events for this pad and waits for one that is running on another thread, so that
  // no event uses the pad once its destruction has begun. Every destructor calls it first.
  void stop_events();
  // Makes this pad the one that events may reach; the constructors call it last.
  void start_events();
  // The tear-down that each destructor runs: events off, callback removed, device closed
  // (in Wacom mode: the Wacom device, and Wacom mode ends). A failed close is traced.
  void detach_and_close(const wchar_t* failure_trace);

  session* session_;
  int32_t index_;
  tstring trace_label_;
  json_interface_versioning* versioning_;
  int32_t encryption_enabled_ = 0;

 private:
  void send_event_frame(const dataframe& frame);
};

}  // namespace websocket::applications::vtpadserver
