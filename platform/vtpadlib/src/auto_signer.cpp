/*
 * Draws a fixed signature on the open pad from a worker thread and then taps the OK hot spot.
 * start and cancel publish a job numbered by generation_, and run takes that job. Every timed step
 * goes through after, which sleeps on wake_ and then runs under the simulator's lock only while
 * generation_ still equals that job. The thread is made on the first start and lasts until the
 * destructor, which raises stopping_ and generation_ so that a wait in progress ends at once.
 */
#include "auto_signer.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "simulator.h"
#include "virtual_pad.h"

namespace vtpadsim {

namespace {

// A pad keeps reporting the pen, with pressure 0, while it hovers above the sensor: the lift
// is followed by points in the air up to where the next stroke begins. Renderers draw from the
// last of them into the next stroke, so they must lie on the way, not only at the lift.
void hover_to(std::vector<unit_sample>& samples, double u, double v) {
  // samples must not be empty, since the hover starts from back(). It appends 13 pen-up points (i
  // from 0 to 12), and the first repeats the lift position itself; e.g. going from u 0.70 to 0.85,
  // u steps by 0.0125.
  constexpr int hover_points = 12;
  const unit_sample lift = samples.back();
  for (int i = 0; i <= hover_points; ++i) {
    const double t = static_cast<double>(i) / hover_points;
    samples.push_back({lift.u + (u - lift.u) * t, lift.v + (v - lift.v) * t, false});
  }
}

}  // namespace

// A damped wave of 161 points (u 0.08 to 0.70), a closed loop of 61 points around (0.78, 0.45) and
// a line of 41 points from (0.1, 0.86) to (0.9, 0.82), joined by 13-point hovers and ended by one
// pen-up sample: 290 samples in all.
std::vector<unit_sample> sample_signature() {
  std::vector<unit_sample> samples;
  constexpr int wave_points = 160;
  for (int i = 0; i <= wave_points; ++i) {
    const double t = static_cast<double>(i) / wave_points;
    const double u = 0.08 + 0.62 * t;
    const double v = 0.5 + 0.28 * std::sin(2 * std::numbers::pi * 3.2 * t) * (1 - 0.45 * t) +
                     0.08 * std::sin(2 * std::numbers::pi * 0.7 * t);
    samples.push_back({u, v, true});
  }
  constexpr int loop_points = 60;
  // The target is the loop's point at angle 0, (0.78 + 0.07, 0.45), so the hover ends where the
  // loop begins.
  hover_to(samples, 0.78 + 0.07, 0.45);
  for (int i = 0; i <= loop_points; ++i) {
    const double angle = 2 * std::numbers::pi * i / loop_points;
    samples.push_back({0.78 + 0.07 * std::cos(angle), 0.45 + 0.2 * std::sin(angle), true});
  }
  constexpr int line_points = 40;
  hover_to(samples, 0.1, 0.86);
  for (int i = 0; i <= line_points; ++i) {
    const double t = static_cast<double>(i) / line_points;
    samples.push_back({0.1 + 0.8 * t, 0.86 - 0.04 * t, true});
  }
  samples.push_back({samples.back().u, samples.back().v, false});
  return samples;
}

auto_signer::auto_signer(simulator& owner) : owner_(owner) {}

auto_signer::~auto_signer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Raising generation_ too makes a step already waiting in after see its job superseded, and
    // not only the worker waiting in run.
    ++generation_;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void auto_signer::start(virtual_pad& pad) {
  {
    std::lock_guard lock(mutex_);
    // An earlier job still running fails its next check in after, and run then takes this one.
    job_ = ++generation_;
    pad_ = &pad;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

void auto_signer::cancel() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    // Clearing pad_ keeps run from taking a job that was started but not yet picked up.
    pad_ = nullptr;
  }
  wake_.notify_all();
}

template <class Step>
bool auto_signer::after(int32_t milliseconds, uint64_t job, Step&& step) {
  {
    std::unique_lock lock(mutex_);
    // The predicate form returns true when stopping_ or a new generation ended the wait, and false
    // only when the full time passed with the job still current.
    if (wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [&] { return stopping_ || generation_ != job; })) {
      return false;
    }
  }
  auto guard = owner_.lock();
  // Checked again under the simulator's lock: a cancel made under that lock wins.
  if (generation_ != job) return false;
  step();
  return true;
}

void auto_signer::run() {
  for (;;) {
    uint64_t job = 0;
    virtual_pad* pad = nullptr;
    {
      std::unique_lock lock(mutex_);
      // A start followed by a cancel leaves nothing to take; pad_ is cleared so that the same job
      // is not taken twice.
      wake_.wait(lock, [&] { return stopping_ || (pad_ != nullptr && job_ == generation_); });
      if (stopping_) return;
      job = job_;
      pad = pad_;
      pad_ = nullptr;
    }
    // The pad is read only under the simulator's lock, where a cancelled job cannot reach it.
    int32_t step_ms = 4;
    rect field{};
    int32_t pressure = 1;
    // E.g. 200 samples per second gives step_ms = 1000 / 200 = 5, and any rate above 1000 gives 1.
    // Without a signing rectangle the whole display is the field.
    bool running = after(150, job, [&] {
      const int32_t rate = samples_per_second(pad->sample_rate_mode());
      step_ms = std::max(1, 1000 / std::max(1, rate));
      field = pad->sign_rect().value_or(rect{0, 0, pad->display().width(), pad->display().height()});
      pressure = std::max(1, pad->spec().max_pressure / 2);
    });
    const auto samples = sample_signature();
    constexpr std::size_t batch = 8;
    // Each batch of 8 waits 8 * step_ms, so at 5 ms that is 40 ms per batch, 37 batches for 290
    // samples; time stamps are i * step_ms.
    for (std::size_t first = 0; running && first < samples.size(); first += batch) {
      running = after(static_cast<int32_t>(batch) * step_ms, job, [&] {
        for (std::size_t i = first; i < std::min(samples.size(), first + batch); ++i) {
          // width - 1 maps u = 1 onto the field's last column; e.g. left 10, width 201 and u 0.5
          // give x 110.
          const double x = field.left + (field.width - 1) * samples[i].u;
          const double y = field.top + (field.height - 1) * samples[i].v;
          pad->pen(x, y, samples[i].down ? pressure : 0, static_cast<int32_t>(i) * step_ms, owner_.sink());
        }
      });
    }
    // A cancelled job goes back to waiting without pressing OK.
    if (!running) continue;
    after(100, job, [&] {
      const hot_spot* ok = nullptr;
      for (const auto& spot : pad->hot_spots()) {
        // The greatest left edge wins, and with >= a later spot on the same edge replaces an
        // earlier one; nothing is pressed when no spot qualifies.
        if (spot.mode == hot_spot_active && spot.scroll_type < 0 && (ok == nullptr || spot.area.left >= ok->area.left)) {
          ok = &spot;
        }
      }
      if (ok != nullptr) {
        pad->press(ok->area.left + ok->area.width / 2.0, ok->area.top + ok->area.height / 2.0, owner_.sink());
      }
    });
  }
}

}  // namespace vtpadsim
