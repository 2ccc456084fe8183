// What one request costs the server, whatever its shape: for every command that the session,
// the default pad, the API pad and API mode answer, the largest and most awkward requests the
// limits allow (messages of 32 MiB; the most values, 100,000, and the fixed allowance of values,
// each in the least room that the size limit on values leaves them, made up with spaces; the most
// blocks or fields, the largest font sizes, image sizes and pen widths), each sent to a fresh session, with a pad open where the
// command needs one, in a child process of its own. Per command: the longest time a request held
// the thread that runs session::from_client (in the server, its one I/O thread: every other page
// waits that long), and the most resident memory it took above what the process held before, as
// a multiple of the message's size (the request, its largest reply or the pixels an image in it
// decodes to, whichever is larger); each with the shape that did it.
// Targets: every request within 2 s and within 10 times its size (or 16 MiB, which a fresh
// process spends once on fonts, codecs and the driver); where rendering or encoding an image is
// the work itself, a shape may instead stay within 2 times the time and the memory of the
// command's plain shape of the same image.
// usage: bench_request_cost [--short] [--verbose] [--only TEXT]; --short builds every shape
// small (small messages, few values, small images) and sends every tenth in this process, which
// shows that they run to their end; its figures measure nothing. --verbose prints every shape; --only sends the shapes whose command or name hold TEXT.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "one_request.hpp"
#include "shapes.hpp"
#include "test_folders.hpp"

namespace rc = request_cost;

