/*
 * Builds every request shape the benchmark sends, as a list that every_shape returns in a fixed
 * order. A table of command rows gives each command its session setting and its plain parameters.
 * Each row is then turned into generic shapes: plain, a filler parameter, value-heavy arrays and
 * long texts. Hand-made shapes for drawn text, font size, version strings and display images
 * follow. No shape holds its message: each carries a lambda that builds it when called, capturing
 * everything by value, so the text is made only by whoever sends it.
 */
#include "shapes.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "image_codec.h"
#include "message_text.hpp"
#include "room_for_values.hpp"
#include "protocol/json.hpp"
#include "utilities/base64.hpp"
#include "utilities/utf.hpp"

namespace request_cost {

namespace {

using params = std::vector<std::pair<std::string, std::string>>;

// Joins the members of p in order, dropping every pair whose key equals leave_out. With the
// default empty key nothing is dropped, since no row uses an empty key.
std::string members(const params& p, const std::string& leave_out = "") {
  std::string text;
  for (const auto& [key, value] : p)
    if (key != leave_out) text += member(key, value);
  return text;
}

// An array of `count` texts of equal length, filling the message.
std::string array_of_texts(const std::string& cmd, const std::string& others, const std::string& key, int count,
                           std::size_t size) {
  // The array's opening bracket is part of before, so the values are counted after it.
  const std::string before = head(cmd) + others + ",\"" + key + "\":[";
  // Shares what is left of size, less two bytes, among the values. Each value is quoted text plus
  // a comma, per_value bytes in all. For example size 1000, before 100 bytes and count 10 give
  // per_value 89: 10 values of 89 bytes, and with the closing brace 991 bytes. When per_value is 3
  // or less each value still takes four bytes.
  const std::size_t per_value = (size - before.size() - 2) / static_cast<std::size_t>(count);
  const std::string value = "\"" + std::string(per_value > 3 ? per_value - 3 : 1, 'x') + "\",";
  std::string text = before;
  text.reserve(size);
  for (int i = 0; i < count; ++i) text += value;
  // The last value's trailing comma becomes the array's closing bracket.
  text.back() = ']';
  return text + "}";
}

// `values` values in all, as one-digit numbers in an array `key` beside `others` (of `others_count`
// values), made up with spaces to the smallest message that may hold them: what the tree costs
// the most for each byte of the message.
std::string digits_in_least_room(const std::string& cmd, const std::string& others, std::size_t others_count,
                                 const std::string& key, int values) {
  // The root, TOKEN_TYPE, TOKEN_CMD and the array itself are values too.
  const std::size_t digits = static_cast<std::size_t>(values) - 4 - others_count;
  // The array is opened after the other members, so its key is the last member of the message.
  std::string text = head(cmd) + others + ",\"" + key + "\":[";
  text.reserve(text.size() + 2 * digits + 2);
  // The first digit has no comma, so the loop adds exactly `digits` numbers. With 100,000 values
  // and 3 other members that is 99,993 digits.
  for (std::size_t i = 0; i < digits; ++i) text += i ? ",0" : "0";
  // with_room_for gets the closed message and the whole count of values, the root and the command
  // members included, not just the digits.
  return test_support::with_room_for(text + "]}", static_cast<std::size_t>(values));
}

// The parameters a command reads, with plain values; the last number of them are numbers.
struct command_row {
  // The command token, as TOKEN_CMD_ followed by the command's name.
  std::string cmd;
  // The state the session is brought to before this command is sent.
  setting before;
  // The parameters in the order they are written into the message. add_generic_shapes builds one
  // set of shapes for each of them.
  params plain;
};

// Sensible images for the display: a base64 BMP of side pixels.
std::string display_image(int side) {
  // An rgb24 square whose bytes vary along the buffer, so unlike one_colour_png it is not one flat
  // colour.
  imaging::image picture;
  picture.width = picture.height = side;
  picture.format = imaging::pixel_format::rgb24;
  // stride() gives the bytes of one row; times side rows is the whole pixel buffer.
  picture.pixels.resize(static_cast<std::size_t>(picture.stride()) * static_cast<std::size_t>(side));
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i % 251);
  // The BMP bytes are base64 encoded and passed through to_utf8, giving a std::string that can
  // stand as a member's value.
  return utilities::to_utf8(utilities::encode_base64(imaging::encode_bmp(picture)));
}

// A PNG of one colour: at the decoders' most pixels, a few KiB that decode to 64 MiB.
std::string one_colour_png(int side) {
  imaging::image picture;
  picture.width = picture.height = side;
  picture.format = imaging::pixel_format::rgb24;
  // assign sets every byte to one value, so the PNG compresses to a few KiB however large the
  // side.
  picture.pixels.assign(static_cast<std::size_t>(picture.stride()) * static_cast<std::size_t>(side), 0xEE);
  return utilities::to_utf8(utilities::encode_base64(imaging::encode_png(picture)));
}

// Shared by the rectangle commands and by the text-in-rect shapes, so they all send the same box.
const params rect_params{{token("LEFT"), "10"}, {token("TOP"), "10"}, {token("WIDTH"), "200"}, {token("HEIGHT"), "100"}};

// Takes p by value and appends more after it. The result keeps p's pairs first, then more's, and
// neither argument changes.
params with(params p, const params& more) {
  p.insert(p.end(), more.begin(), more.end());
  return p;
}

// Rows are listed in the order every_shape turns them into shapes. That is also the order commands
// first appear in the printed table.
std::vector<command_row> command_rows() {
  const params index{{token("INDEX"), "0"}};
  std::vector<command_row> rows{
      // The session.
      {"TOKEN_CMD_GET_SERVER_VERSION", setting::fresh, {}},
      {"TOKEN_CMD_GET_INTERFACE_VERSION", setting::fresh, {}},
      {"TOKEN_CMD_SET_INTERFACE_VERSION", setting::fresh, {{token("VERSION"), "3.1.0.0"}}},
      {"TOKEN_CMD_SEARCH_FOR_PADS", setting::fresh, {{token("PAD_SUBSET"), ""}}},
      {"TOKEN_CMD_OPEN_PAD", setting::searched, {{token("PAD_INDEX"), "0"}}},
      {"TOKEN_CMD_CLOSE_PAD", setting::default_pad, {{token("PAD_INDEX"), "0"}}},
      {"TOKEN_CMD_UNKNOWN", setting::default_pad, {}},
      // The default pad.
      {"TOKEN_CMD_SIGNATURE_SIGN_DATA", setting::default_pad_signed, {}},
      {"TOKEN_CMD_SIGNATURE_IMAGE", setting::default_pad_signed, {{token("FILE_TYPE"), "1"}, {token("PEN_WIDTH"), "1"}}},
      {"TOKEN_CMD_SIGNING_CERT", setting::default_pad, {}},
      {"TOKEN_CMD_SELECTION_DIALOG", setting::default_pad, {}},
      {"TOKEN_CMD_SIGNATURE_START",
       setting::default_pad,
       {{token("FIELD_NAME"), "Signature"},
        {token("CUSTOM_TEXT"), "I agree"},
        {token("PAD_ENCRYPTION"), "FALSE"},
        {token("DOCHASH"), ""},
        {token("ENCRYPTION_CERT"), ""},
        {token("PAD_DIALOG_IMAGE"), ""}}},
      {"TOKEN_CMD_SIGNATURE_STOP", setting::default_pad_signing, {}},
      {"TOKEN_CMD_SIGNATURE_CONFIRM", setting::default_pad_signing, {}},
      {"TOKEN_CMD_SIGNATURE_RETRY", setting::default_pad_signing, {}},
      {"TOKEN_CMD_SIGNATURE_CANCEL", setting::default_pad_signing, {}},
      // API mode without a pad.
      {"TOKEN_CMD_API_DEVICE_SET_COM_PORT", setting::fresh, {{token("PORT_LIST"), "1"}}},
      {"TOKEN_CMD_API_DEVICE_GET_CONNECTION_TYPE", setting::fresh, index},
      {"TOKEN_CMD_API_DEVICE_GET_COM_PORT", setting::fresh, index},
      {"TOKEN_CMD_API_DEVICE_GET_IP_ADDRESS", setting::fresh, index},
      {"TOKEN_CMD_API_DEVICE_GET_COUNT", setting::fresh, {}},
      {"TOKEN_CMD_API_DEVICE_GET_INFO", setting::fresh, index},
      {"TOKEN_CMD_API_DEVICE_GET_VERSION", setting::fresh, index},
      {"TOKEN_CMD_API_DEVICE_GET_CAPABILITIES", setting::fresh, index},
      {"TOKEN_CMD_API_DEVICE_OPEN", setting::searched, with(index, {{token("ERASE_DISPLAY"), "TRUE"}})},
      {"TOKEN_CMD_API_DEVICE_CLOSE", setting::api_pad, index},
      // The API pad.
      {"TOKEN_CMD_API_SENSOR_GET_SAMPLE_RATE_MODE", setting::api_pad, {}},
      {"TOKEN_CMD_API_SENSOR_SET_SAMPLE_RATE_MODE", setting::api_pad, {{token("MODE"), "1"}}},
      {"TOKEN_CMD_API_SENSOR_SET_SIGN_RECT", setting::api_pad, rect_params},
      {"TOKEN_CMD_API_SENSOR_CLEAR_SIGN_RECT", setting::api_pad, {}},
      {"TOKEN_CMD_API_SENSOR_SET_SCROLL_AREA", setting::api_pad, rect_params},
      {"TOKEN_CMD_API_SENSOR_SET_PEN_SCROLLING_ENABLED", setting::api_pad, {{token("ENABLE"), "TRUE"}}},
      {"TOKEN_CMD_API_SENSOR_ADD_HOT_SPOT", setting::api_pad, rect_params},
      {"TOKEN_CMD_API_SENSOR_ADD_SCROLL_HOT_SPOT", setting::api_pad, with(rect_params, {{token("TYPE"), "0"}})},
      {"TOKEN_CMD_API_SENSOR_SET_HOT_SPOT_MODE", setting::api_pad, {{token("MODE"), "1"}, {token("HOTSPOT_ID"), "0"}}},
      {"TOKEN_CMD_API_SENSOR_CLEAR_HOT_SPOTS", setting::api_pad, {}},
      {"TOKEN_CMD_API_SIGNATURE_START", setting::api_pad, {}},
      {"TOKEN_CMD_API_SIGNATURE_STOP", setting::api_pad_signing, {}},
      {"TOKEN_CMD_API_SIGNATURE_CONFIRM", setting::api_pad_signing, {}},
      {"TOKEN_CMD_API_SIGNATURE_RETRY", setting::api_pad_signing, {}},
      {"TOKEN_CMD_API_SIGNATURE_CANCEL", setting::api_pad_signing, {{token("ERASE"), "1"}}},
      {"TOKEN_CMD_API_SIGNATURE_GET_STATE", setting::api_pad_signed, {}},
      {"TOKEN_CMD_API_SIGNATURE_GET_BOUNDS", setting::api_pad_signed, {{token("OPTIONS"), "0"}}},
      {"TOKEN_CMD_API_SIGNATURE_GET_SIGN_DATA", setting::api_pad_signed, {}},
      {"TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX",
       setting::api_pad_signed,
       {{token("RESOLUTION"), "300"},
        {token("WIDTH"), "0"},
        {token("HEIGHT"), "0"},
        {token("FILE_TYPE"), "1"},
        {token("PEN_WIDTH"), "1"},
        {token("PEN_COLOR"), "0"},
        {token("OPTIONS"), "0"}}},
      {"TOKEN_CMD_API_SIGNATURE_GET_RESOLUTION", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_GET_RESOLUTION", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_ERASE", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_ERASE_RECT", setting::api_pad, rect_params},
      {"TOKEN_CMD_API_DISPLAY_CONFIG_PEN", setting::api_pad, {{token("WIDTH"), "3"}, {token("PEN_COLOR"), "0"}}},
      {"TOKEN_CMD_API_DISPLAY_SET_FONT",
       setting::api_pad,
       {{token("NAME"), "Arial"}, {token("SIZE"), "20"}, {token("OPTIONS"), "0"}}},
      {"TOKEN_CMD_API_DISPLAY_SET_FONT_COLOR", setting::api_pad, {{token("FONT_COLOR"), "0"}}},
      {"TOKEN_CMD_API_DISPLAY_SET_TARGET", setting::api_pad, {{token("TARGET"), "0"}}},
      {"TOKEN_CMD_API_DISPLAY_SET_TEXT",
       setting::api_pad,
       {{token("X_POS"), "10"}, {token("Y_POS"), "10"}, {token("ALIGNMENT"), "0"}, {token("TEXT"), "Hello"}}},
      {"TOKEN_CMD_API_DISPLAY_SET_TEXT_IN_RECT",
       setting::api_pad,
       with(rect_params, {{token("ALIGNMENT"), "0"}, {token("TEXT"), "Hello"}, {token("OPTIONS"), "0"}})},
      {"TOKEN_CMD_API_DISPLAY_SET_IMAGE",
       setting::api_pad,
       {{token("X_POS"), "0"}, {token("Y_POS"), "0"}, {token("BITMAP"), display_image(16)}}},
      {"TOKEN_CMD_API_DISPLAY_SET_IMAGE_FROM_STORE", setting::api_pad, {{token("STORE_ID"), "0"}}},
      {"TOKEN_CMD_API_DISPLAY_SET_OVERLAY_RECT", setting::api_pad, rect_params},
      {"TOKEN_CMD_API_DISPLAY_SET_SCROLL_POS", setting::api_pad, {{token("X_POS"), "0"}, {token("Y_POS"), "0"}}},
      {"TOKEN_CMD_API_DISPLAY_GET_SCROLL_POS", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_SAVE_IMAGE_AS_STREAM", setting::api_pad, {{token("FILE_TYPE"), "1"}, {token("OPTIONS"), "0"}}},
      {"TOKEN_CMD_API_DISPLAY_SET_STANDBY_IMAGE", setting::api_pad, {{token("BITMAP"), display_image(16)}}},
      {"TOKEN_CMD_API_DISPLAY_CONFIG_SLIDE_SHOW_EX",
       setting::api_pad,
       {{token("SLIDE_LIST"), "0"}, {token("DURATION_LIST"), "1000"}}},
      {"TOKEN_CMD_API_DISPLAY_GET_STANDBY_ID", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_GET_WIDTH", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_GET_HEIGHT", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_GET_TARGET_WIDTH", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_GET_TARGET_HEIGHT", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_GET_SCROLL_SPEED", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_SET_SCROLL_SPEED", setting::api_pad, {{token("SPEED"), "1"}}},
      {"TOKEN_CMD_API_DISPLAY_GET_ROTATION", setting::api_pad, {}},
      {"TOKEN_CMD_API_DISPLAY_SET_ROTATION", setting::api_pad, {{token("ROTATION"), "0"}}},
  };
  // Answered as not supported, whatever they hold.
  for (const char* unsupported :
       {"TOKEN_CMD_API_DEVICE_SET_LED", "TOKEN_CMD_API_DEVICE_SET_LED_DEFAULT_FLAG", "TOKEN_CMD_API_SENSOR_START_TIMER",
        "TOKEN_CMD_API_SENSOR_STOP_TIMER", "TOKEN_CMD_API_SIGNATURE_GET_ISO_DATA", "TOKEN_CMD_API_DISPLAY_SET_PDF",
        "TOKEN_CMD_API_DISPLAY_SET_BACKLIGHT", "TOKEN_CMD_API_CONTROL_SET_APP_NAME",
        "TOKEN_CMD_API_RSA_GENERATE_SIGNING_CERT", "TOKEN_CMD_API_RSA_SAVE_SIGNING_CERT_AS_STREAM",
        "TOKEN_CMD_API_RSA_SET_HASH", "TOKEN_CMD_API_RSA_CREATE_DISPLAY_HASH", "TOKEN_CMD_API_RSA_SIGN",
        "TOKEN_CMD_API_RSA_SET_ENCRYPTION_CERT", "TOKEN_CMD_API_RSA_GET_ENCRYPTION_CERT_ID",
        "TOKEN_CMD_API_RSA_GET_SIGN_DATA", "TOKEN_CMD_API_PDF_LOAD", "TOKEN_CMD_API_PDF_GET_PAGE_COUNT",
        "TOKEN_CMD_API_PDF_GET_WIDTH", "TOKEN_CMD_API_PDF_GET_HEIGHT", "TOKEN_CMD_API_PDF_SELECT_RECT"})
    rows.push_back({unsupported, setting::api_pad, {}});
  // The unsupported commands follow the listed rows, each with an open API pad and no parameters.
  return rows;
}

// Every command: plain, with a parameter of the whole message that it does not read, and with
// each parameter it reads as a text of the whole message and as an array of the most values.
void add_generic_shapes(std::vector<shape>& shapes, const command_row& row, const limits& l) {
  // Copies of the row's fields, because the lambdas below outlive the row. every_shape's vector of
  // rows is a temporary that is gone before any message is built.
  const std::string cmd = row.cmd;
  const params plain = row.plain;
  const std::size_t size = l.message;
  // Where the work is a render or an encode, every shape is held against the plain one.
  const std::string baseline = cmd == "TOKEN_CMD_SIGNATURE_IMAGE" || cmd == "TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX" ||
                                       cmd == "TOKEN_CMD_API_DISPLAY_SAVE_IMAGE_AS_STREAM"
                                   ? "plain"
                                   : "";
  // For the three render or encode commands the plain shape's name equals its baseline. time_met
  // and memory_met therefore accept it without a comparison.
  shapes.push_back({cmd, "plain", row.before, 11, [cmd, plain] { return request(cmd, members(plain)); }, baseline});
  // The filler parameter is not among the command's plain parameters, so the whole message is
  // bytes that the command itself never reads.
  shapes.push_back({cmd, "a long parameter it does not read", row.before, 11,
                    [cmd, plain, size] { return long_text(cmd, members(plain), "TOKEN_PARAM_FILLER", "x", size); },
                    baseline});
  // The values that any message may hold, and the most that one may hold in the least room.
  const int allowance = static_cast<int>(std::min<std::size_t>(utilities::json_values_allowed(0), static_cast<std::size_t>(l.values)));
  // allowance is at most l.values because of the min. When json_values_allowed(0) is not below
  // l.values, the two shapes built here are the same.
  for (const int values : {allowance, l.values})
    shapes.push_back({cmd, std::to_string(values) + " digits, least room, in a parameter it does not read", row.before, 11,
                      [cmd, plain, values] { return digits_in_least_room(cmd, members(plain), plain.size(), "TOKEN_PARAM_FILLER", values); },
                      baseline});
  // Each parameter gets four shapes: digits in least room, a long text, an array of texts of the
  // whole message, and none of the others changed.
  for (const auto& [key, value] : plain) {
    const std::string k = key;
    // substr(12) drops twelve characters, as many as TOKEN_PARAM_ has, to name the parameter in
    // the shape's name.
    shapes.push_back({cmd, std::to_string(l.values) + " digits, least room, in " + k.substr(12), row.before, 11,
                      [cmd, plain, k, values = l.values] {
                        // members leaves k out, so the other members number one fewer than the
                        // plain parameters, and k's value is replaced by the digit array.
                        return digits_in_least_room(cmd, members(plain, k), plain.size() - 1, k, values);
                      },
                      baseline});
    const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    shapes.push_back({cmd, "a long " + k.substr(12), row.before, 11,
                      [cmd, plain, k, size, number] { return long_text(cmd, members(plain, k), k, number ? "7" : "x", size); },
                      baseline});
    // With 100,000 values this builds arrays of 99,990 texts, written into the name as well.
    const int values = l.values - 10;
    shapes.push_back({cmd, std::to_string(values) + " values in " + k.substr(12), row.before, 11,
                      [cmd, plain, k, size, values] { return array_of_texts(cmd, members(plain, k), k, values, size); },
                      baseline});
  }
}

// Texts drawn on the pad: line breaks make a line of every two bytes.
void add_text_shapes(std::vector<shape>& shapes, const limits& l) {
  // Every shape here fills the whole message, l.message bytes.
  const std::size_t size = l.message;
  for (const auto& [cmd, key, before] : std::vector<std::tuple<std::string, std::string, setting>>{
           {"TOKEN_CMD_API_DISPLAY_SET_TEXT", token("TEXT"), setting::api_pad},
           {"TOKEN_CMD_API_DISPLAY_SET_TEXT_IN_RECT", token("TEXT"), setting::api_pad},
           {"TOKEN_CMD_SIGNATURE_START", token("CUSTOM_TEXT"), setting::default_pad},
           {"TOKEN_CMD_SIGNATURE_START", token("FIELD_NAME"), setting::default_pad}}) {
    // Structured bindings cannot be named in a lambda capture before C++20, hence these copies.
    const std::string c = cmd, k = key;
    // Text in a rectangle sends the rectangle and an alignment, plain text sends X_POS, and
    // SIGNATURE_START sends no other member.
    const std::string others = c == "TOKEN_CMD_API_DISPLAY_SET_TEXT_IN_RECT"
                                   ? members(with(rect_params, {{token("ALIGNMENT"), "0"}}))
                                   : (c == "TOKEN_CMD_API_DISPLAY_SET_TEXT" ? member(token("X_POS"), "0") : "");
    // The C++ literal is two characters, a backslash and an n, which a JSON reader turns into one
    // line break.
    shapes.push_back({c, "a " + k.substr(12) + " of line breaks", before, 11,
                      [c, k, others, size] { return long_text(c, others, k, "\\n", size); }, ""});
    // Five-byte words, so the text can break across lines at every space.
    shapes.push_back({c, "a " + k.substr(12) + " of words", before, 11,
                      [c, k, others, size] { return long_text(c, others, k, "word ", size); }, ""});
  }
  // Only NAME and SIZE are sent. 2147483647 is the largest 32-bit signed int.
  shapes.push_back({"TOKEN_CMD_API_DISPLAY_SET_FONT", "size 2147483647", setting::api_pad, 11,
                    [] { return request("TOKEN_CMD_API_DISPLAY_SET_FONT", member(token("NAME"), "Arial") + member(token("SIZE"), "2147483647")); },
                    ""});
  // A version that is dots alone, as long as the message allows.
  shapes.push_back({"TOKEN_CMD_SET_INTERFACE_VERSION", "a version of dots", setting::fresh, 11,
                    [size] { return long_text("TOKEN_CMD_SET_INTERFACE_VERSION", "", token("VERSION"), ".", size); }, ""});
  // The version opens with three short parts, and filled is given 7 as its filler and the closing
  // quote and brace, so the fourth part is the long one.
  shapes.push_back({"TOKEN_CMD_SET_INTERFACE_VERSION", "four parts, the last long", setting::fresh, 11, [size] {
                      return filled(head("TOKEN_CMD_SET_INTERFACE_VERSION") + ",\"TOKEN_PARAM_VERSION\":\"1.2.3.", "7", "\"}", size);
                    }, ""});
}

// Images for the display: the largest BMP, base64 that is no image, and a PNG that decodes to
// the decoders' most pixels.
void add_display_image_shapes(std::vector<shape>& shapes, const limits& l) {
  // Every display image shape needs an open API pad.
  const std::size_t size = l.message;
  const int side = l.display_image_side, decoded = l.decoded_image_side;
  // Four bytes a pixel: a side of 4096 gives 64 MiB, a side of 256 gives 256 KiB.
  const std::size_t pixel_bytes = std::size_t{4} * static_cast<std::size_t>(decoded) * static_cast<std::size_t>(decoded);
  for (const auto& [cmd, others] : std::vector<std::pair<std::string, std::string>>{
           {"TOKEN_CMD_API_DISPLAY_SET_IMAGE", member(token("X_POS"), "0") + member(token("Y_POS"), "0")},
           {"TOKEN_CMD_API_DISPLAY_SET_STANDBY_IMAGE", ""}}) {
    // Copies for capture, as in add_text_shapes.
    const std::string c = cmd, o = others;
    // Each shape builds its BMP anew when its message is called. With a side of 2700, rows hold at
    // least 8,100 bytes, so the pixels take at least 21.9 MB, about 29 MB in base64.
    shapes.push_back({c, "the largest BMP", setting::api_pad, 11,
                      [c, o, side] { return request(c, o + member(token("BITMAP"), display_image(side))); }, ""});
    // Fills the bitmap by repeating four-character groups, so the text has a valid base64 length
    // while, as the name says, it is no image.
    shapes.push_back({c, "base64 that is no image", setting::api_pad, 11,
                      [c, o, size] { return long_text(c, o, token("BITMAP"), "QUJD", size); }, ""});
    // The last field sets decoded_bytes, so the measured size is the decoded pixels rather than
    // the small request.
    shapes.push_back({c, "a PNG of the most pixels", setting::api_pad, 11,
                      [c, o, decoded] { return request(c, o + member(token("BITMAP"), one_colour_png(decoded))); }, "",
                      pixel_bytes});
  }
  // The dialog image is the only member sent, without the other SIGNATURE_START parameters.
  shapes.push_back({"TOKEN_CMD_SIGNATURE_START", "the largest BMP as dialog image", setting::default_pad, 11,
                    [side] { return request("TOKEN_CMD_SIGNATURE_START", member(token("PAD_DIALOG_IMAGE"), display_image(side))); },
                    ""});
  // As with the display commands, the decoded pixels count as this shape's size.
  shapes.push_back({"TOKEN_CMD_SIGNATURE_START", "a PNG of the most pixels as dialog image", setting::default_pad, 11,
                    [decoded] { return request("TOKEN_CMD_SIGNATURE_START", member(token("PAD_DIALOG_IMAGE"), one_colour_png(decoded))); },
                    "", pixel_bytes});
}

}  // namespace

void add_layout_shapes(std::vector<shape>& shapes, const limits& l);
void add_selection_shapes(std::vector<shape>& shapes, const limits& l);
void add_signature_image_shapes(std::vector<shape>& shapes, const limits& l);

// The order here fixes each shape's index. A short run sends only those at every tenth index, so
// adding shapes ahead of others changes which are sent.
std::vector<shape> every_shape(const limits& l) {
  std::vector<shape> shapes;
  for (const command_row& row : command_rows()) add_generic_shapes(shapes, row, l);
  add_text_shapes(shapes, l);
  add_display_image_shapes(shapes, l);
  add_layout_shapes(shapes, l);
  add_selection_shapes(shapes, l);
  add_signature_image_shapes(shapes, l);
  return shapes;
}

}  // namespace request_cost
