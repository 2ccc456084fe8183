// One client's protocol state: its pad, its interface version, its writer and
// the lock that guards its writes and the removal of its pad.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/thread/mutex.hpp>

#include "protocol/json_builder.hpp"

#include "pads/pad.hpp"
#include "protocol/dataframe.hpp"
#include "protocol/server_interface.hpp"
#include "protocol/tstring.hpp"
#include "session/json_interface_versioning.hpp"
#include "session/pad_info.hpp"
#include "win_module.h"

namespace websocket::applications::vtpadserver {

class session;
// The host's process-wide slot naming the session that holds the pad. A pad event on the
// driver's thread clears it while requests of other sessions read it on theirs.
using opened_device_slot = std::atomic<session*>;

class session : public boost::enable_shared_from_this<session>, private boost::noncopyable {
 public:
  // `module_handle_holder` names the module whose file version the session reports
  // (a null handle: the program itself); `session_with_opened_device` is the host's
  // process-wide slot naming the session that holds the pad.
  session(server_interface* server_interface, HINSTANCE* module_handle_holder,
          opened_device_slot* session_with_opened_device);
  virtual ~session();

  // API-mode requests (every command containing "TOKEN_CMD_API_"), TOKEN_TYPE check included.
  virtual void api_mode_request(const tptree& request);
  // One complete text message from the client. Throws a standard exception for a
  // message that cannot be handled at all, after telling the page where it may.
  virtual void from_client(const dataframe& frame);

  // Writes one built frame to the client; failures are traced and forgotten.
  void send_frame(const dataframe& frame);
  // Deletes the pad and frees the slot; waits for a pad event running on another thread.
  // Called by a pad event while a request of this session runs on another thread (which
  // may be using the pad), it leaves the deletion to the end of that request.
  // `index` serves the diagnostics only (-1: all).
  void destroy_pads(int32_t index);

  // Standard replies.
  void no_pad_response(const tstring& cmd);
  void not_supported_response(const tstring& cmd);
  void device_in_use_response(const tstring& cmd);
  void incorrect_command_event(const dataframe& frame, const tstring& what);
  // The reply of API mode: result keys already in `reply` stay first, then the type, the
  // origin, the code and, for a negative code, its description.
  void api_mode_response(tptree& reply, const tstring& cmd, int32_t code);

  // The three version requests.
  void get_server_version();
  void get_interface_version();
  void set_interface_version(const tstring& version);

  int32_t parse_interface_version(json_interface_versioning::entry e, const tstring& text) {
    return versioning_.parse_interface_version(e, text);
  }
  bool version_less(json_interface_versioning::entry required, json_interface_versioning::entry current) const {
    return versioning_.version_less(required, current);
  }

  json_interface_versioning& versioning() { return versioning_; }
  boost::mutex& mutex() { return mutex_; }
  pad* current_pad() const { return pad_; }
  opened_device_slot* pad_holder_slot() const { return session_with_opened_device_; }

  // --- Pad requests: bodies in session_pad_requests.cpp ---------------------
  // Each writes its own response.
  void search_for_pads(const tstring& pad_subset);
  void open_pad(const tstring& pad_index);
  void close_pad(const tstring& pad_index);
  // Lists n pads under "TOKEN_PARAM_CONNECTED_PADS" of the response; 0 or a negative driver code.
  int32_t list_connected_pads(int32_t n, tptree& response);
  // Takes the COM port of the found pad with this index into com_port_.
  void remember_com_port(int32_t index);
  // A request for the open pad: its handle_request, or -5 without a pad.
  void pad_request(const tstring& cmd, const tptree& request);
  // Clears the process-wide record of the last pad event when a pad is deleted.
  void reset_pad_event_data();

 protected:
  // Builds a response of the standard shape and sends it.
  void send_standard_response(const tstring& cmd, int32_t code);
  void send_tree(const tptree& tree);
  void send_message(utilities::json_builder& message);

  pad* pad_ = nullptr;
  tstring trace_label_;
  server_interface* server_interface_;
  HINSTANCE* module_handle_holder_;
  boost::mutex mutex_;
  json_interface_versioning versioning_;
  std::vector<pad_info> pad_infos_;
  tstring com_port_;
  opened_device_slot* session_with_opened_device_;

 private:
  class request_scope;
  // The device requests that API mode answers without an open pad.
  class api_mode_requests;

  void dispatch(const dataframe& frame);
  void dispatch_request(const tstring& cmd, const tptree& request);
  // Takes the index of a pad removal that a pad event left to the running request, if there is
  // one; `request_ends` also marks the request as ended, in the same step.
  std::optional<int32_t> take_removal_left_to_request(bool request_ends);
  // Sends an answer that says the pad is there, unless a pad event has meanwhile told the page
  // it is gone and left its removal to this request (false then, and nothing is sent). A removal
  // left later waits for the answer to go out, so the page hears of it afterwards.
  bool send_unless_pad_removed(const dataframe& answer);
  // A Wacom tablet pulled while this session's pad holds it goes as any disconnection does
  // before a search or an open looks at the tablets again: the pad is told on this thread (the
  // page hears of it and the pad goes, taking Wacom mode with it), or, when the reader or the
  // watch told it first, that telling ends and the removal it left to this request is done now.
  // True when the connected tablet is gone.
  bool settle_pulled_tablet();

  // Which thread runs a request of this session, and a pad removal left for its end.
  std::mutex request_state_mutex_;
  std::thread::id request_thread_;
  bool pad_removal_pending_ = false;
  int32_t pending_removal_index_ = -1;
};

}  // namespace websocket::applications::vtpadserver
