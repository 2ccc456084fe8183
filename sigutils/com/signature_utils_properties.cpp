// The pad and software properties: validated here, stored in the model.
#include <algorithm>
#include <array>
#include <string_view>

#include "com/bstr_text.h"
#include "com/com_call.h"
#include "com/signature_utils_lib.h"

namespace {

// The only model numbers put_ModelType accepts, compared after the value is cut to 16 bits.
constexpr std::array<uint16_t, 15> kModelTypes{20, 23, 101, 102, 111, 112, 115, 116, 121, 122, 123, 124, 131, 132, 133};

// Copies a stored value out. A null out pointer gives E_POINTER and nothing is written.
template <class T>
HRESULT Get(T* pVal, T value) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = value;
  return S_OK;
}

// The pointer is checked before any BSTR is made. An error thrown while converting comes back as
// the code that ComCall returns.
HRESULT GetText(BSTR* pVal, const char* szText) {
  if (pVal == nullptr) return E_POINTER;
  return ComCall([&] {
    *pVal = NarrowToBstr(szText);
    return S_OK;
  });
}

// The model keeps its texts as C strings, which would end at a NUL inside the text without a
// word to the caller: such a text is refused, as a text over the limit is. A null BSTR goes to
// the setter, which refuses it as no text.
template <class Setter>
HRESULT PutText(BSTR newVal, const wchar_t* szName, Setter set) {
  return ComCall([&] {
    if (newVal == nullptr) {
      set(nullptr);
      return S_OK;
    }
    // The check uses the BSTR's stored length, not its first NUL. A four-character text A, B, NUL,
    // C holds a NUL at index 2 and is refused, where a C string would have kept only AB.
    if (std::u16string_view(newVal, SysStringLen(newVal)).find(u'\0') != std::u16string_view::npos)
      throw CVTError(E_INVALIDARG, szName);
    set(BstrToNarrow(newVal).c_str());
    return S_OK;
  });
}

}  // namespace

HRESULT CSignatureUtilsLib::PutPositive(double* pField, double newVal, const wchar_t* szName) {
  return ComCall([&] {
    // Zero and negative values fail this comparison; positive infinity passes it.
    if (!(newVal > 0)) throw CVTError(E_INVALIDARG, szName);  // NaN is refused too
    *pField = newVal;
    return S_OK;
  });
}

HRESULT CSignatureUtilsLib::get_SampleRate(double* pVal) { return Get(pVal, m_data.m_dSampleRate); }
HRESULT CSignatureUtilsLib::put_SampleRate(double newVal) {
  return PutPositive(&m_data.m_dSampleRate, newVal, L"dSampleRate");
}
HRESULT CSignatureUtilsLib::get_MaxPressure(double* pVal) { return Get(pVal, m_data.m_dMaxPressure); }
HRESULT CSignatureUtilsLib::put_MaxPressure(double newVal) {
  return PutPositive(&m_data.m_dMaxPressure, newVal, L"dMaxPressure");
}
HRESULT CSignatureUtilsLib::get_SensorWidth(double* pVal) { return Get(pVal, m_data.m_dSensorWidth); }
HRESULT CSignatureUtilsLib::put_SensorWidth(double newVal) {
  return PutPositive(&m_data.m_dSensorWidth, newVal, L"dSensorWidth");
}
HRESULT CSignatureUtilsLib::get_SensorHeight(double* pVal) { return Get(pVal, m_data.m_dSensorHeight); }
HRESULT CSignatureUtilsLib::put_SensorHeight(double newVal) {
  return PutPositive(&m_data.m_dSensorHeight, newVal, L"dSensorHeight");
}
HRESULT CSignatureUtilsLib::get_SensorXResolution(double* pVal) { return Get(pVal, m_data.m_dSensorXResolution); }
HRESULT CSignatureUtilsLib::put_SensorXResolution(double newVal) {
  return PutPositive(&m_data.m_dSensorXResolution, newVal, L"dSensorXResolution");
}
HRESULT CSignatureUtilsLib::get_SensorYResolution(double* pVal) { return Get(pVal, m_data.m_dSensorYResolution); }
HRESULT CSignatureUtilsLib::put_SensorYResolution(double newVal) {
  return PutPositive(&m_data.m_dSensorYResolution, newVal, L"dSensorYResolution");
}
HRESULT CSignatureUtilsLib::get_DisplayWidth(double* pVal) { return Get(pVal, m_data.m_dDisplayWidth); }
HRESULT CSignatureUtilsLib::put_DisplayWidth(double newVal) {
  return PutPositive(&m_data.m_dDisplayWidth, newVal, L"dDisplayWidth");
}
HRESULT CSignatureUtilsLib::get_DisplayHeight(double* pVal) { return Get(pVal, m_data.m_dDisplayHeight); }
HRESULT CSignatureUtilsLib::put_DisplayHeight(double newVal) {
  return PutPositive(&m_data.m_dDisplayHeight, newVal, L"dDisplayHeight");
}
HRESULT CSignatureUtilsLib::get_DisplayResolution(double* pVal) { return Get(pVal, m_data.m_dDisplayResolution); }
HRESULT CSignatureUtilsLib::put_DisplayResolution(double newVal) {
  return PutPositive(&m_data.m_dDisplayResolution, newVal, L"dDisplayResolution");
}

