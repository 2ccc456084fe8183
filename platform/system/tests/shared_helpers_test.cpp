// The encoder and the file replacement serve several libraries, each of which relies on the
// exact behaviour it had when it carried its own copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "system_files.h"
#include "system_utf8.h"

namespace {

std::string encoded(char32_t c) {
  std::string out;
  vtpad_utf8::append_utf8(out, c);
  return out;
}

TEST(PlatformSystemUtf8, EachLengthAndSurrogatesEncodedAsTheyStand) {
  EXPECT_EQ(encoded(U'A'), "A");
  EXPECT_EQ(encoded(0x7F), "\x7F");
  EXPECT_EQ(encoded(0x80), "\xC2\x80");
  EXPECT_EQ(encoded(0x7FF), "\xDF\xBF");
  EXPECT_EQ(encoded(0x800), "\xE0\xA0\x80");
  EXPECT_EQ(encoded(0xFFFF), "\xEF\xBF\xBF");
  EXPECT_EQ(encoded(0x10000), "\xF0\x90\x80\x80");
  EXPECT_EQ(encoded(0x10FFFF), "\xF4\x8F\xBF\xBF");
  // The registry's escaping must give back every unit of a name, valid or not.
  EXPECT_EQ(encoded(0xD800), "\xED\xA0\x80");
}

TEST(PlatformSystemUtf8, Utf16PairsJoinAndLoneSurrogatesStay) {
  EXPECT_EQ(vtpad_utf8::utf16_to_utf8(u"a\u00E9\u20AC"), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(vtpad_utf8::utf16_to_utf8(u"\xD83D\xDE00!"), "\xF0\x9F\x98\x80!");
  EXPECT_EQ(vtpad_utf8::utf16_to_utf8(u"x\xD83D"), "x\xED\xA0\xBD");
  // A low surrogate before a high one is no pair.
  EXPECT_EQ(vtpad_utf8::utf16_to_utf8(u"\xDE00\xD83D"), "\xED\xB8\x80\xED\xA0\xBD");
  EXPECT_EQ(vtpad_utf8::utf16_to_utf8(u""), "");
}

class PlatformSystemReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vtpad-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    old_mask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_mask_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  static std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static mode_t mode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  std::size_t entries() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(folder_)) ++count;
    return count;
  }

  std::filesystem::path folder_;
  mode_t old_mask_ = 0;
};

TEST_F(PlatformSystemReplaceFile, NewContentsWithTheOldModeAndNothingLeftBeside) {
  const auto file = folder_ / "data.txt";
  { std::ofstream(file) << "old contents that are longer"; }
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(vtpad_files::replace_file(file, "new", 0600));
  EXPECT_EQ(contents(file), "new");
  EXPECT_EQ(mode(file), 0640u) << "the user's own choice of permissions stays";
  EXPECT_EQ(entries(), 1u);

  const auto created = folder_ / "created.pem";
  ASSERT_TRUE(vtpad_files::replace_file(created, "", 0666));
  EXPECT_EQ(contents(created), "");
  EXPECT_EQ(mode(created), 0644u) << "a new file gets the given mode less the umask";
}

TEST_F(PlatformSystemReplaceFile, SymbolicLinksStayAndTheFileTheyLeadToIsReplaced) {
  std::filesystem::create_directories(folder_ / "kept" / "deeper");
  const auto target = folder_ / "kept" / "deeper" / "data.txt";
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0604);
  const struct {
    const char* name;
    std::filesystem::path leads_to;
  } links[] = {
      {"absolute", target},
      {"relative", "kept/deeper/data.txt"},
      {"chained", "relative"},
  };
  for (const auto& link : links) std::filesystem::create_symlink(link.leads_to, folder_ / link.name);
  for (const auto& link : links) {
    const std::string text = std::string("through ") + link.name;
    ASSERT_TRUE(vtpad_files::replace_file(folder_ / link.name, text, 0600)) << link.name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / link.name)) << link.name;
    EXPECT_EQ(contents(target), text) << link.name;
    EXPECT_EQ(mode(target), 0604u) << link.name;
  }
  EXPECT_EQ(entries(), 4u) << "no temporary left beside the links";

  // A link to a file that does not exist yet makes that file, as writing through it would.
  std::filesystem::create_symlink("kept/made.txt", folder_ / "dangling");
  ASSERT_TRUE(vtpad_files::replace_file(folder_ / "dangling", "made", 0600));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "dangling"));
  EXPECT_EQ(contents(folder_ / "kept" / "made.txt"), "made");

  std::filesystem::create_symlink("loop", folder_ / "loop");
  EXPECT_FALSE(vtpad_files::replace_file(folder_ / "loop", "x", 0600));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "loop"));
}

// A process number that no process has now: a child that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A writer killed between writing its copy and renaming it leaves the copy; the next writer
// removes it, and only what is surely such a copy.
TEST_F(PlatformSystemReplaceFile, CopiesLeftByKilledWritersAreRemovedByTheNextWriter) {
  const auto file = folder_ / "data.txt";
  { std::ofstream(file) << "old"; }
  auto copy = [&](const std::string& name) {
    std::ofstream(folder_ / name) << "half written";
    return folder_ / name;
  };
  const std::string killed = std::to_string(ended_process());
  const auto left_behind = copy("data.txt.tmp." + killed);
  const struct {
    const char* what;
    std::filesystem::path path;
  } kept[] = {
      {"a running writer's copy", copy("data.txt.tmp." + std::to_string(::getppid()))},
      {"another file's copy", copy("other.txt.tmp." + killed)},
      {"no copy's name", copy("data.txt.tmp." + killed + "x")},
      {"a copy its writer holds locked", copy("data.txt.tmp." + std::to_string(ended_process()))},
  };
  // A writer in another process-number space: its number means nothing here, its lock does.
  const int held = ::open(kept[3].path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(vtpad_files::replace_file(file, "new", 0600));
  ::close(held);
  EXPECT_EQ(contents(file), "new");
  EXPECT_FALSE(std::filesystem::exists(left_behind));
  for (const auto& [what, path] : kept) EXPECT_TRUE(std::filesystem::exists(path)) << what;
}

TEST_F(PlatformSystemReplaceFile, FailuresLeaveWhatWasThereAndNoTemporary) {
  EXPECT_FALSE(vtpad_files::replace_file(folder_ / "missing" / "data.txt", "x", 0600));
  // A rename over a folder fails after the temporary has been written.
  const auto taken = folder_ / "taken";
  std::filesystem::create_directories(taken / "inside");
  EXPECT_FALSE(vtpad_files::replace_file(taken, "x", 0600));
  EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
