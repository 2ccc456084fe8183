#include "signature_output.h"

#include "data/signature_data.h"
#include "image/signature_image.h"
#include "error_codes.h"
#include "pad_id.h"
#include "virtual_pad.h"

namespace vtpadsim {

namespace {

// The software that produced the data, as the signature records name it.
constexpr const char* software_name = "VTPadLib";

uint16_t model_type(int32_t pad_type) {
  // Own pad models are numbered 100 + pad type; anything else is reported as a generic tablet.
  return pad_type >= 1 && pad_type <= 33 ? static_cast<uint16_t>(100 + pad_type) : 20;
}

std::vector<SignaturePoint> signature_points(const virtual_pad& pad) {
  std::vector<SignaturePoint> points;
  points.reserve(pad.points().size());
  for (const auto& point : pad.points()) {
    points.push_back(SignaturePoint{static_cast<double>(point.x), static_cast<double>(point.y),
                                    static_cast<double>(point.pressure), point.time, 0});
  }
  return points;
}

// Fills the model with the pad's properties and lends it the points.
void describe(CSignatureData& data, const virtual_pad& pad, const std::vector<SignaturePoint>& points) {
  const pad_spec& spec = pad.spec();
  const double display_resolution = spec.display_resolution > 0 ? spec.display_resolution : 100.0;
  data.m_dSampleRate = samples_per_second(pad.sample_rate_mode());
  data.m_dMaxPressure = spec.max_pressure;
  data.m_dSensorWidth = spec.sensor_width;
  data.m_dSensorHeight = spec.sensor_height;
  data.m_dSensorXResolution = spec.sensor_width * display_resolution / spec.display_width;
  data.m_dSensorYResolution = spec.sensor_height * display_resolution / spec.display_height;
  data.m_dDisplayWidth = spec.display_width;
  data.m_dDisplayHeight = spec.display_height;
  data.m_dDisplayResolution = spec.display_resolution;
  data.m_wModelType = model_type(spec.type);
  data.m_nSoftwareMajor = 3;
  data.m_nSoftwareMinor = 1;
  data.m_nSoftwareRevision = 0;
  data.m_nSoftwareBuild = 0;
  // The library keeps its texts in its own code page, where each character takes one byte.
  data.SetPadId(pad_id_of_serial(spec.serial).c_str());
  data.SetSoftwareName(software_name);
  data.SetTimestamp(pad.capture_timestamp().c_str());
  data.BorrowPoints(points.data(), static_cast<DWORD>(points.size()));
}

}  // namespace

std::vector<uint8_t> build_sign_data(const virtual_pad& pad) {
  if (pad.points().empty()) return {};
  const std::vector<SignaturePoint> points = signature_points(pad);
  try {
    CSignatureData data;
    describe(data, pad, points);
    CByteBuffer bytes;
    data.CreateSignData(&bytes);
    const auto view = bytes.Bytes();
    return std::vector<uint8_t>(view.begin(), view.end());
  } catch (const CVTError& e) {
    if (e.GetHResult() == VTSIG_NO_POINTS) return {};
    throw error(failed, std::string("SignData: ") + e.what());
  }
}

std::vector<uint8_t> render_signature(const virtual_pad& pad, const image_request& request) {
  if (pad.points().empty()) return {};
  const std::vector<SignaturePoint> points = signature_points(pad);
  try {
    CSignatureData data;
    describe(data, pad, points);
    CByteBuffer image;
    CreateSignatureImage(data, request.resolution, request.width, request.height, request.file_type,
                         request.pen_width, static_cast<DWORD>(request.pen_color), request.options, &image);
    const auto view = image.Bytes();
    return std::vector<uint8_t>(view.begin(), view.end());
  } catch (const CVTError& e) {
    if (e.GetHResult() == VTSIG_NO_POINTS) return {};
    if (e.GetHResult() == E_INVALIDARG || e.GetHResult() == VTSIG_PROPERTY_NOT_POSITIVE) {
      throw error(invalid_parameter, std::string("signature image: ") + e.what());
    }
    throw error(failed, std::string("signature image: ") + e.what());
  }
}

}  // namespace vtpadsim
