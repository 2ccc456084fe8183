#include "protocol/dataframe.hpp"

namespace websocket::applications::vtpadserver {

dataframe dataframe::with_reserved_payload() {
  dataframe frame;
  frame.payload.reserve(payload_reservation);
  return frame;
}

const char* frame_kind_name(int32_t type) {
  switch (type) {
    case dataframe::continuation_frame: return "continuation_frame";
    case dataframe::text_frame: return "text_frame";
    case dataframe::binary_frame: return "binary_frame";
    case dataframe::connection_close: return "connection_close";
    case dataframe::ping: return "ping";
    case dataframe::pong: return "pong";
    default: return "reserved";
  }
}

}  // namespace websocket::applications::vtpadserver
