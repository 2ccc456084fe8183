// What one simulated pad is: how it is reached, what it reports, what its hardware measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtpadsim {

enum class port_kind { hid, com, ip };

struct pad_spec {
  port_kind port = port_kind::hid;
  int32_t com_port = 0;    // COM n, 0 for other kinds
  std::string ip_address;  // for port_kind::ip
  int32_t connection_type = 0;
  std::string serial;
  int32_t type = 11;
  std::string firmware;
  int32_t capabilities = 0x40;
  int32_t display_width = 640;
  int32_t display_height = 480;
  double display_resolution = 0;
  int32_t sensor_width = 0;
  int32_t sensor_height = 0;
  int32_t max_pressure = 1024;  // pressures run from 0 to max_pressure - 1
  int32_t sample_rate_mode = 1;
  int32_t memories = 8;
};

struct sim_config {
  std::vector<pad_spec> pads;
  // Replays a sample signature when a capture starts and then presses the OK hot spot.
  bool auto_sign = false;
};

// A pad of the given type and port with every other value at the type's default.
pad_spec default_pad(int32_t type, port_kind port, int32_t com_port, const std::string& ip_address,
                     std::size_t ordinal);

// Samples per second of a sample-rate mode; 0 for an unknown mode.
int32_t samples_per_second(int32_t mode);

}  // namespace vtpadsim
