/*
 * Measures the cost of one request against a session backed by the pad simulator. `run` configures
 * the simulator, builds a session whose replies go to a reply_summary, brings it to the shape's
 * starting setting with set-up requests, then times one from_client call and reads the
 * resident-size growth from /proc. send_in_process runs this here and resets the simulator;
 * send_in_child forks, runs it in the child under an alarm, and passes the outcome back through a
 * pipe as one text line that read_outcome parses.
 */
#include "one_request.hpp"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "message_text.hpp"
#include "session/session.hpp"
#include "vtpadsim_control.h"

namespace vt = websocket::applications::vtpadserver;

namespace request_cost {

namespace {

outcome failed(const std::string& why) {
  outcome o;
  o.failure = why;
  return o;
}

// What the table needs of the replies, not the replies: a large one is not kept.
class reply_summary : public vt::server_interface {
 public:
  // Every frame, events included, counts toward the largest size. Only a response sets the code:
  // for a payload holding `"TOKEN_PARAM_RETURN_CODE": "0"` the code becomes "0"; a response
  // without that key gives "none". The key must have the space after the colon to match.
  void to_client(const vt::dataframe& frame, boost::system::error_code&) override {
    const std::string_view text(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
    const std::string_view key = "\"TOKEN_PARAM_RETURN_CODE\": \"";
    const std::size_t at = text.find(key);
    std::lock_guard lock(mutex_);
    largest_ = std::max(largest_, frame.payload.size());
    if (text.find("TOKEN_TYPE_RESPONSE") == std::string_view::npos) return;  // events
    code_ = at == std::string_view::npos ? "none"
                                         : std::string(text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size()));
  }
  // Called before each request so that the code and the largest size come only from the replies to
  // that request.
  void clear() {
    std::lock_guard lock(mutex_);
    largest_ = 0;
    code_ = "none";
  }
  std::size_t largest() {
    std::lock_guard lock(mutex_);
    return largest_;
  }
  std::string code() {
    std::lock_guard lock(mutex_);
    return code_;
  }

 private:
  std::mutex mutex_;
  std::size_t largest_ = 0;
  std::string code_ = "none";
};

void send(vt::session& session, const std::string& text) {
  vt::dataframe frame;
  frame.payload.assign(text.begin(), text.end());
  session.from_client(frame);
}

// Sends a set-up request and fails unless it is answered 0.
void set_up(vt::session& session, reply_summary& replies, const std::string& cmd, const std::string& params = "") {
  replies.clear();
  send(session, request(cmd, params));
  if (replies.code() != "0") throw std::runtime_error("set-up " + cmd + " answered " + replies.code());
}

// A long signing: strokes of 100 samples across the signing area, the pen lifted after each.
void sign(int points) {
  // Example: i = 250 is stroke 2, sample 50, at x = 120 + 200 + 16 = 336. Pressure runs from 200
  // to 999, and sample 99 of each stroke has pressure 0, which ends the stroke.
  std::vector<vtpadsim_pen_point> samples;
  for (int i = 0; i < points; ++i) {
    const int stroke = i / 100, k = i % 100;
    const double x = 120 + 4 * k + (stroke % 5) * 8, y = 250 + 60 * std::sin(k / 8.0) + (stroke % 7) * 5;
    samples.push_back({x, y, k == 99 ? 0 : 200 + (i * 37) % 800, i * 2});
  }
  if (vtpadsim_inject_pen(samples.data(), static_cast<int32_t>(samples.size())) != 0)
    throw std::runtime_error("the pen samples were refused");
}

// The settings build on each other: version, search, open, signature start, signing, confirm. Each
// setting returns right after the step that reaches it, so `fresh` only sets the version.
void prepare(vt::session& session, reply_summary& replies, setting before, const limits& l) {
  set_up(session, replies, "TOKEN_CMD_SET_INTERFACE_VERSION", member(token("VERSION"), "3.1.0.0"));
  if (before == setting::fresh) return;
  set_up(session, replies, "TOKEN_CMD_SEARCH_FOR_PADS", member(token("PAD_SUBSET"), ""));
  // Chooses the API or the default request names for the open, start and confirm steps.
  const bool api = before == setting::api_pad || before == setting::api_pad_signing || before == setting::api_pad_signed;
  if (before == setting::searched) return;
  if (api) {
    set_up(session, replies, "TOKEN_CMD_API_DEVICE_OPEN", member(token("INDEX"), "0"));
  } else {
    set_up(session, replies, "TOKEN_CMD_OPEN_PAD", member(token("PAD_INDEX"), "0"));
  }
  if (before == setting::default_pad || before == setting::api_pad) return;
  set_up(session, replies, api ? "TOKEN_CMD_API_SIGNATURE_START" : "TOKEN_CMD_SIGNATURE_START");
  if (before == setting::default_pad_signing || before == setting::api_pad_signing) return;
  sign(l.signature_points);
  set_up(session, replies, api ? "TOKEN_CMD_API_SIGNATURE_CONFIRM" : "TOKEN_CMD_SIGNATURE_CONFIRM");
}

// For "VmRSS:   1234 kB" the prefix matches, stoul skips the spaces and stops at " kB", giving
// 1234. A field that is not found gives 0.
std::size_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::strlen(field)));
  return 0;
}

