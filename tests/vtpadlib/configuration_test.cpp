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

// Values are taken as the JSON writes them: a number in quotes is a text, an empty object is no
// array. Each refusal says which value and why.
TEST_F(vtpadlib_configuration, kinds_are_checked_as_written) {
  const struct {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"({"pads": {}})", "pads: must be an array, not an object"},
      {R"({"pads": ""})", "pads: must be an array, not a text"},
      {R"({"pads": [""]})", "pads[0]: must be an object, not a text"},
      {R"({"pads": [{"type": "11"}]})", "pads[0].type: must be a number, not a text"},
      {R"({"pads": [{"type": 11.5}]})", "pads[0].type: must be a whole number, not 11.5"},
      {R"({"pads": [{"serial": 12345678}]})", "pads[0].serial: must be a text, not a number"},
      {R"({"auto_sign": "true", "pads": []})", "auto_sign: must be true or false, not a text"},
      {R"({"pads": [{"type": 11, "type": 12}]})", "the key \"type\" appears twice"},
      {R"({"pads": [], "pads": [{}]})", "the key \"pads\" appears twice"},
  };
  int ordinal = 0;
  for (const auto& [json, reason] : cases) {
    const std::string message = load(write_file("vtpadsim_kind_" + std::to_string(ordinal++) + ".json", json));
    EXPECT_NE(message.find(reason), std::string::npos) << json << " -> " << message;
    EXPECT_EQ(VTDeviceGetCount(), 0) << json;
  }
}

// The callers' buffers hold 16 UTF-16 units: characters are counted, not the bytes of UTF-8.
TEST_F(vtpadlib_configuration, serial_and_firmware_count_characters) {
  const std::string fifteen_umlauts = [] {
    std::string text;
    for (int i = 0; i < 15; ++i) text += "\xC3\x84";
    return text;
  }();
  for (const char* key : {"serial", "firmware"}) {
    EXPECT_EQ(vtpadsim_configure_json(("{\"pads\": [{\"" + std::string(key) + "\": \"" + fifteen_umlauts + "\"}]}").c_str()), 0)
        << key;
    EXPECT_EQ(vtpadsim_configure_json(("{\"pads\": [{\"" + std::string(key) + "\": \"" + fifteen_umlauts + "A\"}]}").c_str()),
              -3)
        << key;
  }
  // Beyond U+FFFF a character takes two units: eight of them need 16.
  EXPECT_EQ(vtpadsim_configure_json("{\"pads\": [{\"serial\": \"\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00"
                                    "\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\\ud83d\\ude00\"}]}"),
            -3);
}

// Every signature carries the serial as its pad id, in a code page of one byte a character: a
// serial with a character beyond it would reach the signature as '?', so it is refused at once.
TEST_F(vtpadlib_configuration, a_serial_the_signature_data_cannot_carry_is_refused) {
  const struct {
    const char* serial;
    bool accepted;
  } cases[] = {
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA9-\xE2\x82\xAC 1?", true},  // ÄÖÜé-€ 1? are all there
      {"VT-\xE5\xBA\x8F\xE5\x88\x97", false},                       // VT-序列
      {"\xF0\x9F\x98\x80", false},                                    // an emoji
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", false},                      // Łódź: Ł and ź are not
  };
  for (const auto& [serial, accepted] : cases) {
    const std::string json = std::string(R"({"pads": [{"serial": ")") + serial + "\"}]}";
    const std::string message = load(write_file("vtpadsim_serial.json", json));
    if (accepted) {
      EXPECT_EQ(message, "") << serial;
      EXPECT_EQ(VTDeviceGetCount(), 1) << serial;
    } else {
      EXPECT_NE(message.find("pads[0].serial: \"" + std::string(serial) + "\" holds a character that the signature data "
                             "cannot carry"),
                std::string::npos)
          << message;
      EXPECT_EQ(VTDeviceGetCount(), 0) << serial;
    }
  }
}

}  // namespace
