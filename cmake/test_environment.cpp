// Linked into every GoogleTest program: the folders a test may ask its environment for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The folders where the pad configuration, the Firefox profiles and the registry are looked
// for. Left as the caller has them, they would lead to the machine's own /etc and ~/.config, or
// to whatever folders the caller named, whose PadConfig.ini would steer every pad search of the
// tests. Before every test (fixtures that set their own unset them when they end) they name
// folders of the test program's own, which hold no configuration.
class own_configuration_folders : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& /*test*/) override {
    const std::string root = std::string(std::getenv("VTPAD_TEST_OUTPUT")) + "/no_machine_configuration";
    ::setenv("PROGRAMDATA", (root + "/programdata").c_str(), 1);
    ::setenv("APPDATA", (root + "/appdata").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  }
};

const bool test_environment_ready = [] {
  ::setenv("VTPAD_TEST_OUTPUT", VTPAD_TEST_OUTPUT_DEFAULT, 0);
  ::setenv("VTPAD_SOURCE_DIR", VTPAD_SOURCE_DIR_DEFAULT, 0);
  // The caller's registry folder would take the place of the one in the tests' own
  // configuration folder; tests that want a registry of their own name it themselves.
  ::unsetenv("VTPAD_REGISTRY_DIR");
  ::testing::UnitTest::GetInstance()->listeners().Append(new own_configuration_folders);
  return true;
}();

}  // namespace
