// The function table's entries and the two exported functions. Each entry logs its call and
// answers a forced result before doing anything else.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simulator.hpp"

namespace wgsssim {
namespace {

using lock = std::unique_lock<std::mutex>;

constexpr uint32_t device_magic = 0x53545553;  // marks the device records we listed

// Writes v little-endian, low byte first: 0x1234 gives p[0] = 0x34 and p[1] = 0x12.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Head of every entry. It takes the simulator's lock for the rest of the entry, logs the offset
// and returns a forced result if one is set. It comes first so that a forced result wins even over
// argument checks, and it declares sim and guard for the body.
#define ENTER(offset)                          \
  simulator& sim = simulator::instance();      \
  lock guard(sim.mutex);                       \
  if (auto forced = sim.enter(offset)) return *forced

// Lists only tablets not marked gone, so with devices [A, gone B, C] the count is 2 and the
// records hold indices 0 and 2. Each record has the magic at byte 0, the device index at 4 and the
// little-endian product id at 8. The rest stays zero because allocate zero-fills.
int32_t list_devices(uint32_t record_size, uint32_t* count, void** list) {
  ENTER(WGSS_LIST_DEVICES);
  if (record_size != WGSS_DEVICE_RECORD_SIZE || count == nullptr || list == nullptr) return WGSS_INVALID_ARGUMENT;
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < sim.devices.size(); ++i)
    if (!sim.devices[i].gone) present.push_back(i);
  *count = static_cast<uint32_t>(present.size());
  *list = nullptr;
  // When no tablet is present, the list stays null and nothing is allocated.
  if (present.empty()) return WGSS_OK;
  // The caller owns this block and gives it back through WacomGSS_free.
  auto* records = static_cast<uint8_t*>(sim.allocate(present.size() * WGSS_DEVICE_RECORD_SIZE, block_kind::list));
  for (std::size_t n = 0; n < present.size(); ++n) {
    uint8_t* r = records + n * WGSS_DEVICE_RECORD_SIZE;
    const uint32_t index = static_cast<uint32_t>(present[n]);
    std::memcpy(r, &device_magic, 4);
    std::memcpy(r + 4, &index, 4);
    put16(r + 8, sim.devices[present[n]].spec.product_id);
  }
  *list = records;
  return WGSS_OK;
}

int32_t queue_release(wgss_handle queue) {
  ENTER(WGSS_QUEUE_RELEASE);
  // Erasing the queue drops its unread reports. The notify wakes a read waiting on it, which then
  // returns WGSS_INVALID_HANDLE, and it also wakes wgsssim_wait_idle, which may now see idle.
  if (sim.queues.erase(queue) == 0) return WGSS_INVALID_HANDLE;
  sim.changed.notify_all();
  return WGSS_OK;
}

// Blocks until a report arrives, the queue or its device goes, or the predicate gives up. The
// report is handed out as a copy the caller owns. It is counted in reports_out until freed, so the
// simulator is not idle before then.
int32_t queue_read(wgss_handle handle, void* context, wgss_read_predicate predicate, uint8_t** report,
                   uint32_t* length, int32_t* taken) {
  ENTER(WGSS_QUEUE_READ);
  if (report == nullptr || length == nullptr || taken == nullptr) return WGSS_INVALID_ARGUMENT;
  *taken = 0;
  for (;;) {
    // The queue is looked up again on every pass because the lock is dropped while waiting and
    // while the predicate runs, and the queue may have been released meanwhile.
    const auto q = sim.queues.find(handle);
    if (q == sim.queues.end()) return WGSS_INVALID_HANDLE;
    // A device marked gone and an index past the devices after a reconfigure with fewer tablets
    // both read as WGSS_DEVICE_GONE.
    if (q->second.tablet >= sim.devices.size() || sim.devices[q->second.tablet].gone) return WGSS_DEVICE_GONE;
    if (!q->second.reports.empty()) {
      std::vector<uint8_t> bytes = std::move(q->second.reports.front());
      q->second.reports.pop_front();
      auto* copy = static_cast<uint8_t*>(sim.allocate(bytes.size(), block_kind::report));
      std::memcpy(copy, bytes.data(), bytes.size());
      ++sim.reports_out;
      *report = copy;
      *length = static_cast<uint32_t>(bytes.size());
      *taken = 1;
      return WGSS_OK;
    }
    // The predicate is asked without the lock, as often as the wait wakes.
    if (predicate != nullptr && !sim.reads_held) {
      guard.unlock();
      const bool give_up = predicate(context) != 0;
      guard.lock();
      // Giving up returns WGSS_OK with taken still 0 and no report.
      if (give_up) return WGSS_OK;
    }
    // The wait lasts at most 10 ms, so the predicate is asked at least that often even when
    // nothing notifies.
    sim.changed.wait_for(guard, std::chrono::milliseconds(10));
  }
}

// Accepts only records shaped like those list_devices makes; the third argument is ignored. The
// handle comes from the counter shared by connections, tablets and queues, and the connection
// lasts until a tablet attaches it.
int32_t connect(uint32_t record_size, const void* device_record, int32_t, wgss_handle* connection) {
  ENTER(WGSS_CONNECT);
  if (record_size != WGSS_DEVICE_RECORD_SIZE || device_record == nullptr || connection == nullptr)
    return WGSS_INVALID_ARGUMENT;
  uint32_t magic = 0, index = 0;
  std::memcpy(&magic, device_record, 4);
  std::memcpy(&index, static_cast<const uint8_t*>(device_record) + 4, 4);
  if (magic != device_magic || index >= sim.devices.size()) return WGSS_INVALID_ARGUMENT;
  if (sim.devices[index].gone) return WGSS_DEVICE_GONE;
  const wgss_handle handle = ++sim.next_handle;
  sim.connections.emplace(handle, index);
  *connection = handle;
  return WGSS_OK;
}

int32_t dispatch(uint32_t table_size, const wgss_report_handler* handlers, void* context, const uint8_t* report,
                 uint32_t length, int32_t* handled, int32_t* taken) {
  {
    // The enclosing braces release the lock that ENTER took, so everything below runs unlocked; a
    // forced result still returns from inside the braces.
    ENTER(WGSS_DISPATCH);
  }
  if (table_size != WGSS_HANDLER_TABLE_SIZE || handlers == nullptr || report == nullptr || length < 1)
    return WGSS_INVALID_ARGUMENT;
  int32_t count = 0;
  // Only pen reports are dispatched. Any other report id returns WGSS_OK with handled and taken
  // set to 0.
  if (report[0] == WGSS_REPORT_PEN8 || report[0] == WGSS_REPORT_PEN10) {
    // The handlers run on the caller's thread, without the library's lock.
    for (uint32_t i = 0; i < WGSS_HANDLER_TABLE_SLOTS; ++i) {
      // Each handler sees the report without its id byte, so an 11-byte PEN10 report reaches it as
      // 10 bytes. The first handler returning 0 ends the scan, so at most one handler is counted.
      if (handlers[i] != nullptr && handlers[i](context, length - 1, report + 1) == 0) {
        ++count;
        break;
      }
    }
  }
  // handled and taken are optional outputs; null skips them.
  if (handled != nullptr) *handled = count;
  if (taken != nullptr) *taken = count > 0 ? 1 : 0;
  return WGSS_OK;
}

int32_t tablet_create(wgss_handle* tablet) {
  ENTER(WGSS_TABLET_CREATE);
  if (tablet == nullptr) return WGSS_INVALID_ARGUMENT;
  *tablet = ++sim.next_handle;
  sim.tablets.emplace(*tablet, tablet_object{});
  return WGSS_OK;
}

int32_t tablet_destroy(wgss_handle tablet) {
  ENTER(WGSS_TABLET_DESTROY);
  return sim.tablets.erase(tablet) == 0 ? WGSS_INVALID_HANDLE : WGSS_OK;
}

int32_t tablet_attach(wgss_handle tablet, wgss_handle connection) {
  ENTER(WGSS_TABLET_ATTACH);
  const auto t = sim.tablets.find(tablet);
  const auto c = sim.connections.find(connection);
  if (t == sim.tablets.end() || c == sim.connections.end()) return WGSS_INVALID_HANDLE;
  t->second.device = c->second;  // the tablet takes the connection over
  // The connection handle is used up: attaching it again returns WGSS_INVALID_HANDLE. Attaching a
  // second connection to the same tablet replaces its device.
  sim.connections.erase(c);
  return WGSS_OK;
}

// Common head of the entries that need an attached tablet that is still there.
#define DEVICE(offset, tablet)                                  \
  ENTER(offset);                                                \
  device_state* device = sim.attached_device(tablet);           \
  if (device == nullptr) return WGSS_NOT_CONNECTED;             \
  if (device->gone) return WGSS_DEVICE_GONE

// Only the tablet's device link is cleared. Queues made earlier keep their device index and still
// receive its pen reports.
int32_t tablet_disconnect(wgss_handle tablet) {
  ENTER(WGSS_TABLET_DISCONNECT);
  const auto t = sim.tablets.find(tablet);
  if (t == sim.tablets.end()) return WGSS_INVALID_HANDLE;
  if (!t->second.device) return WGSS_NOT_CONNECTED;
  t->second.device.reset();
  return WGSS_OK;
}

int32_t tablet_create_queue(wgss_handle tablet, wgss_handle* queue_handle) {
  // The queue is bound to the device index now and does not follow later attaches. The tablet
  // entry exists because DEVICE succeeded.
  DEVICE(WGSS_TABLET_CREATE_QUEUE, tablet);
  if (queue_handle == nullptr) return WGSS_INVALID_ARGUMENT;
  *queue_handle = ++sim.next_handle;
  sim.queues.emplace(*queue_handle, queue{*sim.tablets[tablet].device, {}});
  return WGSS_OK;
}

int32_t tablet_encoding_support(wgss_handle tablet, uint32_t* value) {
  DEVICE(WGSS_TABLET_ENCODING_SUPPORT, tablet);
  if (value == nullptr) return WGSS_INVALID_ARGUMENT;
  *value = device->spec.encoding_support;
  return WGSS_OK;
}

int32_t tablet_report_supported(wgss_handle tablet, uint8_t report_id, uint32_t* supported) {
  DEVICE(WGSS_TABLET_REPORT_SUPPORTED, tablet);
  if (supported == nullptr) return WGSS_INVALID_ARGUMENT;
  *supported = report_id == WGSS_MODE_REPORT ? device->spec.mode_report : 0;
  return WGSS_OK;
}

int32_t tablet_information(wgss_handle tablet, uint8_t report_id, uint8_t** record) {
  DEVICE(WGSS_TABLET_INFORMATION, tablet);
  // Only the information report is answered. Its record is 16 zeroed bytes, with the firmware
  // major at byte 10 and the minor at byte 11.
  if (record == nullptr || report_id != WGSS_INFORMATION_REPORT) return WGSS_INVALID_ARGUMENT;
  auto* r = static_cast<uint8_t*>(sim.allocate(16, block_kind::record));
  r[10] = device->spec.firmware_major;
  r[11] = device->spec.firmware_minor;
  *record = r;
  return WGSS_OK;
}

int32_t tablet_capability(wgss_handle tablet, uint32_t size, uint8_t** record) {
  DEVICE(WGSS_TABLET_CAPABILITY, tablet);
  // Layout: little-endian sensor x and y, maximum pressure, display width and height at bytes 0 to
  // 8, report rate at byte 10, resolution at 12 and encoding at 14. Byte 11 stays zero.
  if (record == nullptr || size != WGSS_CAPABILITY_RECORD_SIZE) return WGSS_INVALID_ARGUMENT;
  auto* r = static_cast<uint8_t*>(sim.allocate(WGSS_CAPABILITY_RECORD_SIZE, block_kind::record));
  const tablet_spec& s = device->spec;
  put16(r, s.sensor_x);
  put16(r + 2, s.sensor_y);
  put16(r + 4, s.max_pressure);
  put16(r + 6, s.display_width);
  put16(r + 8, s.display_height);
  r[10] = s.report_rate;
  put16(r + 12, s.resolution);
  r[14] = s.encoding;
  *record = r;
  return WGSS_OK;
}

int32_t tablet_reset(wgss_handle tablet) {
  // Checks only for an attached, present device and changes no state.
  DEVICE(WGSS_TABLET_RESET, tablet);
  return WGSS_OK;
}

int32_t tablet_inking(wgss_handle tablet, uint8_t on) {
  DEVICE(WGSS_TABLET_INKING, tablet);
  // The byte is stored as given; nonzero values are not reduced to 1.
  device->inking = on;
  return WGSS_OK;
}

int32_t tablet_write_image(wgss_handle tablet, uint8_t mode, const uint8_t* image, uint32_t size) {
  DEVICE(WGSS_TABLET_WRITE_IMAGE, tablet);
  if (image == nullptr || size == 0) return WGSS_INVALID_ARGUMENT;
  // Each write replaces the previous image, while images_written counts every write.
  device->image.assign(image, image + size);
  device->image_mode = mode;
  ++device->images_written;
  return WGSS_OK;
}

int32_t tablet_pen_area(wgss_handle tablet, uint32_t size, const uint16_t* area) {
  DEVICE(WGSS_TABLET_PEN_AREA, tablet);
  if (area == nullptr || size != WGSS_PEN_AREA_SIZE) return WGSS_INVALID_ARGUMENT;
  std::memcpy(device->pen_area, area, sizeof device->pen_area);
  return WGSS_OK;
}

int32_t tablet_mode(wgss_handle tablet, uint8_t mode) {
  DEVICE(WGSS_TABLET_MODE, tablet);
  device->mode = mode;
  return WGSS_OK;
}

int32_t encoding_flags(uint16_t, uint8_t capability_byte, uint8_t* flags) {
  ENTER(WGSS_ENCODING_FLAGS);
  // The capability byte is returned unchanged as the flags; the first argument is ignored.
  if (flags == nullptr) return WGSS_INVALID_ARGUMENT;
  *flags = capability_byte;
  return WGSS_OK;
}

int32_t tablet_product_id(wgss_handle tablet, uint16_t* product_id) {
  DEVICE(WGSS_TABLET_PRODUCT_ID, tablet);
  if (product_id == nullptr) return WGSS_INVALID_ARGUMENT;
  *product_id = device->spec.product_id;
  return WGSS_OK;
}

// Places each entry at the slot WGSS_SLOT derives from its offset, so a function's place in the
// table follows from its offset alone.
template <class F>
void set(void** table, uint32_t offset, F* entry) {
  table[WGSS_SLOT(offset)] = reinterpret_cast<void*>(entry);
}

}  // namespace
}  // namespace wgsssim

