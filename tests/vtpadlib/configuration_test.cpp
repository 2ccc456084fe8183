// The configuration file named by VTPADSIM_CONFIG: bad files are reported and simulate no pad.
#include <cstdio>

#include "pad_fixture.h"

namespace {

class vtpadlib_configuration : public pad_test {
 protected:
  void TearDown() override {
    unsetenv("VTPADSIM_CONFIG");
    pad_test::TearDown();
  }

  // Loads the file as the environment names it; gives standard error.
  static std::string load(const std::string& path) {
    setenv("VTPADSIM_CONFIG", path.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vtpadsim_reset(), 0);
    return testing::internal::GetCapturedStderr();
  }

  static std::string write_file(const std::string& name, const std::string& content) {
    const std::string path = test_output(name);
    std::ofstream(path) << content;
    return path;
  }
};

TEST_F(vtpadlib_configuration, a_valid_file_gives_its_pads) {
  EXPECT_EQ(load(test_config_path("group_d.json")), "");
  ASSERT_EQ(VTDeviceGetCount(), 1);
  EXPECT_EQ(VTDeviceGetConnectionType(0), 2);
}

TEST_F(vtpadlib_configuration, missing_unreadable_or_invalid_files_are_reported_and_give_no_pad) {
  const std::string invalid = write_file("vtpadsim_invalid.json", "{\"pads\": [ {\"type\": 11,, } ]}");
  const std::string wrong = write_file("vtpadsim_wrong.json", "{\"pads\": [ {\"display_width\": \"wide\"} ]}");
  const std::string unknown = write_file("vtpadsim_unknown.json", "{\"pads\": [ {\"colour\": 3} ]}");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {test_output("no_such_config.json"), "No such file"},
      {test_output(""), "vtpadsim"},  // a folder, not a file
      {invalid, "line 1"},
      {wrong, "pads[0].display_width"},
      {unknown, "pads[0].colour"},
  };
  for (const auto& [path, reason] : cases) {
    const std::string message = load(path);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(reason), std::string::npos) << message;
    EXPECT_EQ(VTDeviceGetCount(), 0) << path;
  }
}

TEST_F(vtpadlib_configuration, invalid_texts_are_refused_in_process) {
  for (const char* json : {"", "[]", "{}", "{\"pads\": 3}", "{\"pads\": [{\"port\": \"all\"}]}",
                           "{\"pads\": [{\"type\": -1}]}", "{\"pads\": [{\"memories\": 1}]}",
                           "{\"pads\": [{\"sample_rate_mode\": 4}]}", "{\"auto_sign\": \"yes\", \"pads\": []}",
                           "{\"pads\": [{\"port\": \"COM3\"}, {\"port\": \"com3\"}]}",
                           "{\"pads\": [{\"display_width\": 8192, \"display_height\": 8192}]}"}) {
    EXPECT_EQ(vtpadsim_configure_json(json), -3) << json;
  }
  EXPECT_EQ(VTDeviceGetCount(), 1) << "a refused configuration changes nothing";
}

}  // namespace
