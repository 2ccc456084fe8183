// A process that only hosts the simulated driver, for tests that need it in a process of its
// own: its control socket opens when the library loads (VTPADSIM_CONTROL from the caller).
// Argument: the most file descriptors the process may hold (none: no limit is set).
// Prints "ready" once the socket serves and ends when its standard input closes.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "VTPadLib.h"

// Referenced so that the linker keeps the driver, whose loading opens the socket.
int32_t (*volatile keep_the_driver)() = &VTDeviceGetCount;

int main(int argc, char** argv) {
  if (argc > 1) {
    const rlim_t limit = std::strtoul(argv[1], nullptr, 10);
    const rlimit descriptors{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) return 2;
  }
  std::puts("ready");
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
