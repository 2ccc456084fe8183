/*
 * Builds the starting description of one simulated pad. default_pad fills in the port fields, a
 * serial number made from the ordinal and fixed firmware values, then takes the display and sensor
 * sizes from the per-type table. samples_per_second turns a sample-rate mode into a rate.
 */
#include "pad_spec.h"

#include <array>
#include <cstdio>

namespace vtpadsim {

namespace {

struct type_defaults {
  int32_t first_type;
  int32_t last_type;
  int32_t display_width;
  int32_t display_height;
  int32_t sensor_width;
  int32_t sensor_height;
};

// Sensor ranges are those that the signature records associate with each model.
constexpr std::array<type_defaults, 5> defaults_by_type{{
    {1, 2, 320, 160, 8192, 4096},
    {11, 12, 640, 480, 5461, 4096},
    {15, 16, 800, 480, 12370, 7422},
    {21, 23, 1280, 800, 43598, 27398},
    {31, 33, 768, 1366, 5738, 10206},
}};

}  // namespace

pad_spec default_pad(int32_t type, port_kind port, int32_t com_port, const std::string& ip_address,
                     std::size_t ordinal) {
  pad_spec spec;
  spec.type = type;
  spec.port = port;
  // Only the field that matches the port is kept, so a COM number passed with port_kind::ip
  // becomes 0.
  spec.com_port = port == port_kind::com ? com_port : 0;
  spec.ip_address = port == port_kind::ip ? ip_address : std::string{};
  spec.connection_type = port == port_kind::hid ? 0 : (port == port_kind::com ? 1 : 2);
  char serial[16];
  // The serial counts from one and is padded with zeros to eight digits: ordinal 0 gives
  // "VT00000001".
  std::snprintf(serial, sizeof serial, "VT%08zu", ordinal + 1);
  spec.serial = serial;
  spec.firmware = "1.0.0.0";
  spec.display_resolution = 203.2;
  spec.sensor_width = 10 * 640;
  spec.sensor_height = 10 * 480;
  // The type ranges do not overlap, so at most one entry matches: type 22 falls in 21 to 23 and
  // gets 1280 x 800. A type outside every range keeps the struct's 640 x 480 display and the 6400
  // x 4800 sensor set above.
  for (const auto& entry : defaults_by_type) {
    if (type >= entry.first_type && type <= entry.last_type) {
      spec.display_width = entry.display_width;
      spec.display_height = entry.display_height;
      spec.sensor_width = entry.sensor_width;
      spec.sensor_height = entry.sensor_height;
    }
  }
  return spec;
}

int32_t samples_per_second(int32_t mode) {
  constexpr std::array<int32_t, 4> rates{125, 250, 500, 280};
  // Mode 3 gives 280, while -1 or 4 give 0.
  if (mode < 0 || mode >= static_cast<int32_t>(rates.size())) return 0;
  return rates[static_cast<std::size_t>(mode)];
}

}  // namespace vtpadsim
