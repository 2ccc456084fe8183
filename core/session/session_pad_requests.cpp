// The session's pad requests: search, open and close in default mode, and the hand-over of
// requests to the open pad.
#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/thread/lock_guard.hpp>

#include "VTPadLib.h"
#include "config/pad_config.hpp"
#include "device/device_facade.hpp"
#include "device/wacom_support.hpp"
#include "pads/defaultpad.hpp"
#include "pads/pad_events.hpp"
#include "protocol/json.hpp"
#include "protocol/return_code.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "session/pad_event_gate.hpp"
#include "session/session.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/number_parsers.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;
using entry = json_interface_versioning::entry;

namespace {

// Starts every answer in this file with its two header fields, the response type and the command
// it answers; callers add the return code and any parameters.
tptree response_for(const wchar_t* cmd) {
  tptree response;
  utilities::put_text(response, TOKEN_TYPE, TOKEN_TYPE_RESPONSE);
  utilities::put_text(response, TOKEN_CMD_ORIGIN, cmd);
  return response;
}

// Up to 16 significant digits, no trailing zeros.
tstring decimal(double value) {
  std::wostringstream text;
  // With the default float format the precision counts significant digits, so 96.0 is written "96"
  // and 1.0/3 is written "0.3333333333333333".
  text.precision(16);
  text << value;
  return text.str();
}

// Reads up to the first zero unit and converts from UTF-16; callers zero the buffer's last unit
// first, so the scan always ends inside the array.
tstring text_of(const char16_t* units) { return utilities::from_utf16(std::u16string_view(units)); }

}  // namespace

void session::search_for_pads(const tstring& pad_subset) {
  utilities::trace(L"search for pads, subset: ", pad_subset, trace_label_);
  // Runs before any port is set, so a pending tablet pull reaches the page ahead of this answer.
  settle_pulled_tablet();
  tptree response = response_for(TOKEN_CMD_SEARCH_FOR_PADS);
  // Every exit goes through this lambda, so each path of the search sends exactly one answer,
  // carrying either the error or the list.
  const auto finish = [&](int32_t code) {
    utilities::put_return_code(response, code);
    send_tree(response);
  };
  const auto set_ports = [](const tstring& ports) { return device_set_com_port(ports); };

  int32_t code = 0;
  int32_t n = 0;
  // A port list from the configuration file wins over everything. Without one, "ALL" (in any case)
  // with a remembered positive port tries that port first. Any other request searches the page's
  // subset as given.
  const device_set_com_port_selection configured = get_device_set_com_port_string();
  // Compared in place: the subset is the page's text, which may run to megabytes.
  const bool all = boost::algorithm::iequals(pad_subset, L"ALL", std::locale());
  if (!configured.com_ports.empty()) {
    utilities::trace(L"PadConfig.ini: ", configured.file, L", section: ", configured.section, L", ports: ",
                     configured.com_ports, trace_label_);
    if ((code = set_ports(configured.com_ports)) < 0) return finish(code);
    n = device_get_count();
  } else if (!com_port_.empty() && all && utilities::parse_long(com_port_) > 0) {
    // The port of the pad opened last is tried first.
    if ((code = set_ports(com_port_)) < 0) return finish(code);
    n = device_get_count();
    // The remembered port found nothing, so the search falls back to the page's own subset, for
    // example "ALL".
    if (n == 0) {
      if ((code = set_ports(pad_subset)) < 0) return finish(code);
      n = device_get_count();
    }
  } else {
    if ((code = set_ports(pad_subset)) < 0) return finish(code);
    n = device_get_count();
  }
  // A negative count is a driver error and becomes the answer's code.
  if (n < 0) return finish(n);
  utilities::trace(L"pads found: ", n, trace_label_);
  code = list_connected_pads(n, response);
  // list_connected_pads yields 0 or a negative driver code; std::min also turns any positive value
  // into 0.
  finish(std::min(code, 0));
}

