// The signing requests: start, the capture commands, and the signature data, image and
// signing certificate read back from the pad.
#include <vector>

#include "VTPadLib.h"
#include "device/device_facade.hpp"
#include "device/wacom_support.hpp"
#include "pads/defaultpad.hpp"
#include "pads/driver_bytes.hpp"
#include "protocol/tokens.hpp"
#include "protocol/tree_text.hpp"
#include "session/json_interface_versioning.hpp"
#include "utilities/base64.hpp"
#include "utilities/number_parsers.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;

namespace {

// Folds the bridge's positive results into -25, so a response carries 0 or a negative code: 3
// becomes -25, while 0 and -7 pass unchanged.
int32_t wacom_result(int32_t code) { return code > 0 ? -25 : code; }

}  // namespace

// The screen is set up first, and capture starts only when that gave no negative code. The bridge
// is used when wacom_bridge_instance returns one, VTSignatureStart otherwise, and one response
// carries the first failing code.
void defaultpad::signature_start(const signature_start_params& params) {
  int32_t code = setup_signing_screen(params);
  if (code >= 0) {
    if (wacom_support* wacom = wacom_bridge_instance())
      code = wacom_result(wacom->start_capture());
    else
      code = VTSignatureStart();
  }
  respond(TOKEN_CMD_SIGNATURE_START, code);
}

// With a bridge but no connected device the stop answers -25 without calling into it; the driver
// path reports VTSignatureStop's code as it is.
void defaultpad::signature_stop() {
  int32_t code = 0;
  if (wacom_support* wacom = wacom_bridge_instance())
    code = wacom->device_connected() ? wacom_result(wacom->stop_capture()) : -25;
  else
    code = VTSignatureStop();
  respond(TOKEN_CMD_SIGNATURE_STOP, code);
}

// On the bridge path the response is 0 once capture is stopped, or 11 when no device is connected;
// the driver path reports VTSignatureConfirm's code.
void defaultpad::signature_confirm() {
  int32_t code = 0;
  if (wacom_support* wacom = wacom_bridge_instance()) {
    if (wacom->device_connected())
      wacom->stop_capture();
    else
      code = 11;
  } else {
    code = VTSignatureConfirm();
  }
  respond(TOKEN_CMD_SIGNATURE_CONFIRM, code);
}

// While the bridge is still capturing, a retry only sets the screen up again; once capture has
// stopped it is started anew. Either result goes through wacom_result.
void defaultpad::signature_retry() {
  int32_t code = 0;
  if (wacom_support* wacom = wacom_bridge_instance()) {
    if (!wacom->device_connected())
      code = -25;
    else
      code = wacom_result(wacom->capturing() ? wacom->setup_screen() : wacom->start_capture());
  } else {
    code = VTSignatureRetry();
  }
  respond(TOKEN_CMD_SIGNATURE_RETRY, code);
}

void defaultpad::signature_cancel() {
  int32_t code = 0;
  if (wacom_support* wacom = wacom_bridge_instance())
    code = wacom->device_connected() ? wacom_result(wacom->cancel_capture()) : -25;
  else
    code = VTSignatureCancel(0);
  respond(TOKEN_CMD_SIGNATURE_CANCEL, code);
}

void defaultpad::signature_sign_data() {
  std::vector<uint8_t> data;
  int32_t code = 0;
  if (encryption_enabled_ != 0) {
    tptree response = response_for(TOKEN_CMD_SIGNATURE_SIGN_DATA);
    if (versioning_->below(json_interface_versioning::entry::v1_3_0_0)) return respond(response, -25);
    code = read_driver_bytes([](uint8_t* b, int32_t* s) { return VTRSAGetSignData(b, s, 0); }, data);
    if (code < 0) return respond(response, code);
    utilities::put_text(response, TOKEN_PARAM_SIGNATURE_SIGN_DATA, utilities::encode_base64(data));
    int32_t length = 0;
    // A null buffer only asks for the id's length in bytes.
    if ((code = VTRSAGetEncryptionCertId(nullptr, &length)) < 0) return respond(response, code);
    // The id is UTF-16 with its terminating zero: anything shorter than one unit, or an odd
    // byte count, cannot be one.
    if (length < 2 || length % 2 != 0) return respond(response, -21);
    // Example: 10 bytes give 5 UTF-16 units, the last one for the terminating zero.
    std::vector<char16_t> id(static_cast<std::size_t>(length / 2), u'\0');
    if ((code = VTRSAGetEncryptionCertId(id.data(), &length)) < 0) return respond(response, code);
    // Forced to zero so the string_view below ends inside the buffer even when the driver filled
    // every unit.
    id.back() = u'\0';
    utilities::put_text(response, TOKEN_PARAM_CERT_ID, utilities::from_utf16(std::u16string_view(id.data())));
    return respond(response, code);
  }
  if (wacom_support* wacom = wacom_bridge_instance())
    code = read_driver_bytes([wacom](uint8_t* b, int32_t* s) { return wacom->sign_data(b, s); }, data);
  else
    code = read_driver_bytes([](uint8_t* b, int32_t* s) { return VTSignatureGetSignData(b, s); }, data);
  respond_with_bytes(TOKEN_CMD_SIGNATURE_SIGN_DATA, TOKEN_PARAM_SIGNATURE_SIGN_DATA, std::move(data), code);
}

void defaultpad::signature_image(const tstring& file_type_text, const tstring& pen_width_text) {
  // A file type outside 0 to 4 falls back to 1, so "7" asks for type 1; the pen width is passed as
  // parsed.
  int32_t file_type = utilities::parse_long(file_type_text);
  if (file_type < 0 || file_type > 4) file_type = 1;
  const int32_t pen_width = utilities::parse_long(pen_width_text);
  std::vector<uint8_t> file;
  int32_t code = 0;
  if (wacom_support* wacom = wacom_bridge_instance()) {
    // The same fixed arguments as the driver call below, so both paths are asked for the image
    // with the same settings.
    const wacom_support::image_request request{300, 0, 0, file_type, pen_width, 0, 0x1400};
    code = read_driver_bytes([&](uint8_t* b, int32_t* s) { return wacom->signature_image(request, b, s); }, file);
  } else {
    code = read_driver_bytes(
        [&](uint8_t* b, int32_t* s) {
          return VTSignatureSaveAsStreamEx(b, s, 300, 0, 0, file_type, pen_width, 0, 0x1400);
        },
        file);
  }
  respond_with_bytes(TOKEN_CMD_SIGNATURE_IMAGE, TOKEN_PARAM_FILE, std::move(file), code);
}

void defaultpad::signing_cert() {
  std::vector<uint8_t> cert;
  // Read from the driver whether or not a bridge exists; this request has no bridge branch.
  const int32_t code =
      read_driver_bytes([](uint8_t* b, int32_t* s) { return VTRSASaveSigningCertAsStream(b, s, 0); }, cert);
  respond_with_bytes(TOKEN_CMD_SIGNING_CERT, TOKEN_PARAM_SIGNING_CERT, std::move(cert), code);
}

}  // namespace websocket::applications::vtpadserver
