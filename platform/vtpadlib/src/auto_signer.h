// Signs without hardware: when a capture starts, a sample signature is drawn into the signing
// rectangle at the pad's sample rate and then the OK hot spot (the right-most active one) is
// pressed, so a demo completes on its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vtpadsim {

class simulator;
class virtual_pad;

struct unit_sample {
  double u;  // 0..1 across the signing rectangle
  double v;  // 0..1 down the signing rectangle
  bool down;
};

// The sample signature, in strokes separated by pen-up samples.
std::vector<unit_sample> sample_signature();

class auto_signer {
 public:
  explicit auto_signer(simulator& owner);
  ~auto_signer();
  auto_signer(const auto_signer&) = delete;
  auto_signer& operator=(const auto_signer&) = delete;

  // Both are called with the simulator's lock held; neither waits for the worker.
  void start(virtual_pad& pad);
  void cancel();

 private:
  void run();
  // Waits, then runs step under the simulator's lock unless the job was cancelled.
  template <class Step>
  bool after(int32_t milliseconds, uint64_t job, Step&& step);

  simulator& owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<uint64_t> generation_{0};
  uint64_t job_ = 0;
  virtual_pad* pad_ = nullptr;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vtpadsim
