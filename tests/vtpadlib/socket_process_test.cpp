// The control socket seen from another process: the driver runs in a host process of its own
// (socket_host.cpp), so that its file-descriptor limit and its end can be chosen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

#if defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer);
#else
constexpr bool sanitized = false;
#endif

std::string test_path(const std::string& name) {
  return std::string(VTPADSIM_TEST_SOCKET_DIR) + "/" + name + "_" + std::to_string(::getpid());
}

std::string slurp(const fs::path& file) {
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

int connect_to(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One request on a new connection; the answer line, or "(no answer)" after ten seconds.
std::string ask(const std::string& path, const std::string& line) {
  const int fd = connect_to(path);
  if (fd < 0) return "(no connection)";
  const std::string bytes = line + "\n";
  std::string reply = "(no answer)";
  if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    std::string received;
    pollfd ready{fd, POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, 10000) == 1 && ::read(fd, &c, 1) == 1) {
      if (c == '\n') {
        reply = received;
        break;
      }
      received += c;
    }
  }
  ::close(fd);
  return reply;
}

// The host process with VTPADSIM_CONTROL set to the path; its standard error goes to a file.
class host_process {
 public:
  host_process(const std::string& control_path, const std::string& descriptor_limit = "")
      : stderr_file_(control_path + ".stderr") {
    int to_host[2];
    int from_host[2];
    EXPECT_EQ(::pipe(to_host), 0);
    EXPECT_EQ(::pipe(from_host), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_host[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_host[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&actions, to_host[1]);
    posix_spawn_file_actions_addclose(&actions, from_host[0]);
    std::vector<std::string> environment = {"VTPADSIM_CONTROL=" + control_path};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "VTPADSIM_CONTROL=", 17) != 0) environment.emplace_back(*entry);
    }
    std::vector<char*> env;
    for (auto& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = VTPADSIM_SOCKET_HOST;
    std::string limit = descriptor_limit;
    std::vector<char*> args{program.data()};
    if (!limit.empty()) args.push_back(limit.data());
    args.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_host[0]);
    ::close(from_host[1]);
    stdin_ = to_host[1];
    // Wait for "ready": the library has loaded and its socket (if any) serves.
    pollfd ready{from_host[0], POLLIN, 0};
    char buffer[16] = {};
    ready_ = ::poll(&ready, 1, 20000) == 1 && ::read(from_host[0], buffer, sizeof buffer) > 0;
    ::close(from_host[0]);
  }
  ~host_process() { end(); }
  host_process(const host_process&) = delete;
  host_process& operator=(const host_process&) = delete;

  bool ready() const { return ready_; }

  // Closes its standard input and waits for its normal end; gives its exit status.
  int end() {
    if (pid_ <= 0) return status_;
    ::close(stdin_);
    ::waitpid(pid_, &status_, 0);
    pid_ = 0;
    return status_;
  }

  std::string standard_error() const { return slurp(stderr_file_); }

 private:
  std::string stderr_file_;
  pid_t pid_ = 0;
  int stdin_ = -1;
  int status_ = -1;
  bool ready_ = false;
};

const char* unknown_command = R"({"cmd":"fly"})";
const char* unknown_command_answer = R"({"ok":false,"error":"unknown command \"fly\""})";

TEST(vtpadlib_socket_process, serving_goes_on_after_the_process_ran_out_of_descriptors) {
  // UBSan checks a virtual call it meets for the first time through a pipe of its own; with no
  // descriptor left it reports a sound call as undefined.
  if (sanitized) GTEST_SKIP() << "the sanitizers' own checks need descriptors and misreport without them";
  const std::string path = test_path("vtpadsim_fd.sock");
  host_process host(path, "32");
  ASSERT_TRUE(host.ready()) << host.standard_error();
  // More clients than the host has descriptors: accepting fails while they wait.
  std::vector<int> clients;
  for (int i = 0; i < 200; ++i) {
    const int fd = connect_to(path);
    ASSERT_GE(fd, 0) << "client " << i;
    clients.push_back(fd);
  }
  for (const int fd : clients) ::close(fd);
  EXPECT_EQ(ask(path, unknown_command), unknown_command_answer);
  EXPECT_EQ(host.end(), 0) << host.standard_error();
}

// What the first counted pad shows, into the file.
std::string dump_request(const std::string& file) {
  return R"({"cmd":"dump","memory":0,"index":0,"file":")" + file + "\"}";
}

