// Entry point of VTPadServer.
#include <malloc.h>

#include <string>

#include "program/app_main.hpp"
#include "utilities/utf.hpp"

int main(int argc, char** argv) {
  // Large buffers (a connection's read buffer and frame reserves) come from and go back to
  // the system directly, so their untouched pages never count and freed ones do not linger.
  // mallopt(M_MMAP_THRESHOLD, 256 * 1024);

  // The program takes one command line and splits it itself, at single blanks.
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  namespace vt = websocket::applications::vtpadserver;
  return vt::app_main(utilities::from_utf8(command_line), nullptr, vt::default_pc_preparation());
}
