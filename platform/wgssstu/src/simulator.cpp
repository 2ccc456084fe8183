/*
 * Holds the simulated library's one shared state and parses the tablets text. The instance is
 * configured from WGSSSIM_TABLETS on first use, and every entry and control call takes its mutex
 * before touching devices, handles, queues, forced results, the call log or blocks. queue_pen
 * turns a pen sample into a report for every queue of a tablet. The condition variable changed is
 * notified whenever something a waiter checks may have moved.
 */
#include "simulator.hpp"

#include "wgsssim_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace wgsssim {
namespace {

bool parse_number(const std::string& text, unsigned long max, unsigned long& value) {
  // Only 1 to 10 decimal digits pass, so no sign, space or empty text reaches stoul; the limit is
  // then checked, so "300" with a max of 255 fails.
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoul(text);
  return value <= max;
}

// firmware takes "major.minor", so "2.1" sets 2 and 1. report_rate and encoding are capped at 255,
// encoding_support and mode_report at 1, and the other keys at 65535. An unknown key fails once
// its value has parsed.
bool apply(tablet_spec& spec, const std::string& key, const std::string& value) {
  unsigned long n = 0;
  if (key == "firmware") {
    const auto dot = value.find('.');
    unsigned long major = 0, minor = 0;
    if (dot == std::string::npos || !parse_number(value.substr(0, dot), 255, major) ||
        !parse_number(value.substr(dot + 1), 255, minor))
      return false;
    spec.firmware_major = static_cast<uint8_t>(major);
    spec.firmware_minor = static_cast<uint8_t>(minor);
    return true;
  }
  const unsigned long max = key == "report_rate" || key == "encoding" ? 255 : key == "encoding_support" || key == "mode_report" ? 1 : 65535;
  if (!parse_number(value, max, n)) return false;
  if (key == "display_width") spec.display_width = static_cast<uint16_t>(n);
  else if (key == "display_height") spec.display_height = static_cast<uint16_t>(n);
  else if (key == "sensor_x") spec.sensor_x = static_cast<uint16_t>(n);
  else if (key == "sensor_y") spec.sensor_y = static_cast<uint16_t>(n);
  else if (key == "max_pressure") spec.max_pressure = static_cast<uint16_t>(n);
  else if (key == "report_rate") spec.report_rate = static_cast<uint8_t>(n);
  else if (key == "resolution") spec.resolution = static_cast<uint16_t>(n);
  else if (key == "encoding") spec.encoding = static_cast<uint8_t>(n);
  else if (key == "encoding_support") spec.encoding_support = static_cast<uint32_t>(n);
  else if (key == "mode_report") spec.mode_report = static_cast<uint32_t>(n);
  else return false;
  return true;
}

// "163:display_width=640,mode_report=0" starts from the defaults for 163 and overrides two fields.
// An item with no colon keeps the defaults, and any bad pair rejects the whole item.
std::optional<tablet_spec> parse_tablet(const std::string& item) {
  const auto colon = item.find(':');
  unsigned long product = 0;
  if (!parse_number(item.substr(0, colon), 65535, product)) return std::nullopt;
  tablet_spec spec = default_spec(static_cast<uint16_t>(product));
  if (colon == std::string::npos) return spec;
  std::istringstream pairs(item.substr(colon + 1));
  std::string pair;
  while (std::getline(pairs, pair, ',')) {
    const auto eq = pair.find('=');
    if (eq == std::string::npos || !apply(spec, pair.substr(0, eq), pair.substr(eq + 1))) return std::nullopt;
  }
  return spec;
}

}  // namespace

// Product ids not listed keep tablet_spec's own defaults, with only the product id set.
tablet_spec default_spec(uint16_t product_id) {
  tablet_spec s;
  s.product_id = product_id;
  switch (product_id) {
    case 161:
      s.firmware_major = 1, s.firmware_minor = 5;
      break;
    case 162:
      s.display_width = 396, s.display_height = 100, s.sensor_x = 9500, s.sensor_y = 2400, s.max_pressure = 511;
      s.firmware_major = 1, s.firmware_minor = 2;
      break;
    case 163:
      s.display_width = 800, s.display_height = 480, s.sensor_x = 10800, s.sensor_y = 6480;
      s.encoding = 0x08, s.encoding_support = 1, s.mode_report = 1;
      s.firmware_major = 2, s.firmware_minor = 1;
      break;
    case 164:
      s.display_width = 320, s.display_height = 200, s.sensor_x = 9600, s.sensor_y = 6000, s.mode_report = 1;
      s.firmware_major = 1, s.firmware_minor = 8;
      break;
    default:
      break;
  }
  return s;
}

