// API mode: the device requests that need no open pad (open and close of API mode among
// them), the hand-over of every other API request to the open pad, and API mode's reply.
#include <algorithm>
#include <array>
#include <exception>

#include "VTPadLib.h"
#include "config/pad_config.hpp"
#include "device/device_facade.hpp"
#include "pads/apipad.hpp"
#include "protocol/return_code.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"
#include "protocol/tree_text.hpp"
#include "session/session.hpp"
#include "utilities/get_t.hpp"
#include "utilities/iequals.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/number_parsers.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;
using entry = json_interface_versioning::entry;

namespace {

// The driver's text buffers for these requests hold 32 UTF-16 units.
using text_buffer = std::array<char16_t, 32>;

// Up to the first zero; a driver that fills the whole buffer cannot make us read past it.
tstring text_of(const text_buffer& units) {
  const auto end = std::find(units.begin(), units.end(), u'\0');
  return utilities::from_utf16(std::u16string_view(units.data(), static_cast<std::size_t>(end - units.begin())));
}

int32_t index_of(const tptree& request) {
  // A request without an index asks for index -1.
  return utilities::parse_long(utilities::get_t(request, TOKEN_PARAM_INDEX, L"-1"));
}

}  // namespace

// Each handler makes the driver call for one API command and returns its code. api_mode_request
// picks the handler whose command exactly equals the request's, and wraps the handler's results
// and code in the reply.
class session::api_mode_requests {
 public:
  // Gives the code of one request; result keys go into `results`, only for code 0.
  using handler = int32_t (*)(session& owner, const tptree& request, tptree& results);
  struct row {
    const wchar_t* cmd;
    handler handle;
  };

 private:
  static int32_t set_com_port(session& owner, const tptree& request, tptree&) {
    // A port selection fixed in PadConfig.ini wins over the page's.
    const device_set_com_port_selection configured = get_device_set_com_port_string();
    if (!configured.com_ports.empty()) {
      utilities::trace(L"PadConfig.ini: ", configured.file, L", section: ", configured.section, L", ports: ",
                       configured.com_ports, owner.trace_label_);
      return VTDeviceSetComPort(utilities::to_utf16(configured.com_ports).c_str());
    }
    // Without a port list in the request, the driver receives "-1".
    static const tstring no_ports = L"-1";
    const tstring& ports = utilities::get_t_in_place(request, TOKEN_PARAM_PORT_LIST, no_ports);
    return VTDeviceSetComPort(utilities::to_utf16(ports).c_str());
  }

  static int32_t get_connection_type(session&, const tptree& request, tptree&) {
    return VTDeviceGetConnectionType(index_of(request));
  }

  static int32_t get_com_port(session&, const tptree& request, tptree&) {
    return VTDeviceGetComPort(index_of(request));
  }

  static int32_t get_ip_address(session&, const tptree& request, tptree& results) {
    // Zero-initialised, so a driver that writes nothing yields an empty text.
    text_buffer ip{};
    const int32_t code = VTDeviceGetIPAddress(ip.data(), index_of(request));
    if (code == 0) utilities::put_text(results, TOKEN_PARAM_IPADDRESS, text_of(ip));
    return code;
  }

  static int32_t get_count(session&, const tptree&, tptree&) { return VTDeviceGetCount(); }

  static int32_t get_info(session&, const tptree& request, tptree& results) {
    text_buffer serial{};
    int32_t type = 0;
    const int32_t code = VTDeviceGetInfo(serial.data(), &type, index_of(request));
    if (code == 0) {
      utilities::put_text(results, TOKEN_PARAM_SERIAL, text_of(serial));
      utilities::put_text(results, TOKEN_PARAM_TYPE, utilities::to_tstring(type));
    }
    return code;
  }

  static int32_t get_version(session&, const tptree& request, tptree& results) {
    text_buffer version{};
    const int32_t code = VTDeviceGetVersion(version.data(), index_of(request));
    if (code == 0) utilities::put_text(results, TOKEN_PARAM_VERSION, text_of(version));
    return code;
  }

