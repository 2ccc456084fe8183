// The simulated tablets and everything the library has handed out. One instance per process,
// guarded by one mutex; a read waits on its queue's condition without holding it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wgssSTU.h"
#include "wgsssim_control.h"

namespace wgsssim {

struct tablet_spec {
  uint16_t product_id = 0;
  uint16_t display_width = 640, display_height = 480;
  uint16_t sensor_x = 9600, sensor_y = 7200;
  uint16_t max_pressure = 1023;
  uint8_t report_rate = 200;
  uint16_t resolution = 2540;
  uint8_t encoding = 0;           // byte 14 of the capability record, handed back as the flags
  uint32_t encoding_support = 0;  // answer of entry 0x154
  uint32_t mode_report = 0;       // whether report 0x32 is supported
  uint8_t firmware_major = 1, firmware_minor = 0;
};

// The defaults of a product id, and the parse of the configuration text.
tablet_spec default_spec(uint16_t product_id);
std::optional<std::vector<tablet_spec>> parse_tablets(const std::string& text);

struct queue {
  std::size_t tablet = 0;
  std::deque<std::vector<uint8_t>> reports;
};

struct tablet_object {
  std::optional<std::size_t> device;  // attached tablet
};

struct device_state {
  tablet_spec spec;
  bool gone = false;
  int32_t inking = 0;
  int32_t mode = -1;
  uint16_t pen_area[4] = {0, 0, 0, 0};
  int32_t images_written = 0;
  int32_t image_mode = 0;
  std::vector<uint8_t> image;
};

enum class block_kind { table, list, record, report };

struct simulator {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<device_state> devices;
  std::map<wgss_handle, std::size_t> connections;  // handle -> device
  std::map<wgss_handle, tablet_object> tablets;
  std::map<wgss_handle, queue> queues;
  std::map<void*, block_kind> blocks;
  std::map<uint32_t, int32_t> forced;
  // The latest calls only: a watch asks the tablet every little while, for as long as a
  // program runs.
  std::deque<uint32_t> calls;
  std::size_t reports_out = 0;       // reports read and not yet released
  std::size_t reports_released = 0;  // ever, so that a wait can see the reader go on
  bool reads_held = false;      // waiting reads do not ask their predicate (wgsssim_hold_reads)
  wgss_handle next_handle = 0x1000;

  // Configured from WGSSSIM_TABLETS on first use.
  static simulator& instance();

  // Under the mutex: logs the call and answers a forced result, if any.
  std::optional<int32_t> enter(uint32_t offset);
  void* allocate(std::size_t size, block_kind kind);
  void configure(std::vector<tablet_spec> specs);
  // Queues one pen report to every queue of the tablet (record size 8 or 10).
  void queue_pen(std::size_t tablet, const wgsssim_pen_sample& sample, uint32_t record_size);
  device_state* attached_device(wgss_handle tablet);
  bool idle() const;
};

}  // namespace wgsssim
