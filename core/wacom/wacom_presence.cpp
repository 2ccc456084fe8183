// Whether the connected tablet is still there. A capture's reader sees a pulled tablet in its
// reads; while none runs, the presence watch asks the tablet every little while. Either hands
// the pull to the pad once, with the index the tablet was opened under, so that the page hears
// of it whatever the capture does. A pull that no pad can hear of yet (the pad is still being
// built) keeps the watch waiting until one holds the tablet.
#include <chrono>
#include <system_error>
#include <thread>

#include "protocol/trace.hpp"
#include "wacom/wacom_bridge.hpp"
#include "wacom/wacom_reader.hpp"
#include "wacom/wacom_threads.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr auto presence_interval = std::chrono::milliseconds(100);
// A watch is never held up for long (its one event removes a pad); one that is, is let go.
constexpr auto presence_stop_wait = std::chrono::milliseconds(2000);

}  // namespace

bool wacom_bridge::tablet_gone() const {
  if (tablet_ == 0) return false;
  uint16_t product_id = 0;
  return call<wgss_tablet_product_id_fn>(WGSS_TABLET_PRODUCT_ID, tablet_, &product_id) == WGSS_DEVICE_GONE;
}

bool wacom_bridge::deliver_disconnect(wacom_bridge* bridge, wacom_access& access, const std::atomic<bool>& stop,
                                      int32_t pad_index) {
  VTEventCallback callback = nullptr;
  void* context = nullptr;
  {
    wacom_access::use support(access, stop);
    if (!support) return true;  // told to stop: whoever stopped it has the tablet now
    std::lock_guard lock(bridge->mutex_);
    if (bridge->disconnect_reported_) return true;
    if (bridge->event_callback_ == nullptr) return false;
    bridge->disconnect_reported_ = true;
    callback = bridge->event_callback_;
    context = bridge->event_context_;
    access.hand_over_begins();
  }
  // The pad removes itself, which may close the support on this thread: nothing of it is used
  // from here on.
  callback(0, &pad_index, sizeof pad_index, context);
  access.hand_over_ends();
  return true;
}

void wacom_bridge::start_presence_watch() {
  auto watch = std::make_shared<presence_watch>(this, access_, opened_index_);
  try {
    watch->thread = std::thread([watch] { watch_presence(watch); });
  } catch (const std::system_error&) {
    utilities::trace(L"WARNING: the Wacom presence watch could not be started; only a capture sees a pull");
    return;
  }
  presence_ = std::move(watch);
}

void wacom_bridge::stop_presence_watch(lock_type& lock) {
  if (presence_ == nullptr) return;
  std::shared_ptr<presence_watch> watch = std::move(presence_);
  presence_ = nullptr;
  watch->tell_to_stop();
  if (watch->thread.get_id() == std::this_thread::get_id()) {
    // Its own report closes the support: it ends once that returns.
    wacom_threads::keep(std::move(watch->thread), watch);
    return;
  }
  lock.unlock();
  const bool let_go = !watch->wait_ended(presence_stop_wait) && watch->let_go_unless_ended();
  lock.lock();
  if (let_go) {
    utilities::trace(L"WARNING: the Wacom presence watch did not end in time; it is let go");
    // Told to stop, it touches nothing of the support any more.
    wacom_threads::keep(std::move(watch->thread), watch);
  } else {
    watch->thread.join();
  }
}

void wacom_bridge::watch_presence(const std::shared_ptr<presence_watch>& watch) {
  wacom_bridge* const bridge = watch->bridge;
  while (watch->pause(presence_interval)) {
    bool gone = false;
    {
      wacom_access::use support(*watch->access, watch->stop);
      if (!support) break;
      std::lock_guard lock(bridge->mutex_);
      gone = !bridge->reader_running() && bridge->tablet_gone();
    }
    if (gone && deliver_disconnect(bridge, *watch->access, watch->stop, watch->pad_index)) break;
  }
  watch->finish();
}

}  // namespace websocket::applications::vtpadserver
