#include <stdlib.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "listener/server.hpp"
#include "test_folders.hpp"

namespace vt = websocket::applications::vtpadserver;
namespace websocket_client = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

struct client {
  boost::asio::io_context io;
  websocket_client::stream<tcp::socket> ws{io};

  explicit client(uint16_t port) {
    ws.next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    ws.handshake("127.0.0.1", "/");
    ws.text(true);
  }
  std::string ask(const std::string& text) {
    ws.write(boost::asio::buffer(text));
    boost::beast::flat_buffer buffer;
    ws.read(buffer);
    return boost::beast::buffers_to_string(buffer.data());
  }
};

// The listener's state is the I/O thread's: ask it there.
std::size_t connections_of(boost::asio::io_context& io, const vt::server& listener) {
  std::promise<std::size_t> count;
  boost::asio::post(io, [&] { count.set_value(listener.connection_count()); });
  return count.get_future().get();
}

void wait_for_connections(boost::asio::io_context& io, const vt::server& listener, std::size_t wanted) {
  for (int i = 0; i < 500 && connections_of(io, listener) != wanted; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(connections_of(io, listener), wanted);
}

const std::string version_request = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION"})";

}  // namespace

TEST(ServerListener, ConnectionsLeaveTheListAndSigintEndsTheRest) {
  const std::filesystem::path no_tls_files = test_support::fresh_folder("listener");
  ASSERT_FALSE(no_tls_files.empty());
  boost::asio::io_context io;
  vt::server listener(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0), no_tls_files.wstring());
  EXPECT_FALSE(listener.use_tls());
  std::thread runner([&] { listener.run(); });

  client first(listener.local_endpoint().port());
  client second(listener.local_endpoint().port());
  EXPECT_NE(first.ask(version_request).find("\"TOKEN_PARAM_VERSION\": \"3.1.0.0\""), std::string::npos);
  EXPECT_NE(second.ask(version_request).find("\"TOKEN_PARAM_RETURN_CODE\": \"0\""), std::string::npos);
  wait_for_connections(io, listener, 3);  // two open, one waiting for the next accept

  first.ws.close(websocket_client::close_code::normal);
  wait_for_connections(io, listener, 2);

  std::raise(SIGINT);
  runner.join();
  EXPECT_EQ(listener.connection_count(), 0u);
  boost::beast::flat_buffer buffer;
  boost::system::error_code error;
  second.ws.read(buffer, error);
  EXPECT_TRUE(error) << "the listener's stop ended the open connection";
  std::filesystem::remove_all(no_tls_files);
}
