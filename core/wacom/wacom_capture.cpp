// Starting and stopping a capture, and the reader thread that turns the tablet's reports into
// pad events.
//
// A reader is stopped cooperatively: its stop flag ends a read that waits (the library asks
// the read predicate) and is tested before each read. A reader that delivers an event may be
// held up by the pad (a hot-spot press waits for the pad's lock, which the request that stops
// the capture can hold); it is then left to end on its own and joined, with its queue
// released, at the next start, stop or close. A stop on the reader's own thread (its event
// removed the pad) only tells it to stop: it ends as soon as the event returns. Every wait
// for a reader is bounded; one that never ends is let go, and keeps the library loaded until it
// ends. A reader the support does not join is joined by the keeper of wacom_threads.hpp.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "pads/pad_events.hpp"
#include "protocol/trace.hpp"
#include "utilities/utf.hpp"
#include "wacom/wacom_bridge.hpp"
#include "wacom/wacom_reader.hpp"
#include "wacom/wacom_threads.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// How long a stop or a close waits for a reader before it leaves it to end on its own.
constexpr auto stop_wait = std::chrono::milliseconds(500);

// The reader runs below normal priority, as pen input must never crowd out requests.
void lower_priority() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0) ::setpriority(PRIO_PROCESS, tid, nice + 1);
}

}  // namespace

thread_local wacom_bridge::reader_run* wacom_bridge::reader_run::current = nullptr;

void wacom_bridge::set_pen_handlers() {
  report_handlers_ = {};
  report_handlers_[0] = &pen_handler_8;
  report_handlers_[1] = &pen_handler_10;
}

int32_t wacom_bridge::start_capture() {
  lock_type lock(mutex_);
  // A start while a capture runs changes nothing: the signer goes on with what is signed.
  if (reader_running()) return 0;
  if (tablet_ == 0) return WGSS_NOT_CONNECTED;
  samples_.clear();  // a new capture begins a new signature
  // A reader that ended on its own (a read error, a pulled tablet) reads nothing: a start
  // must not take it for a running capture and report success.
  stop_reader(lock, clock::now() + stop_wait);
  reap_readers(lock, clock::now(), false);
  set_pen_handlers();
  // Each capture reads a queue of its own; the previous one is given back first.
  if (queue_ != 0) call<wgss_queue_release_fn>(WGSS_QUEUE_RELEASE, queue_);
  queue_ = 0;
  // Without a queue (the tablet is gone) a reader could read nothing: none is started.
  if (const int32_t made = call<wgss_tablet_create_queue_fn>(WGSS_TABLET_CREATE_QUEUE, tablet_, &queue_); made != 0) {
    queue_ = 0;
    return made;
  }
  stop_event_ = true;
  const reader_run::library_functions functions{
      reinterpret_cast<wgss_queue_read_fn>(function_table_[WGSS_SLOT(WGSS_QUEUE_READ)]), free_,
      reinterpret_cast<wgss_queue_release_fn>(function_table_[WGSS_SLOT(WGSS_QUEUE_RELEASE)])};
  auto run = std::make_shared<reader_run>(this, access_, loaded_library_, queue_, functions, opened_index_);
  try {
    run->thread = std::thread([run] { read_loop(run); });
  } catch (const std::system_error&) {
    return -2;
  }
  reader_ = run;
  writing_to_client_allowed = true;
  capture_stopped_ = false;
  run->resume();
  return call<wgss_tablet_byte_fn>(WGSS_TABLET_INKING, tablet_, uint8_t{1});
}

int32_t wacom_bridge::stop_capture() {
  lock_type lock(mutex_);
  call<wgss_tablet_fn>(WGSS_TABLET_RESET, tablet_);
  const int32_t result = call<wgss_tablet_byte_fn>(WGSS_TABLET_INKING, tablet_, uint8_t{0});
  const bool stopped = stop_reader(lock, clock::now() + stop_wait);
  reap_readers(lock, clock::now(), false);
  return stopped ? 0 : result;
}

int32_t wacom_bridge::cancel_capture() {
  const int32_t result = stop_capture();
  // A cancelled signature is no signature: nothing of it may be handed out afterwards.
  std::lock_guard lock(mutex_);
  samples_.clear();
  return result;
}

bool wacom_bridge::reader_running() const { return reader_ != nullptr && !reader_->has_ended(); }

bool wacom_bridge::stop_reader(lock_type& lock, clock::time_point deadline) {
  if (!stop_event_ || reader_ == nullptr) return false;
  writing_to_client_allowed = false;
  capture_stopped_ = true;
  std::shared_ptr<reader_run> run = std::move(reader_);
  reader_ = nullptr;
  stop_event_ = false;
  run->stop = true;
  if (reader_run::current == run.get()) {
    // Called from the reader's own event: waiting would wait for ourselves. The reader reads
    // no more; its queue goes back with the tablet.
    wacom_threads::keep(std::move(run->thread), run);
    return true;
  }
  lock.unlock();
  const bool ended = run->wait_ended_until(deadline);
  if (ended) run->thread.join();
  lock.lock();
  if (!ended) {
    utilities::trace(L"WARNING: the Wacom reader did not end in time; it is joined once it has");
    if (queue_ == run->queue) queue_ = 0;  // the queue goes with its reader
    run->owns_queue = true;
    stopping_.push_back(std::move(run));
  }
  return true;
}

