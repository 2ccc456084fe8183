// The open pad of a session in API mode: the page drives the pad driver almost call for call.
// From interface 3.1.0.0 the default pad's requests and screens serve it as well.
#pragma once

#include <cstdint>

#include "pads/defaultpad.hpp"
#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

namespace api_commands {
struct command;
}

class apipad : public defaultpad {
 public:
  // For an index that "TOKEN_CMD_API_DEVICE_OPEN" has opened.
  apipad(session* owner, int32_t index, json_interface_versioning* versioning);
  ~apipad() override;

  void handle_request(const tptree& request) override;
  void sensor_hot_spot_pressed(int32_t id) override;

  // The reply of API mode: result keys already in `reply` stay first.
  void api_mode_response(tptree& reply, const tstring& cmd, int32_t code);
  // The same for a value that is a double: its whole part, when negative, is the code with
  // its description; otherwise the value itself is written as the code.
  void api_mode_response(tptree& reply, const tstring& cmd, double value);

  // "TOKEN_CMD_API_SENSOR_HOT_SPOT_PRESSED", while events are allowed.
  void hot_spot_pressed_event(int32_t id);

  // The commands that build their own reply.
  void api_save_as_stream_ex(const tptree& request);
  void api_save_image_as_stream(const tptree& request);
  void api_get_sign_data(const tptree& request);
  void api_get_resolution(const tptree& request);
  void api_display_get_resolution(const tptree& request);

 private:
  // A command of the catalogue, below its gate or not.
  void run_command(const api_commands::command& command, const tstring& cmd, const tptree& request);
  // A default-mode request or an unknown text: the default pad's from 3.1.0.0, else -25.
  void not_an_api_command(const tstring& cmd, const tptree& request);
  // Writes a reply that is complete.
  void send(const tptree& reply);
  // Whether the id belongs to a button or check box that the default screens drew.
  bool default_pad_hot_spot(int32_t id) const;
};

}  // namespace websocket::applications::vtpadserver
