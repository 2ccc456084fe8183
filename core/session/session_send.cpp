/*
 * Hands a finished frame to the server interface synchronously. A missing interface drops the
 * frame with a warning, and write errors other than end of file are traced only, never returned to
 * the caller.
 */
#include <boost/asio/error.hpp>

#include "protocol/trace.hpp"
#include "session/session.hpp"
#include "utilities/integer_text.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

void session::send_frame(const dataframe& frame) {
  if (server_interface_ == nullptr) {
    utilities::trace(L"WARNING: no server_interface_!", trace_label_);
    return;
  }
  boost::system::error_code error;
  server_interface_->to_client(frame, error);
  // End of file only says that the client has gone.
  if (!error || error == boost::asio::error::eof) return;
  // The error's details are gathered only while tracing is on.
  if (!utilities::tracing()) return;
  utilities::trace(L"WARNING: Synchron writing error, error message: ", error.message(), L", error value: ",
                   error.value(), L", error category name: ", error.category().name(), trace_label_);
}

}  // namespace websocket::applications::vtpadserver
