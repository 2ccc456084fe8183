// The line protocol of the control socket: one JSON object per line in, one line out.
//   {"cmd":"pen","points":[[x,y,pressure,time_ms],...]}   display pixels, fractions allowed
//   {"cmd":"press","x":X,"y":Y}                           taps the hot spot there
//   {"cmd":"disconnect","index":N}
//   {"cmd":"dump","memory":M,"file":"out.png"}            optional "index": a counted pad
// Answer: {"ok":true} or {"ok":false,"error":"..."}; a refused line changes nothing.
#pragma once

#include <string>

namespace vtpadsim {

class simulator;

std::string handle_control_line(simulator& sim, const std::string& line);

}  // namespace vtpadsim
