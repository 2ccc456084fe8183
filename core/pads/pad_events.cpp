#include "pads/pad_events.hpp"

#include <cstring>
#include <exception>

#include "pads/pad.hpp"
#include "protocol/trace.hpp"
#include "session/pad_event_gate.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

std::atomic<bool> writing_to_client_allowed{false};

namespace {

pad_event_data the_record;
std::atomic<pad*> target{nullptr};

// The n-th 32-bit value of the event's data; 0 for a value the data do not hold, so that a
// short record never makes us read past its end.
int32_t value_at(const void* data, int32_t size, int n) {
  int32_t value = 0;
  const auto offset = static_cast<std::size_t>(n) * sizeof value;
  if (size >= 0 && static_cast<std::size_t>(size) >= offset + sizeof value)
    std::memcpy(&value, static_cast<const unsigned char*>(data) + offset, sizeof value);
  return value;
}

void store(pad_event_data& e, uint32_t type, const void* data, int32_t size, void* context) {
  e.type_ = type;
  e.pad_ = static_cast<pad*>(context);
  switch (type) {
    case 0:
      e.value_ = value_at(data, size, 0);
      break;
    case 1:
      e.hot_spot_id_ = value_at(data, size, 0);
      break;
    case 3:
      e.scroll_x_ = value_at(data, size, 0);
      e.scroll_y_ = value_at(data, size, 1);
      break;
    case 4:
      if (size == 16) {
        e.x_ = value_at(data, size, 0);
        e.y_ = value_at(data, size, 1);
        e.pressure_ = value_at(data, size, 2);
        e.time_ = value_at(data, size, 3);
      } else {
        e.x_ = e.y_ = e.pressure_ = e.time_ = 0;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void pad_event_data::reset() {
  type_ = 0;
  value_ = hot_spot_id_ = x_ = y_ = pressure_ = time_ = scroll_x_ = scroll_y_ = 0;
  pad_ = nullptr;
}

pad_event_data& last_pad_event() { return the_record; }

void set_event_target(pad* p) { target.store(p); }
pad* event_target() { return target.load(); }

void pad_event_callback(uint32_t type, const void* data, int32_t size, void* context) {
  if (data == nullptr || context == nullptr) return;
  try {
    // A driver may still deliver an event for a pad whose callback it has just removed. Such
    // an event is dropped before the gate, so it never waits for another pad's removal.
    if (context != target.load()) {
      utilities::trace(L"WARNING: pad event dropped, its pad is not open");
      return;
    }
    pad_event_gate::invocation running(context);
    if (!running) {
      utilities::trace(L"WARNING: pad event dropped, the pad is being removed");
      return;
    }
    if (context != target.load()) {
      utilities::trace(L"WARNING: pad event dropped, its pad is not open");
      return;
    }
    // A disconnection removes the pad from inside the event and then writes to its session:
    // the session stays until the event has left.
    running.serve(static_cast<pad*>(context)->owner());
    store(the_record, type, data, size, context);
    dispatch_pad_event(the_record);
  } catch (const std::exception& e) {
    utilities::trace(L"EXCEPTION: in pad_event_callback(), what: ", e.what());
  } catch (...) {
    utilities::trace(L"EXCEPTION: in pad_event_callback()");
  }
}

void dispatch_pad_event(pad_event_data& event) {
  pad* p = event.pad_;
  if (p == nullptr) return;
  switch (event.type_) {
    case 0:
      p->disconnect_event(event.value_);  // may delete the pad
      break;
    case 1:
      p->sensor_hot_spot_pressed(event.hot_spot_id_);
      break;
    case 2:
      break;
    case 3:
      p->scroll_pos_changed_event(event.scroll_x_, event.scroll_y_);
      break;
    case 4:
      p->signature_point_event(event.x_, event.y_, event.pressure_);
      break;
    default:
      utilities::trace(L"WARNING: Event of pad is UNKNOWN");
      break;
  }
}

}  // namespace websocket::applications::vtpadserver
