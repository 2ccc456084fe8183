// The writer of frames to one client. The session calls it from the request
// thread and from pad-event threads, so implementations serialise their writes.
#pragma once

#include <boost/system/error_code.hpp>

#include "protocol/dataframe.hpp"

namespace websocket::applications::vtpadserver {

class server_interface {
 public:
  virtual ~server_interface() = default;

  // Done with the frame on return. Leaves `error` clear on success; Boost.Asio's
  // end-of-file error (misc category) means the peer has gone.
  virtual void to_client(const dataframe& frame, boost::system::error_code& error) = 0;
};

}  // namespace websocket::applications::vtpadserver
