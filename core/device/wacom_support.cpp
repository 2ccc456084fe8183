#include "device/wacom_support.hpp"

#include <atomic>
#include <mutex>

#include "protocol/trace.hpp"
#include "utilities/error_description.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {
namespace {

// Function-local, so that a factory installed by another file's start-up code finds the slot
// made, whatever order the program initialises its files in.
struct factory_slot {
  std::mutex mutex;
  wacom_support_factory factory;
};

factory_slot& installed() {
  static factory_slot slot;
  return slot;
}

// Read by pad events on the driver's threads while the request thread may end Wacom mode.
std::atomic<wacom_support*> instance{nullptr};

}  // namespace

namespace detail {

// Ends Wacom mode: the object is forgotten first, so that nothing finds it half destroyed.
void destroy_wacom_support() {
  std::unique_ptr<wacom_support> owned(instance.exchange(nullptr));
  utilities::set_wacom_support_exists(false);
}

}  // namespace detail

void set_wacom_support_factory(wacom_support_factory factory) {
  std::lock_guard lock(installed().mutex);
  installed().factory = std::move(factory);
}

wacom_support* wacom_bridge_instance() { return instance.load(); }

bool wacom_create() {
  if (instance.load() != nullptr) return true;
  wacom_support_factory factory;
  {
    std::lock_guard lock(installed().mutex);
    factory = installed().factory;
  }
  if (!factory) return false;
  try {
    std::unique_ptr<wacom_support> made = factory();
    if (!made) return false;
    instance.store(made.release());
    utilities::set_wacom_support_exists(true);
    return true;
  } catch (const std::exception& e) {
    utilities::trace(L"WARNING: the Wacom support could not be created: ", e.what());
    return false;
  }
}

}  // namespace websocket::applications::vtpadserver