// Whoever reaches the socket drives the pad and writes files as the host's user: the socket and
// the files it dumps are that user's alone, even when the host runs under umask 000.
TEST(vtpadlib_socket_process, the_socket_and_new_dumps_are_private_under_a_loose_umask) {
  const std::string path = test_path("vtpadsim_umask.sock");
  const std::string dump = test_path("vtpadsim_umask_dump.png");
  const mode_t before = ::umask(0);
  host_process host(path);
  ::umask(before);
  ASSERT_TRUE(host.ready()) << host.standard_error();
  struct stat found {};
  ASSERT_EQ(::lstat(path.c_str(), &found), 0);
  EXPECT_TRUE(S_ISSOCK(found.st_mode));
  EXPECT_EQ(found.st_mode & 07777, 0600u);

  EXPECT_EQ(ask(path, dump_request(dump)), R"({"ok":true})");
  ASSERT_EQ(::stat(dump.c_str(), &found), 0);
  EXPECT_EQ(found.st_mode & 07777, 0600u);
  // A file that is there already keeps the mode its owner gave it.
  ASSERT_EQ(::chmod(dump.c_str(), 0644), 0);
  EXPECT_EQ(ask(path, dump_request(dump)), R"({"ok":true})");
  ASSERT_EQ(::stat(dump.c_str(), &found), 0);
  EXPECT_EQ(found.st_mode & 07777, 0644u);
  EXPECT_EQ(host.end(), 0);
  fs::remove(dump);
}

// A link at the dump path would let a client overwrite any file the host's user may write.
TEST(vtpadlib_socket_process, dump_refuses_a_link_and_what_is_no_file) {
  const std::string path = test_path("vtpadsim_link.sock");
  const std::string target = test_path("vtpadsim_link_target.txt");
  const std::string link = test_path("vtpadsim_link.png");
  const std::string fifo = test_path("vtpadsim_fifo.png");
  std::ofstream(target) << "precious";
  fs::create_symlink(target, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  host_process host(path);
  ASSERT_TRUE(host.ready()) << host.standard_error();
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {link, link + " cannot be written: it is a symbolic link, which is not followed"},
      {fifo, fifo + " cannot be written: "},  // no reader: refused at once, not waited on
      {std::string(VTPADSIM_TEST_SOCKET_DIR), std::string(VTPADSIM_TEST_SOCKET_DIR) + " cannot be written: "},
  };
  for (const auto& [file, reason] : cases) {
    const std::string reply = ask(path, dump_request(file));
    EXPECT_EQ(reply.rfind(R"({"ok":false,"error":")" + reason, 0), 0u) << reply;
  }
  EXPECT_EQ(slurp(target), "precious");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(host.end(), 0);
  fs::remove(link);
  fs::remove(fifo);
  fs::remove(target);
}

TEST(vtpadlib_socket_process, a_file_at_the_path_is_left_alone_and_no_socket_starts) {
  const std::string path = test_path("vtpadsim_foreign.txt");
  std::ofstream(path) << "not a socket";
  {
    host_process host(path);
    ASSERT_TRUE(host.ready());
    EXPECT_EQ(host.end(), 0);
    const std::string message = host.standard_error();
    EXPECT_NE(message.find("vtpadsim: control socket " + path + " cannot be opened"), std::string::npos) << message;
    EXPECT_NE(message.find("no socket"), std::string::npos) << message;
  }
  EXPECT_EQ(slurp(path), "not a socket") << "neither at load nor at the end";
  fs::remove(path);
}

TEST(vtpadlib_socket_process, only_the_socket_the_process_made_is_removed_at_its_end) {
  const std::string path = test_path("vtpadsim_own.sock");
  {
    host_process host(path);
    ASSERT_TRUE(host.ready());
    EXPECT_EQ(ask(path, unknown_command), unknown_command_answer);
    EXPECT_EQ(host.end(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "its own socket is gone";
  }
  {
    host_process host(path);
    ASSERT_TRUE(host.ready());
    // Someone else takes the path over while the host runs.
    fs::remove(path);
    std::ofstream(path) << "someone else's";
    EXPECT_EQ(host.end(), 0);
  }
  EXPECT_EQ(slurp(path), "someone else's");
  fs::remove(path);
}

TEST(vtpadlib_socket_process, a_socket_left_behind_is_replaced_but_a_served_one_is_not) {
  const std::string path = test_path("vtpadsim_stale.sock");
  {
    // A socket file that nobody serves any more, as a process that was killed leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  host_process serving(path);
  ASSERT_TRUE(serving.ready());
  EXPECT_EQ(ask(path, unknown_command), unknown_command_answer);
  {
    host_process second(path);
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(second.end(), 0);
    EXPECT_NE(second.standard_error().find("another process serves"), std::string::npos) << second.standard_error();
  }
  EXPECT_EQ(ask(path, unknown_command), unknown_command_answer) << "the first host still serves";
  EXPECT_EQ(serving.end(), 0);
}

}  // namespace
