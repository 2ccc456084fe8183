// What pen samples must be before a pad takes them. Each check throws error with a reason that
// names the value, for a person who typed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtpadsim {

class virtual_pad;

struct pen_sample {
  double x;  // display pixels
  double y;
  int32_t pressure;
  int32_t time_ms;
};

// "(x, y)" for messages, with fractions only where there are some.
std::string position_text(double x, double y);

// Every sample on the display, with a pressure the pad can measure.
void check_samples_fit(const virtual_pad& pad, const std::vector<pen_sample>& samples);

// Times run forward from the capture's start: none below 0, none below the one before it, the
// first not below the running capture's last point.
void check_time_order(const virtual_pad& pad, const std::vector<pen_sample>& samples);

// Without a running capture the pen only counts where it touches something that reacts.
void check_heard(const virtual_pad& pad, const std::vector<pen_sample>& samples);

}  // namespace vtpadsim