std::optional<std::vector<tablet_spec>> parse_tablets(const std::string& text) {
  std::vector<tablet_spec> specs;
  std::istringstream items(text);
  std::string item;
  // Items split on ';' and empty ones are skipped, so "161;;163;" gives two tablets and "" gives
  // none. One bad item rejects the whole text.
  while (std::getline(items, item, ';')) {
    if (item.empty()) continue;
    const auto spec = parse_tablet(item);
    if (!spec) return std::nullopt;
    specs.push_back(*spec);
  }
  return specs;
}

simulator& simulator::instance() {
  static simulator sim;
  // Static local initialisation runs this once, on the first call; a text that does not parse is
  // logged and leaves no tablet configured.
  static const bool configured = [] {
    if (const char* text = std::getenv("WGSSSIM_TABLETS")) {
      auto specs = parse_tablets(text);
      if (!specs) std::fprintf(stderr, "wgsssim: WGSSSIM_TABLETS \"%s\" does not parse; no tablet is simulated\n", text);
      std::lock_guard lock(sim.mutex);
      sim.configure(specs.value_or(std::vector<tablet_spec>{}));
    }
    return true;
  }();
  (void)configured;
  return sim;
}

std::optional<int32_t> simulator::enter(uint32_t offset) {
  // Keeps only the last WGSSSIM_CALLS_KEPT offsets, dropping the oldest.
  if (calls.size() == WGSSSIM_CALLS_KEPT) calls.pop_front();
  calls.push_back(offset);
  if (const auto f = forced.find(offset); f != forced.end()) return f->second;
  return std::nullopt;
}

void* simulator::allocate(std::size_t size, block_kind kind) {
  // Blocks are zero-filled, and a size of 0 still gets one byte. A failed allocation is not
  // recorded and returns null.
  void* block = std::calloc(size == 0 ? 1 : size, 1);
  if (block != nullptr) blocks.emplace(block, kind);
  return block;
}

// Queues keep their handles and tablet indices and lose only their reports, and those indices now
// refer to the new list. Forced results, the read hold and the call log are reset.
void simulator::configure(std::vector<tablet_spec> specs) {
  devices.clear();
  for (auto& spec : specs) {
    devices.emplace_back();
    devices.back().spec = spec;
  }
  connections.clear();
  tablets.clear();
  for (auto& [handle, q] : queues) q.reports.clear();
  forced.clear();
  reads_held = false;
  calls.clear();
  changed.notify_all();
}

namespace {

void put16(std::vector<uint8_t>& r, std::size_t at, uint16_t v) {
  r[at] = static_cast<uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void simulator::queue_pen(std::size_t tablet, const wgsssim_pen_sample& sample, uint32_t record_size) {
  // Layout: the report id, then in_range, touching, and little-endian pressure, x and y at bytes
  // 3, 5 and 7. A 10-byte record makes an 11-byte report whose last two bytes stay zero.
  std::vector<uint8_t> report(1 + record_size, 0);
  report[0] = record_size == 8 ? WGSS_REPORT_PEN8 : WGSS_REPORT_PEN10;
  report[1] = sample.in_range;
  report[2] = sample.touching;
  put16(report, 3, sample.pressure);
  put16(report, 5, sample.x);
  put16(report, 7, sample.y);
  for (auto& [handle, q] : queues)
    if (q.tablet == tablet) q.reports.push_back(report);
  changed.notify_all();
}

device_state* simulator::attached_device(wgss_handle tablet) {
  const auto t = tablets.find(tablet);
  // Returns null for an unknown tablet, one with no device, or a device index past the current
  // list after a reconfigure.
  if (t == tablets.end() || !t->second.device || *t->second.device >= devices.size()) return nullptr;
  return &devices[*t->second.device];
}

// The simulator is idle only when no handed-out report is unfreed and every queue is empty.
bool simulator::idle() const {
  if (reports_out != 0) return false;
  for (const auto& [handle, q] : queues)
    if (!q.reports.empty()) return false;
  return true;
}

}  // namespace wgsssim
