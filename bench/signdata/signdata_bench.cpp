// Writing and reading the SignData of a 30-second signature sampled at 500 Hz (15,000 points).
// Target: each below 2 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "data/byte_buffer.h"
#include "data/signature_data.h"

namespace {

constexpr int kSampleRate = 500;
constexpr int kSeconds = 30;

std::vector<SignaturePoint> signature_points() {
  std::vector<SignaturePoint> points;
  // 500 samples a second for 30 seconds gives 15,000 points.
  const int count = kSampleRate * kSeconds;
  for (int i = 0; i < count; ++i) {
    const double phase = i / 60.0;
    // Strokes of 1.2 s with 0.2 s of hovering in between.
    const bool pen_down = i % 700 < 600;
    // While the pen is down the pressure swings between 20 and 380 (200 ± 180), well under the
    // configured maximum of 1023; while hovering it is 0.
    const double pressure = pen_down ? 200 + 180 * std::sin(phase / 3) : 0;
    // The x value drifts by 0.3 per point, 4,500 across the run, so strokes do not retrace each
    // other; the fourth value is i*1000/500 in integer arithmetic, so point 7 gets 14.
    points.push_back(SignaturePoint{2000 + 1500 * std::sin(phase) + i * 0.3, 1500 + 900 * std::cos(phase * 1.3),
                                    pressure, i * 1000 / kSampleRate, 0});
  }
  return points;
}

void configure(CSignatureData& model) {
  model.m_wModelType = 23;
  model.m_dSampleRate = kSampleRate;
  model.m_dMaxPressure = 1023;
  model.m_dSensorWidth = 10000;
  model.m_dSensorHeight = 6000;
  model.m_dSensorXResolution = 2540;
  model.m_dSensorYResolution = 2540;
}

void BM_CreateSignData(benchmark::State& state) {
  const auto points = signature_points();
  CSignatureData model;
  configure(model);
  // `points` is declared before `model`, so it is destroyed after it and outlives every use of
  // `model` in this function.
  model.BorrowPoints(points.data(), static_cast<DWORD>(points.size()));
  for (auto _ : state) {
    // Declared inside the loop, so each pass starts from a newly built buffer and its destruction
    // is timed too.
    CByteBuffer out;
    model.CreateSignData(&out);
    benchmark::DoNotOptimize(out.GetData());
    // Overwritten on every pass, so it reports the size of the last output.
    state.counters["bytes"] = out.GetSize();
  }
  // Counting points as items makes the report a rate in points per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void BM_ImportSignData(benchmark::State& state) {
  const auto points = signature_points();
  CSignatureData source;
  configure(source);
  source.BorrowPoints(points.data(), static_cast<DWORD>(points.size()));
  CByteBuffer sign_data;
  // The input is built once, outside the timed loop, so only the import is measured.
  source.CreateSignData(&sign_data);
  for (auto _ : state) {
    CSignatureData model;
    model.ImportSignData(&sign_data);
    benchmark::DoNotOptimize(model.Points().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

}  // namespace

BENCHMARK(BM_CreateSignData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSignData)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