int32_t session::list_connected_pads(int32_t n, tptree& response) {
  // No pads: the old pad_infos_ list is kept and the answer carries no pad list.
  if (n < 1) return 0;
  // A driver error part way through leaves pad_infos_ holding only the pads read before it, and
  // the answer has no list.
  pad_infos_.clear();
  // The buffers are shared by all pads. In Wacom mode the IP buffer is never written, so it stays
  // all zeros and yields empty text.
  std::array<char16_t, 32> ip{};
  std::array<char16_t, 16> serial{};
  std::array<char16_t, 16> firmware{};
  const bool with_capabilities = !versioning_.below(entry::v1_3_0_0);
  tptree pads;
  for (int32_t i = 0; i < n; ++i) {
    pad_info info;
    info.index_ = utilities::to_tstring(i);
    const bool wacom = wacom_mode();
    // In Wacom mode the port is 0 and the connection type is 1, with no driver call for either.
    const int32_t com_port = wacom ? 0 : VTDeviceGetComPort(i);
    if (com_port < 0) return com_port;
    info.com_port_ = utilities::to_tstring(com_port);
    if (!wacom) {
      if (const int32_t r = VTDeviceGetIPAddress(ip.data(), i); r < 0) return r;
      // The driver may fill every unit; forcing the last one to zero bounds text_of's scan.
      ip.back() = u'\0';
    }
    info.ip_address_ = text_of(ip.data());
    const int32_t connection = wacom ? 1 : VTDeviceGetConnectionType(i);
    if (connection < 0) return connection;
    info.connection_type_ = utilities::to_tstring(connection);
    int32_t type = 0;
    if (const int32_t r = device_get_info(serial.data(), &type, i); r < 0) return r;
    serial.back() = u'\0';
    info.serial_number_ = text_of(serial.data());
    info.type_ = utilities::to_tstring(type);
    if (const int32_t r = device_get_version(firmware.data(), i); r < 0) return r;
    firmware.back() = u'\0';
    info.firmware_version_ = text_of(firmware.data());
    if (with_capabilities) {
      const int32_t capabilities = device_get_capabilities(i);
      if (capabilities < 0) return capabilities;
      info.capabilities_ = utilities::to_tstring(capabilities);
    }
    tptree entry_tree;
    utilities::put_text(entry_tree, TOKEN_PARAM_PAD_INDEX, info.index_);
    utilities::put_text(entry_tree, TOKEN_PARAM_PAD_IP_ADDRESS, info.ip_address_);
    utilities::put_text(entry_tree, TOKEN_PARAM_PAD_CONNECTION_TYPE, info.connection_type_);
    utilities::put_text(entry_tree, TOKEN_PARAM_PAD_SERIAL_NUMBER, info.serial_number_);
    utilities::put_text(entry_tree, TOKEN_PARAM_PAD_TYPE, info.type_);
    utilities::put_text(entry_tree, TOKEN_PARAM_PAD_FIRMWARE_VERSION, info.firmware_version_);
    utilities::put_text(entry_tree, TOKEN_PARAM_PAD_COM_PORT, info.com_port_);
    if (with_capabilities) utilities::put_text(entry_tree, TOKEN_PARAM_PAD_CAPABILITIES, info.capabilities_);
    pad_infos_.push_back(info);
    // Entries go in under empty keys, the property tree's form of a list.
    pads.push_back({L"", entry_tree});
  }
  response.add_child(TOKEN_PARAM_CONNECTED_PADS, pads);
  return 0;
}

// Order: settle a pull, open through the Wacom bridge or the driver, remember the port, create the
// pad once, then report its measurements.
void session::open_pad(const tstring& pad_index) {
  const LONG index = utilities::parse_long(pad_index);
  utilities::trace(L"open pad, index: ", index, trace_label_);
  tptree response = response_for(TOKEN_CMD_OPEN_PAD);
  const auto finish = [&](int32_t code) {
    utilities::put_return_code(response, code);
    send_tree(response);
  };
  int32_t code = 0;
  if (settle_pulled_tablet()) {
    // settle_pulled_tablet has already removed the pad and told the page, so nothing is opened.
    code = -25;  // the tablet is gone: nothing to open
  } else if (wacom_support* wacom = wacom_bridge_instance()) {
    code = wacom->open(index);
    // Only 0 counts as success from the bridge; a positive code is reported as -25.
    if (code > 0) code = -25;
  } else {
    code = VTDeviceOpen(index, 0);
  }
  if (code < 0) return finish(code);
  // The port of this index from the last search becomes the one tried first by the next "ALL"
  // search.
  remember_com_port(index);

  // An existing pad object is reused, so a second open does not create another.
  if (pad_ == nullptr) {
    try {
      pad_ = new defaultpad(this, index, &versioning_);
    } catch (const std::exception& e) {
      utilities::trace(L"pads could not be created: ", e.what(), trace_label_);
      return finish(-19);
    }
    // The shared slot, when one is given, now names this session as the one holding an opened
    // device.
    if (session_with_opened_device_ != nullptr) *session_with_opened_device_ = this;
  }
  // pad_ may hold some other pad type; then the answer is -19 and no measurements are sent.
  const auto* opened = dynamic_cast<const defaultpad*>(pad_);
  if (opened == nullptr) return finish(-19);

  // Each value is tested before it is written; a negative one is the answer.
  const auto put_value = [&](const wchar_t* key, int32_t value) {
    if (value < 0) return false;
    utilities::put_text(response, key, utilities::to_tstring(value));
    return true;
  };
  const bool from_1024 = !versioning_.below(entry::v1_0_2_4);
  if (!put_value(TOKEN_PARAM_PAD_DISPLAY_WIDTH, opened->display_width())) return finish(opened->display_width());
  if (from_1024) utilities::put_text(response, TOKEN_PARAM_PAD_X_RESOLUTION, utilities::to_tstring(3 * int64_t{opened->display_width()}));
  if (!put_value(TOKEN_PARAM_PAD_DISPLAY_HEIGHT, opened->display_height())) return finish(opened->display_height());
  if (from_1024) utilities::put_text(response, TOKEN_PARAM_PAD_Y_RESOLUTION, utilities::to_tstring(3 * int64_t{opened->display_height()}));
  if (!put_value(TOKEN_PARAM_PAD_SAMPLING_RATE, opened->sampling_rate())) return finish(opened->sampling_rate());
  if (!versioning_.below(entry::v1_6_0_0)) {
    if (!put_value(TOKEN_PARAM_PAD_DIALOG_WIDTH, opened->dialog_width())) return finish(opened->dialog_width());
    if (!put_value(TOKEN_PARAM_PAD_DIALOG_HEIGHT, opened->dialog_height())) return finish(opened->dialog_height());
    const double resolution = opened->display_resolution();
    // A value that is no number has no whole part to test; it is written as the driver gave it.
    const auto whole =
        std::isnan(resolution) ? 0 : static_cast<int32_t>(std::clamp(resolution, -2147483648.0, 2147483647.0));
    // The value is clamped into the 32-bit range before the cast. For example, -3.5 gives a whole
    // part of -3, which becomes the answer, while 96.5 gives 96 and is written as "96.5".
    if (whole < 0) return finish(whole);
    utilities::put_text(response, TOKEN_PARAM_PAD_DISPLAY_RESOLUTION, decimal(resolution));
  }
  // The success answer is serialized here rather than by finish, so that its sending can depend on
  // the pad still being present.
  utilities::put_return_code(response, 0);
  dataframe opened_answer;
  utilities::append_json(response, opened_answer);
  if (send_unless_pad_removed(opened_answer)) return;
  // The page has been told that the pad is gone: it must not hear that it is open.
  utilities::trace(L"the pad was disconnected while it was being opened, index: ", index, trace_label_);
  // A fresh tree drops the measurements already written, so the error answer holds only the header
  // and -25.
  response = response_for(TOKEN_CMD_OPEN_PAD);
  finish(-25);
}

