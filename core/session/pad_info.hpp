// One pad as a search found it; numbers are held as decimal text.
#pragma once

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

struct pad_info {
  tstring index_;
  tstring ip_address_;
  tstring connection_type_;
  tstring serial_number_;
  tstring type_;
  tstring firmware_version_;
  tstring com_port_;
  tstring capabilities_;
};

}  // namespace websocket::applications::vtpadserver
