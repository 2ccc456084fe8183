// The direct pad commands as a table: token, interface gate, and the driver call that the
// command makes with the parameters it reads.
#include "pads/apipad_commands.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "VTPadLib.h"
#include "bitmap_handle.h"
#include "pads/apipad.hpp"
#include "pads/apipad_tokens.hpp"
#include "protocol/tokens.hpp"
#include "protocol/tree_text.hpp"
#include "utilities/base64.hpp"
#include "utilities/get_t.hpp"
#include "utilities/iequals.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/number_parsers.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver::api_commands {

using namespace tokens;
using namespace api_tokens;
using entry = json_interface_versioning::entry;

namespace {

// A number parameter; a missing one, or "null", reads as the default.
int32_t number(const tptree& request, const wchar_t* key, const wchar_t* fallback = L"-1") {
  // A missing key reads as the fallback text, which is "-1" for most parameters; signature cancel
  // passes "0" instead.
  return utilities::parse_long(utilities::get_t(request, key, fallback));
}

uint32_t unsigned_number(const tptree& request, const wchar_t* key) {
  // Reads the same "-1" fallback through an unsigned parse; the alignment parameters are read this
  // way.
  return utilities::parse_unsigned_int(utilities::get_t(request, key, L"-1"));
}

// A text parameter in the driver's encoding, converted from where the request holds it.
std::u16string text(const tptree& request, const wchar_t* key, const wchar_t* fallback = L"") {
  // The returned string must outlive the c_str() pointer the driver gets, so every caller keeps it
  // in a named local until the driver call returns.
  return utilities::to_utf16(utilities::get_t_view(request, key, fallback));
}

struct rect {
  int32_t left, top, width, height;
};

// Each side is read on its own, so a missing key sets only that side to its default of -1.
rect read_rect(const tptree& request) {
  return {number(request, TOKEN_PARAM_LEFT), number(request, TOKEN_PARAM_TOP), number(request, TOKEN_PARAM_WIDTH),
          number(request, TOKEN_PARAM_HEIGHT)};
}

// BITMAP as an image file in base64, decoded where the request holds it; the file's bytes are
// gone before the driver sees the bitmap.
HBITMAP bitmap_parameter(const tptree& request) {
  // Static, so the fallback outlives whatever the lookup hands back for the decode to read.
  static const tstring no_bitmap;
  // Starts null, so a parameter that get_image_hbitmap cannot turn into a bitmap leaves it null.
  HBITMAP bitmap = nullptr;
  defaultpad::get_image_hbitmap(utilities::decode_base64(utilities::get_t_in_place(request, TOKEN_PARAM_BITMAP, no_bitmap)),
                                bitmap);
  return bitmap;
}

// Anything but an image file reaches the driver as a null bitmap.
template <class Call>
int32_t with_bitmap(const tptree& request, Call call) {
  // The bitmap is made before the call and owned here until it is deleted below.
  HBITMAP bitmap = bitmap_parameter(request);
  const int32_t code = call(bitmap);
  // The driver has finished with the bitmap when the call returns.
  if (bitmap != nullptr) imaging::delete_bitmap(bitmap);
  return code;
}

// The driver is called twice: with a null buffer it reports the length in UTF-16 units, and then
// it fills a buffer of that length; a length of 12, for example, gives a 12-unit buffer of zeros
// for the driver to overwrite.
int32_t get_standby_id(const tptree&, tptree& results) {
  int32_t length = 0;
  int32_t code = VTDisplayGetStandbyId(nullptr, &length);
  // A negative code is answered as it stands, with no ID key in the results.
  if (code < 0) return code;
  // A text of no units cannot take an identifier: it stays empty and the first answer stands.
  if (length <= 0) {
    utilities::put_text(results, TOKEN_PARAM_ID, L"");
    return code;
  }
  std::u16string id(static_cast<std::size_t>(length), u'\0');
  // The whole buffer of length units is converted, whatever the driver writes back into written.
  int32_t written = length;
  code = VTDisplayGetStandbyId(id.data(), &written);
  if (code < 0) return code;
  utilities::put_text(results, TOKEN_PARAM_ID, utilities::from_utf16(id));
  return code;
}

// Options default to -1 when absent; the four bounds are put only on code 0, so any other code
// leaves the results without them.
int32_t get_bounds(const tptree& request, tptree& results) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  const int32_t code = VTSignatureGetBounds(&left, &top, &right, &bottom, number(request, TOKEN_PARAM_OPTIONS));
  if (code == 0) {
    utilities::put_text(results, TOKEN_PARAM_LEFT, utilities::to_tstring(left));
    utilities::put_text(results, TOKEN_PARAM_TOP, utilities::to_tstring(top));
    utilities::put_text(results, TOKEN_PARAM_RIGHT, utilities::to_tstring(right));
    utilities::put_text(results, TOKEN_PARAM_BOTTOM, utilities::to_tstring(bottom));
  }
  return code;
}