void session::close_pad(const tstring& pad_index) {
  const LONG index = utilities::parse_long(pad_index);
  utilities::trace(L"close pad, index: ", index, trace_label_);
  // Cleared before the device is closed, and it stays cleared whether or not the close succeeds.
  writing_to_client_allowed = false;
  int32_t code = 0;
  if (wacom_support* wacom = wacom_bridge_instance()) {
    // The event callback is unset before the close, on both the Wacom and the driver path.
    wacom->set_event_callback(nullptr, nullptr);
    code = wacom->close();
    if (code > 0) code = -25;
    // The Wacom support is released even when its close failed.
    release_wacom_support();
  } else {
    VTControlSetCallback(nullptr, nullptr);
    code = VTDeviceClose(index);
  }
  // On failure the pads are kept and only the error is answered.
  if (code < 0) {
    tptree response = response_for(TOKEN_CMD_CLOSE_PAD);
    utilities::put_return_code(response, code);
    send_tree(response);
    return;
  }
  destroy_pads(index);
  tptree response = response_for(TOKEN_CMD_CLOSE_PAD);
  utilities::put_return_code(response, 0);
  send_tree(response);
}

// Linear scan of the last search's list; an index that is not in it leaves com_port_ unchanged.
void session::remember_com_port(int32_t index) {
  for (const pad_info& info : pad_infos_) {
    if (utilities::parse_long(info.index_) == index) {
      com_port_ = info.com_port_;
      return;
    }
  }
}

// Without an open pad, every pad request is answered with the no-pad code.
void session::pad_request(const tstring& cmd, const tptree& request) {
  if (pad_ != nullptr)
    pad_->handle_request(request);
  else
    no_pad_response(cmd);
}

void session::reset_pad_event_data() { last_pad_event().reset(); }

// Returns true only when a Wacom pull was pending; the pad is then already removed and the page
// already told.
bool session::settle_pulled_tablet() {
  // A pull that the reader or the watch handed over while no request ran removes the pad before
  // the page hears of it: the page hears of it before this request's answer.
  bool pad_held = false;
  {
    // pad_ is read under mutex_; only the answer is kept, and the lock is released before waiting.
    boost::lock_guard<boost::mutex> lock(mutex_);
    pad_held = pad_ != nullptr;
  }
  // The wait for this session's gated events happens only while no pad is held.
  if (!pad_held) pad_event_gate::process().wait_for_events_of(this);
  wacom_support* wacom = wacom_bridge_instance();
  if (wacom == nullptr) return false;
  const wacom_support::pull pull = wacom->take_pull();
  if (!pull.gone) return false;
  utilities::trace(L"the Wacom tablet has been pulled", trace_label_);
  // The pad goes as for any disconnection, which ends Wacom mode: `wacom` is not used again.
  if (pull.callback != nullptr) pull.callback(0, &pull.index, sizeof pull.index, pull.context);
  // When the removal was left to this request, the pads of that index are destroyed here.
  if (const std::optional<int32_t> index = take_removal_left_to_request(false)) destroy_pads(*index);
  return true;
}

}  // namespace websocket::applications::vtpadserver
