// What reaches only the trace: the texts that tell a page's author, or whoever runs the server,
// what was left out and why. The trace decides once per process whether it writes, so this
// program switches it on before any test runs.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <boost/property_tree/exceptions.hpp>

#include "config/pad_config.hpp"
#include "signing_fixture.hpp"
#include "utilities/get_t.hpp"

namespace signing_test {
namespace {

const bool trace_on = [] { return ::setenv("VTPAD_TRACE", "1", 1) == 0; }();

std::string block(const std::string& text, const std::string& width, const std::string& height) {
  return R"({"TOKEN_PARAM_TEXT":")" + text + R"(","TOKEN_PARAM_WIDTH":")" + width + R"(","TOKEN_PARAM_HEIGHT":")" +
         height + "\"}";
}

TEST_F(Signing, BlockLeftWithNoRoomIsTracedAndTheStartStillSucceeds) {
  ASSERT_TRUE(trace_on);
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(open(), 0);
  // Group B, 640 × 480: the first block fills the text area, 52..588 across and 90..331 down.
  testing::internal::CaptureStderr();
  const int answer = code(ask("TOKEN_CMD_SIGNATURE_START", R"(,"TOKEN_PARAM_TEXT_LAYOUT":{"TOKEN_PARAM_TEXT_BLOCKS":[)" +
                                                              block("Main", "100", "100") + "," +
                                                              block("Overflow", "100", "10") + "]}"));
  const std::string traced = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 0);
  EXPECT_NE(traced.find("WARNING: text block 1 has no room and is not drawn, rectangle: 52, 331, 536, 0"),
            std::string::npos)
      << traced;
  EXPECT_EQ(traced.find("WARNING: text block 0 "), std::string::npos) << traced;
}

// A missing parameter is read without an exception, and traced as the failed read names it.
TEST(Traced, MissingParameterIsTracedAsTheFailedRead) {
  ASSERT_TRUE(trace_on);
  tptree tree;
  tree.put(L"object.inner", L"x");
  for (const wchar_t* path : {L"TOKEN_PARAM_MISSING", L"object.inner.deeper"}) {
    std::string expected = "EXCEPTION: in utilities::get_t(tstring), what: ";
    try {
      tree.get_child(path);
    } catch (const boost::property_tree::ptree_bad_path& e) {
      expected += e.what();
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(utilities::get_t(tree, path, L"d"), L"d");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected + "\n");
  }
}

TEST(Traced, PadConfigFileThatIsNoRegularFileIsTraced) {
  ASSERT_TRUE(trace_on);
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vtpad-traced-" + std::to_string(::getpid()));
  const std::filesystem::path dir = root / "Vantorel" / "VTPadServer";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "PadConfig.ini").c_str(), 0600), 0);
  ::setenv("APPDATA", root.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(websocket::applications::vtpadserver::find_pad_config_file(L"APPDATA"), L"");
  const std::string traced = testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(root);
  EXPECT_NE(traced.find("WARNING: PadConfig.ini is not a regular file and is not read: " + root.string() +
                        "\\Vantorel\\VTPadServer\\PadConfig.ini"),
            std::string::npos)
      << traced;
}

}  // namespace
}  // namespace signing_test
