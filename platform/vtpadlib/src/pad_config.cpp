#include "pad_config.h"

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <set>
#include <stdexcept>

#include "port_selection.h"

namespace vtpadsim {

namespace {

using boost::property_tree::ptree;

constexpr std::size_t max_text_units = 15;  // the callers' 16-unit buffers hold 15 and the zero
constexpr std::size_t max_ip_units = 31;

[[noreturn]] void fail(const std::string& where, const std::string& reason) {
  throw std::runtime_error(where + ": " + reason);
}

int32_t read_int(const ptree& node, const std::string& where, int64_t low, int64_t high) {
  if (!node.empty()) fail(where, "must be a number");
  const auto value = node.get_value_optional<int64_t>();
  if (!value) fail(where, "must be a whole number, not \"" + node.data() + "\"");
  if (*value < low || *value > high) {
    fail(where, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
  }
  return static_cast<int32_t>(*value);
}

double read_double(const ptree& node, const std::string& where) {
  if (!node.empty()) fail(where, "must be a number");
  const auto value = node.get_value_optional<double>();
  if (!value || !(*value >= 0) || *value > 1e6) fail(where, "must be a non-negative number");
  return *value;
}

std::string read_text(const ptree& node, const std::string& where, std::size_t max_length) {
  if (!node.empty()) fail(where, "must be a text");
  if (node.data().size() > max_length) {
    fail(where, "is longer than " + std::to_string(max_length) + " characters");
  }
  return node.data();
}

bool read_bool(const ptree& node, const std::string& where) {
  if (!node.empty()) fail(where, "must be true or false");
  if (node.data() == "true") return true;
  if (node.data() == "false") return false;
  fail(where, "must be true or false");
}

pad_spec read_pad(const ptree& node, std::size_t ordinal) {
  const std::string where = "pads[" + std::to_string(ordinal) + "]";
  if (node.empty() && !node.data().empty()) fail(where, "must be an object");

  // The type and the port decide the defaults of everything else.
  int32_t type = 11;
  if (auto found = node.get_child_optional("type")) type = read_int(*found, where + ".type", 0, 65535);
  port_item port{port_item::kind::hid, 0, {}};
  if (auto found = node.get_child_optional("port")) {
    const std::string text = read_text(*found, where + ".port", 64);
    auto parsed = parse_port_item(text);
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
  for (const auto& [key, value] : node) {
    const std::string at = where + "." + key;
    if (key == "type" || key == "port") continue;
    if (key == "connection_type") {
      spec.connection_type = read_int(value, at, 0, 255);
    } else if (key == "serial") {
      spec.serial = read_text(value, at, max_text_units);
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
      spec.max_pressure = read_int(value, at, 1, 1 << 16);
    } else if (key == "sample_rate_mode") {
      spec.sample_rate_mode = read_int(value, at, 0, 3);
    } else if (key == "memories") {
      spec.memories = read_int(value, at, 2, 64);
    } else {
      fail(at, "is not a known key");
    }
  }
  // A display made larger or smaller keeps the sensor proportional unless the sensor is given.
  if (display_given && !sensor_given) {
    spec.sensor_width = std::min(65535, spec.display_width * 10);
    spec.sensor_height = std::min(65535, spec.display_height * 10);
  }
  // Every memory holds the whole display; keep one pad's memories within reason.
  constexpr int64_t max_memory_bytes = int64_t{512} << 20;
  if (int64_t{4} * spec.display_width * spec.display_height * spec.memories > max_memory_bytes) {
    fail(where, "display size times memories needs more than 512 MiB");
  }
  return spec;
}

}  // namespace

sim_config parse_config(std::istream& json) {
  ptree root;
  try {
    boost::property_tree::read_json(json, root);
  } catch (const boost::property_tree::json_parser_error& e) {
    fail("line " + std::to_string(e.line()), e.message());
  }
  if (root.empty() && !root.data().empty()) fail("configuration", "must be a JSON object");
  sim_config config;
  bool pads_given = false;
  for (const auto& [key, value] : root) {
    if (key.empty()) fail("configuration", "must be a JSON object, not an array");
    if (key == "auto_sign") {
      config.auto_sign = read_bool(value, key);
    } else if (key == "pads") {
      pads_given = true;
      if (value.empty() && !value.data().empty()) fail("pads", "must be an array");
      std::size_t ordinal = 0;
      std::set<std::string> ports;
      for (const auto& [element_key, element] : value) {
        if (!element_key.empty()) fail("pads", "must be an array");
        pad_spec pad = read_pad(element, ordinal);
        // A serial port or an address reaches one pad only; HID has room for many.
        const std::string port = pad.port == port_kind::com  ? "COM" + std::to_string(pad.com_port)
                                 : pad.port == port_kind::ip ? "IP=" + pad.ip_address
                                                             : std::string{};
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
    const int error_number = errno;
    report_to_stderr(std::string("vtpadsim: configuration ") + path + " cannot be read: " +
                     std::strerror(error_number) + "; no pad is simulated\n");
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
