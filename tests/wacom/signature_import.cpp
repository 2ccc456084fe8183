/*
 * Turns SignData bytes into an imported_signature by handing them, as a byte SAFEARRAY inside a
 * VARIANT, to the in-process signature utilities COM object, then reading its sensor properties
 * and points back. It returns nullopt on empty input, or when creating the array, creating the
 * object, importing (which must give exactly S_OK) or getting the points fails. Each call
 * initialises COM itself and uninitialises it before returning. The interfaces and the variant are
 * released on every path.
 */
#include "signature_import.hpp"

#include <cstring>

#include "com/signature_com_interfaces.h"

namespace wacom_test {

std::optional<imported_signature> import_sign_data(const std::vector<uint8_t>& sign_data) {
  if (sign_data.empty()) return std::nullopt;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ISignatureUtilsLib* utils = nullptr;
  ISignaturePoints* points = nullptr;
  std::optional<imported_signature> result;
  VARIANT bytes;
  VariantInit(&bytes);
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(sign_data.size()));
  void* data = nullptr;
  if (bytes.parray != nullptr && SUCCEEDED(SafeArrayAccessData(bytes.parray, &data))) {
    std::memcpy(data, sign_data.data(), sign_data.size());
    SafeArrayUnaccessData(bytes.parray);
    if (SUCCEEDED(CoCreateInstance(CLSID_SignatureUtilsLib, nullptr, CLSCTX_INPROC_SERVER, IID_ISignatureUtilsLib,
                                   reinterpret_cast<void**>(&utils))) &&
        utils->ImportSignData(bytes) == S_OK && SUCCEEDED(utils->get_SignaturePoints(&points))) {
      imported_signature s;
      utils->get_SensorWidth(&s.sensor_width);
      utils->get_SensorHeight(&s.sensor_height);
      utils->get_SensorXResolution(&s.x_resolution);
      utils->get_MaxPressure(&s.max_pressure);
      utils->get_SampleRate(&s.sample_rate);
      LONG count = 0;
      points->get_Count(&count);
      // Point reads are not checked; each point's LONG time becomes a double, in the fourth place
      // of the tuple.
      for (LONG i = 0; i < count; ++i) {
        double x = 0, y = 0, p = 0;
        LONG t = 0;
        points->GetSignaturePoint(&x, &y, &p, &t, i);
        s.points.push_back({x, y, p, static_cast<double>(t)});
      }
      result = std::move(s);
    }
  }
  if (points != nullptr) points->Release();
  if (utils != nullptr) utils->Release();
  VariantClear(&bytes);
  CoUninitialize();
  return result;
}

}  // namespace wacom_test