  static int32_t get_capabilities(session& owner, const tptree& request, tptree&) {
    if (owner.versioning_.below(entry::v1_6_0_0)) {
      utilities::trace(
          L"WARNING: sender - client, recipient - session, cmd type is not supported by current interface version, "
          L"cmd: ",
          TOKEN_CMD_API_DEVICE_GET_CAPABILITIES, owner.trace_label_);
      return -25;
    }
    return device_get_capabilities(index_of(request));
  }

  static int32_t open(session& owner, const tptree& request, tptree&) {
    const int32_t index = index_of(request);
    // Erasing is off only for the text FALSE in any letter case. For example, "false" gives 0,
    // while "no" or a missing value gives 1.
    const int32_t erase =
        utilities::iequals(utilities::get_t(request, TOKEN_PARAM_ERASE_DISPLAY, L""), L"FALSE") ? 0 : 1;
    const int32_t code = VTDeviceOpen(index, erase);
    // A failed driver open returns its code and no pad is made.
    if (code != 0) return code;
    // A pad of either kind that is open already stays as it is.
    if (owner.pad_ != nullptr) return 0;
    apipad* opened = nullptr;
    try {
      opened = new apipad(&owner, index, &owner.versioning_);
    } catch (const std::exception& e) {
      utilities::trace(L"pads could not be created: ", e.what(), owner.trace_label_);
      return -19;
    }
    utilities::trace(L"apipad created, index: ", index, owner.trace_label_);
    owner.pad_ = opened;
    // Claiming the slot makes dispatch refuse other sessions' commands, apart from the version
    // ones.
    if (owner.session_with_opened_device_ != nullptr) *owner.session_with_opened_device_ = &owner;
    return 0;
  }

  static int32_t close(session& owner, const tptree& request, tptree&) {
    const int32_t index = index_of(request);
    const int32_t code = VTDeviceClose(index);
    // A failed close leaves the pad and the claim on it as they are.
    if (code == 0) owner.destroy_pads(index);
    return code;
  }

 public:
  // Tested in this order.
  static constexpr std::array<row, 10> table{{
      {TOKEN_CMD_API_DEVICE_SET_COM_PORT, set_com_port},
      {TOKEN_CMD_API_DEVICE_GET_CONNECTION_TYPE, get_connection_type},
      {TOKEN_CMD_API_DEVICE_GET_COM_PORT, get_com_port},
      {TOKEN_CMD_API_DEVICE_GET_IP_ADDRESS, get_ip_address},
      {TOKEN_CMD_API_DEVICE_GET_COUNT, get_count},
      {TOKEN_CMD_API_DEVICE_GET_INFO, get_info},
      {TOKEN_CMD_API_DEVICE_GET_VERSION, get_version},
      {TOKEN_CMD_API_DEVICE_GET_CAPABILITIES, get_capabilities},
      {TOKEN_CMD_API_DEVICE_OPEN, open},
      {TOKEN_CMD_API_DEVICE_CLOSE, close},
  }};
};

void session::api_mode_request(const tptree& request) {
  const tstring& type = utilities::text_at(request, TOKEN_TYPE);
  if (type != TOKEN_TYPE_REQUEST) {
    utilities::trace_formed_by([&] {
      return L"WARNING: sender - client, recipient - session, unexpected token type, type: " + type + trace_label_;
    });
    return;
  }
  const tstring& cmd = utilities::text_at(request, TOKEN_CMD);
  // The rows are scanned in order; the first whose command equals cmd answers, and the loop ends
  // there.
  for (const api_mode_requests::row& row : api_mode_requests::table) {
    if (cmd != row.cmd) continue;
    tptree reply;
    const int32_t code = row.handle(*this, request, reply);
    api_mode_response(reply, cmd, code);
    return;
  }
  // Any other API command goes to the open pad.
  pad_request(cmd, request);
}

void session::api_mode_response(tptree& reply, const tstring& cmd, int32_t code) {
  // Added after the handler's results, so those keys come first in the reply.
  utilities::put_text(reply, TOKEN_TYPE, TOKEN_TYPE_RESPONSE);
  utilities::put_text(reply, TOKEN_CMD_ORIGIN, cmd);
  utilities::put_return_code(reply, code);
  send_tree(reply);
}

}  // namespace websocket::applications::vtpadserver
