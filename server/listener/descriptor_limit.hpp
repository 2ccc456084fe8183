// The descriptors the process may open, and how many connections they leave room for.
#pragma once

#include <cstddef>

namespace websocket::applications::vtpadserver {

// Raises the soft limit of open descriptors as far as the hard limit allows: the stock soft
// limit of 1,024 would refuse clients long before the connection cap.
void raise_descriptor_limit();

// `wanted`, or fewer when the descriptors the process may open would run out first: those it has
// open already count, and the listener, the pad drivers and the program keep some more.
std::size_t connections_that_fit(std::size_t wanted);

}  // namespace websocket::applications::vtpadserver