// Both positions are put only on code 0, as the bounds are.
int32_t get_scroll_pos(const tptree&, tptree& results) {
  int32_t x = 0, y = 0;
  const int32_t code = VTDisplayGetScrollPos(&x, &y);
  if (code == 0) {
    utilities::put_text(results, TOKEN_PARAM_X_POS, utilities::to_tstring(x));
    utilities::put_text(results, TOKEN_PARAM_Y_POS, utilities::to_tstring(y));
  }
  return code;
}

// Options are read as text first so that a missing or empty value gives 0 rather than the usual
// -1; the rectangle and the alignment keep the -1 default.
int32_t set_text_in_rect(const tptree& request, tptree&) {
  const rect r = read_rect(request);
  const uint32_t alignment = unsigned_number(request, TOKEN_PARAM_ALIGNMENT);
  const std::u16string content = text(request, TOKEN_PARAM_TEXT);
  const tstring option_text = utilities::get_t(request, TOKEN_PARAM_OPTIONS, L"");
  const int32_t options = option_text.empty() ? 0 : utilities::parse_long(option_text);
  return VTDisplaySetTextInRect(r.left, r.top, r.width, r.height, alignment, content.c_str(), options);
}

using c = command;
// The lowest gate, for commands that need no interface version beyond API mode's own.
constexpr entry none = entry::v1_1_0_0;

