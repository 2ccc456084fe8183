// Device family: port selection, counting, per-pad queries, open and close.
#include "VTPadLib.h"
#include "api_call.h"
#include "simulator.h"

using namespace vtpadsim;

namespace {

// Fixed capacities, in char16_t units, of the caller's buffers; copy_truncated cuts longer text to
// fit.
constexpr std::size_t ip_buffer_units = 32;
constexpr std::size_t info_buffer_units = 16;

// Runs body on the pad that the last count named index; a disconnected pad answers -7.
template <class Body>
int32_t with_counted_pad(int32_t index, Body&& body) {
  auto& sim = simulator::instance();
  // The simulator lock is held for the whole lookup and body, so the pad cannot change between the
  // check and the query.
  auto guard = sim.lock();
  // The index refers to the pad list built by the most recent count, not to live ports.
  virtual_pad& pad = sim.counted_pad(index);
  // This check runs before body, so no query reads the spec of a pad that is no longer connected.
  if (!pad.connected()) return pad_disconnected;
  return body(pad);
}

}  // namespace

extern "C" int32_t VTDeviceSetComPort(const char16_t* ports) {
  return api_call(
      "VTDeviceSetComPort",
      [&]() -> int32_t {
        if (ports == nullptr) return null_pointer;
        auto& sim = simulator::instance();
        auto guard = sim.lock();
        // The port list is read up to 4096 units and replaces the previous selection.
        sim.set_ports(from_c_text(ports, 4096));
        return ok;
      },
      ports);
}

extern "C" int32_t VTDeviceGetCount(void) {
  return api_call("VTDeviceGetCount", []() -> int32_t {
    auto& sim = simulator::instance();
    auto guard = sim.lock();
    // The count itself is the result, and it rebuilds the list that the index-based queries use.
    return sim.count();
  });
}

extern "C" int32_t VTDeviceGetComPort(int32_t index) {
  // The COM port number is returned directly as the result, in the place where error codes
  // otherwise appear.
  return api_call(
      "VTDeviceGetComPort", [&] { return with_counted_pad(index, [](virtual_pad& pad) { return pad.spec().com_port; }); },
      index);
}

extern "C" int32_t VTDeviceGetIPAddress(char16_t* ip, int32_t index) {
  return api_call(
      "VTDeviceGetIPAddress",
      [&]() -> int32_t {
        if (ip == nullptr) return null_pointer;
        return with_counted_pad(index, [&](virtual_pad& pad) {
          // The IP text is converted to UTF-16 and cut to 32 units.
          copy_truncated(to_utf16(pad.spec().ip_address), ip, ip_buffer_units);
          return static_cast<int32_t>(ok);
        });
      },
      ip, index);
}

extern "C" int32_t VTDeviceGetConnectionType(int32_t index) {
  return api_call(
      "VTDeviceGetConnectionType",
      [&] { return with_counted_pad(index, [](virtual_pad& pad) { return pad.spec().connection_type; }); }, index);
}

extern "C" int32_t VTDeviceGetInfo(char16_t* serial, int32_t* type, int32_t index) {
  return api_call(
      "VTDeviceGetInfo",
      [&]() -> int32_t {
        // Both pointers are checked before the simulator is locked, so a null pointer answers -2
        // whatever the index.
        if (serial == nullptr || type == nullptr) return null_pointer;
        return with_counted_pad(index, [&](virtual_pad& pad) {
          copy_truncated(to_utf16(pad.spec().serial), serial, info_buffer_units);
          *type = pad.spec().type;
          return static_cast<int32_t>(ok);
        });
      },
      serial, static_cast<const int32_t*>(type), index);
}

extern "C" int32_t VTDeviceGetVersion(char16_t* firmware, int32_t index) {
  return api_call(
      "VTDeviceGetVersion",
      [&]() -> int32_t {
        if (firmware == nullptr) return null_pointer;
        return with_counted_pad(index, [&](virtual_pad& pad) {
          copy_truncated(to_utf16(pad.spec().firmware), firmware, info_buffer_units);
          return static_cast<int32_t>(ok);
        });
      },
      firmware, index);
}

extern "C" int32_t VTDeviceGetCapabilities(int32_t index) {
  return api_call(
      "VTDeviceGetCapabilities",
      [&] { return with_counted_pad(index, [](virtual_pad& pad) { return pad.spec().capabilities; }); }, index);
}

// Failures from sim.open surface as thrown error codes, which api_call turns into the answer;
// success is always 0.
extern "C" int32_t VTDeviceOpen(int32_t index, int32_t erase_display) {
  return api_call(
      "VTDeviceOpen",
      [&]() -> int32_t {
        auto& sim = simulator::instance();
        auto guard = sim.lock();
        sim.open(index, erase_display);
        return ok;
      },
      index, erase_display);
}

// Closing goes by counted index, like open, under the simulator lock.
extern "C" int32_t VTDeviceClose(int32_t index) {
  return api_call(
      "VTDeviceClose",
      [&]() -> int32_t {
        auto& sim = simulator::instance();
        auto guard = sim.lock();
        sim.close(index);
        return ok;
      },
      index);
}
