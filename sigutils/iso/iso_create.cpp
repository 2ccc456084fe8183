// Writing the model as an ISO/IEC 19794-7 record: channels X, Y, T and F.
#include <new>

#include "data/signature_data.h"
#include "iso/iso_record.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;
// The force channel's scaling is the pressure range over 5.12, as this system's records have
// always carried it.
constexpr double kPressureDivisor = 5.12;
constexpr double kLargestScaling = 65520;
constexpr float kMillisecondScaling = 1000;

// A scaling beyond what the 16-bit scaling value holds is brought into range by dividing the
// sample values by the same factor.
struct Scale {
  double scaling;
  double divisor;
};

Scale scale_for(double scaling) {
  const double divisor = scaling > kLargestScaling ? scaling / kLargestScaling : 1;
  return {scaling / divisor, divisor};
}

struct Scales {
  Scale x, y, f;
  int32_t height;
};

void describe_channel(CIsoRecord& record, uint16_t channel, const Scale& scale, int32_t maximum) {
  record.SetScaling(channel, static_cast<float>(scale.scaling));
  CIsoChDesc& description = record.GetChannelDescription(channel);
  description.SetMinValue(0);
  description.SetMaxValue(maximum);
}

Scales describe_channels(const CSignatureData& model, CIsoRecord& record) {
  using namespace iso_channel;
  const Scales scales{scale_for(model.m_dSensorXResolution / kMillimetresPerInch),
                      scale_for(model.m_dSensorYResolution / kMillimetresPerInch),
                      scale_for(model.m_dMaxPressure / kPressureDivisor), RoundHalfUp(model.m_dSensorHeight)};
  describe_channel(record, kX, scales.x, RoundHalfUp(model.m_dSensorWidth));
  describe_channel(record, kY, scales.y, scales.height);
  describe_channel(record, kF, scales.f, RoundHalfUp(model.m_dMaxPressure));
  record.SetScaling(kT, kMillisecondScaling);
  return scales;
}

// Values outside the 16-bit range keep their low 16 bits; unsigned arithmetic keeps that
// wrap-around defined.
int32_t wrapped_difference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void fill_samples(const CSignatureData& model, const Scales& scales, CIsoRecord& record) {
  using namespace iso_channel;
  const std::span<const SignaturePoint> points = model.Points();
  // The count must fit the record before it sizes an allocation.
  CIsoUInt24().Set(static_cast<DWORD>(points.size()));
  record.AllocateSamples(static_cast<DWORD>(points.size()));
  const int x = IndexOf(kX), y = IndexOf(kY), f = IndexOf(kF), t = IndexOf(kT);
  const std::span<CIsoSample> samples = record.Samples();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SignaturePoint& point = points[i];
    CIsoSample& sample = samples[i];
    sample.SetValue(x, RoundHalfUp(point.x / scales.x.divisor));
    // The record counts y upwards from the bottom of the sensor.
    sample.SetValue(y, wrapped_difference(scales.height, RoundHalfUp(point.y / scales.y.divisor)));
    sample.SetValue(f, RoundHalfUp(point.p / scales.f.divisor));
    sample.SetValue(t, wrapped_difference(point.t, points[0].t));
  }
}

}  // namespace

void CSignatureData::CreateIsoData(CByteBuffer* pIsoData, int32_t nOptions, const CByteBuffer* pCustomData,
                                   int32_t nCustomDataBlocks) const {
  RequirePositive(m_dSensorWidth, L"SensorWidth");
  RequirePositive(m_dSensorHeight, L"SensorHeight");
  RequirePositive(m_dSensorXResolution, L"SensorXResolution");
  RequirePositive(m_dSensorYResolution, L"SensorYResolution");
  RequirePositive(m_dMaxPressure, L"MaxPressure");
  if (pIsoData == nullptr) throw CVTError(E_POINTER, L"pbtarrSignData");

  try {
    CIsoRecord record;
    const Scales scales = describe_channels(*this, record);
    fill_samples(*this, scales, record);
    const bool with_vendor_block = (nOptions & 1) != 0;
    if (with_vendor_block) record.SetVantorelData(BuildIsoVendorBlock(*this));
    const bool with_custom_data =
        with_vendor_block && pCustomData != nullptr && !pCustomData->IsEmpty() && nCustomDataBlocks > 0;
    record.Write(pIsoData, with_custom_data ? pCustomData : nullptr, with_custom_data ? nCustomDataBlocks : 0);
  } catch (const std::bad_alloc&) {
    throw CVTError(E_OUTOFMEMORY, L"pbtarrData");
  }
}
