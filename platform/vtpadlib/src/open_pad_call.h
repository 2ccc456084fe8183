// Runs a driver function's body on the open pad under the simulator's lock.
#pragma once

#include "simulator.h"

namespace vtpadsim {

template <class Body>
auto with_open_pad(Body&& body) -> decltype(body(std::declval<virtual_pad&>())) {
  auto& sim = simulator::instance();
  auto guard = sim.lock();
  return body(sim.open_pad());
}

}  // namespace vtpadsim
