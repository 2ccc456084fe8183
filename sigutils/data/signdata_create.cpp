// Writing the model as SignData: type 10, compressed, then enciphered.
#include <zlib.h>

#include <cmath>
#include <new>

#include "data/raw_data.h"
#include "data/signature_data.h"

namespace {

// Each written SignData is marked as both compressed and enciphered, with payload type 10.
constexpr uint16_t kWrittenFlags = kSignDataEnciphered | kSignDataCompressed;
constexpr int32_t kWrittenType = 10;
constexpr double kFullPressureRange = 1024;
constexpr double kLargestField = 65535;

// A header field holds 16 bits; a value that does not fit is refused rather than stored
// as its low bits, which would describe a different sensor.
void require_field(double value, const wchar_t* name) {
  // Written as a negation so that NaN is refused too; the fraction is dropped first, so 65535.9
  // still fits.
  if (!(std::trunc(value) <= kLargestField)) throw CVTError(E_INVALIDARG, name);
}

int32_t interval_for(double sample_rate) {
  // For example, 300 Hz gives 1000 / 300 = 3.33, stored as 3 ms; below about 0.0153 Hz the
  // interval passes 65535 and is refused.
  const int32_t interval = RoundHalfUp(1000 / sample_rate);
  if (interval > kLargestField) throw CVTError(E_INVALIDARG, L"SampleRate");
  // Above 2000 Hz the interval would round to 0, which no reader can divide by.
  return interval < 1 ? 1 : interval;
}

std::vector<uint8_t> compress_payload(const CRawData& raw, const std::vector<uint8_t>& plain) {
  // The buffer is sized to the bound, filled by Compress, and then trimmed to the bytes it
  // produced. Any failure is reported as out of memory.
  uint32_t length = CZCompression::CompressBound(static_cast<uint32_t>(plain.size()));
  std::vector<uint8_t> compressed(length);
  if (raw.Compress(compressed.data(), length, plain.data(), static_cast<uint32_t>(plain.size())) != Z_OK) {
    throw CVTError(E_OUTOFMEMORY, L"pbtarrSignData");
  }
  compressed.resize(length);
  return compressed;
}

}  // namespace

void CSignatureData::CreateSignData(CByteBuffer* pSignData) const {
  // The model's properties are checked before the output pointer and the points, so they are the
  // first error the caller sees.
  RequirePositive(m_dSampleRate, L"SampleRate");
  RequirePositive(m_dSensorWidth, L"SensorWidth");
  RequirePositive(m_dSensorHeight, L"SensorHeight");
  RequirePositive(m_dSensorXResolution, L"SensorXResolution");
  RequirePositive(m_dSensorYResolution, L"SensorYResolution");
  RequirePositive(m_dMaxPressure, L"MaxPressure");
  if (pSignData == nullptr) throw CVTError(E_POINTER, L"pbtarrSignData");
  if (!HasPoints()) throw CVTError(VTSIG_NO_POINTS);

  require_field(m_dSensorWidth, L"SensorWidth");
  require_field(m_dSensorHeight, L"SensorHeight");
  require_field(m_dSensorXResolution, L"SensorXResolution");
  require_field(m_dSensorYResolution, L"SensorYResolution");
  // Pressures below the 1024 range are scaled up to it, so the header then records 1024; a larger
  // maximum is recorded as it is. For example, a maximum of 255 gives a factor of 1024 / 255, so a
  // pressure of 255 is stored as 1024. A maximum of exactly 1024 gives 1024 with a factor of 1 on
  // both lines.
  const int32_t max_pressure = m_dMaxPressure > kFullPressureRange ? RoundHalfUp(m_dMaxPressure) : 1024;
  if (max_pressure > kLargestField) throw CVTError(E_INVALIDARG, L"MaxPressure");

  try {
    CRawData raw;
    raw.m_dXResolution = m_dSensorXResolution;
    raw.m_dYResolution = m_dSensorYResolution;
    raw.m_dSensorWidth = m_dSensorWidth;
    raw.m_dSensorHeight = m_dSensorHeight;
    raw.m_nInterval = interval_for(m_dSampleRate);
    raw.m_nMaxPressure = max_pressure;

    // Pressures are stored on a range of at least 1024 steps.
    const double factor = m_dMaxPressure < kFullPressureRange ? kFullPressureRange / m_dMaxPressure : 1;
    for (const SignaturePoint& point : Points()) {
      if (!raw.AddPoint(RoundHalfUp(point.x), RoundHalfUp(point.y), RoundHalfUp(point.p * factor), point.t)) {
        throw CVTError(E_OUTOFMEMORY, L"pbtRawData");
      }
    }
    // The pen-up and pen-down counts are each written as 16-bit fields, so they can only be
    // checked once every point has been added.
    if (raw.PenUpCount() > kLargestField || raw.PenDownCount() > kLargestField) {
      throw CVTError(E_INVALIDARG, L"pbtarrSignData");
    }

    std::vector<uint8_t> plain;
    try {
      plain = raw.BuildPayload10();
    } catch (const std::bad_alloc&) {
      throw CVTError(E_OUTOFMEMORY, L"pbtRawData");
    }
    const std::vector<uint8_t> sign_data =
        raw.Encode(compress_payload(raw, plain), kWrittenFlags, m_wModelType, kWrittenType);
    // Encode signals failure by returning no bytes.
    if (sign_data.empty()) throw CVTError(E_OUTOFMEMORY, L"pbtarrSignData");

    // The caller's buffer is touched only after the whole SignData has been built.
    pSignData->Free();
    if (!pSignData->Allocate(static_cast<DWORD>(sign_data.size())) ||
        !pSignData->CopyIn(sign_data.data(), static_cast<DWORD>(sign_data.size()))) {
      throw CVTError(E_OUTOFMEMORY, L"pbtarrSignData");
    }
  } catch (const std::bad_alloc&) {
    throw CVTError(E_OUTOFMEMORY, L"pbtarrSignData");
  }
}
