// The one signature that a signature utilities object holds: the capturing pad's properties,
// the capturing software's identification and the points.
#ifndef VTPAD_SIGUTILS_DATA_SIGNATURE_DATA_H
#define VTPAD_SIGUTILS_DATA_SIGNATURE_DATA_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/byte_buffer.h"
#include "data/hresults.h"
#include "data/round_half_up.h"
#include "data/signature_point.h"
#include "data/vt_error.h"
#include "win_types.h"

class CSignatureData {
 public:
  static constexpr std::size_t kMaxPadIdLength = 16;
  static constexpr std::size_t kMaxSoftwareNameLength = 15;
  static constexpr std::size_t kMaxTimestampLength = 23;

  CSignatureData() = default;
  ~CSignatureData();
  CSignatureData(const CSignatureData&) = delete;
  CSignatureData& operator=(const CSignatureData&) = delete;
  // Moving takes every field, the point array included (a moved vector keeps its storage, so the
  // point pointer stays valid): an import builds a model apart and moves it in whole.
  CSignatureData(CSignatureData&&) noexcept = default;
  CSignatureData& operator=(CSignatureData&&) noexcept = default;

  // The properties. The COM layer reads and writes them directly and validates first.
  double m_dSampleRate = 0;         // Hz
  double m_dMaxPressure = 0;        // largest possible pressure value
  double m_dSensorWidth = 0;        // range of x, sensor pixels
  double m_dSensorHeight = 0;       // range of y, sensor pixels
  double m_dSensorXResolution = 0;  // dpi
  double m_dSensorYResolution = 0;  // dpi
  double m_dDisplayWidth = 0;       // pixels
  double m_dDisplayHeight = 0;      // pixels
  double m_dDisplayResolution = 0;  // ppi
  uint16_t m_wModelType = 20;       // 20 Tablet PC, 23 Wacom pad, 101..133 our own pads
  int16_t m_nSoftwareMajor = -1;
  int16_t m_nSoftwareMinor = -1;
  int16_t m_nSoftwareRevision = -1;
  int16_t m_nSoftwareBuild = -1;

  // Frees the texts and an owned point array; all numbers to 0, the versions to -1.
  void Reset() noexcept;

  // Texts are narrow Windows-1252 (see utilities::to_windows_1252); nullptr means "no text",
  // which differs from an empty text. Throw CVTError: E_POINTER for nullptr, E_INVALIDARG for
  // a text over its byte limit (the old text stays), E_OUTOFMEMORY.
  void SetPadId(const char* szPadId);
  void SetSoftwareName(const char* szSoftwareName);
  void SetTimestamp(const char* szTimestamp);
  const char* GetPadId() const noexcept;  // nullptr when there is no text
  const char* GetSoftwareName() const noexcept;
  const char* GetTimestamp() const noexcept;

  // The point array, owned or borrowed, possibly none. Throws E_POINTER "pdwCount" when
  // pdwCount is null.
  const SignaturePoint* GetPoints(DWORD* pdwCount) const;
  std::span<const SignaturePoint> Points() const noexcept { return {m_pSigPnt, m_dwPointCount}; }
  bool HasPoints() const noexcept { return m_pSigPnt != nullptr && m_dwPointCount > 0; }
  bool OwnsPoints() const noexcept { return m_bOwnsPoints; }
  // Refers to the caller's array without owning it; it must stay valid until the next call that
  // lends points or replaces them.
  void BorrowPoints(const SignaturePoint* pPoints, DWORD dwCount) noexcept;

  // Resamples to nSampleRate and maps x, y and pressure onto the given (smaller) ranges, in place.
  void Rescale(int32_t nXResolution, int32_t nYResolution, int32_t nPressureResolution,
               int32_t nSampleRate, bool bRemoveTimeInformation);

  // SignData: writes type 10, compressed and enciphered, into pSignData (its old content is
  // replaced); reads types 8 to 11.
  void CreateSignData(CByteBuffer* pSignData) const;
  void ImportSignData(const CByteBuffer* pSignData);

  // ISO/IEC 19794-7 records; defined with the ISO codec.
  // Both imports replace the whole signature, or leave it as it was when they fail.
  void ImportIsoData(const CByteBuffer* pIsoData);
  void CreateIsoData(CByteBuffer* pIsoData, int32_t nOptions, const CByteBuffer* pCustomData,
                     int32_t nCustomDataBlocks) const;

 private:
  // Takes ownership of points the model built itself (imports, Rescale).
  void AdoptPoints(std::vector<SignaturePoint>&& points) noexcept;
  void ReleasePoints() noexcept;
  // Exchanges everything the two models hold, whatever fields they have: an import fills a
  // model of its own and swaps it in only when it has succeeded.
  void Swap(CSignatureData& other) noexcept { std::swap(*this, other); }

  std::optional<std::string> m_szPadId;
  std::optional<std::string> m_szSoftwareName;
  std::optional<std::string> m_szTimestamp;

  const SignaturePoint* m_pSigPnt = nullptr;
  DWORD m_dwPointCount = 0;
  bool m_bOwnsPoints = false;
  std::vector<SignaturePoint> m_ownedPoints;  // storage behind m_pSigPnt while owned
};

#endif
