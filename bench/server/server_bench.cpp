// Benchmarks of a running VTPadServer on loopback, each printing its figures:
//  1. round trip of "TOKEN_CMD_GET_INTERFACE_VERSION", 1 and 16 clients, side by side with a
//     minimal Boost.Beast server in a process of its own that answers with the same bytes
//     (target: p50 within 1.2x); the single client shares one CPU with the server it talks to;
//  2. pen-point events from the simulated driver to one client (target: >= 20,000 events/s,
//     p99 latency below 2 ms);
//  3. resident memory of the server with 100 idle connections (target: below 64 MiB), with
//     1,000 (target: below 100 MiB), and after they have closed (target: within 10% of the
//     figure before them);
//  4. peak memory of the server while it handles one message of up to 32 MiB, for messages of
//     several shapes, a display image among them (target: below 10 times the message's size),
//     with the longest round trip of another page that asks meanwhile;
//  5. a page's round trip alone and next to a neighbour that pipelines requests as fast as it
//     can (target: p50 below 5 ms beside it);
//  6. resident memory with 16 connections that stopped in the middle of a large message;
//  7. a page's round trip while clients that take nothing hold the whole write budget in replies
//     handed to their sockets (target: the page is never closed), and how long until the server
//     has closed those clients (its limit: 10 s without progress);
//  8. two pages that take large replies at 16 and 128 KiB/s while clients that take nothing ask
//     for more than the write budget leaves (target: the pages are never closed);
//  9. four connections that hold the bound on incomplete messages with messages that advance a
//     byte every 9 s, and how soon a page's 1 MiB request is answered (target: within 12 s).
//
// usage: bench_server [--short] [--server PATH] [--requests N]
//                     [--only round-trip|memory|message|pen|neighbour|stalled|in-flight|slow-reader|dribblers]
// The server runs from PATH (default: the one built beside this program) on a free port,
// with a private runtime folder and the simulated driver's control socket in it.
// --short runs every part once with small sizes, which shows that it runs to its end; its
// figures measure nothing. A part that fails or comes up short says so, the next part runs,
// and the program ends with status 1.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "reference_server.hpp"
#include "test_folders.hpp"

namespace {

namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using clock_type = std::chrono::steady_clock;

const std::string interface_version_request =
    R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION"})";

// How long a client waits for the server's next step (an answer, a handshake, taking a
// message) before it gives up: long enough for a 32 MiB message on a loaded machine, and a
// server that stops answering ends the part instead of hanging it.
constexpr std::chrono::seconds patience{60};

// Runs the asynchronous operation that `start` begins on `io` to its end. One that has not
// ended within `limit` is ended by closing `socket`, and the wait fails.
template <class Start>
void finish_within(boost::asio::io_context& io, tcp::socket& socket, std::chrono::milliseconds limit, const char* what,
                   Start start) {
  std::optional<boost::system::error_code> result;
  start([&result](const boost::system::error_code& error, auto&&...) { result = error; });
  io.restart();
  io.run_for(limit);
  if (!result) {
    boost::system::error_code ignored;
    socket.close(ignored);
    io.restart();
    io.run();
    throw std::runtime_error(std::string(what) + ": nothing within " + std::to_string(limit.count()) + " ms");
  }
  if (*result) throw boost::system::system_error(*result, what);
}

uint16_t free_port() {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

class server_process {
 public:
  server_process(const std::string& binary, uint16_t port) : port_(port) {
    dir_ = test_support::fresh_temporary_folder("vtpad-bench").string();
    if (dir_.empty()) throw std::runtime_error("no folder for the server");
    // The server gets the search path and the sanitizers' options of the caller's environment and
    // nothing else: a caller's pad configuration, hosts file or registry would steer what is
    // measured. It prepares the PC while it runs: that stays inside the private folder.
    std::vector<std::string> variables = {
        "XDG_RUNTIME_DIR=" + dir_,         "VTPADSIM_CONTROL=" + control_socket(),
        "HOME=" + dir_,                    "XDG_CONFIG_HOME=" + dir_ + "/config",
        "APPDATA=" + dir_ + "/AppData",    "VTPAD_REGISTRY_DIR=" + dir_ + "/registry",
        "PROGRAMDATA=" + dir_ + "/ProgramData", "WINDIR=" + dir_ + "/Windows"};
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name); value != nullptr) variables.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string port_text = std::to_string(port);
    char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>(port_text.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0)
      throw std::runtime_error("cannot start " + binary);
    posix_spawn_file_actions_destroy(&actions);
    wait_until_listening();
  }
  ~server_process() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {  // a server that does not end is not waited for
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  pid_t pid() const { return pid_; }
  uint16_t port() const { return port_; }
  std::string control_socket() const { return dir_ + "/padsim.sock"; }

 private:
  void wait_until_listening() {
    for (int i = 0; i < 500; ++i) {
      boost::asio::io_context io;
      tcp::socket probe(io);
      boost::system::error_code error;
      probe.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_), error);
      if (!error) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the server does not listen");
  }

  std::string dir_;
  pid_t pid_ = 0;
  uint16_t port_;
};

struct client {
  boost::asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  boost::beast::flat_buffer buffer;

