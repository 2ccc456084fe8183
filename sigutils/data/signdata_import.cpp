// Reading SignData of types 8 to 11 into the model.
#include <cstddef>
#include <new>

#include "data/raw_data.h"
#include "data/signature_data.h"

namespace {

// Spreads each run of equal time stamps evenly up to the next different one; a run at the end
// keeps its times. The time stamp that ends the run is a measurement and keeps its value, and
// a run followed by an earlier time stamp is left alone: the distance to it is not a duration.
void repair_times(std::vector<RawPoint>& records) {
  const std::size_t n = records.size();
  for (std::size_t i = 1; i < n; ++i) {
    const int32_t base = records[i - 1].time;
    if (records[i].time != base) continue;
    std::size_t j = i;
    while (j < n && records[j].time == base) ++j;
    if (j == n) return;
    if (records[j].time > base) {
      const int64_t distance = int64_t{records[j].time} - base;
      const auto steps = static_cast<int64_t>(j - i + 1);
      for (std::size_t k = i; k < j; ++k) {
        const auto step = static_cast<int64_t>(k - i + 1);
        records[k].time = static_cast<int32_t>(base + (2 * distance * step + steps) / (2 * steps));
      }
    }
    i = j;
  }
}

}  // namespace

void CSignatureData::ImportSignData(const CByteBuffer* pSignData) {
  if (pSignData == nullptr) throw CVTError(E_POINTER, L"pbtarrSignData");
  try {
    CRawData raw;
    DWORD count = 0;
    std::vector<RawPoint> records = raw.Decode(pSignData->Bytes(), count);
    if (count == 0) throw CVTError(E_INVALIDARG, L"pbtarrSignData");
    repair_times(records);

    std::vector<SignaturePoint> points(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const RawPoint& r = records[i];
      points[i] = SignaturePoint{static_cast<double>(r.x), static_cast<double>(r.y),
                                 static_cast<double>(r.pressure), r.time, 0};
    }

    // Filled apart and swapped in whole, so that a failure leaves this model as it was.
    CSignatureData imported;
    imported.Reset();
    // A zero interval names no sample rate; the samples themselves are still good.
    imported.m_dSampleRate = raw.m_nInterval > 0 ? 1000.0 / raw.m_nInterval : 0;
    imported.m_wModelType = raw.m_wModelType;
    imported.m_dMaxPressure = raw.m_nMaxPressure;
    imported.m_dSensorXResolution = raw.m_dXResolution;
    imported.m_dSensorYResolution = raw.m_dYResolution;
    imported.m_dSensorWidth = raw.m_dSensorWidth;
    imported.m_dSensorHeight = raw.m_dSensorHeight;
    imported.m_dDisplayWidth = imported.m_dSensorWidth;
    imported.m_dDisplayHeight = imported.m_dSensorHeight;
    imported.m_dDisplayResolution = 0;
    imported.AdoptPoints(std::move(points));
    Swap(imported);
  } catch (const std::bad_alloc&) {
    throw CVTError(E_OUTOFMEMORY);
  }
}