namespace {

struct measured_shape {
  const rc::shape* shape;
  rc::outcome outcome;
  std::size_t size() const { return std::max({outcome.request_bytes, outcome.reply_bytes, shape->decoded_bytes}); }
  double times_size() const { return size() ? static_cast<double>(outcome.peak_growth) / static_cast<double>(size()) : 0; }
};

constexpr double most_seconds = 2.0;
constexpr double most_times_size = 10.0;
constexpr double most_times_baseline = 2.0;
// Below this a request meets the memory target whatever its size: a fresh process pays a few MiB
// once for the fonts, the codecs and the driver's first use of a pad.
constexpr std::size_t least_counted = std::size_t{16} << 20;

const measured_shape* baseline_of(const measured_shape& m, const std::vector<measured_shape>& all) {
  if (m.shape->baseline.empty()) return nullptr;
  for (const measured_shape& other : all)
    if (other.shape->command == m.shape->command && other.shape->name == m.shape->baseline && other.outcome.measured)
      return &other;
  return nullptr;
}

bool time_met(const measured_shape& m, const std::vector<measured_shape>& all) {
  if (!m.outcome.measured) return false;
  if (m.outcome.seconds <= most_seconds || m.shape->name == m.shape->baseline) return true;
  const measured_shape* base = baseline_of(m, all);
  return base != nullptr && m.outcome.seconds <= most_times_baseline * std::max(base->outcome.seconds, 0.001);
}

bool memory_met(const measured_shape& m, const std::vector<measured_shape>& all) {
  if (!m.outcome.measured) return false;
  if (m.times_size() <= most_times_size || m.outcome.peak_growth <= least_counted || m.shape->name == m.shape->baseline)
    return true;
  const measured_shape* base = baseline_of(m, all);
  return base != nullptr &&
         static_cast<double>(m.outcome.peak_growth) <= most_times_baseline * static_cast<double>(std::max<std::size_t>(base->outcome.peak_growth, 1 << 20));
}

std::string short_name(const std::string& cmd) { return cmd.rfind("TOKEN_CMD_", 0) == 0 ? cmd.substr(10) : cmd; }

void print_shape(const measured_shape& m, const std::vector<measured_shape>& all) {
  const rc::outcome& o = m.outcome;
  if (!o.measured) {
    std::printf("  %-40s %-55s NOT MEASURED: %s\n", short_name(m.shape->command).c_str(), m.shape->name.c_str(),
                o.failure.c_str());
    return;
  }
  char against[64] = "";
  if (const measured_shape* base = baseline_of(m, all); base != nullptr && base != &m)
    std::snprintf(against, sizeof against, "  %.1fx the time of its plain shape",
                  o.seconds / std::max(base->outcome.seconds, 0.001));
  std::printf("  %-40s %-55s %8.3f s %9.1f MiB %6.1fx of %7.2f MiB  code %s%s\n", short_name(m.shape->command).c_str(),
              m.shape->name.c_str(), o.seconds, static_cast<double>(o.peak_growth) / (1 << 20), m.times_size(),
              static_cast<double>(m.size()) / (1 << 20), o.code.c_str(), against);
}

// Per command, in the order first sent: the longest hold and the largest multiple of the size
// among the shapes that took more than 16 MiB, with the shapes.
int print_table(const std::vector<measured_shape>& all, bool short_run) {
  std::vector<std::string> commands;
  for (const measured_shape& m : all)
    if (std::find(commands.begin(), commands.end(), m.shape->command) == commands.end()) commands.push_back(m.shape->command);
  std::printf("\n%-40s %9s  %-46s %8s  %-46s %s\n", "command", "longest", "its shape", "memory", "its shape",
              short_run ? "" : "targets");
  int missed = 0, unmeasured = 0;
  for (const std::string& cmd : commands) {
    const measured_shape *longest = nullptr, *largest = nullptr;
    bool time_ok = true, memory_ok = true;
    for (const measured_shape& m : all) {
      if (m.shape->command != cmd) continue;
      if (!m.outcome.measured) ++unmeasured;
      time_ok = time_ok && time_met(m, all);
      memory_ok = memory_ok && memory_met(m, all);
      if (!m.outcome.measured) continue;
      if (longest == nullptr || m.outcome.seconds > longest->outcome.seconds) longest = &m;
      // What a fresh process spends once is no multiple of anything.
      if (m.outcome.peak_growth > least_counted && (largest == nullptr || m.times_size() > largest->times_size()))
        largest = &m;
    }
    if (longest == nullptr) {
      std::printf("%-40s nothing measured\n", short_name(cmd).c_str());
      continue;
    }
    std::string verdict;
    if (!short_run) {
      verdict = time_ok && memory_ok ? "met" : std::string("NOT MET (") + (time_ok ? "" : "time") +
                                                   (time_ok || memory_ok ? "" : ", ") + (memory_ok ? "" : "memory") + ")";
      if (!(time_ok && memory_ok)) ++missed;
    }
    if (largest == nullptr)
      std::printf("%-40s %7.3f s  %-46.46s %8s  %-46.46s %s\n", short_name(cmd).c_str(), longest->outcome.seconds,
                  longest->shape->name.c_str(), "-", "(every shape under 16 MiB)", verdict.c_str());
    else
      std::printf("%-40s %7.3f s  %-46.46s %7.1fx  %-46.46s %s\n", short_name(cmd).c_str(), longest->outcome.seconds,
                  longest->shape->name.c_str(), largest->times_size(), largest->shape->name.c_str(), verdict.c_str());
  }
  std::printf("\n%zu shapes of %zu commands sent, %d not measured", all.size(), commands.size(), unmeasured);
  if (!short_run) std::printf(", %d commands over target", missed);
  std::printf("\n");
  return unmeasured;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as it is measured
  bool short_run = false, verbose = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--short") == 0) short_run = true;
    if (std::strcmp(argv[i], "--verbose") == 0) verbose = true;
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  if (short_run) std::printf("short run: small messages, few values, small images; the figures measure nothing\n");
  const rc::limits limits = short_run ? rc::limits{64u << 10, 1000, 64, 300, 16, 256}
                                       : rc::limits{32u << 20, 100000, 8192, 20000, 2700, 4096};
  // The sessions read their configuration from this folder: never the machine's own.
  const auto folder = test_support::fresh_temporary_folder("vtpad-request-cost");
  if (folder.empty()) return 1;
  ::setenv("PROGRAMDATA", folder.c_str(), 1);
  ::setenv("APPDATA", folder.c_str(), 1);
  const std::vector<rc::shape> shapes = rc::every_shape(limits);
  std::vector<measured_shape> measured;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const rc::shape& s = shapes[i];
    if (!only.empty() && s.command.find(only) == std::string::npos && s.name.find(only) == std::string::npos) continue;
    // Short: every shape is built, every tenth sent, within a few seconds under the sanitizers.
    if (short_run && only.empty() && i % 10 != 0) {
      if (!s.message().empty()) continue;
      std::filesystem::remove_all(folder);
      return 1;
    }
    measured.push_back({&s, short_run ? rc::send_in_process(s, limits) : rc::send_in_child(s, limits, 120)});
    if (verbose || !measured.back().outcome.measured) print_shape(measured.back(), measured);
  }
  const int unmeasured = print_table(measured, short_run);
  std::filesystem::remove_all(folder);
  return unmeasured == 0 ? 0 : 1;
}