using namespace wgsssim;

// The table is not logged through ENTER, but a result forced at offset 0 still applies to it.
// Slots left unset stay null because allocate zero-fills, and the caller frees the table with
// WacomGSS_free.
extern "C" __attribute__((visibility("default"))) int32_t WacomGSS_getFunctionTable(uint32_t size, void** table) {
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  if (table == nullptr) return WGSS_INVALID_ARGUMENT;
  *table = nullptr;
  // *table is already null here, so a forced failure leaves the caller with no table.
  if (const auto f = sim.forced.find(0); f != sim.forced.end()) return f->second;
  if (size != WGSS_FUNCTION_TABLE_SIZE) return WGSS_INVALID_ARGUMENT;
  auto** entries = static_cast<void**>(sim.allocate(WGSS_FUNCTION_TABLE_SLOTS * sizeof(void*), block_kind::table));
  set(entries, WGSS_LIST_DEVICES, &list_devices);
  set(entries, WGSS_QUEUE_RELEASE, &queue_release);
  set(entries, WGSS_QUEUE_READ, &queue_read);
  set(entries, WGSS_CONNECT, &connect);
  set(entries, WGSS_DISPATCH, &dispatch);
  set(entries, WGSS_TABLET_CREATE, &tablet_create);
  set(entries, WGSS_TABLET_DESTROY, &tablet_destroy);
  set(entries, WGSS_TABLET_ATTACH, &tablet_attach);
  set(entries, WGSS_TABLET_DISCONNECT, &tablet_disconnect);
  set(entries, WGSS_TABLET_CREATE_QUEUE, &tablet_create_queue);
  set(entries, WGSS_TABLET_ENCODING_SUPPORT, &tablet_encoding_support);
  set(entries, WGSS_TABLET_REPORT_SUPPORTED, &tablet_report_supported);
  set(entries, WGSS_TABLET_INFORMATION, &tablet_information);
  set(entries, WGSS_TABLET_CAPABILITY, &tablet_capability);
  set(entries, WGSS_TABLET_RESET, &tablet_reset);
  set(entries, WGSS_TABLET_INKING, &tablet_inking);
  set(entries, WGSS_TABLET_WRITE_IMAGE, &tablet_write_image);
  set(entries, WGSS_TABLET_PEN_AREA, &tablet_pen_area);
  set(entries, WGSS_TABLET_MODE, &tablet_mode);
  set(entries, WGSS_ENCODING_FLAGS, &encoding_flags);
  set(entries, WGSS_TABLET_PRODUCT_ID, &tablet_product_id);
  *table = entries;
  return WGSS_OK;
}

extern "C" __attribute__((visibility("default"))) void WacomGSS_free(void* block) {
  // Blocks the library did not hand out, including ones already freed, are reported on stderr and
  // left alone. Freeing a report moves it from out to released and wakes wgsssim_wait_idle.
  if (block == nullptr) return;
  simulator& sim = simulator::instance();
  lock guard(sim.mutex);
  const auto b = sim.blocks.find(block);
  if (b == sim.blocks.end()) {
    std::fprintf(stderr, "wgsssim: WacomGSS_free of a block the library did not hand out\n");
    return;
  }
  if (b->second == block_kind::report) {
    --sim.reports_out;
    ++sim.reports_released;
    sim.changed.notify_all();
  }
  sim.blocks.erase(b);
  std::free(block);
}
