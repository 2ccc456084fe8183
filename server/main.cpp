// Entry point of VTPadServer.
#include <malloc.h>

#include <string>

#include "listener/descriptor_limit.hpp"
#include "program/app_main.hpp"
#include "utilities/utf.hpp"

int main(int argc, char** argv) {
  // Every frame reserves 10 MiB that it rarely touches. In a thread's own malloc arena each
  // such block makes and unmakes a heap (mmap, munmap, mprotect per message); the main arena
  // keeps them as untouched, non-resident heap space instead.
  mallopt(M_ARENA_MAX, 1);
  namespace vt = websocket::applications::vtpadserver;
  vt::raise_descriptor_limit();

  // The program takes one command line and splits it itself, at single blanks.
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  return vt::app_main(utilities::from_utf8(command_line), nullptr, vt::default_pc_preparation());
}
