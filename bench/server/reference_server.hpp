// A minimal Boost.Beast WebSocket server on one I/O thread that answers every text message
// with the same fixed bytes: the yardstick for VTPadServer's request round trip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

class reference_server {
 public:
  explicit reference_server(std::string reply);
  ~reference_server();
  uint16_t port() const { return port_; }

 private:
  void accept();

  std::string reply_;
  boost::asio::io_context io_context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread thread_;
};
