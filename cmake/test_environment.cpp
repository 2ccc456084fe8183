// Linked into every GoogleTest program: the folders a test may ask its environment for,
// unless the caller set them already.
#include <cstdlib>

namespace {

const bool test_environment_ready = [] {
  ::setenv("VTPAD_TEST_OUTPUT", VTPAD_TEST_OUTPUT_DEFAULT, 0);
  ::setenv("VTPAD_SOURCE_DIR", VTPAD_SOURCE_DIR_DEFAULT, 0);
  return true;
}();

}  // namespace
