/*
 * Turns a pad's capture into the signature utilities' data model, and from that into SignData or
 * an image file. capture_of takes a snapshot of every value the output depends on.
 * signature_points and describe load that snapshot into a CSignatureData, which borrows the point
 * array. Library errors are translated into this library's error codes. A capture with no points
 * yields empty bytes for both outputs.
 */
#include "signature_output.h"

#include <atomic>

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

// Counts render attempts from all threads. It is incremented before rendering, so a render that
// throws is counted too.
std::atomic<int32_t> images_rendered{0};

std::vector<SignaturePoint> signature_points(const captured_signature& signature) {
  std::vector<SignaturePoint> points;
  points.reserve(signature.points.size());
  for (const auto& point : signature.points) {
    points.push_back(SignaturePoint{static_cast<double>(point.x), static_cast<double>(point.y),
                                    static_cast<double>(point.pressure), point.time, 0});
  }
  return points;
}

// Fills the model with the pad's properties and lends it the points.
void describe(CSignatureData& data, const captured_signature& signature, const std::vector<SignaturePoint>& points) {
  // A resolution that is not positive falls back to 100, but only for the sensor resolutions
  // below; the display resolution field gets the raw value.
  const double display_resolution = signature.display_resolution > 0 ? signature.display_resolution : 100.0;
  data.m_dSampleRate = samples_per_second(signature.sample_rate_mode);
  data.m_dMaxPressure = signature.max_pressure;
  data.m_dSensorWidth = signature.sensor_width;
  data.m_dSensorHeight = signature.sensor_height;
  // With sensor width 5461, resolution 203.2 and display width 640, the X resolution is 5461 *
  // 203.2 / 640 ≈ 1733.9.
  data.m_dSensorXResolution = signature.sensor_width * display_resolution / signature.display_width;
  data.m_dSensorYResolution = signature.sensor_height * display_resolution / signature.display_height;
  data.m_dDisplayWidth = signature.display_width;
  data.m_dDisplayHeight = signature.display_height;
  data.m_dDisplayResolution = signature.display_resolution;
  data.m_wModelType = model_type(signature.pad_type);
  data.m_nSoftwareMajor = 3;
  data.m_nSoftwareMinor = 1;
  data.m_nSoftwareRevision = 0;
  data.m_nSoftwareBuild = 0;
  // The library keeps its texts in its own code page, where each character takes one byte.
  data.SetPadId(pad_id_of_serial(signature.serial).c_str());
  data.SetSoftwareName(software_name);
  data.SetTimestamp(signature.timestamp.c_str());
  data.BorrowPoints(points.data(), static_cast<DWORD>(points.size()));
}

}  // namespace

captured_signature capture_of(const virtual_pad& pad) {
  const pad_spec& spec = pad.spec();
  return {spec.type,         spec.display_width, spec.display_height,      spec.display_resolution,
          spec.sensor_width, spec.sensor_height, spec.max_pressure,        pad.sample_rate_mode(),
          spec.serial,       pad.capture_timestamp(), pad.points()};
}

std::vector<uint8_t> build_sign_data(const virtual_pad& pad) {
  // An empty capture is answered before the model is built.
  if (pad.points().empty()) return {};
  const captured_signature signature = capture_of(pad);
  // Declared before data so that the borrowed points outlive the model that refers to them.
  const std::vector<SignaturePoint> points = signature_points(signature);
  try {
    CSignatureData data;
    describe(data, signature, points);
    CByteBuffer bytes;
    data.CreateSignData(&bytes);
    const auto view = bytes.Bytes();
    return std::vector<uint8_t>(view.begin(), view.end());
  } catch (const CVTError& e) {
    // The model may still report that there are no points; that case is answered with empty bytes,
    // like the check above.
    if (e.GetHResult() == VTSIG_NO_POINTS) return {};
    throw error(failed, std::string("SignData: ") + e.what());
  }
}

std::vector<uint8_t> render_signature(const captured_signature& signature, const image_request& request) {
  if (signature.points.empty()) return {};
  const std::vector<SignaturePoint> points = signature_points(signature);
  ++images_rendered;
  try {
    CSignatureData data;
    describe(data, signature, points);
    CByteBuffer image;
    CreateSignatureImage(data, request.resolution, request.width, request.height, request.file_type,
                         request.pen_width, static_cast<DWORD>(request.pen_color), request.options, &image);
    const auto view = image.Bytes();
    return std::vector<uint8_t>(view.begin(), view.end());
  } catch (const CVTError& e) {
    if (e.GetHResult() == VTSIG_NO_POINTS) return {};
    // Arguments that the library rejects become invalid_parameter, so the caller sees its own bad
    // request; every other error becomes failed.
    if (e.GetHResult() == E_INVALIDARG || e.GetHResult() == VTSIG_PROPERTY_NOT_POSITIVE) {
      throw error(invalid_parameter, std::string("signature image: ") + e.what());
    }
    throw error(failed, std::string("signature image: ") + e.what());
  }
}

int32_t signature_images_rendered() { return images_rendered.load(); }

}  // namespace vtpadsim
