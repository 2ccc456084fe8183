// Reading a file that must be a regular file, without waiting: a FIFO or a device in its place
// would hold the thread that answers every page until something writes to it.
#pragma once

#include <string>

namespace websocket::applications::vtpadserver {

enum class file_kind {
  unopenable,  // missing, or not readable
  regular,
  other,  // a FIFO, a device, a socket or a folder
};

// What is at `path`, found by opening it for reading without waiting for a writer.
file_kind kind_of_file(const std::string& path);

struct regular_file_content {
  file_kind kind = file_kind::unopenable;
  std::string bytes;  // the whole file when `kind` is regular and it could be read
  bool read_failed = false;
};

// The bytes of the file at `path` when it is a regular file; the file is checked through the
// same descriptor it is read from, so nothing put in its place meanwhile is read.
regular_file_content read_regular_file(const std::string& path);

}  // namespace websocket::applications::vtpadserver
