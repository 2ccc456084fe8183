// Linked into every GoogleTest program: the folders a test may ask its environment for,
// unless the caller set them already.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The folders where the pad configuration is looked for. Unset, they would lead to the
// machine's own /etc and ~/.config; before every test (fixtures unset them when they end)
// they name folders of the test program's own, which hold no configuration.
class own_configuration_folders : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& /*test*/) override {
    const std::string root = std::string(std::getenv("VTPAD_TEST_OUTPUT")) + "/no_machine_configuration";
    ::setenv("PROGRAMDATA", (root + "/programdata").c_str(), 0);
    ::setenv("APPDATA", (root + "/appdata").c_str(), 0);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 0);
  }
};

const bool test_environment_ready = [] {
  ::setenv("VTPAD_TEST_OUTPUT", VTPAD_TEST_OUTPUT_DEFAULT, 0);
  ::setenv("VTPAD_SOURCE_DIR", VTPAD_SOURCE_DIR_DEFAULT, 0);
  ::testing::UnitTest::GetInstance()->listeners().Append(new own_configuration_folders);
  return true;
}();

}  // namespace