// Captureless lambdas keep each row next to its token.
const std::array commands{
    // Sensor
    c{TOKEN_CMD_API_SENSOR_GET_SAMPLE_RATE_MODE, none,
      [](const tptree&, tptree&) { return VTSensorGetSampleRateMode(); }, nullptr},
    c{TOKEN_CMD_API_SENSOR_SET_SAMPLE_RATE_MODE, none,
      [](const tptree& r, tptree&) { return VTSensorSetSampleRateMode(number(r, TOKEN_PARAM_MODE)); }, nullptr},
    c{TOKEN_CMD_API_SENSOR_SET_SIGN_RECT, none,
      [](const tptree& r, tptree&) {
        // The sign rectangle takes the four sides in the order left, top, width, height, each
        // defaulting to -1.
        const rect a = read_rect(r);
        return VTSensorSetSignRect(a.left, a.top, a.width, a.height);
      },
      nullptr},
    c{TOKEN_CMD_API_SENSOR_CLEAR_SIGN_RECT, none, [](const tptree&, tptree&) { return VTSensorClearSignRect(); },
      nullptr},
    c{TOKEN_CMD_API_SENSOR_SET_SCROLL_AREA, entry::v1_5_0_0,
      [](const tptree& r, tptree&) {
        const rect a = read_rect(r);
        return VTSensorSetScrollArea(a.left, a.top, a.width, a.height);
      },
      nullptr},
    c{TOKEN_CMD_API_SENSOR_SET_PEN_SCROLLING_ENABLED, entry::v1_5_0_0,
      [](const tptree& r, tptree&) {
        // Only the text TRUE, in any case, enables scrolling; a missing key or any other text
        // disables it.
        const bool enable = utilities::iequals(utilities::get_t(r, TOKEN_PARAM_ENABLE, L"FALSE"), L"TRUE");
        return VTSensorSetPenScrollingEnabled(enable ? 1 : 0);
      },
      nullptr},
    c{TOKEN_CMD_API_SENSOR_ADD_HOT_SPOT, none,
      [](const tptree& r, tptree&) {
        const rect a = read_rect(r);
        return VTSensorAddHotSpot(a.left, a.top, a.width, a.height);
      },
      nullptr},
    c{TOKEN_CMD_API_SENSOR_ADD_SCROLL_HOT_SPOT, entry::v1_5_0_0,
      [](const tptree& r, tptree&) {
        const rect a = read_rect(r);
        // The scroll hot spot's type is a fifth parameter that also defaults to -1.
        return VTSensorAddScrollHotSpot(a.left, a.top, a.width, a.height, number(r, TOKEN_PARAM_TYPE));
      },
      nullptr},
    c{TOKEN_CMD_API_SENSOR_SET_HOT_SPOT_MODE, none,
      [](const tptree& r, tptree&) {
        // The mode comes first and the hot spot id second, as the driver takes them.
        return VTSensorSetHotspotMode(number(r, TOKEN_PARAM_MODE), number(r, TOKEN_PARAM_HOTSPOT_ID));
      },
      nullptr},
    c{TOKEN_CMD_API_SENSOR_CLEAR_HOT_SPOTS, none, [](const tptree&, tptree&) { return VTSensorClearHotSpots(); },
      nullptr},

    // Signature
    c{TOKEN_CMD_API_SIGNATURE_START, none, [](const tptree&, tptree&) { return VTSignatureStart(); }, nullptr},
    c{TOKEN_CMD_API_SIGNATURE_STOP, none, [](const tptree&, tptree&) { return VTSignatureStop(); }, nullptr},
    c{TOKEN_CMD_API_SIGNATURE_CONFIRM, none, [](const tptree&, tptree&) { return VTSignatureConfirm(); }, nullptr},
    c{TOKEN_CMD_API_SIGNATURE_RETRY, none, [](const tptree&, tptree&) { return VTSignatureRetry(); }, nullptr},
    c{TOKEN_CMD_API_SIGNATURE_CANCEL, none,
      [](const tptree& r, tptree&) { return VTSignatureCancel(number(r, TOKEN_PARAM_ERASE, L"0")); }, nullptr},
    c{TOKEN_CMD_API_SIGNATURE_GET_STATE, none, [](const tptree&, tptree&) { return VTSignatureGetState(); }, nullptr},
    c{TOKEN_CMD_API_SIGNATURE_GET_BOUNDS, none, get_bounds, nullptr},
    c{TOKEN_CMD_API_SIGNATURE_GET_SIGN_DATA, none, nullptr, &apipad::api_get_sign_data},
    c{TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX, none, nullptr, &apipad::api_save_as_stream_ex},
    c{TOKEN_CMD_API_SIGNATURE_GET_RESOLUTION, none, nullptr, &apipad::api_get_resolution},

    // Display
    c{TOKEN_CMD_API_DISPLAY_GET_RESOLUTION, entry::v1_6_0_0, nullptr, &apipad::api_display_get_resolution},
    c{TOKEN_CMD_API_DISPLAY_ERASE, none, [](const tptree&, tptree&) { return VTDisplayErase(); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_ERASE_RECT, none,
      [](const tptree& r, tptree&) {
        const rect a = read_rect(r);
        return VTDisplayEraseRect(a.left, a.top, a.width, a.height);
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_CONFIG_PEN, none,
      [](const tptree& r, tptree&) {
        // Width and pen colour each default to -1 when absent.
        return VTDisplayConfigPen(number(r, TOKEN_PARAM_WIDTH), number(r, TOKEN_PARAM_PEN_COLOR));
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_FONT, none,
      [](const tptree& r, tptree&) {
        // The font name is kept in a local so its pointer stays valid during the call.
        const std::u16string name = text(r, TOKEN_PARAM_NAME);
        return VTDisplaySetFont(name.c_str(), number(r, TOKEN_PARAM_SIZE), number(r, TOKEN_PARAM_OPTIONS));
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_FONT_COLOR, none,
      [](const tptree& r, tptree&) { return VTDisplaySetFontColor(number(r, TOKEN_PARAM_FONT_COLOR)); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_TARGET, none,
      [](const tptree& r, tptree&) { return VTDisplaySetTarget(number(r, TOKEN_PARAM_TARGET)); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_TEXT, none,
      [](const tptree& r, tptree&) {
        const std::u16string content = text(r, TOKEN_PARAM_TEXT);
        // x and y are signed and the alignment unsigned; all three read the "-1" fallback when
        // absent.
        return VTDisplaySetText(number(r, TOKEN_PARAM_X_POS), number(r, TOKEN_PARAM_Y_POS),
                                unsigned_number(r, TOKEN_PARAM_ALIGNMENT), content.c_str());
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_TEXT_IN_RECT, none, set_text_in_rect, nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_IMAGE, none,
      [](const tptree& r, tptree&) {
        // x and y are read before with_bitmap and captured by reference; the inner lambda runs
        // inside with_bitmap, while they still exist.
        const int32_t x = number(r, TOKEN_PARAM_X_POS);
        const int32_t y = number(r, TOKEN_PARAM_Y_POS);
        return with_bitmap(r, [&](HBITMAP bitmap) { return VTDisplaySetImage(x, y, bitmap); });
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_IMAGE_FROM_STORE, none,
      [](const tptree& r, tptree&) { return VTDisplaySetImageFromStore(number(r, TOKEN_PARAM_STORE_ID)); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_OVERLAY_RECT, entry::v1_5_0_0,
      [](const tptree& r, tptree&) {
        const rect a = read_rect(r);
        return VTDisplaySetOverlayRect(a.left, a.top, a.width, a.height);
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_SCROLL_POS, entry::v1_5_0_0,
      [](const tptree& r, tptree&) {
        return VTDisplaySetScrollPos(number(r, TOKEN_PARAM_X_POS), number(r, TOKEN_PARAM_Y_POS));
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_GET_SCROLL_POS, entry::v1_5_0_0, get_scroll_pos, nullptr},
    c{TOKEN_CMD_API_DISPLAY_SAVE_IMAGE_AS_STREAM, none, nullptr, &apipad::api_save_image_as_stream},
    c{TOKEN_CMD_API_DISPLAY_SET_STANDBY_IMAGE, none,
      [](const tptree& r, tptree&) {
        // The standby bitmap is deleted once the driver call returns, as for every with_bitmap
        // call.
        return with_bitmap(r, [](HBITMAP bitmap) { return VTDisplaySetStandbyImage(bitmap); });
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_CONFIG_SLIDE_SHOW_EX, none,
      [](const tptree& r, tptree&) {
        // Both lists go to the driver as UTF-16 texts, and both locals live until the call
        // returns.
        const std::u16string slides = text(r, TOKEN_PARAM_SLIDE_LIST);
        const std::u16string durations = text(r, TOKEN_PARAM_DURATION_LIST);
        return VTDisplayConfigSlideShowEx(slides.c_str(), durations.c_str());
      },
      nullptr},
    c{TOKEN_CMD_API_DISPLAY_GET_STANDBY_ID, none, get_standby_id, nullptr},
    c{TOKEN_CMD_API_DISPLAY_GET_WIDTH, none, [](const tptree&, tptree&) { return VTDisplayGetWidth(); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_GET_HEIGHT, none, [](const tptree&, tptree&) { return VTDisplayGetHeight(); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_GET_TARGET_WIDTH, entry::v1_5_0_0,
      [](const tptree&, tptree&) { return VTDisplayGetTargetWidth(); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_GET_TARGET_HEIGHT, entry::v1_5_0_0,
      [](const tptree&, tptree&) { return VTDisplayGetTargetHeight(); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_GET_SCROLL_SPEED, entry::v1_5_0_0,
      [](const tptree&, tptree&) { return VTDisplayGetScrollSpeed(); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_SCROLL_SPEED, entry::v1_5_0_0,
      [](const tptree& r, tptree&) { return VTDisplaySetScrollSpeed(number(r, TOKEN_PARAM_SPEED)); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_GET_ROTATION, entry::v1_3_0_0,
      [](const tptree&, tptree&) { return VTDisplayGetRotation(); }, nullptr},
    c{TOKEN_CMD_API_DISPLAY_SET_ROTATION, entry::v1_3_0_0,
      [](const tptree& r, tptree&) { return VTDisplaySetRotation(number(r, TOKEN_PARAM_ROTATION)); }, nullptr},
};

// These tokens are checked only after the catalogue misses, and each one is answered -25 at any
// version.
const std::array unsupported_commands{
    TOKEN_CMD_API_DEVICE_SET_LED,
    TOKEN_CMD_API_DEVICE_SET_LED_DEFAULT_FLAG,
    TOKEN_CMD_API_SENSOR_START_TIMER,
    TOKEN_CMD_API_SENSOR_STOP_TIMER,
    TOKEN_CMD_API_SIGNATURE_GET_ISO_DATA,
    TOKEN_CMD_API_DISPLAY_SET_PDF,
    TOKEN_CMD_API_DISPLAY_SET_BACKLIGHT,
    TOKEN_CMD_API_CONTROL_SET_APP_NAME,
    TOKEN_CMD_API_RSA_GENERATE_SIGNING_CERT,
    TOKEN_CMD_API_RSA_SAVE_SIGNING_CERT_AS_STREAM,
    TOKEN_CMD_API_RSA_SET_HASH,
    TOKEN_CMD_API_RSA_CREATE_DISPLAY_HASH,
    TOKEN_CMD_API_RSA_SIGN,
    TOKEN_CMD_API_RSA_SET_ENCRYPTION_CERT,
    TOKEN_CMD_API_RSA_GET_ENCRYPTION_CERT_ID,
    TOKEN_CMD_API_RSA_GET_SIGN_DATA,
    TOKEN_CMD_API_PDF_LOAD,
    TOKEN_CMD_API_PDF_GET_PAGE_COUNT,
    TOKEN_CMD_API_PDF_GET_WIDTH,
    TOKEN_CMD_API_PDF_GET_HEIGHT,
    TOKEN_CMD_API_PDF_SELECT_RECT,
};

// The counts are fixed, so adding or removing a row fails to compile until its count changes with
// it.
static_assert(std::tuple_size_v<decltype(commands)> == 46);
static_assert(std::tuple_size_v<decltype(unsupported_commands)> == 21);

}  // namespace

// A linear search comparing the token with each row's wide string; the first match wins, so a
// token repeated further down would never be found, and the pointer returned points into the
// static table.
const command* find(const tstring& token) {
  const auto found = std::find_if(commands.begin(), commands.end(), [&](const command& c) { return token == c.token; });
  return found == commands.end() ? nullptr : &*found;
}

// Every entry is compared, and an empty token matches none.
bool unsupported(const tstring& token) {
  return std::any_of(unsupported_commands.begin(), unsupported_commands.end(),
                     [&](const wchar_t* t) { return token == t; });
}

}  // namespace websocket::applications::vtpadserver::api_commands
