// The methods that read the points or replace them.
#include <memory>

#include "com/com_call.h"
#include "com/signature_utils_lib.h"
#include "com/variant_bytes.h"
#include "image/signature_image.h"
#include "image/signature_renderer.h"

// Turns the VARIANT into bytes, runs the given import on the model, then rewrites the point list
// from the model's points. A list is made first when there is none.
template <class Import>
HRESULT CSignatureUtilsLib::ImportBytes(const VARIANT& vaBytes, Import import) {
  return ComCall([&] {
    CByteBuffer bytes;
    // A VARIANT that is not a byte array, or holds an empty one, ends the call with the
    // converter's code before the model is touched.
    if (HRESULT hr = VariantToBytes(vaBytes, &bytes); hr != S_OK) return hr;
    // The list to refill is made before the import takes the model: a failure after that would
    // leave the imported properties in place under an error.
    std::unique_ptr<ISignaturePoints, ReleaseInterface> pNewList(m_pSignaturePoints == nullptr ? NewPointList()
                                                                                                : nullptr);
    import(bytes);
    // The new list is adopted only once the import has succeeded. If the import throws, the
    // unique_ptr releases it.
    if (pNewList) m_pSignaturePoints = pNewList.release();
    RefillPointList();
    return S_OK;
  });
}

HRESULT CSignatureUtilsLib::ImportSignData(VARIANT vaSignData) {
  return ImportBytes(vaSignData, [this](const CByteBuffer& bytes) { m_data.ImportSignData(&bytes); });
}

HRESULT CSignatureUtilsLib::ImportIsoData(VARIANT vaIsoData) {
  return ImportBytes(vaIsoData, [this](const CByteBuffer& bytes) { m_data.ImportIsoData(&bytes); });
}

HRESULT CSignatureUtilsLib::CreateSignData(VARIANT* pvaSignData) {
  return ComCall([&] {
    // With no points the call returns VTSIG_NO_POINTS before the output pointer is checked. A null
    // pointer on an empty signature therefore gives that code, not E_POINTER.
    if (!LendPoints()) return VTSIG_NO_POINTS;
    if (pvaSignData == nullptr) throw CVTError(E_POINTER, L"pvaSignData");
    CByteBuffer signData;
    m_data.CreateSignData(&signData);
    return BytesToVariant(pvaSignData, signData);
  });
}

HRESULT CSignatureUtilsLib::CreateSignatureImage(double dResolution, LONG nWidth, LONG nHeight, LONG nFileType,
                                                 LONG nPenWidth, OLE_COLOR clrPen, LONG nOptions,
                                                 VARIANT* pvaImage) {
  return ComCall([&] {
    if (!LendPoints()) return VTSIG_NO_POINTS;
    if (pvaImage == nullptr) throw CVTError(E_POINTER, L"pvaImage");
    // The same bit depth drives both the renderer and the encoder.
    const int32_t nBitsPerPixel = SignatureImageBitsPerPixel(nOptions);
    COLORREF crPen = 0;
    // Converts an OLE_COLOR, which may name a system colour, into the COLORREF the renderer draws
    // with.
    if (HRESULT hr = OleTranslateColor(clrPen, nullptr, &crPen); FAILED(hr)) return hr;
    const SignatureImage pBitmap =
        RenderImage(m_data, dResolution, nWidth, nHeight, nBitsPerPixel, nPenWidth, crPen, nOptions);
    CByteBuffer image;
    m_encoder.SaveToBytes(pBitmap.get(), &image, nFileType, nBitsPerPixel);
    return BytesToVariant(pvaImage, image);
  });
}

HRESULT CSignatureUtilsLib::CreateIsoData(LONG nOptions, VARIANT vaCustomData, LONG nCustomDataBlocks,
                                          VARIANT* pvaIsoData) {
  return ComCall([&] {
    if (!LendPoints()) return VTSIG_NO_POINTS;
    if (pvaIsoData == nullptr) throw CVTError(E_POINTER, L"pvaIsoData");
    CByteBuffer customData;
    // Custom data is read only when bit 0 of the options is set and at least one block is asked
    // for. Otherwise customData stays empty and null is passed to the model.
    if ((nOptions & 1) != 0 && nCustomDataBlocks > 0) {
      const HRESULT hr = VariantToBytes(vaCustomData, &customData);
      if (hr == E_INVALIDARG)
        nCustomDataBlocks = 0;  // custom data that is no byte array is left out
      else if (hr != S_OK)
        return hr;
    }
    CByteBuffer isoData;
    m_data.CreateIsoData(&isoData, nOptions, customData.IsEmpty() ? nullptr : &customData, nCustomDataBlocks);
    return BytesToVariant(pvaIsoData, isoData);
  });
}

HRESULT CSignatureUtilsLib::Rescale(LONG nXResolution, LONG nYResolution, LONG nPressureResolution,
                                    LONG nSampleRate, VARIANT_BOOL bRemoveTimeInformation) {
  return ComCall([&] {
    if (!LendPoints()) return VTSIG_NO_POINTS;
    m_data.Rescale(nXResolution, nYResolution, nPressureResolution, nSampleRate, bRemoveTimeInformation != 0);
    // The list is rewritten so that it shows the rescaled points.
    RefillPointList();
    return S_OK;
  });
}
