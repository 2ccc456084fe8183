// Synthetic signatures for the image tests: a pad of 640 x 480 display pixels at 100 ppi over a
// sensor of 6400 x 4800 units, strokes of chosen shape.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>
#include <memory>
#include <numbers>
#include <vector>

#include "data/signature_data.h"

namespace sigutils_image_test {

struct TestSignature {
  std::vector<SignaturePoint> points;
  std::unique_ptr<CSignatureData> model = std::make_unique<CSignatureData>();

  TestSignature() {
    model->m_dSampleRate = 250;
    model->m_dMaxPressure = 1024;
    model->m_dSensorWidth = 6400;
    model->m_dSensorHeight = 4800;
    model->m_dSensorXResolution = 1000;
    model->m_dSensorYResolution = 1000;
    model->m_dDisplayWidth = 640;
    model->m_dDisplayHeight = 480;
    model->m_dDisplayResolution = 100;
  }
  // Display pixel coordinates in, sensor units stored.
  void Add(double x, double y, double p) {
    points.push_back({x * 10, y * 10, p, static_cast<int32_t>(points.size() * 4), 0});
    model->BorrowPoints(points.data(), static_cast<DWORD>(points.size()));
  }
  void PenUp() { Add(points.empty() ? 0 : points.back().x / 10, points.empty() ? 0 : points.back().y / 10, 0); }
};

// Two strokes: a wave from (100, 50) to (300, 150) and a short stroke under it; bounds 100..300 x 50..160.
inline std::unique_ptr<TestSignature> Handwriting(int nPointsPerStroke = 120) {
  auto s = std::make_unique<TestSignature>();
  for (int i = 0; i < nPointsPerStroke; ++i) {
    const double t = static_cast<double>(i) / (nPointsPerStroke - 1);
    s->Add(100 + 200 * t, 100 + 50 * std::sin(t * 2 * std::numbers::pi), 200 + 700 * std::sin(t * std::numbers::pi));
  }
  s->PenUp();
  for (int i = 0; i < nPointsPerStroke / 2; ++i) {
    const double t = static_cast<double>(i) / (nPointsPerStroke / 2 - 1);
    s->Add(150 + 100 * t, 160, 300 + 500 * std::sin(t * std::numbers::pi));
  }
  s->PenUp();
  return s;
}

// One stroke through the given display points with pressure 500, then pen up.
inline std::unique_ptr<TestSignature> Polyline(std::initializer_list<std::pair<double, double>> corners) {
  auto s = std::make_unique<TestSignature>();
  for (const auto& [x, y] : corners) s->Add(x, y, 500);
  s->PenUp();
  return s;
}

}  // namespace sigutils_image_test
