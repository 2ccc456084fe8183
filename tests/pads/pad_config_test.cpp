// PadConfig.ini: where it is looked for, which section counts, and the port-selection string.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <optional>
#include <sstream>

#include <boost/property_tree/ini_parser.hpp>

#include "config/config_folders.hpp"
#include "config/pad_config.hpp"
#include "system_control.h"
#include "test_folders.hpp"

namespace vt = websocket::applications::vtpadserver;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder tree, and PROGRAMDATA and APPDATA point into it, so the only
// PadConfig.ini a search can meet is one the test wrote.
class PadConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_support::fresh_folder("pad-config");
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "programdata");
    fs::create_directories(root_ / "appdata");
    ::setenv("PROGRAMDATA", (root_ / "programdata").c_str(), 1);
    ::setenv("APPDATA", (root_ / "appdata").c_str(), 1);
    // Fixed names make the lookup predictable: PADHOST is the section the computer file prefers
    // and first.last is the user's own section name.
    vtpad_system_control::set_computer_name(L"PADHOST");
    vtpad_system_control::set_user_name(L"first.last");
  }
  void TearDown() override {
    // This undoes the names set in SetUp; one test passes an empty name instead, which stands for
    // an unknown computer name.
    vtpad_system_control::set_computer_name(std::nullopt);
    vtpad_system_control::set_user_name(std::nullopt);
    ::unsetenv("PROGRAMDATA");
    ::unsetenv("APPDATA");
    fs::remove_all(root_);
  }

  // The file goes to folder/Vantorel/VTPadServer/PadConfig.ini and any folders are made first;
  // writing again overwrites it, because the stream truncates.
  fs::path write(const char* folder, const std::string& text) {
    const fs::path dir = root_ / folder / "Vantorel" / "VTPadServer";
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned and read.
    std::ofstream(dir / "PadConfig.ini") << text;
    return dir / "PadConfig.ini";
  }

  fs::path root_;
};

// This parses the keys as one INI section named S and converts it straight away, so the key rules
// are checked without any file or folder.
std::wstring from_section(const std::string& keys) {
  std::istringstream text("[S]\n" + keys);
  boost::property_tree::ptree ini;
  boost::property_tree::ini_parser::read_ini(text, ini);
  return vt::set_device_set_com_port_string_from_ini_values(ini, "S");
}

// USB counts only as yes, in any case. Serial ports are upper-cased and their empty entries
// dropped. "all" stays lowercase, while "none" gives nothing. Each IP gets an IP= prefix. The
// result is always in the order HID, serial, IP, whatever the key order; the last case traces
// "IPs=pad-a;;pad-b, SerialPorts=com3, USB=yes" to "HID;COM3;IP=PAD-A;IP=PAD-B".
TEST(PadConfigKeys, PortSelectionStringFromTheKeys) {
  const struct {
    const char* keys;
    const wchar_t* expected;
  } cases[] = {
      {"", L""},
      {"USB=yes\n", L"HID"},
      {"USB=Yes\n", L"HID"},
      {"USB=YES\n", L"HID"},
      {"USB=no\n", L""},
      {"USB=true\n", L""},
      {"SerialPorts=;com1;;com4;\n", L"COM1;COM4"},
      {"SerialPorts=all\n", L"all"},
      {"SerialPorts=none\n", L""},
      {"IPs=192.168.0.5\n", L"IP=192.168.0.5"},
      {"USB=YES\nIPs=192.168.0.5\n", L"HID;IP=192.168.0.5"},
      {"USB=YES\nSerialPorts=ALL\nIPs=NONE\n", L"HID;all"},
      {"IPs=pad-a;;pad-b\nSerialPorts=com3\nUSB=yes\n", L"HID;COM3;IP=PAD-A;IP=PAD-B"},
  };
  for (const auto& c : cases) {
    // Streaming the keys names the failing case in the output.
    EXPECT_EQ(from_section(c.keys), c.expected) << c.keys;
  }
}

// An empty tree has no CurrentUser section, and the result matches an empty section: an empty
// string.
TEST(PadConfigKeys, MissingSectionTakesTheDefaults) {
  boost::property_tree::ptree ini;
  EXPECT_EQ(vt::set_device_set_com_port_string_from_ini_values(ini, "CurrentUser"), L"");
}