  explicit client(uint16_t port) {
    ws.next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    ws.next_layer().set_option(tcp::no_delay(true));
    finish_within(io, ws.next_layer(), patience, "handshake",
                  [this](auto done) { ws.async_handshake("127.0.0.1", "/", std::move(done)); });
    ws.text(true);
  }
  // A client whose wait failed has its socket closed: it takes no further part.
  std::string receive(std::chrono::milliseconds limit = patience) {
    buffer.consume(buffer.size());
    finish_within(io, ws.next_layer(), limit, "read", [this](auto done) { ws.async_read(buffer, std::move(done)); });
    return boost::beast::buffers_to_string(buffer.data());
  }
  void send(const std::string& text) {
    finish_within(io, ws.next_layer(), patience, "write",
                  [this, &text](auto done) { ws.async_write(boost::asio::buffer(text), std::move(done)); });
  }
  std::string ask(const std::string& text) {
    send(text);
    return receive();
  }
  // The socket's descriptor for sends and reads of one's own, which block: the waits above
  // leave it non-blocking.
  int blocking_handle() {
    ws.next_layer().non_blocking(false);
    return ws.next_layer().native_handle();
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// The clients of one server and the round trips they measured, in microseconds.
struct client_group {
  std::vector<std::unique_ptr<client>> clients;
  std::vector<double> latencies;

  client_group(uint16_t port, int count) {
    for (int c = 0; c < count; ++c) {
      clients.push_back(std::make_unique<client>(port));
      for (int i = 0; i < 50; ++i) clients.back()->ask(interface_version_request);  // warm-up
    }
  }
  // Every client asks `requests` times, all of them at once; a client's failure ends the run
  // once all have finished.
  void run(int requests) {
    std::mutex latencies_mutex;
    std::exception_ptr failure;
    std::vector<std::thread> threads;
    for (const auto& each : clients) {
      threads.emplace_back([&, cl = each.get()] {
        std::vector<double> mine;
        mine.reserve(static_cast<std::size_t>(requests));
        try {
          for (int i = 0; i < requests; ++i) {
            const auto start = clock_type::now();
            cl->ask(interface_version_request);
            mine.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - start).count());
          }
        } catch (const std::exception&) {
          std::lock_guard lock(latencies_mutex);
          failure = std::current_exception();
        }
        std::lock_guard lock(latencies_mutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
  }
};

// The two servers take turns in short rounds, so that a slow spell of the machine falls on
// both rather than on whichever ran during it.
void compare_round_trips(const char* label, uint16_t ours_port, uint16_t beast_port, int clients, int requests) {
  client_group ours(ours_port, clients), beast(beast_port, clients);
  constexpr int rounds = 20;
  for (int round = 0; round < rounds; ++round) {
    ours.run(std::max(1, requests / rounds));
    beast.run(std::max(1, requests / rounds));
  }
  const double ours_p50 = percentile(ours.latencies, 0.5), beast_p50 = percentile(beast.latencies, 0.5);
  std::printf("%s: VTPadServer p50 %8.1f us  p99 %8.1f us | Beast p50 %8.1f us  p99 %8.1f us | "
              "p50 ratio %.2f (target <= 1.20) %s\n",
              label, ours_p50, percentile(ours.latencies, 0.99), beast_p50, percentile(beast.latencies, 0.99),
              ours_p50 / beast_p50, ours_p50 <= 1.2 * beast_p50 ? "met" : "MISSED");
}

// The yardstick runs in a process of its own, as VTPadServer does, so that both pay the same
// wake-ups between processes; in the benchmark's own process it would be favoured.
class reference_process {
 public:
  explicit reference_process(const std::string& reply) {
    int to_parent[2], from_parent[2];
    if (::pipe(to_parent) != 0 || ::pipe(from_parent) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(to_parent[0]);
      ::close(from_parent[1]);
      {
        reference_server server(reply);
        const uint16_t port = server.port();
        if (::write(to_parent[1], &port, sizeof port) == sizeof port) {
          char ignored;
          while (::read(from_parent[0], &ignored, 1) > 0) {
          }
        }
      }
      ::_exit(0);
    }
    ::close(to_parent[1]);
    ::close(from_parent[0]);
    stop_fd_ = from_parent[1];
    if (::read(to_parent[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(to_parent[0]);
  }
  ~reference_process() {
    ::close(stop_fd_);
    ::waitpid(pid_, nullptr, 0);
  }
  reference_process(const reference_process&) = delete;
  reference_process& operator=(const reference_process&) = delete;
  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stop_fd_ = -1;
  uint16_t port_ = 0;
};

// Every thread of process `pid` onto the CPUs of `mask`.
void place_process(pid_t pid, const cpu_set_t& mask) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
    ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof mask, &mask);
}

// A client and a server that take turns are best served by one CPU, where the scheduler puts
// them when it can. When it does not, each wake-up crosses to a sleeping CPU, which costs tens
// of microseconds on a virtual machine without halt polling, and a run measures placement, not
// servers: so with one client both servers share one CPU with it, placed alike.
class one_shared_cpu {
 public:
  explicit one_shared_cpu(std::initializer_list<pid_t> servers) : servers_(servers) {
    ::sched_getaffinity(0, sizeof all_, &all_);
    CPU_ZERO(&one_);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &one_);
        break;
      }
    place(one_);
  }
  ~one_shared_cpu() { place(all_); }
  one_shared_cpu(const one_shared_cpu&) = delete;
  one_shared_cpu& operator=(const one_shared_cpu&) = delete;

 private:
  void place(const cpu_set_t& mask) {
    for (const pid_t server : servers_) place_process(server, mask);
    ::sched_setaffinity(0, sizeof mask, &mask);  // client threads start from this one
  }
  std::vector<pid_t> servers_;
  cpu_set_t all_{}, one_{};
};

void bench_round_trip(const server_process& server, int requests) {
  std::string reply;
  {
    client probe(server.port());
    reply = probe.ask(interface_version_request);
  }
  reference_process reference(reply);
  std::printf("== request round trip, TOKEN_CMD_GET_INTERFACE_VERSION (%zu-byte reply), %d requests per client\n",
              reply.size(), requests);
  {
    const one_shared_cpu placed{server.pid(), reference.pid()};
    compare_round_trips(" 1 client (one CPU shared by client and server)", server.port(), reference.port(), 1,
                        requests);
  }
  compare_round_trips("16 clients (placed by the scheduler)           ", server.port(), reference.port(), 16,
                      requests);
}

std::string control(const std::string& socket_path, const std::string& line) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    throw std::runtime_error("no control socket at " + socket_path);
  }
  const std::string out = line + "\n";
  if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) throw std::runtime_error("control");
  std::string answer;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') answer.push_back(c);
  ::close(fd);
  return answer;
}