// The peak resident size from now on, as VmHWM tells it.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

outcome run(const shape& s, const limits& l) {
  // Fixed thresholds: freed large blocks go back to the system instead of being held for the
  // next request, so that the peak measures what the request itself needed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // For pad type 2 the configuration is {"pads":[{"type":2}]}.
  const std::string config = R"({"pads":[{"type":)" + std::to_string(s.pad_type) + "}]}";
  if (vtpadsim_configure_json(config.c_str()) != 0) return failed("the pad configuration was refused");
  reply_summary replies;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  vt::session session(&replies, &module, &slot);
  outcome result;
  try {
    prepare(session, replies, s.before, l);
  } catch (const std::exception& e) {
    result.failure = e.what();
    return result;
  }
  vtpadsim_wait_events(10000);
  vt::dataframe frame;
  {
    // The request text is built before the baseline is taken, so its own memory is not counted as
    // growth.
    const std::string text = s.message();
    frame.payload.assign(text.begin(), text.end());
  }
  result.request_bytes = frame.payload.size();
  replies.clear();
  // Freed memory is handed back before the baseline, then the peak is reset so that VmHWM starts
  // from the current size.
  malloc_trim(0);
  const std::size_t before_kib = status_kib("VmRSS:");
  reset_peak();
  const auto begin = std::chrono::steady_clock::now();
  // An exception from from_client reports "refused" in place of any reply code.
  bool refused = false;
  try {
    session.from_client(frame);
  } catch (const std::exception&) {
    refused = true;
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const std::size_t peak_kib = status_kib("VmHWM:");
  // Growth is in bytes and never negative: 50000 KiB before and a 50512 KiB peak give 524288
  // bytes.
  result.peak_growth = peak_kib > before_kib ? (peak_kib - before_kib) * 1024 : 0;
  result.reply_bytes = replies.largest();
  result.code = refused ? "refused" : replies.code();
  result.measured = true;
  return result;
}

// The outcome through the pipe as one line: measured, seconds, sizes, code, failure.
void write_outcome(int fd, const outcome& o) {
  // `measured` is written as 0 or 1, and an empty code as "-" so that the scanner still finds a
  // token. The failure text goes last because it may contain spaces.
  const std::string line = std::to_string(o.measured) + " " + std::to_string(o.seconds) + " " +
                           std::to_string(o.request_bytes) + " " + std::to_string(o.reply_bytes) + " " +
                           std::to_string(o.peak_growth) + " " + (o.code.empty() ? "-" : o.code) + " " + o.failure + "\n";
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    // A failed or empty write stops here and leaves a partial line, which the reader may reject as
    // "no outcome".
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

outcome read_outcome(int fd) {
  std::string text;
  char buffer[512];
  // Reads until end of file, which comes once every write end is closed.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  outcome o;
  int measured = 0;
  char code[64] = "";
  int consumed = 0;
  // Fewer than six converted fields means the child wrote no usable line; %n is not counted. The
  // code keeps at most 63 characters.
  if (std::sscanf(text.c_str(), "%d %lf %zu %zu %zu %63s %n", &measured, &o.seconds, &o.request_bytes, &o.reply_bytes,
                  &o.peak_growth, code, &consumed) < 6) {
    o.failure = "no outcome";
    return o;
  }
  o.measured = measured != 0;
  o.code = code;
  // The failure is everything after the code and the spaces that follow it, less its trailing
  // newlines.
  o.failure = text.substr(static_cast<std::size_t>(consumed));
  while (!o.failure.empty() && o.failure.back() == '\n') o.failure.pop_back();
  return o;
}

}  // namespace

outcome send_in_process(const shape& s, const limits& l) {
  outcome o;
  try {
    o = run(s, l);
  } catch (const std::exception& e) {
    o.failure = e.what();
  }
  // The simulator is reset after every run, also after a failure.
  vtpadsim_reset();
  return o;
}

outcome send_in_child(const shape& s, const limits& l, int timeout_seconds) {
  int fds[2];
  if (::pipe(fds) != 0) return failed("no pipe");
  const pid_t child = ::fork();
  // A failed fork closes both ends of the pipe.
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return failed("no child");
  }
  if (child == 0) {
    ::close(fds[0]);
    ::alarm(static_cast<unsigned>(timeout_seconds));
    outcome o;
    try {
      o = run(s, l);
    } catch (const std::exception& e) {
      o.failure = e.what();
    }
    write_outcome(fds[1], o);
    // _exit flushes no stdio buffers and runs no static destructors, so the buffers are flushed
    // here first.
    std::fflush(nullptr);
    ::_exit(0);  // the child's session, driver and fonts are the system's to clean up
  }
  ::close(fds[1]);
  // The parent has already closed its own write end; otherwise the read would never see end of
  // file.
  outcome o = read_outcome(fds[0]);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal is reported as not measured, whatever partial line it wrote.
  if (WIFSIGNALED(status)) {
    o.measured = false;
    o.failure = WTERMSIG(status) == SIGALRM ? "stopped after " + std::to_string(timeout_seconds) + " s"
                                            : std::string("ended by signal ") + std::to_string(WTERMSIG(status));
  }
  return o;
}

}  // namespace request_cost
