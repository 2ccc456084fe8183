// The signature data of the tablet in SignData form, made by the signature utilities library
// from a new point list and the tablet's properties.
#include <cstring>

#include "wacom/wacom_bridge.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// Releases the point list and clears the VARIANT on every way out.
struct sign_data_call {
  ISignaturePoints* points = nullptr;
  VARIANT data;
  sign_data_call() { VariantInit(&data); }
  ~sign_data_call() {
    VariantClear(&data);
    if (points != nullptr) points->Release();
  }
  sign_data_call(const sign_data_call&) = delete;
  sign_data_call& operator=(const sign_data_call&) = delete;
};

struct tablet_properties {
  int32_t max_pressure, report_rate, sensor_max_x, sensor_max_y, resolution;
};

bool put_properties(ISignatureUtilsLib* utils, const tablet_properties& p) {
  return SUCCEEDED(utils->put_MaxPressure(p.max_pressure)) && SUCCEEDED(utils->put_ModelType(23)) &&
         SUCCEEDED(utils->put_SampleRate(p.report_rate)) && SUCCEEDED(utils->put_SensorHeight(p.sensor_max_y)) &&
         SUCCEEDED(utils->put_SensorWidth(p.sensor_max_x)) &&
         SUCCEEDED(utils->put_SensorXResolution(p.resolution)) &&
         SUCCEEDED(utils->put_SensorYResolution(p.resolution));
}

}  // namespace

int32_t wacom_bridge::sign_data(uint8_t* buffer, int32_t* size) {
  tablet_properties properties{};
  {
    std::lock_guard lock(mutex_);
    if (!capture_stopped_) return -85;
    if (signature_utils_ == nullptr) return -19;
    if (size == nullptr) return -1;
    properties = {max_pressure_, report_rate_, sensor_max_x_, sensor_max_y_, resolution_};
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return -19;
  sign_data_call call;
  HRESULT hr = CoCreateInstance(CLSID_SignaturePoints, nullptr, CLSCTX_ALL, IID_ISignaturePoints,
                                reinterpret_cast<void**>(&call.points));
  if (FAILED(hr)) call.points = nullptr;
  if (SUCCEEDED(hr)) hr = signature_utils_->put_SignaturePoints(call.points);
  CoUninitialize();
  if (FAILED(hr)) return -19;
  if (!put_properties(signature_utils_, properties)) return -19;
  if (FAILED(signature_utils_->CreateSignData(&call.data))) return -19;
  if (call.data.vt == VT_EMPTY) return -85;
  if (call.data.vt != (VT_ARRAY | VT_UI1) || call.data.parray == nullptr) return -19;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(call.data.parray, 1, &lower);
  SafeArrayGetUBound(call.data.parray, 1, &upper);
  const int64_t count = static_cast<int64_t>(upper) - lower + 1;
  if (count <= 0) return -85;
  // A caller that sized its buffer by an earlier call never gets more than that.
  if (buffer != nullptr && count > *size) {
    *size = static_cast<int32_t>(count);
    return -1;
  }
  void* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(call.data.parray, &bytes))) return -19;
  *size = static_cast<int32_t>(count);
  if (buffer != nullptr) std::memcpy(buffer, bytes, static_cast<std::size_t>(count));
  SafeArrayUnaccessData(call.data.parray);
  return 0;
}

}  // namespace websocket::applications::vtpadserver
