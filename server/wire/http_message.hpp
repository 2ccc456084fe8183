// The upgrade request and its reply, as the connection parses and writes them.
#pragma once

#include <string>
#include <vector>

namespace websocket::applications::vtpadserver {

struct http_header {
  std::string name;   // case kept
  std::string value;  // without the one blank that follows the colon
};

struct http_request {
  std::string method;
  std::string target;
  int http_version_major = 0;
  int http_version_minor = 0;
  std::vector<http_header> headers;  // in order of arrival
};

struct http_reply {
  int status = 0;
  std::vector<http_header> headers;  // in sending order
};

}  // namespace websocket::applications::vtpadserver