struct pen_run {
  int received = 0;
  double rate = 0;
  std::vector<double> latencies;
};

// Feeds batches of points to the driver's control socket, `pause` apart, and times each event
// from the moment its batch was handed over until it arrives at the client. The pad refuses a
// point older than the one before it, so `time_ms` (the pen's clock) runs on from run to run.
// Points the driver refuses, and events that do not come within a few seconds of the one
// before, are missing from the count.
pen_run feed_pen_points(const server_process& server, client& cl, int batches, int per_batch,
                        std::chrono::microseconds pause, int& time_ms) {
  std::vector<std::atomic<clock_type::rep>> sent(static_cast<std::size_t>(batches));
  pen_run run;
  std::atomic<int> expected{batches * per_batch};
  std::atomic<int> received{0};
  clock_type::time_point last_receipt;
  std::thread reader([&] {
    try {
      while (received < expected) {
        const std::string event = cl.receive(std::chrono::seconds(5));
        if (event.find("TOKEN_CMD_SIGNATURE_POINT") == std::string::npos) continue;
        const int n = received++;
        last_receipt = clock_type::now();
        const clock_type::time_point handed_over{clock_type::duration{sent[static_cast<std::size_t>(n / per_batch)]}};
        run.latencies.push_back(std::chrono::duration<double, std::milli>(last_receipt - handed_over).count());
      }
    } catch (const std::exception&) {
    }
  });
  const auto begin = clock_type::now();
  int handed_over = 0;
  for (int b = 0; b < batches; ++b) {
    std::string line = R"({"cmd":"pen","points":[)";
    for (int i = 0; i < per_batch; ++i, ++time_ms) {
      if (i > 0) line += ",";
      line += "[" + std::to_string(100 + (time_ms % 400)) + "," + std::to_string(150 + (time_ms % 100)) + ",500," +
              std::to_string(time_ms) + "]";
    }
    line += "]}";
    const auto now = clock_type::now();
    sent[static_cast<std::size_t>(b)] = now.time_since_epoch().count();
    const std::string answer = control(server.control_socket(), line);
    if (answer != R"({"ok":true})") {
      std::printf("   the driver refused the points: %s\n", answer.c_str());
      break;
    }
    handed_over += per_batch;
    if (pause.count() > 0) std::this_thread::sleep_until(now + pause);
  }
  expected = handed_over;
  reader.join();
  run.received = received;
  run.rate = received / std::max(std::chrono::duration<double>(last_receipt - begin).count(), 1e-9);
  return run;
}

// A run that came up short ends the part.
void require_every_event(const pen_run& run, int points) {
  if (run.received < points)
    throw std::runtime_error(std::to_string(run.received) + " of " + std::to_string(points) +
                             " points arrived");
}

void bench_pen_events(const server_process& server, int flood_batches, int paced_points) {
  client cl(server.port());
  cl.ask(R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_SEARCH_FOR_PADS"})");
  const std::string opened =
      cl.ask(R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_OPEN_PAD","TOKEN_PARAM_PAD_INDEX":"0"})");
  const std::string started = cl.ask(R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_SIGNATURE_START"})");
  if (opened.find("\"TOKEN_PARAM_RETURN_CODE\": \"0\"") == std::string::npos)
    throw std::runtime_error("the pad does not open:\n" + opened);
  std::printf("== pen events to one client (signature start: %s)\n",
              started.find("\"TOKEN_PARAM_RETURN_CODE\": \"0\"") != std::string::npos ? "ok" : "refused");
  int time_ms = 0;
  // Throughput: points handed over as fast as the control socket takes them.
  constexpr int per_batch = 50;
  const pen_run flood = feed_pen_points(server, cl, flood_batches, per_batch, std::chrono::microseconds(0), time_ms);
  std::printf("throughput: %d of %d events, %.0f events/s (target >= 20000) %s\n", flood.received,
              flood_batches * per_batch, flood.rate, flood.rate >= 20000 ? "met" : "MISSED");
  require_every_event(flood, flood_batches * per_batch);
  // Latency at the pace of a fast pad (500 samples per second), where no queue builds up.
  const pen_run paced = feed_pen_points(server, cl, paced_points, 1, std::chrono::microseconds(2000), time_ms);
  const double p99 = percentile(paced.latencies, 0.99);
  std::printf("latency at 500 points/s: %d of %d events, p50 %.3f ms p99 %.3f ms (target < 2) %s\n", paced.received,
              paced_points, percentile(paced.latencies, 0.5), p99,
              p99 < 2.0 && paced.received == paced_points ? "met" : "MISSED");
  require_every_event(paced, paced_points);
}

// A figure of /proc/PID/status in KiB: "VmRSS" now, "VmHWM" the peak so far.
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

long resident_kib(pid_t pid) { return status_kib(pid, "VmRSS"); }

// Resident memory as the page tables have it now: the status line's figure is kept per CPU and
// may lag behind by megabytes, right after a large free.
long exact_resident_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line))
    if (line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
  return resident_kib(pid);
}

