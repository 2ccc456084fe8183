// Reading an ISO/IEC 19794-7 record into the model.
#include <cstring>
#include <new>

#include "data/signature_data.h"
#include "iso/iso_record.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kSampleRateWithoutVendorBlock = 250;
constexpr double kPressureOfOurPads = 1024;
constexpr uint16_t kUnknownModelType = 0;
constexpr uint16_t kTabletPc = 20;

struct SensorModel {
  double width;
  double height;
  uint16_t model_type;
};

// Our own pads, recognised by their sensor when a record does not name the pad.
constexpr SensorModel kKnownSensors[] = {
    {8192, 4096, 101}, {5461, 4096, 111}, {12370, 7422, 115}, {43598, 27398, 121}, {5738, 10206, 131},
};

// Creating a record divides units per inch by 25.4, so multiplying by 25.4 gives units per inch
// back. A missing scaling counts as 1, giving 25.4.
double resolution_of(const CIsoChDesc& description) {
  const CIsoFloat16* scaling = description.GetScalingValue();
  return (scaling != nullptr ? scaling->Get() : 1.0) * kMillimetresPerInch;
}

// Both sides must match exactly. take_properties derives them as differences of integer channel
// values, so equality with the table can hold.
uint16_t guess_model_type(double width, double height) {
  for (const SensorModel& sensor : kKnownSensors) {
    if (sensor.width == width && sensor.height == height) return sensor.model_type;
  }
  return kUnknownModelType;
}

// Early versions of our own capture software wrote y downwards; everything else counts it
// upwards and is turned over.
bool y_counts_downwards(const CSignatureData& model) {
  const char* name = model.GetSoftwareName();
  if (name == nullptr) return false;
  if (std::strcmp(name, "VTPadCapt") != 0 && std::strcmp(name, "VTPadLib") != 0 &&
      std::strcmp(name, "VTPadLibNet") != 0) {
    return false;
  }
  const int16_t parts[] = {model.m_nSoftwareMajor, model.m_nSoftwareMinor, model.m_nSoftwareRevision,
                           model.m_nSoftwareBuild};
  uint32_t version = 0;
  for (int16_t part : parts) {
    // A negative part leaves the version unreadable, and such a record is turned over like any
    // other.
    if (part < 0) return false;
    version = version << 8 | (static_cast<uint32_t>(part) & 0xFF);
  }
  return version < 0x08030204;
}

void take_properties(const CIsoRecord& record, CSignatureData& model) {
  using namespace iso_channel;
  const CIsoChDesc& dx = record.GetChannelDescription(kX);
  const CIsoChDesc& dy = record.GetChannelDescription(kY);
  model.m_dMaxPressure = record.GetChannelDescription(kF).GetMaxValue();
  // Width and height are the spans between each channel's min and max values; an absent value
  // counts as 0.
  model.m_dSensorWidth = dx.GetMaxValue() - dx.GetMinValue();
  model.m_dSensorHeight = dy.GetMaxValue() - dy.GetMinValue();
  model.m_dSensorXResolution = resolution_of(dx);
  model.m_dSensorYResolution = resolution_of(dy);
  model.m_dDisplayWidth = model.m_dSensorWidth;
  model.m_dDisplayHeight = model.m_dSensorHeight;
  model.m_dDisplayResolution = 0;

  if (const IsoVendorBlock* block = record.GetVantorelData()) {
    ApplyIsoVendorBlock(*block, model);
  } else {
    // Without a vendor block nothing in the record gives a sample rate, so the fixed rate applies.
    model.m_dSampleRate = kSampleRateWithoutVendorBlock;
  }
  // A guess is tried only for an unnamed pad whose maximum pressure is 1024. A pad still unknown
  // after that is taken as a tablet PC.
  if (model.m_wModelType == kUnknownModelType && model.m_dMaxPressure == kPressureOfOurPads) {
    model.m_wModelType = guess_model_type(model.m_dSensorWidth, model.m_dSensorHeight);
  }
  if (model.m_wModelType == kUnknownModelType) model.m_wModelType = kTabletPc;
}

std::vector<SignaturePoint> points_of(const CIsoRecord& record, const CSignatureData& model) {
  using namespace iso_channel;
  // Reads the software fields and the sensor height of the model, so take_properties must have
  // filled them first.
  const bool keep_y = y_counts_downwards(model);
  const int x = IndexOf(kX), y = IndexOf(kY), f = IndexOf(kF), t = IndexOf(kT);
  std::vector<SignaturePoint> points;
  points.reserve(record.GetSampleCount());
  for (const CIsoSample& sample : record.Samples()) {
    // Turned over against the sensor height: with height 4096, a stored 1000 becomes 3096.
    const double stored_y = sample.GetValue(y);
    points.push_back(SignaturePoint{static_cast<double>(sample.GetValue(x)),
                                    keep_y ? stored_y : model.m_dSensorHeight - stored_y,
                                    static_cast<double>(sample.GetValue(f)), sample.GetValue(t), 0});
  }
  return points;
}

}  // namespace

void CSignatureData::ImportIsoData(const CByteBuffer* pIsoData) {
  // An empty buffer is refused like a missing one, before anything is parsed.
  if (pIsoData == nullptr || pIsoData->IsEmpty()) throw CVTError(E_POINTER, L"pbtarrIsoData");
  // Filled apart and swapped in whole, so that a record that fails leaves this model as it was.
  CSignatureData imported;
  imported.Reset();
  try {
    const CIsoRecord record = CIsoRecord::Parse(pIsoData);
    take_properties(record, imported);
    imported.AdoptPoints(points_of(record, imported));
  } catch (const std::bad_alloc&) {
    // Only allocation failures become E_OUTOFMEMORY here; CVTErrors from parsing pass out
    // unchanged. In both cases this model stays untouched.
    throw CVTError(E_OUTOFMEMORY);
  }
  Swap(imported);
}
