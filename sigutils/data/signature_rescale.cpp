// Resampling onto a coarser time, coordinate and pressure grid.
#include <cmath>
#include <new>
#include <optional>

#include "data/signature_data.h"

namespace {

struct RescaleFactors {
  double sx;
  double sy;
  double sp;
  double interval_ms;
};

// Each slot takes the first point from half an interval before the slot time up to the slot
// time itself; a point just after its slot time has no slot.
uint32_t slot_of(uint32_t t, double interval_ms) {
  const double slot = std::floor(static_cast<double>(t) / interval_ms + 0.5) * interval_ms;
  return static_cast<uint32_t>(RoundHalfUp(slot));
}

}  // namespace

// Each retained point takes the first point of its time slot; resolutions are checked against the
// current sensor first, so every factor is at most 1 and the grid only ever gets coarser.
void CSignatureData::Rescale(int32_t nXResolution, int32_t nYResolution, int32_t nPressureResolution,
                             int32_t nSampleRate, bool bRemoveTimeInformation) {
  if (nXResolution < 1 || nXResolution > m_dSensorWidth) throw CVTError(E_INVALIDARG, L"nXResolution");
  if (nYResolution < 1 || nYResolution > m_dSensorHeight) throw CVTError(E_INVALIDARG, L"nYResolution");
  // The pressure resolution counts levels, so the new maximum is one less: 256 levels give
  // pressures 0 to 255.
  if (nPressureResolution < 2 || static_cast<double>(nPressureResolution) - 1 > m_dMaxPressure) {
    throw CVTError(E_INVALIDARG, L"nPressureResolution");
  }
  if (nSampleRate < 1 || nSampleRate > m_dSampleRate) throw CVTError(E_INVALIDARG, L"SampleRate");
  if (!HasPoints()) throw CVTError(VTSIG_NO_POINTS);

  // The time interval is the slot length in milliseconds, e.g. 100 Hz gives 10 ms.
  const RescaleFactors f{nXResolution / m_dSensorWidth, nYResolution / m_dSensorHeight,
                         (static_cast<double>(nPressureResolution) - 1) / m_dMaxPressure,
                         1000.0 / nSampleRate};
  std::vector<SignaturePoint> retained;
  try {
    retained.reserve(m_dwPointCount);
  } catch (const std::bad_alloc&) {
    ReleasePoints();
    throw CVTError(E_OUTOFMEMORY, L"m_pSigPnt");
  }

  // Set by any pen-up point, even one that gets no slot, so the next retained point is written
  // with pressure 0 and no lift is lost. Starting as true makes the first retained point a pen-up
  // point.
  bool pen_up = true;
  std::optional<uint32_t> last_slot;
  for (const SignaturePoint& point : Points()) {
    if (point.p == 0) pen_up = true;
    const auto t = static_cast<uint32_t>(point.t);
    // With a 10 ms interval: t = 23 gives slot 20, which lies before it, so the point is skipped;
    // t = 27 gives slot 30 and is kept; t = 28 then also gives slot 30 and is skipped as a
    // duplicate.
    const uint32_t slot = slot_of(t, f.interval_ms);
    if (slot == last_slot || slot < t) continue;
    last_slot = slot;

    SignaturePoint out{};
    out.x = RoundHalfUp(point.x * f.sx);
    out.y = RoundHalfUp(point.y * f.sy);
    // Rounding up keeps any pressure above 0 at 1 or more, so a light touch is not turned into a
    // lift.
    out.p = pen_up ? 0.0 : std::ceil(point.p * f.sp);
    pen_up = false;
    if (bRemoveTimeInformation) {
      // Times become 0, 1, 2 and so on, counted in unsigned arithmetic so no signed overflow can
      // occur.
      out.t = retained.empty() ? 0 : static_cast<int32_t>(static_cast<uint32_t>(retained.back().t) + 1u);
    } else {
      out.t = static_cast<int32_t>(slot);
    }
    retained.push_back(out);
  }
  retained.shrink_to_fit();
  AdoptPoints(std::move(retained));

  m_dSampleRate = nSampleRate;
  // Resolution is scaled by the same factor as the coordinates, so the physical size the points
  // describe stays the same.
  m_dSensorXResolution *= f.sx;
  m_dSensorYResolution *= f.sy;
  m_dSensorWidth = nXResolution;
  m_dSensorHeight = nYResolution;
  m_dMaxPressure = static_cast<double>(nPressureResolution) - 1;
}