TEST_F(PadConfig, NoFileInEitherFolderGivesNothing) {
  const auto found = vt::get_device_set_com_port_string();
  EXPECT_EQ(found.com_ports, L"");
  EXPECT_EQ(found.file, L"");
  EXPECT_EQ(found.section, L"");
}

// The computer file is read first, but its CurrentUser section gives an empty string, so the
// search goes on to the user file. The reported path joins the folder with backslashes even on
// Linux.
TEST_F(PadConfig, ComputerFileThatYieldsNothingFallsThroughToTheUserFile) {
  write("programdata", "[CurrentUser]\nUSB=no\n");
  write("appdata", "[CurrentUser]\nUSB=yes\n");
  const auto found = vt::get_device_set_com_port_string();
  EXPECT_EQ(found.com_ports, L"HID");
  EXPECT_EQ(found.section, L"CurrentUser");
  EXPECT_EQ(found.file, (root_ / "appdata").wstring() + L"\\Vantorel\\VTPadServer\\PadConfig.ini");
}

// Inside the computer file, the computer's section wins over the user's, even when the user's
// comes first.
TEST_F(PadConfig, ComputerSectionComesBeforeTheUserSection) {
  write("programdata", "[first.last]\nSerialPorts=com2\n[PADHOST]\nSerialPorts=com1\n");
  const auto found = vt::get_device_set_com_port_string();
  EXPECT_EQ(found.com_ports, L"COM1");
  EXPECT_EQ(found.section, L"PADHOST");
}

// With no computer section, the user-named section beats CurrentUser. The dot is property_tree's
// default path separator, so this name checks that the section lookup does not split it.
TEST_F(PadConfig, UserSectionWithADotInItsName) {
  write("programdata", "[CurrentUser]\nSerialPorts=com9\n[first.last]\nSerialPorts=com2\n");
  const auto found = vt::get_device_set_com_port_string();
  EXPECT_EQ(found.com_ports, L"COM2");
  EXPECT_EQ(found.section, L"first.last");
}

// Lower-case spellings of PADHOST and CurrentUser match nothing in either file.
TEST_F(PadConfig, SectionNamesMatchWithCase) {
  write("programdata", "[padhost]\nUSB=yes\n[currentuser]\nUSB=yes\n");
  write("appdata", "[currentuser]\nUSB=yes\n");
  EXPECT_EQ(vt::get_device_set_com_port_string().com_ports, L"");
}

// In the user file, a section named after the computer is ignored.
TEST_F(PadConfig, UserFileReadsOnlyCurrentUser) {
  write("appdata", "[PADHOST]\nUSB=yes\n[CurrentUser]\nIPs=10.0.0.7\n");
  EXPECT_EQ(vt::get_device_set_com_port_string().com_ports, L"IP=10.0.0.7");
}

// Boost's read_ini throws on a duplicate section, so the computer file counts as unreadable and
// the user file's "all" is the answer.
TEST_F(PadConfig, RejectedComputerFileLetsTheUserFileDecide) {
  write("programdata", "[CurrentUser]\nUSB=yes\n[CurrentUser]\nUSB=yes\n");  // duplicate section
  write("appdata", "[CurrentUser]\nSerialPorts=all\n");
  EXPECT_EQ(vt::get_device_set_com_port_string().com_ports, L"all");
}

// With an empty computer name, the computer file is skipped whole, its CurrentUser section
// included. Since there is no user file, the result is empty.
TEST_F(PadConfig, UnknownComputerNameSkipsTheComputerFile) {
  vtpad_system_control::set_computer_name(L"");
  write("programdata", "[CurrentUser]\nUSB=yes\n");
  EXPECT_EQ(vt::get_device_set_com_port_string().com_ports, L"");
}

// A trailing backslash on the folder variable does not double the separator. An existing folder
// without the file gives an empty path.
TEST_F(PadConfig, OneBackslashBetweenFolderAndRelativePath) {
  write("programdata", "[CurrentUser]\nUSB=yes\n");
  const std::wstring folder = (root_ / "programdata").wstring();
  ::setenv("PROGRAMDATA", (root_ / "programdata").string().append("\\").c_str(), 1);
  EXPECT_EQ(vt::find_pad_config_file(L"PROGRAMDATA"), folder + L"\\Vantorel\\VTPadServer\\PadConfig.ini");
  ::setenv("PROGRAMDATA", (root_ / "programdata").c_str(), 1);
  EXPECT_EQ(vt::find_pad_config_file(L"PROGRAMDATA"), folder + L"\\Vantorel\\VTPadServer\\PadConfig.ini");
  EXPECT_EQ(vt::find_pad_config_file(L"APPDATA"), L"");  // no file there
}

