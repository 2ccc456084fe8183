// A 15,000-point signature rendered to PNG at 300 dpi; target below 20 ms a rendering. The same
// signature with pens of any width, shaded ones included, and a stroke down a narrow image with
// pens far wider than it: within 2 times the time of pen 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "data/signature_data.h"
#include "image/signature_image.h"

namespace {

// A pad of 800 x 480 display pixels at 100 ppi, sensor 8 units a pixel, 500 samples a second.
void DescribePad(CSignatureData& model) {
  model.m_dSampleRate = 500;
  model.m_dMaxPressure = 1024;
  model.m_dSensorWidth = 6400;
  model.m_dSensorHeight = 3840;
  model.m_dSensorXResolution = 800;
  model.m_dSensorYResolution = 800;
  model.m_dDisplayWidth = 800;
  model.m_dDisplayHeight = 480;
  model.m_dDisplayResolution = 100;
}

// 30 seconds of writing in 50 strokes of 300 samples, loops travelling across the display.
struct Signature {
  std::vector<SignaturePoint> points;
  CSignatureData model;

  Signature() {
    DescribePad(model);
    for (int stroke = 0; stroke < 50; ++stroke) {
      const double baseX = 400 + (stroke % 10) * 550, baseY = 800 + (stroke / 10) * 550;
      for (int i = 0; i < 300; ++i) {
        const double t = i / 299.0;
        const double pressure = i == 299 ? 0 : 150 + 700 * std::sin(t * std::numbers::pi);
        points.push_back({baseX + 450 * t + 120 * std::cos(t * 6 * std::numbers::pi),
                          baseY + 200 * std::sin(t * 6 * std::numbers::pi) + 80 * t, pressure,
                          static_cast<int32_t>(points.size() * 2), 0});
      }
    }
    model.BorrowPoints(points.data(), static_cast<DWORD>(points.size()));
  }
};

// One stroke straight down the pad with rising pressure.
struct DownStroke {
  std::vector<SignaturePoint> points;
  CSignatureData model;

  DownStroke() {
    DescribePad(model);
    for (int i = 0; i < 40; ++i)
      points.push_back({3000.0 + (i % 2), 100.0 + 90 * i, i == 39 ? 0.0 : 300.0 + 10 * i, i * 2, 0});
    model.BorrowPoints(points.data(), static_cast<DWORD>(points.size()));
  }
};

void RenderPng(benchmark::State& state) {
  static Signature signature;
  const int32_t options = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    CByteBuffer png;
    CreateSignatureImage(signature.model, 300, 0, 0, VTSIG_FILE_PNG, 0, 0x000000, options, &png);
    benchmark::DoNotOptimize(png.GetData());
  }
  state.counters["points"] = static_cast<double>(signature.points.size());
}

// 1 bit (the default), anti-aliased 24 bits, transparent 32 bits.
BENCHMARK(RenderPng)->Arg(0x00)->Arg(0x80)->Arg(0x180)->Unit(benchmark::kMillisecond);

// Renders the model with the pen width and options of the benchmark's arguments.
void RenderWithPen(benchmark::State& state, const CSignatureData& model, int32_t nWidth, int32_t nHeight) {
  const auto pen = static_cast<int32_t>(state.range(0));
  const auto options = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    CByteBuffer png;
    CreateSignatureImage(model, 300, nWidth, nHeight, VTSIG_FILE_PNG, pen, 0x000000, options, &png);
    benchmark::DoNotOptimize(png.GetData());
  }
}

// The same signature into a 2000 x 2000 image of its own size, 1-bit, anti-aliased, and
// anti-aliased with the width following the pressure, with pens from one pixel to far wider than
// the image; a wide pen squeezes the signature into the middle, where every circle overlaps the
// one before. Target: any pen within 2 times the time of pen 1.
void RenderPenWidth(benchmark::State& state) {
  static Signature signature;
  RenderWithPen(state, signature.model, 2000, 2000);
}

BENCHMARK(RenderPenWidth)
    ->ArgsProduct({{1, 8, 64, 500, 2000, 8000, -8000, 100000000}, {0x01, 0x81, 0x281}})
    ->Unit(benchmark::kMillisecond);

// The stroke into an image 7 pixels wide and 278,830 tall: every pen wider than a few pixels is
// far wider than the image, and the pen that follows the pressure (0) grows to hundreds of pixels.
// Target: any pen within 2 times the time of pen 1.
void RenderNarrowPenWidth(benchmark::State& state) {
  static DownStroke signature;
  RenderWithPen(state, signature.model, 7, 278830);
}

BENCHMARK(RenderNarrowPenWidth)->ArgsProduct({{1, 0, 8, 500}, {0x01, 0x81, 0x281}})->Unit(benchmark::kMillisecond);

// Shaded pens (negative widths) narrower than the image: the same signature into the 2000 x 2000
// image, where every circle has a shade of its own as the pressure changes. Target: any pen
// within 2 times the time of pen 1 on the same options.
void RenderShadedPenWidth(benchmark::State& state) {
  static Signature signature;
  RenderWithPen(state, signature.model, 2000, 2000);
}

BENCHMARK(RenderShadedPenWidth)->ArgsProduct({{1, -64, -1000}, {0x01, 0x81, 0x281}})->Unit(benchmark::kMillisecond);

}  // namespace
