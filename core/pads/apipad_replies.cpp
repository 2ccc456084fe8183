// API mode's reply functions, and the commands that build their own reply: signature data,
// signature image and the two resolutions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "VTPadLib.h"
#include "device/wacom_support.hpp"
#include "pads/apipad.hpp"
#include "pads/apipad_tokens.hpp"
#include "pads/driver_bytes.hpp"
#include "protocol/dataframe.hpp"
#include "protocol/json.hpp"
#include "protocol/tokens.hpp"
#include "protocol/tree_text.hpp"
#include "session/session.hpp"
#include "utilities/base64.hpp"
#include "utilities/error_description.hpp"
#include "utilities/get_t.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/number_parsers.hpp"

namespace websocket::applications::vtpadserver {

using namespace tokens;
using namespace api_tokens;

namespace {

// Up to 16 significant digits, no trailing zeros.
tstring decimal(double value) {
  // The default float format switches to exponent form once the exponent reaches the precision, so
  // 1e16 comes out as "1e+16" while 96.5 stays "96.5".
  std::wostringstream text;
  text.precision(16);
  text << value;
  return text.str();
}

// Whole part toward zero, held to 32 bits; a value that is no number has none.
int32_t whole_part(double value) {
  // NaN is tested first because clamp would pass it through and casting NaN to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  // Clamping before the cast keeps it defined: 3e9 becomes 2147483647, and an infinity becomes the
  // nearer bound. Truncation sends -0.7 to 0.
  return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// A missing key reads as the text "-1", so an absent parameter reaches the driver as -1.
int32_t number(const tptree& request, const wchar_t* key) {
  return utilities::parse_long(utilities::get_t(request, key, L"-1"));
}

}  // namespace

void apipad::api_mode_response(tptree& reply, const tstring& cmd, int32_t code) {
  session_->api_mode_response(reply, cmd, code);
}

// The whole tree goes out as one JSON frame through the session, with no return code added here.
void apipad::send(const tptree& reply) {
  dataframe frame;
  utilities::append_json(reply, frame);
  session_->send_frame(frame);
}

void apipad::api_mode_response(tptree& reply, const tstring& cmd, double value) {
  const int32_t whole = whole_part(value);
  if (whole < 0) {
    api_mode_response(reply, cmd, whole);
    return;
  }
  // The keys go in the order type, origin, return code, and the decimal text is the return code
  // itself.
  utilities::put_text(reply, TOKEN_TYPE, TOKEN_TYPE_RESPONSE);
  utilities::put_text(reply, TOKEN_CMD_ORIGIN, cmd);
  utilities::put_text(reply, TOKEN_PARAM_RETURN_CODE, decimal(value));
  send(reply);
}

void apipad::api_display_get_resolution(const tptree& /*request*/) {
  // With the Wacom bridge present the driver is not asked and the resolution is 0.0. A negative
  // driver value comes back as an error code through the double overload.
  const double resolution = wacom_bridge_instance() != nullptr ? 0.0 : VTDisplayGetResolution();
  tptree reply;
  api_mode_response(reply, TOKEN_CMD_API_DISPLAY_GET_RESOLUTION, resolution);
}

void apipad::api_get_sign_data(const tptree& /*request*/) {
  std::vector<uint8_t> data;
  const int32_t code =
      read_driver_bytes([](uint8_t* buffer, int32_t* size) { return VTSignatureGetSignData(buffer, size); }, data);
  // The bytes are moved in. The code read_driver_bytes returned decides whether they are added.
  respond_with_bytes(TOKEN_CMD_API_SIGNATURE_GET_SIGN_DATA, TOKEN_PARAM_SIGN_DATA, std::move(data), code);
}

void apipad::api_save_as_stream_ex(const tptree& request) {
  // Each of the seven values is -1 when its key is absent, and each is handed to the driver
  // unchanged.
  const int32_t resolution = number(request, TOKEN_PARAM_RESOLUTION);
  const int32_t width = number(request, TOKEN_PARAM_WIDTH);
  const int32_t height = number(request, TOKEN_PARAM_HEIGHT);
  const int32_t file_type = number(request, TOKEN_PARAM_FILE_TYPE);
  const int32_t pen_width = number(request, TOKEN_PARAM_PEN_WIDTH);
  const int32_t pen_color = number(request, TOKEN_PARAM_PEN_COLOR);
  const int32_t options = number(request, TOKEN_PARAM_OPTIONS);
  std::vector<uint8_t> image;
  const int32_t code = read_driver_bytes(
      [&](uint8_t* buffer, int32_t* size) {
        return VTSignatureSaveAsStreamEx(buffer, size, resolution, width, height, file_type, pen_width, pen_color,
                                         options);
      },
      image);
  respond_with_bytes(TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX, TOKEN_PARAM_IMAGE, std::move(image), code);
}

// The image comes before the type, as in the answers with the driver's code.
void apipad::api_save_image_as_stream(const tptree& request) {
  const tstring cmd = TOKEN_CMD_API_DISPLAY_SAVE_IMAGE_AS_STREAM;
  const int32_t file_type = number(request, TOKEN_PARAM_FILE_TYPE);
  const int32_t options = number(request, TOKEN_PARAM_OPTIONS);
  int32_t length = 0;
  // The first call passes no buffer and only asks for the length; the second call fills a buffer
  // of that length.
  int32_t code = VTDisplaySaveImageAsStream(nullptr, &length, file_type, options);
  tptree reply;
  // Any nonzero code, positive too, ends the command with no image.
  if (code != 0) return api_mode_response(reply, cmd, code);
  // A negative length is as empty as 0: there is nothing to allocate for.
  if (length <= 0) return api_mode_response(reply, cmd, -85);
  // The vector is zero-filled at the reported length before the driver writes into it.
  std::vector<uint8_t> image(static_cast<std::size_t>(length));
  code = VTDisplaySaveImageAsStream(image.data(), &length, file_type, options);
  if (code != 0) return api_mode_response(reply, cmd, code);
  // The code is always 0 here, and bytes_place::first puts the base64 image before the type key.
  respond_with_bytes(cmd, TOKEN_PARAM_IMAGE, std::move(image), 0, bytes_place::first);
}

void apipad::api_get_resolution(const tptree& /*request*/) {
  // The reply already holds the type and origin, so the resolution keys follow them.
  tptree reply = response_for(TOKEN_CMD_API_SIGNATURE_GET_RESOLUTION);
  wacom_support* wacom = wacom_bridge_instance();
  const int32_t width = wacom != nullptr ? wacom->display_width() : VTDisplayGetWidth();
  if (width < 0) return respond(reply, width);
  // Three times the width, computed in 64 bits: 800 gives "2400", and even 2147483647 gives
  // 6442450941 without overflow.
  utilities::put_text(reply, TOKEN_PARAM_PAD_X_RESOLUTION, utilities::to_tstring(3 * int64_t{width}));
  const int32_t height = wacom != nullptr ? wacom->display_height() : VTDisplayGetHeight();
  // A negative height is answered on a reply that already carries the X resolution.
  if (height < 0) return respond(reply, height);
  const tstring y_resolution = utilities::to_tstring(3 * int64_t{height});
  utilities::put_text(reply, TOKEN_PARAM_PAD_Y_RESOLUTION, y_resolution);
  // Not negative, so no description; in 64 bits, so no height can turn it into one.
  utilities::put_text(reply, TOKEN_PARAM_RETURN_CODE, y_resolution);
  // The reply is sent directly rather than through respond, which would add a second return code.
  send(reply);
}

}  // namespace websocket::applications::vtpadserver