// Upgraded connections that send nothing, all on one I/O context of the benchmark.
class idle_connections {
 public:
  void open(uint16_t port, int count) {
    for (int i = 0; i < count; ++i) {
      auto ws = std::make_unique<websocket::stream<tcp::socket>>(io_);
      ws->next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
      finish_within(io_, ws->next_layer(), patience, "handshake",
                    [&ws](auto done) { ws->async_handshake("127.0.0.1", "/", std::move(done)); });
      if (i % 10 == 0) {  // some have answered a request, as pages do before they wait
        boost::beast::flat_buffer buffer;
        ws->text(true);
        ws->write(boost::asio::buffer(interface_version_request));
        finish_within(io_, ws->next_layer(), patience, "read",
                      [&ws, &buffer](auto done) { ws->async_read(buffer, std::move(done)); });
      }
      streams_.push_back(std::move(ws));
    }
  }
  void close_all() {
    for (auto& ws : streams_) {
      boost::system::error_code ignored;
      ws->next_layer().close(ignored);
    }
    streams_.clear();
  }

 private:
  boost::asio::io_context io_;
  std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> streams_;
};

void bench_idle_memory(const server_process& server, int few, int many) {
  {
    // The figure to return to is that of a server that has served: the code that serving
    // needs is resident from then on.
    idle_connections first;
    first.open(server.port(), 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = resident_kib(server.pid());
  idle_connections idle;
  idle.open(server.port(), few);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long hundred = resident_kib(server.pid());
  std::printf("== resident memory: %.1f MiB before, %.1f MiB with %d idle connections (target < 64) %s\n",
              before / 1024.0, hundred / 1024.0, few, hundred < 64 * 1024 ? "met" : "MISSED");
  idle.open(server.port(), many - few);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long thousand = resident_kib(server.pid());
  idle.close_all();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long after = resident_kib(server.pid());
  std::printf("   %.1f MiB with %d idle connections (target < 100) %s, %.1f MiB after they closed "
              "(target within 10%% of before) %s\n",
              thousand / 1024.0, many, thousand < 100 * 1024 ? "met" : "MISSED", after / 1024.0,
              after <= before * 11 / 10 ? "met" : "MISSED");
}

// A client that pipelines requests as fast as the server takes them and reads every reply,
// on the raw socket of an upgraded connection: one thread writes, one reads.
class pipelining_neighbour {
 public:
  explicit pipelining_neighbour(uint16_t port) : connection_(port) {
    const int fd = connection_.blocking_handle();
    // Masked with a key of zeros, which leaves the payload as it is.
    std::string one_frame = {static_cast<char>(0x81), static_cast<char>(0x80 | interface_version_request.size()),
                             0, 0, 0, 0};
    one_frame += interface_version_request;
    std::string burst;
    for (int i = 0; i < 500; ++i) burst += one_frame;
    writer_ = std::thread([this, fd, burst] {
      while (!stop_)
        for (std::size_t sent = 0; sent < burst.size() && !stop_;) {
          const ssize_t n = ::send(fd, burst.data() + sent, burst.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) return;
          sent += static_cast<std::size_t>(n);
        }
    });
    reader_ = std::thread([this, fd] {
      std::vector<char> buffer(1u << 20);
      while (!stop_) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        received_ += static_cast<std::size_t>(n);
      }
    });
  }
  ~pipelining_neighbour() {
    stop_ = true;
    ::shutdown(connection_.ws.next_layer().native_handle(), SHUT_RDWR);
    writer_.join();
    reader_.join();
  }
  pipelining_neighbour(const pipelining_neighbour&) = delete;
  pipelining_neighbour& operator=(const pipelining_neighbour&) = delete;
  std::size_t received() const { return received_; }

 private:
  client connection_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> received_{0};
  std::thread writer_, reader_;
};

std::vector<double> page_round_trips(client& page, int requests) {
  std::vector<double> latencies;
  for (int i = 0; i < requests; ++i) {
    const auto start = clock_type::now();
    page.ask(interface_version_request);
    latencies.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
  }
  return latencies;
}

void bench_neighbour_round_trip(const server_process& server, int requests) {
  client page(server.port());
  page_round_trips(page, 50);  // warm-up
  const std::vector<double> alone = page_round_trips(page, requests);
  std::printf("== a page's round trip, TOKEN_CMD_GET_INTERFACE_VERSION, %d requests\n", requests);
  std::printf("   alone:                           p50 %7.3f ms  p99 %7.3f ms\n", percentile(alone, 0.5),
              percentile(alone, 0.99));
  pipelining_neighbour neighbour(server.port());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its reads grow to their largest
  const std::size_t replies_before = neighbour.received();
  const auto start = clock_type::now();
  const std::vector<double> beside = page_round_trips(page, requests);
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  const double p50 = percentile(beside, 0.5);
  std::printf("   next to a pipelining neighbour:  p50 %7.3f ms  p99 %7.3f ms (target p50 < 5) %s; "
              "the neighbour got %.1f MiB/s of replies\n",
              p50, percentile(beside, 0.99), p50 < 5.0 ? "met" : "MISSED",
              static_cast<double>(neighbour.received() - replies_before) / (1 << 20) / seconds);
}

// Connections that send most of a large message and then stop: what the server keeps of them
// is bounded by its limit on incomplete messages of all connections together.
void bench_stalled_messages(const server_process& server, int connections, std::size_t declared) {
  const std::size_t sent = declared / 4 * 3;
  {
    client first(server.port());
    first.ask(interface_version_request);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = resident_kib(server.pid());
  std::vector<std::unique_ptr<client>> stalled;
  std::string header = {static_cast<char>(0x81), static_cast<char>(0x80 | 127)};
  for (int shift = 56; shift >= 0; shift -= 8) header += static_cast<char>(declared >> shift);
  header += std::string(4, '\0');  // masking key
  const std::string payload(sent, 'x');
  int refused = 0;
  for (int i = 0; i < connections; ++i) {
    stalled.push_back(std::make_unique<client>(server.port()));
    const int fd = stalled.back()->blocking_handle();
    const timeval send_patience{patience.count(), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_patience, sizeof send_patience);
    const std::string wire = header + payload;
    for (std::size_t done = 0; done < wire.size();) {
      const ssize_t n = ::send(fd, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        throw std::runtime_error("the server neither takes nor refuses one");
      if (n <= 0) {
        ++refused;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long with_stalled = resident_kib(server.pid());
  // The server answers a refused message with a close frame at once: count those still unseen.
  for (const auto& each : stalled) {
    char first_byte = 0;
    const int fd = each->ws.next_layer().native_handle();
    if (::recv(fd, &first_byte, 1, MSG_DONTWAIT) == 1 && (first_byte & 0x0F) == 0x8) ++refused;
  }
  const double grown = (with_stalled - before) / 1024.0;
  std::printf("== resident memory with %d stalled messages of %zu of %zu MiB: %.1f MiB (%.1f MiB before, +%.1f); "
              "%d of them refused (target: growth < 160 MiB, the bound of 128 MiB and slack) %s\n",
              connections, sent >> 20, declared >> 20, with_stalled / 1024.0, before / 1024.0, grown, refused,
              grown < 160 ? "met" : "MISSED");
}

// The sockets that process `pid` holds open.
int socket_count(pid_t pid) {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    count += std::filesystem::read_symlink(fd.path(), error).string().rfind("socket:", 0) == 0;
  }
  return count;
}

// Connects `ws` with a receive buffer of `receive_buffer` bytes, upgrades it and sends `request`.
void connect_and_ask(boost::asio::io_context& io, websocket::stream<tcp::socket>& ws, uint16_t port, int receive_buffer,
                     const std::string& request) {
  tcp::socket& socket = ws.next_layer();
  socket.open(tcp::v4());
  socket.set_option(boost::asio::socket_base::receive_buffer_size(receive_buffer));
  socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  finish_within(io, socket, patience, "handshake",
                [&ws](auto done) { ws.async_handshake("127.0.0.1", "/", std::move(done)); });
  ws.text(true);
  finish_within(io, socket, patience, "write",
                [&ws, &request](auto done) { ws.async_write(boost::asio::buffer(request), std::move(done)); });
}

// A client with a receive buffer of 4 KiB that sends one request and takes none of its reply.
class non_reader {
 public:
  non_reader(uint16_t port, const std::string& request) { connect_and_ask(io_, ws_, port, 4096, request); }
  // Once the reply has begun to arrive, the server has queued it whole.
  bool reply_began(std::chrono::milliseconds limit) {
    pollfd waiting{ws_.next_layer().native_handle(), POLLIN, 0};
    return ::poll(&waiting, 1, static_cast<int>(limit.count())) == 1;
  }

 private:
  boost::asio::io_context io_;
  websocket::stream<tcp::socket> ws_{io_};
};

// A request whose reply is `reply_size` bytes on the wire: the reply echoes the command's name.
std::string request_for_reply(uint16_t port, std::size_t reply_size) {
  const auto request_for = [](const std::string& command) {
    return R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")" + command + "\"}";
  };
  std::size_t around_a_letter = 0;
  {
    client probe(port);
    around_a_letter = probe.ask(request_for("H")).size() - 1;
  }
  return request_for(std::string(reply_size - 10 - around_a_letter, 'H'));
}

// Eight clients ask for replies of `reply_size` bytes on the wire and take none of them: each
// reply goes to its socket whole. A page asks meanwhile.
void bench_stuck_in_flight(const server_process& server, int requests, std::size_t reply_size) {
  constexpr int holders = 8;
  const std::string request = request_for_reply(server.port(), reply_size);
  client page(server.port());
  page_round_trips(page, 50);  // warm-up
  const int sockets = socket_count(server.pid());
  std::vector<std::unique_ptr<non_reader>> stuck;
  for (int i = 0; i < holders; ++i) stuck.push_back(std::make_unique<non_reader>(server.port(), request));
  for (const auto& each : stuck)
    if (!each->reply_began(patience)) throw std::runtime_error("a reply never began");
  const auto began = clock_type::now();
  // The last of those requests is handled well within this; nobody asks for room meanwhile, so
  // none of those clients gives way yet: what the server has resident then is what it holds
  // for them, besides its own.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long held = exact_resident_kib(server.pid());
  const long peak = status_kib(server.pid(), "VmHWM");
  std::vector<double> latencies;
  bool closed = false;
  try {
    latencies = page_round_trips(page, requests);
  } catch (const std::exception&) {
    closed = true;
  }
  while (socket_count(server.pid()) > sockets && clock_type::now() - began < patience)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double until_closed = std::chrono::duration<double>(clock_type::now() - began).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::printf("== a page's round trip while %d clients hold %.1f MiB in flight and take none of it: p50 %.3f ms "
              "p99 %.3f ms, %zu of %d answered (target: all, never closed) %s\n"
              "   those clients closed %.1f s after their replies began (limit: 10 s without progress); resident "
              "%.1f MiB with them (%.1f MiB more than their replies; peak %.1f MiB while their requests were "
              "handled), %.1f MiB after\n",
              holders, static_cast<double>(holders * reply_size) / (1 << 20), percentile(latencies, 0.5),
              percentile(latencies, 0.99), latencies.size(), requests, closed ? "MISSED" : "met", until_closed,
              held / 1024.0, held / 1024.0 - static_cast<double>(holders * reply_size) / (1 << 20), peak / 1024.0,
              exact_resident_kib(server.pid()) / 1024.0);
  if (closed) throw std::runtime_error("the page was closed");
}

// A page with a receive buffer of 64 KiB that asks for one large reply and takes it at a steady
// pace, a piece every eighth of a second, on a thread of its own, until it has it all, the
// server ends the connection, or it is destroyed.
class slow_reader {
 public:
  slow_reader(uint16_t port, const std::string& request, std::size_t reply_size, std::size_t bytes_per_second) {
    connect_and_ask(io_, ws_, port, 64 << 10, request);
    tcp::socket& socket = ws_.next_layer();
    socket.non_blocking(false);
    reader_ = std::thread([this, fd = socket.native_handle(), reply_size, piece = bytes_per_second / 8] {
      std::vector<char> buffer(1u << 20);
      auto next = clock_type::now();
      while (!stop_ && taken_ < reply_size) {
        const std::size_t want = std::min(hurry_ ? buffer.size() : piece, reply_size - taken_);
        const ssize_t n = ::recv(fd, buffer.data(), want, MSG_WAITALL);
        if (n <= 0) return;
        taken_ += static_cast<std::size_t>(n);
        if (hurry_) continue;
        next += std::chrono::milliseconds(125);
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~slow_reader() {
    stop_ = true;
    ::shutdown(ws_.next_layer().native_handle(), SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
  }
  slow_reader(const slow_reader&) = delete;
  slow_reader& operator=(const slow_reader&) = delete;
  std::size_t taken() const { return taken_; }
  // Takes the rest at full speed: all of the reply unless the server ended the connection
  // before it had sent it. What the server's socket still held after it closed comes first,
  // so a close shows only here.
  std::size_t take_the_rest() {
    hurry_ = true;
    reader_.join();
    return taken_;
  }

 private:
  boost::asio::io_context io_;
  websocket::stream<tcp::socket> ws_{io_};
  std::atomic<bool> stop_{false}, hurry_{false};
  std::atomic<std::size_t> taken_{0};
  std::thread reader_;
};

// Two pages take large replies at 16 and 128 KiB/s while clients that take nothing ask for
// more than the write budget leaves: those give way, the readers stay however long they take.
void bench_slow_readers(const server_process& server, std::size_t reader_reply, int holders,
                        std::size_t holder_reply, std::chrono::seconds duration) {
  const std::string reader_request = request_for_reply(server.port(), reader_reply);
  const std::string holder_request = request_for_reply(server.port(), holder_reply);
  const int sockets = socket_count(server.pid());
  const auto began = clock_type::now();
  slow_reader slower(server.port(), reader_request, reader_reply, 16 << 10),
      faster(server.port(), reader_request, reader_reply, 128 << 10);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::vector<std::unique_ptr<non_reader>> stuck;
  for (int i = 0; i < holders; ++i) stuck.push_back(std::make_unique<non_reader>(server.port(), holder_request));
  std::this_thread::sleep_until(began + duration);
  const int holders_closed = std::max(0, sockets + 2 + holders - socket_count(server.pid()));
  const double seconds = std::chrono::duration<double>(clock_type::now() - began).count();
  const double slower_rate = static_cast<double>(slower.taken()) / 1024 / seconds;
  const double faster_rate = static_cast<double>(faster.taken()) / 1024 / seconds;
  const std::size_t slower_got = slower.take_the_rest(), faster_got = faster.take_the_rest();
  const bool kept = slower_got == reader_reply && faster_got == reader_reply;
  std::printf("== two pages take replies of %.1f MB at 16 and 128 KiB/s while %d clients that take nothing ask for "
              "%.1f MB each: after %.0f s they took %.0f and %.0f KiB/s, then the rest at once: %.1f and %.1f MB "
              "(target: all, never closed) %s; %d clients closed meanwhile\n",
              static_cast<double>(reader_reply) / 1e6, holders, static_cast<double>(holder_reply) / 1e6, seconds,
              slower_rate, faster_rate, static_cast<double>(slower_got) / 1e6, static_cast<double>(faster_got) / 1e6,
              kept ? "met" : "MISSED", holders_closed);
  if (!kept) throw std::runtime_error("a page that reads was closed");
}

// Connections that send all but the last 100 bytes of a large message at once, then one byte
// every 9 s, holding the bound on incomplete messages; a page sends a 1 MiB request every
// second and is refused until they have fallen behind the pace and give way to it.
void bench_dribblers(const server_process& server, int count, std::size_t declared, std::chrono::seconds patience_left) {
  std::string header = {static_cast<char>(0x81), static_cast<char>(0x80 | 127)};
  for (int shift = 56; shift >= 0; shift -= 8) header += static_cast<char>(declared >> shift);
  header += std::string(4, '\0');  // masking key
  std::vector<std::unique_ptr<client>> dribblers;
  std::vector<int> handles;
  for (int i = 0; i < count; ++i) {
    dribblers.push_back(std::make_unique<client>(server.port()));
    handles.push_back(dribblers.back()->blocking_handle());
    const std::string wire = header + std::string(declared - 100, ' ');
    if (::send(handles.back(), wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size()))
      throw std::runtime_error("a dribbler could not send its message");
  }
  const auto began = clock_type::now();
  // The server takes the bytes that wait in its socket buffers meanwhile.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::atomic<bool> stop{false};
  std::thread dribbling([&] {
    for (auto next = began + std::chrono::seconds(9); !stop; next += std::chrono::seconds(9)) {
      while (!stop && clock_type::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (const int fd : handles) ::send(fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  });
  const std::string request = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION",)"
                              R"("TOKEN_PARAM_FILLER":")" + std::string(1u << 20, 'x') + "\"}";
  int refused = 0;
  double answered_after = -1;
  while (answered_after < 0 && clock_type::now() - began < patience_left) {
    const auto asked = clock_type::now();
    try {
      client page(server.port());
      page.ask(request);
      answered_after = std::chrono::duration<double>(clock_type::now() - began).count();
    } catch (const std::exception&) {
      ++refused;
    }
    std::this_thread::sleep_until(asked + std::chrono::seconds(1));
  }
  stop = true;
  dribbling.join();
  int gave_way = 0;
  for (const int fd : handles) {
    pollfd told{fd, POLLIN, 0};
    gave_way += ::poll(&told, 1, 0) == 1;
  }
  std::printf("== %d connections hold %zu MiB messages but for 100 bytes that come one every 9 s: a page's 1 MiB "
              "request refused %d times, answered %.1f s after they stopped (target: within 12 s, as they fall "
              "behind 8 KiB/s after 10 s) %s; %d of them gave way\n",
              count, declared >> 20, refused, answered_after,
              answered_after >= 0 && answered_after <= 12 ? "met" : "MISSED", gave_way);
  if (answered_after < 0) throw std::runtime_error("the page's request was never answered");
}

// One message of 32 MiB of the given shape: the text before the filler, the filler's
// repeated piece, and the text after it. Requests that need API mode with an open pad
// say so; the image request carries its own text.
struct message_shape {
  const char* name;
  std::string head;
  std::string piece;
  std::string tail;
  bool api_mode = false;
  std::string whole = {};
};

std::string message_of(const message_shape& shape, std::size_t size) {
  if (!shape.whole.empty()) return shape.whole;
  std::string text = shape.head;
  text.reserve(size);
  while (text.size() + shape.piece.size() + shape.tail.size() <= size) text += shape.piece;
  text.append(size - text.size() - shape.tail.size(), ' ');
  return text + shape.tail;
}

std::string base64_of(const std::vector<uint8_t>& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t chunk = static_cast<uint32_t>(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? static_cast<uint32_t>(bytes[i + 2]) : 0);
    text += alphabet[chunk >> 18 & 63];
    text += alphabet[chunk >> 12 & 63];
    text += i + 1 < bytes.size() ? alphabet[chunk >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
  }
  return text;
}

// A 24-bit BMP of `side` by `side` pixels in a colour gradient: what a page that shows a
// photograph on the pad sends.
std::vector<uint8_t> bmp_of(uint32_t side) {
  const uint32_t row = (side * 3 + 3) / 4 * 4, pixels = row * side, header = 54;
  std::vector<uint8_t> bmp(header + pixels);
  const auto put32 = [&bmp](std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, header + pixels);
  put32(10, header);
  put32(14, 40);
  put32(18, side);
  put32(22, side);
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, pixels);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side * 3; ++x) bmp[header + y * row + x] = static_cast<uint8_t>(x + y);
  return bmp;
}

// A display image in base64; one of 2,700 pixels a side is 27.8 MiB, the largest that the
// pad's decoder takes in BMP.
std::string display_image_request(uint32_t side) {
  return R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_API_DISPLAY_SET_IMAGE",)"
         R"("TOKEN_PARAM_X_POS":"0","TOKEN_PARAM_Y_POS":"0","TOKEN_PARAM_BITMAP":")" +
         base64_of(bmp_of(side)) + "\"}";
}

// Reads until the reply to the interface-version request that follows every big message:
// some shapes are answered, some are not, some give an event.
std::size_t read_through_version_reply(client& cl) {
  std::size_t received = 0;
  for (;;) {
    const std::string message = cl.receive();
    received += message.size();
    if (message.find("\"TOKEN_CMD_GET_INTERFACE_VERSION\"") != std::string::npos && message.size() < 4096)
      return received - message.size();
  }
}

void bench_message_memory(const std::string& binary, std::size_t size, uint32_t image_side) {
  const std::string request_head = R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")";
  const message_shape shapes[] = {
      {"array of numbers", "[1", ",1", "]"},
      {"object of short members", R"({"a0":"")", R"(,"a":"")", "}"},
      {"one long text value", request_head + R"(TOKEN_CMD_GET_INTERFACE_VERSION","TOKEN_PARAM_FILLER":")", "x", "\"}"},
      {"long command name (echoed)", request_head, "C", "\"}"},
      {"long API command name (echoed)", request_head + "TOKEN_CMD_API_", "C", "\"}"},
      {"unknown message type", R"({"TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION","TOKEN_TYPE":")", "T", "\"}"},
      {"version text of dots", request_head + R"(TOKEN_CMD_SET_INTERFACE_VERSION","TOKEN_PARAM_VERSION":")", ".",
       "\"}"},
      {"text of escapes", request_head + R"(TOKEN_CMD_GET_INTERFACE_VERSION","TOKEN_PARAM_FILLER":")", "\\u00e4", "\"}"},
      {"no JSON", "", "no json ", ""},
      {"long member name", request_head + R"(TOKEN_CMD_GET_INTERFACE_VERSION",")", "k", R"(":"v"})"},
      {"long pad subset", request_head + R"(TOKEN_CMD_SEARCH_FOR_PADS","TOKEN_PARAM_PAD_SUBSET":")", "A", "\"}"},
      {"long port list", request_head + R"(TOKEN_CMD_API_DEVICE_SET_COM_PORT","TOKEN_PARAM_PORT_LIST":")", "7", "\"}"},
      {"display image (API mode)", "", "", "", true, display_image_request(image_side)},
  };
  std::printf("== peak memory while one message of up to %zu MiB is handled (target: below 10 times its size)\n",
              size >> 20);
  for (const message_shape& shape : shapes) {
    const server_process server(binary, free_port());
    client cl(server.port());
    cl.ws.read_message_max(64u << 20);  // the echoed command name comes back whole
    if (shape.api_mode) {
      cl.ask(R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_API_DEVICE_GET_COUNT"})");
      cl.ask(R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"TOKEN_CMD_API_DEVICE_OPEN","TOKEN_PARAM_INDEX":"0"})");
    }
    cl.ask(interface_version_request);
    client other(server.port());
    other.ask(interface_version_request);
    const std::string message = message_of(shape, size);
    const long before = status_kib(server.pid(), "VmHWM");
    const auto start = clock_type::now();
    // Another page asks again and again while the message is sent and handled: its longest
    // round trip is how long it waited behind the message.
    std::atomic<bool> handled{false};
    double waited = 0;
    std::exception_ptr failure, other_failure;
    std::thread asking([&] {
      try {
        while (!handled) {
          const auto asked = clock_type::now();
          other.ask(interface_version_request);
          waited = std::max(waited, std::chrono::duration<double, std::milli>(clock_type::now() - asked).count());
        }
      } catch (const std::exception&) {
        other_failure = std::current_exception();
      }
    });
    std::size_t answer = 0;
    try {
      cl.send(message);
      cl.send(interface_version_request);
      answer = read_through_version_reply(cl);
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    handled = true;
    asking.join();
    if (failure) std::rethrow_exception(failure);
    if (other_failure) std::rethrow_exception(other_failure);
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    const long peak = status_kib(server.pid(), "VmHWM");
    const double mib = static_cast<double>(message.size()) / (1 << 20);
    std::printf("   %-31s %4.1f MiB: peak %6.1f MiB (%4.1f times; %.1f MiB before) %s; %5.2f s, answer %zu bytes; "
                "another page waited up to %.0f ms\n",
                shape.name, mib, peak / 1024.0, peak / 1024.0 / mib, before / 1024.0,
                peak / 1024.0 < 10 * mib ? "met" : "MISSED", seconds, answer, waited);
  }
}

// What each part handles: the full sizes, or small ones for a short run.
struct sizes {
  int requests;
  int idle_few, idle_many;
  std::size_t message;
  uint32_t image_side;
  int flood_batches, paced_points;
  int stalled;
  std::size_t stalled_declared;
  // Eight such replies fill the write budget to 104 bytes short of its 256 MiB. A short run's
  // are still larger than what a socket's own buffer takes in.
  std::size_t in_flight_reply;
  // Two slow readers' replies, and the clients that take nothing beside them with theirs:
  // together more than the write budget.
  std::size_t slow_reader_reply;
  int slow_reader_holders;
  std::size_t slow_reader_holder_reply;
  std::chrono::seconds slow_reader_duration;
  // Four dribblers' messages fill the bound on incomplete messages.
  std::size_t dribbler_declared;
  std::chrono::seconds dribbler_patience;
};
constexpr sizes full_sizes{2000, 100, 1000, 32u << 20, 2700, 400, 1000, 16, 32u << 20, ((256u << 20) - 104) / 8,
                           33'000'000, 60, 4'400'175, std::chrono::seconds(30), 32u << 20, std::chrono::seconds(40)};
constexpr sizes short_sizes{100, 10, 100, 1u << 20, 300, 20, 50, 4, 4u << 20, 8u << 20,
                            4'000'000, 4, 1'000'000, std::chrono::seconds(3), 1u << 20, std::chrono::seconds(5)};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as it is measured
  std::string binary = VTPAD_SERVER_BINARY;
  bool short_run = false;
  int requests = 0;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--short")
      short_run = true;
    else if (argument == "--server" && i + 1 < argc)
      binary = argv[++i];
    else if (argument == "--requests" && i + 1 < argc)
      requests = std::atoi(argv[++i]);
    else if (argument == "--only" && i + 1 < argc)
      only = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench_server [--short] [--server PATH] [--requests N] [--only PART]\n");
      return 2;
    }
  }
  sizes size = short_run ? short_sizes : full_sizes;
  if (requests > 0) size.requests = requests;
  if (short_run) std::printf("short run: small sizes, the figures measure nothing\n");
  int failed = 0;
  // Each part gets a fresh server, so one does not disturb the next.
  const auto part = [&](const char* name, const auto& run) {
    if (!only.empty() && only != name) return;
    try {
      run();
    } catch (const std::exception& e) {
      std::printf("== %s: FAILED: %s\n", name, e.what());
      ++failed;
    }
  };
  part("round-trip", [&] { bench_round_trip(server_process(binary, free_port()), size.requests); });
  part("memory", [&] { bench_idle_memory(server_process(binary, free_port()), size.idle_few, size.idle_many); });
  part("message", [&] { bench_message_memory(binary, size.message, size.image_side); });
  part("pen", [&] { bench_pen_events(server_process(binary, free_port()), size.flood_batches, size.paced_points); });
  part("neighbour", [&] { bench_neighbour_round_trip(server_process(binary, free_port()), size.requests); });
  part("stalled", [&] { bench_stalled_messages(server_process(binary, free_port()), size.stalled, size.stalled_declared); });
  part("in-flight",
       [&] { bench_stuck_in_flight(server_process(binary, free_port()), size.requests, size.in_flight_reply); });
  part("slow-reader", [&] {
    bench_slow_readers(server_process(binary, free_port()), size.slow_reader_reply, size.slow_reader_holders,
                       size.slow_reader_holder_reply, size.slow_reader_duration);
  });
  part("dribblers",
       [&] { bench_dribblers(server_process(binary, free_port()), 4, size.dribbler_declared, size.dribbler_patience); });
  return failed == 0 ? 0 : 1;
}
