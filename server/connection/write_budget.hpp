// The memory that the outgoing queues of all connections of the process hold together. Each
// connection has a limit of its own; this one keeps many slow readers together from taking
// the memory that the others need.
#pragma once

#include <cstddef>

namespace websocket::applications::vtpadserver::write_budget {

// Bytes that all outgoing queues together may hold.
inline constexpr std::size_t total_limit = 256u << 20;

// Counts `bytes` when they fit under the limit; false (nothing counted) when they do not.
bool take(std::size_t bytes);
// Counts `bytes` whether or not they fit: for the few bytes of a close frame.
void take_anyway(std::size_t bytes);
void give_back(std::size_t bytes);
std::size_t in_use();

}  // namespace websocket::applications::vtpadserver::write_budget