// The type is given explicitly because the stored field is 16-bit while the out pointer is LONG.
// The value widens unchanged.
HRESULT CSignatureUtilsLib::get_ModelType(LONG* pVal) { return Get<LONG>(pVal, m_data.m_wModelType); }

HRESULT CSignatureUtilsLib::put_ModelType(LONG newVal) {
  return ComCall([&] {
    // Negative values are refused before masking, so -1 cannot pass as 0xFFFF.
    if (newVal < 0) throw CVTError(E_INVALIDARG, L"nModelType");
    // Only the low 16 bits are compared. 65556 is 0x10014, masks to 20, and is accepted and stored
    // as 20.
    const auto wModelType = static_cast<uint16_t>(newVal & 0xFFFF);
    if (std::find(kModelTypes.begin(), kModelTypes.end(), wModelType) == kModelTypes.end())
      throw CVTError(E_INVALIDARG, L"nModelType");
    m_data.m_wModelType = wModelType;
    return S_OK;
  });
}

HRESULT CSignatureUtilsLib::get_PadId(BSTR* pVal) { return GetText(pVal, m_data.GetPadId()); }
HRESULT CSignatureUtilsLib::put_PadId(BSTR newVal) {
  return PutText(newVal, L"szPadId", [this](const char* szText) { m_data.SetPadId(szText); });
}
HRESULT CSignatureUtilsLib::get_SoftwareName(BSTR* pVal) { return GetText(pVal, m_data.GetSoftwareName()); }
HRESULT CSignatureUtilsLib::put_SoftwareName(BSTR newVal) {
  return PutText(newVal, L"szSoftwareName", [this](const char* szText) { m_data.SetSoftwareName(szText); });
}
HRESULT CSignatureUtilsLib::get_Timestamp(BSTR* pVal) { return GetText(pVal, m_data.GetTimestamp()); }
HRESULT CSignatureUtilsLib::put_Timestamp(BSTR newVal) {
  return PutText(newVal, L"szTimestamp", [this](const char* szText) { m_data.SetTimestamp(szText); });
}

HRESULT CSignatureUtilsLib::get_SoftwareMajor(SHORT* pVal) { return Get(pVal, m_data.m_nSoftwareMajor); }
HRESULT CSignatureUtilsLib::put_SoftwareMajor(SHORT newVal) {
  // The software numbers take any SHORT value without checks and never fail.
  m_data.m_nSoftwareMajor = newVal;
  return S_OK;
}
HRESULT CSignatureUtilsLib::get_SoftwareMinor(SHORT* pVal) { return Get(pVal, m_data.m_nSoftwareMinor); }
HRESULT CSignatureUtilsLib::put_SoftwareMinor(SHORT newVal) {
  m_data.m_nSoftwareMinor = newVal;
  return S_OK;
}
HRESULT CSignatureUtilsLib::get_SoftwareRevision(SHORT* pVal) { return Get(pVal, m_data.m_nSoftwareRevision); }
HRESULT CSignatureUtilsLib::put_SoftwareRevision(SHORT newVal) {
  m_data.m_nSoftwareRevision = newVal;
  return S_OK;
}
HRESULT CSignatureUtilsLib::get_SoftwareBuild(SHORT* pVal) { return Get(pVal, m_data.m_nSoftwareBuild); }
HRESULT CSignatureUtilsLib::put_SoftwareBuild(SHORT newVal) {
  m_data.m_nSoftwareBuild = newVal;
  return S_OK;
}
