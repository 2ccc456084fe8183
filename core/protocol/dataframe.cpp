/*
 * Builds a frame whose payload holds the whole message reservation before any use.
 */
#include "protocol/dataframe.hpp"

namespace websocket::applications::vtpadserver {

dataframe dataframe::with_reserved_payload() {
  dataframe frame;
  frame.payload.reserve(payload_reservation);
  return frame;
}

}  // namespace websocket::applications::vtpadserver