void wacom_bridge::let_readers_go(lock_type& lock) {
  const clock::time_point deadline = clock::now() + stop_wait;
  stop_reader(lock, deadline);
  reap_readers(lock, deadline, true);
}

void wacom_bridge::reap_readers(lock_type& lock, clock::time_point deadline, bool let_go) {
  if (stopping_.empty()) return;
  std::vector<std::shared_ptr<reader_run>> runs = std::move(stopping_);
  stopping_.clear();
  lock.unlock();
  std::vector<std::shared_ptr<reader_run>> joined;
  for (auto& run : runs) {
    if (run.get() == reader_run::current) {  // never wait for ourselves: we end on our own
      wacom_threads::keep(std::move(run->thread), run);
      run = nullptr;
      continue;
    }
    if (run->wait_ended_until(deadline)) {
      run->thread.join();
      joined.push_back(std::move(run));
    } else if (let_go && run->let_go_unless_ended()) {
      // It touches nothing of the support from now on and gives its queue back when it ends.
      utilities::trace(L"WARNING: a Wacom reader did not end; it is let go");
      wacom_threads::keep(std::move(run->thread), run);
      run = nullptr;
    } else if (let_go) {  // it ended just now
      run->thread.join();
      joined.push_back(std::move(run));
    }
  }
  lock.lock();
  for (auto& run : runs)
    if (run != nullptr) stopping_.push_back(std::move(run));
  for (const auto& run : joined)
    if (run->owns_queue && run->queue != 0) call<wgss_queue_release_fn>(WGSS_QUEUE_RELEASE, run->queue);
}

int32_t wacom_bridge::read_predicate(void*) {
  const reader_run* run = reader_run::current;
  return run != nullptr && run->stop ? 1 : 0;
}

void wacom_bridge::read_loop(const std::shared_ptr<reader_run>& run) {
  reader_run::current = run.get();
  lower_priority();
  run->wait_resumed();
  wacom_bridge* const bridge = run->bridge;
  int32_t result = 0;
  try {
    {
      // A reader told to stop before it began touches nothing of the support.
      wacom_access::use support(*run->access, run->stop);
      if (support) {
        std::lock_guard lock(bridge->mutex_);
        bridge->setup_screen_locked();
        bridge->pressed_button_ = 0;
        result = bridge->call<wgss_tablet_byte_fn>(WGSS_TABLET_MODE, bridge->tablet_, uint8_t{0});
      }
    }
    while (!run->stop) {
      uint8_t* report = nullptr;
      uint32_t length = 0;
      int32_t taken = 0;
      const int32_t read = run->read == nullptr ? WGSS_FAILED
                                                : run->read(run->queue, nullptr, &read_predicate, &report, &length, &taken);
      if (read == WGSS_DEVICE_GONE) {
        // Carries the index the pad is listed under, so that the pad reports it to the page
        // and is removed. That may close the support on this thread: nothing of it is used
        // from here on. A reader stopped meanwhile, or one whose tablet no pad holds yet,
        // leaves the report to the presence watch.
        deliver_disconnect(bridge, *run->access, run->stop, run->pad_index);
        result = read;
        break;
      }
      if (read != 0) {
        result = read;
        break;
      }
      if (taken == 0) {
        result = 0;
        break;
      }
      {
        // A reader that a close let go may come back from its read when the support is gone.
        wacom_access::use support(*run->access, run->stop);
        if (support) {
          std::lock_guard lock(bridge->mutex_);
          int32_t handled = 0, flag = 0;
          result = bridge->call<wgss_dispatch_fn>(WGSS_DISPATCH, WGSS_HANDLER_TABLE_SIZE,
                                                  bridge->report_handlers_.data(), nullptr, report, length, &handled,
                                                  &flag);
        }
      }
      deliver(*run);
      run->release(report);
      std::this_thread::yield();
    }
  } catch (const std::exception& e) {
    utilities::trace(L"EXCEPTION: in the Wacom reader, what: ", e.what());
  } catch (...) {
    utilities::trace(L"EXCEPTION: in the Wacom reader");
  }
  run->exit_code = result;
  reader_run::current = nullptr;
  // A reader that was let go owns its queue alone; the library stays loaded for it.
  if (run->finish() && run->owns_queue && run->queue != 0 && run->release_queue != nullptr)
    run->release_queue(run->queue);
  run->library.reset();
}

// Events are handed to the pad outside the support's lock, one at a time, until the capture
// is stopped.
void wacom_bridge::deliver(reader_run& run) {
  std::vector<pending_event> events = std::move(run.events);
  run.events.clear();
  for (const pending_event& event : events) {
    if (run.stop) break;
    deliver_one(run.bridge, *run.access, run.stop, event.type, event.data.data(), event.size);
  }
}

void wacom_bridge::deliver_one(wacom_bridge* bridge, wacom_access& access, const std::atomic<bool>& stop,
                               uint32_t type, const void* data, int32_t size) {
  VTEventCallback callback = nullptr;
  void* context = nullptr;
  {
    wacom_access::use support(access, stop);
    if (!support) return;
    std::lock_guard lock(bridge->mutex_);
    callback = bridge->event_callback_;
    context = bridge->event_context_;
  }
  if (callback != nullptr) callback(type, data, size, context);
}

}  // namespace websocket::applications::vtpadserver
