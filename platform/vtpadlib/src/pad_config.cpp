/*
 * Reads the JSON configuration into a sim_config. The root may hold only auto_sign and a pads
 * array. Each pad object starts from default_pad for its type and port, and then single fields are
 * overridden, each read through a checker that enforces kind and range. Every failure throws
 * std::runtime_error whose text starts with the path of the bad value, such as
 * pads[2].display_width. load_config_from_environment picks the file from VTPADSIM_CONFIG and
 * turns an unreadable or invalid file into an empty configuration after a message on standard
 * error.
 */
#include "pad_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>

#include "json_input.h"
#include "pad_id.h"
#include "port_selection.h"
#include "utf16.h"

namespace vtpadsim {

namespace {

using nlohmann::json;
using simcontrol::kind_name;
using simcontrol::parse_json;

constexpr std::size_t max_text_units = 15;  // the callers' 16-unit buffers hold 15 and the zero
constexpr std::size_t max_ip_units = 31;

[[noreturn]] void fail(const std::string& where, const std::string& reason) {
  throw std::runtime_error(where + ": " + reason);
}

// Accepts only integral JSON numbers within low to high. A number written as 2.0 is a float to the
// parser and is refused as not whole. Every caller's high fits int32, so the final cast keeps the
// value.
int32_t read_int(const json& node, const std::string& where, int64_t low, int64_t high) {
  if (!node.is_number()) fail(where, "must be a number, not " + kind_name(node));
  if (!node.is_number_integer()) fail(where, "must be a whole number, not " + node.dump());
  // Unsigned values beyond int64 are as far out of range as any other.
  const int64_t value = node.is_number_unsigned() && node.get<uint64_t>() > uint64_t{INT64_MAX}
                            ? INT64_MAX
                            : node.get<int64_t>();
  if (value < low || value > high) {
    fail(where, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
  }
  return static_cast<int32_t>(value);
}

double read_double(const json& node, const std::string& where) {
  if (!node.is_number()) fail(where, "must be a number, not " + kind_name(node));
  const double value = node.get<double>();
  // The negated comparison also refuses NaN, which fails every comparison.
  if (!(value >= 0) || value > 1e6) fail(where, "must be a non-negative number up to 1000000");
  return value;
}

// Lengths count UTF-16 units, as the callers' buffers do: a character beyond U+FFFF takes two.
std::string read_text(const json& node, const std::string& where, std::size_t max_length) {
  if (!node.is_string()) fail(where, "must be a text, not " + kind_name(node));
  const auto& text = node.get_ref<const std::string&>();
  // A zero character would end the text early in the callers' zero-terminated buffers.
  if (text.find('\0') != std::string::npos) fail(where, "must not hold a zero character");
  // Example: "ABC" followed by one character beyond U+FFFF counts as 5 units against the limit,
  // not 4.
  if (to_utf16(text).size() > max_length) {
    fail(where, "is longer than " + std::to_string(max_length) + " characters");
  }
  return text;
}

// The pad reports its serial twice: in the callers' buffers and as the pad id of every
// signature, whose code page holds far fewer characters than UTF-16.
std::string read_serial(const json& node, const std::string& where) {
  std::string serial = read_text(node, where, max_text_units);
  if (!serial_fits_pad_id(serial)) {
    fail(where, "\"" + serial + "\" holds a character that the signature data cannot carry (only those of Windows-1252)");
  }
  return serial;
}

bool read_bool(const json& node, const std::string& where) {
  if (!node.is_boolean()) fail(where, "must be true or false, not " + kind_name(node));
  return node.get<bool>();
}

pad_spec read_pad(const json& node, std::size_t ordinal) {
  const std::string where = "pads[" + std::to_string(ordinal) + "]";
  if (!node.is_object()) fail(where, "must be an object, not " + kind_name(node));

  // The type and the port decide the defaults of everything else.
  int32_t type = 11;
  // Without a type key the pad is type 11, and without a port key it sits on HID, as when no
  // configuration is given.
  if (const auto found = node.find("type"); found != node.end()) type = read_int(*found, where + ".type", 0, 65535);
  port_item port{port_item::kind::hid, 0, {}};
  if (const auto found = node.find("port"); found != node.end()) {
    const std::string text = read_text(*found, where + ".port", 64);
    auto parsed = parse_port_item(text);
    // parse_port_item can also yield the all_ports and everything kinds, which a pad's port may
    // not be. Only the HID, COM and IP kinds pass.
    if (!parsed || parsed->what == port_item::kind::all_ports || parsed->what == port_item::kind::everything) {
      fail(where + ".port", "must be HID, COMn or IP=address, not \"" + text + "\"");
    }
    port = *parsed;
  }
  const port_kind kind = port.what == port_item::kind::hid   ? port_kind::hid
                         : port.what == port_item::kind::com ? port_kind::com
                                                             : port_kind::ip;
  if (port.ip_address.size() > max_ip_units) fail(where + ".port", "the IP address is too long");
  pad_spec spec = default_pad(type, kind, port.com_port, port.ip_address, ordinal);

  bool display_given = false;
  bool sensor_given = false;
  // Every field given here overrides the default built above. An unknown key is an error rather
  // than being ignored, so a misspelt key is reported.
  for (const auto& [key, value] : node.items()) {
    const std::string at = where + "." + key;
    if (key == "type" || key == "port") continue;
    if (key == "connection_type") {
      spec.connection_type = read_int(value, at, 0, 255);
    } else if (key == "serial") {
      spec.serial = read_serial(value, at);
    } else if (key == "firmware") {
      spec.firmware = read_text(value, at, max_text_units);
    } else if (key == "capabilities") {
      spec.capabilities = read_int(value, at, 0, std::numeric_limits<int32_t>::max());
    } else if (key == "display_width") {
      spec.display_width = read_int(value, at, 1, 8192);
      display_given = true;
    } else if (key == "display_height") {
      spec.display_height = read_int(value, at, 1, 8192);
      display_given = true;
    } else if (key == "display_resolution") {
      spec.display_resolution = read_double(value, at);
    } else if (key == "sensor_width") {
      spec.sensor_width = read_int(value, at, 1, 65535);
      sensor_given = true;
    } else if (key == "sensor_height") {
      spec.sensor_height = read_int(value, at, 1, 65535);
      sensor_given = true;
    } else if (key == "max_pressure") {
      // 1 << 16 is 65536, one above the 16-bit limits used for the other fields.
      spec.max_pressure = read_int(value, at, 1, 1 << 16);
    } else if (key == "sample_rate_mode") {
      spec.sample_rate_mode = read_int(value, at, 0, 3);
    } else if (key == "memories") {
      // At least 2 memories, since the display uses memory 0 as what the signer sees and 1 as the
      // working memory.
      spec.memories = read_int(value, at, 2, 64);
    } else {
      fail(at, "is not a known key");
    }
  }
  // A display made larger or smaller keeps the sensor proportional unless the sensor is given.
  if (display_given && !sensor_given) {
    // Example: display_width 800 without sensor values gives sensor_width 8000. A width of 8192
    // would give 81920, which is capped at 65535.
    spec.sensor_width = std::min(65535, spec.display_width * 10);
    spec.sensor_height = std::min(65535, spec.display_height * 10);
  }
  // Every memory holds the whole display; keep one pad's memories within reason.
  constexpr int64_t max_memory_bytes = int64_t{512} << 20;
  // Four bytes per pixel, computed in int64 so that the product cannot overflow. Example: 8192 x
  // 8192 with 2 memories is exactly 512 MiB and passes, while 3 memories fails.
  if (int64_t{4} * spec.display_width * spec.display_height * spec.memories > max_memory_bytes) {
    fail(where, "display size times memories needs more than 512 MiB");
  }
  return spec;
}

}  // namespace

sim_config parse_config(std::istream& text) {
  json root;
  try {
    // The whole stream is read into one string first. A parse error is rethrown under the
    // "configuration" prefix, so every message has the same form.
    root = parse_json(std::string(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()));
  } catch (const std::runtime_error& e) {
    fail("configuration", e.what());
  }
  if (!root.is_object()) fail("configuration", "must be a JSON object, not " + kind_name(root));
  sim_config config;
  bool pads_given = false;
  for (const auto& [key, value] : root.items()) {
    if (key == "auto_sign") {
      config.auto_sign = read_bool(value, key);
    } else if (key == "pads") {
      pads_given = true;
      if (!value.is_array()) fail("pads", "must be an array, not " + kind_name(value));
      std::size_t ordinal = 0;
      std::set<std::string> ports;
      for (const json& element : value) {
        pad_spec pad = read_pad(element, ordinal);
        // A serial port or an address reaches one pad only; HID has room for many.
        const std::string port = pad.port == port_kind::com  ? "COM" + std::to_string(pad.com_port)
                                 : pad.port == port_kind::ip ? "IP=" + pad.ip_address
                                                             : std::string{};
        // insert reports false for a port already taken, so the later pad is the one named. For
        // example, two pads on COM3 fail at pads[1].port. HID pads give an empty key and are never
        // recorded.
        if (!port.empty() && !ports.insert(port).second) {
          fail("pads[" + std::to_string(ordinal) + "].port", port + " is used by an earlier pad");
        }
        config.pads.push_back(std::move(pad));
        ++ordinal;
      }
    } else {
      fail(key, "is not a known key");
    }
  }
  // An empty pads array is accepted and yields no pad; only a missing pads key is an error.
  if (!pads_given) fail("configuration", "has no \"pads\" array");
  return config;
}

sim_config load_config_from_environment() {
  const char* path = std::getenv("VTPADSIM_CONFIG");
  if (path == nullptr) {
    sim_config config;
    config.pads.push_back(default_pad(11, port_kind::hid, 0, {}, 0));
    return config;
  }
  std::ifstream file(path);
  if (!file) {
    // errno is saved at once, before building the message makes calls that could change it.
    const int error_number = errno;
    report_to_stderr(std::string("vtpadsim: configuration ") + path + " cannot be read: " +
                     std::strerror(error_number) + "; no pad is simulated\n");
    // An empty configuration, so the library runs with no pad at all rather than with the default
    // one.
    return {};
  }
  try {
    return parse_config(file);
  } catch (const std::exception& e) {
    report_to_stderr(std::string("vtpadsim: configuration ") + path + " is invalid: " + e.what() +
                     "; no pad is simulated\n");
    return {};
  }
}

}  // namespace vtpadsim
