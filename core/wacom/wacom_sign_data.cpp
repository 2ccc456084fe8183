// The signature data and the signature image of the tablet, made by the signature utilities
// library from a new point list that holds the capture's points, and the tablet's properties.
//
// The points stay in the tablet's own units, which the properties describe: x and y in sensor
// units (SensorWidth, SensorHeight, with the sensor's resolution in both directions), the
// pressure in the sensor's steps (MaxPressure) and the time in milliseconds. The display
// properties say how large the tablet's display is over the same area, for the image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "wacom/wacom_bridge.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// SignData counts the points it keeps with pressure, and those without, in 16 bits each.
constexpr std::size_t most_points_of_a_kind = 65535;

// Whether SignData can carry the samples. It keeps a sample unless x, y and pressure repeat the
// last one it kept; it compares the pressure scaled to at least 1024 steps, which keeps distinct
// whole pressures distinct, so the samples' own values decide alike.
bool fits_sign_data(const std::vector<std::array<int32_t, 4>>& samples) {
  std::size_t down = 0, up = 0;
  const std::array<int32_t, 4>* kept = nullptr;
  for (const auto& sample : samples) {
    if (kept != nullptr && sample[0] == (*kept)[0] && sample[1] == (*kept)[1] && sample[2] == (*kept)[2]) continue;
    kept = &sample;
    ++(sample[2] != 0 ? down : up);
  }
  return down <= most_points_of_a_kind && up <= most_points_of_a_kind;
}

// Releases the point list and clears the VARIANT on every way out.
struct signature_call {
  ISignaturePoints* points = nullptr;
  VARIANT data;
  signature_call() { VariantInit(&data); }
  ~signature_call() {
    VariantClear(&data);
    if (points != nullptr) points->Release();
  }
  signature_call(const signature_call&) = delete;
  signature_call& operator=(const signature_call&) = delete;
};

struct tablet_properties {
  int32_t max_pressure, report_rate, sensor_max_x, sensor_max_y, resolution, display_width, display_height;
};

bool put_properties(ISignatureUtilsLib* utils, const tablet_properties& p) {
  if (!(SUCCEEDED(utils->put_MaxPressure(p.max_pressure)) && SUCCEEDED(utils->put_ModelType(23)) &&
        SUCCEEDED(utils->put_SampleRate(p.report_rate)) && SUCCEEDED(utils->put_SensorHeight(p.sensor_max_y)) &&
        SUCCEEDED(utils->put_SensorWidth(p.sensor_max_x)) && SUCCEEDED(utils->put_SensorXResolution(p.resolution)) &&
        SUCCEEDED(utils->put_SensorYResolution(p.resolution))))
    return false;
  // The display covers the sensor's area: its pixels per inch follow from the two widths.
  if (p.display_width <= 0 || p.display_height <= 0 || p.sensor_max_x <= 0) return true;
  const double display_resolution = static_cast<double>(p.display_width) * p.resolution / p.sensor_max_x;
  return SUCCEEDED(utils->put_DisplayWidth(p.display_width)) && SUCCEEDED(utils->put_DisplayHeight(p.display_height)) &&
         SUCCEEDED(utils->put_DisplayResolution(display_resolution));
}

bool add_points(ISignaturePoints* points, const std::vector<std::array<int32_t, 4>>& samples) {
  for (const auto& [x, y, pressure, time] : samples)
    if (FAILED(points->Add(x, y, pressure, time))) return false;
  return true;
}

// The bytes of the VARIANT into the caller's buffer; a caller that sized its buffer by an
// earlier call never gets more than that.
int32_t copy_bytes(const VARIANT& data, uint8_t* buffer, int32_t* size) {
  if (data.vt == VT_EMPTY) return -85;
  if (data.vt != (VT_ARRAY | VT_UI1) || data.parray == nullptr) return -19;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(data.parray, 1, &lower);
  SafeArrayGetUBound(data.parray, 1, &upper);
  const int64_t count = static_cast<int64_t>(upper) - lower + 1;
  if (count <= 0) return -85;
  if (count > INT32_MAX) return -19;
  if (buffer != nullptr && count > *size) {
    *size = static_cast<int32_t>(count);
    return -1;
  }
  void* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(data.parray, &bytes))) return -19;
  *size = static_cast<int32_t>(count);
  if (buffer != nullptr) std::memcpy(buffer, bytes, static_cast<std::size_t>(count));
  SafeArrayUnaccessData(data.parray);
  return 0;
}

}  // namespace

template <class Make>
int32_t wacom_bridge::signature_bytes(Make make, uint8_t* buffer, int32_t* size) {
  tablet_properties properties{};
  std::vector<sample> samples;
  {
    std::lock_guard lock(mutex_);
    if (!capture_stopped_) return -85;
    if (signature_utils_ == nullptr) return -19;
    if (size == nullptr) return -1;
    properties = {max_pressure_, report_rate_, sensor_max_x_, sensor_max_y_, resolution_, display_width_, display_height_};
    samples = samples_;
  }
  // SignData counts its points in 16 bits. The image could hold more, but the page must not be
  // given a picture of a signature whose data cannot be had: both refuse it alike, as a
  // signature data that could not be made.
  if (!fits_sign_data(samples)) return -19;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return -19;
  signature_call call;
  HRESULT hr = CoCreateInstance(CLSID_SignaturePoints, nullptr, CLSCTX_ALL, IID_ISignaturePoints,
                                reinterpret_cast<void**>(&call.points));
  if (FAILED(hr)) call.points = nullptr;
  if (SUCCEEDED(hr)) hr = signature_utils_->put_SignaturePoints(call.points);
  CoUninitialize();
  if (FAILED(hr)) return -19;
  // Each call makes the data anew from the same points, so both calls give the same bytes.
  if (!add_points(call.points, samples)) return -19;
  if (!put_properties(signature_utils_, properties)) return -19;
  // Points that only begin strokes draw nothing: no signature has been given.
  if (std::none_of(samples.begin(), samples.end(), [](const sample& s) { return s[2] > 0; })) return -85;
  if (FAILED(make(signature_utils_, &call.data))) return -19;
  return copy_bytes(call.data, buffer, size);
}

int32_t wacom_bridge::sign_data(uint8_t* buffer, int32_t* size) {
  return signature_bytes([](ISignatureUtilsLib* utils, VARIANT* data) { return utils->CreateSignData(data); }, buffer,
                         size);
}

int32_t wacom_bridge::signature_image(const image_request& r, uint8_t* buffer, int32_t* size) {
  return signature_bytes(
      [&r](ISignatureUtilsLib* utils, VARIANT* data) {
        return utils->CreateSignatureImage(r.resolution, r.width, r.height, r.file_type, r.pen_width,
                                           static_cast<OLE_COLOR>(r.pen_color), r.options, data);
      },
      buffer, size);
}

}  // namespace websocket::applications::vtpadserver
