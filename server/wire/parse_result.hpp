// Result of feeding bytes to one of the byte-at-a-time parsers.
#pragma once

#include <cstddef>

#include <boost/logic/tribool.hpp>

namespace websocket::applications::vtpadserver {

// true: complete and accepted; false: rejected; indeterminate: more bytes needed.
// `consumed` counts the bytes looked at, up to and including the deciding one.
struct parse_outcome {
  boost::tribool result;
  std::size_t consumed;
};

}  // namespace websocket::applications::vtpadserver