// Something other than a regular file in the file's place counts as no file, and asking for it
// does not wait: a FIFO would hold the server's one thread until something writes to it.
TEST_F(PadConfig, OnlyARegularFileIsReadAsTheFile) {
  // The user file answers HID, so a result of HID shows that the search went past the FIFO.
  write("appdata", "[CurrentUser]\nUSB=yes\n");
  const fs::path dir = root_ / "programdata" / "Vantorel" / "VTPadServer";
  fs::create_directories(dir);
  const fs::path fifo = dir / "PadConfig.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Running the search on its own thread lets a blocking open show up as a timeout rather than a
  // hung test.
  auto found = std::async(std::launch::async, [] { return vt::get_device_set_com_port_string(); });
  if (found.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the search waits for a writer to the FIFO";
    // A reading open of a FIFO waits until a writer opens it, so this loop of brief writers frees
    // the search thread and lets the test end after reporting the failure.
    do {  // a writer that comes and goes lets each waiting open go on
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    } while (found.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
  }
  const auto selection = found.get();
  EXPECT_EQ(selection.com_ports, L"HID");
  EXPECT_EQ(selection.file, (root_ / "appdata").wstring() + L"\\Vantorel\\VTPadServer\\PadConfig.ini");
  EXPECT_EQ(vt::find_pad_config_file(L"PROGRAMDATA"), L"");

  fs::remove(fifo);
  // A folder standing in the file's place must count as no file too.
  fs::create_directories(fifo);  // a folder of that name
  EXPECT_EQ(vt::find_pad_config_file(L"PROGRAMDATA"), L"");
  EXPECT_EQ(vt::get_device_set_com_port_string().com_ports, L"HID");
}

// Sets a variable for one scope and puts back what was there, so that no later test meets it.
class scoped_variable {
 public:
  // The old value is taken before the new one is set, so the destructor restores it. If the
  // variable was unset, old_ stays empty and the destructor unsets it again.
  scoped_variable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    set(value);
  }
  ~scoped_variable() { set(old_); }
  // A copy would restore the variable a second time, after the original may already have done so.
  scoped_variable(const scoped_variable&) = delete;
  scoped_variable& operator=(const scoped_variable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The computer's stand-in, /etc, is only named here, never read: the machine's own file
// must not decide what a test sees.
TEST_F(PadConfig, UnsetFoldersHaveTheirLinuxStandIns) {
  {
    const scoped_variable programdata("PROGRAMDATA", std::nullopt);
    EXPECT_EQ(vt::config_folder(L"PROGRAMDATA"), std::optional<std::wstring>(L"/etc"));
  }
  // APPDATA stays unset for the rest of the test. XDG_CONFIG_HOME is used first, and failing that,
  // HOME/.config.
  const scoped_variable appdata("APPDATA", std::nullopt);
  {
    const scoped_variable xdg("XDG_CONFIG_HOME", (root_ / "appdata").string());
    EXPECT_EQ(vt::config_folder(L"APPDATA"), std::optional<std::wstring>((root_ / "appdata").wstring()));
    write("appdata", "[CurrentUser]\nUSB=yes\n");
    EXPECT_EQ(vt::get_device_set_com_port_string().com_ports, L"HID");
  }
  {
    const scoped_variable xdg("XDG_CONFIG_HOME", std::nullopt);
    const scoped_variable home("HOME", (root_ / "home").string());
    EXPECT_EQ(vt::config_folder(L"APPDATA"), std::optional<std::wstring>((root_ / "home" / ".config").wstring()));
    // root_/home is never created, so no user file can be found there.
    EXPECT_EQ(vt::get_device_set_com_port_string().com_ports, L"") << "no file under the home folder";
  }
  // A name that is neither folder variable has no folder at all.
  EXPECT_EQ(vt::config_folder(L"NO_SUCH_FOLDER_VARIABLE"), std::nullopt);
}

}  // namespace
