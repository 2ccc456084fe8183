/*
 * Implements the text setters and getters and the point-array bookkeeping of CSignatureData. Each
 * text goes through store_text with its own limit and messages, so errors name the right parameter
 * or member. Points are either borrowed from the caller or adopted from a vector. ReleasePoints
 * first returns both cases to no points before either kind of assignment.
 */
#include "data/signature_data.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// Rules for one text: its limit in bytes as strlen counts them, the parameter named in pointer and
// length errors, the length message, and the member named when storing runs out of memory.
struct TextField {
  std::size_t limit;
  const wchar_t* parameter_name;
  const wchar_t* too_long_message;
  const wchar_t* member_name;
};

constexpr TextField kPadId{CSignatureData::kMaxPadIdLength, L"szPadId",
                           L"Must not be longer than 16 characters!", L"m_szPadId"};
constexpr TextField kSoftwareName{CSignatureData::kMaxSoftwareNameLength, L"szSoftwareName",
                                  L"Must not be longer than 15 characters!", L"m_szSoftwareName"};
constexpr TextField kTimestamp{CSignatureData::kMaxTimestampLength, L"szTimestamp",
                               L"Must not be longer than 23 characters!", L"m_szTimestamp"};

void store_text(std::optional<std::string>& field, const char* text, const TextField& rules) {
  // Both argument checks throw before emplace, so a null or overlong text leaves the old text in
  // place; only a failed allocation empties the field.
  if (text == nullptr) throw CVTError(E_POINTER, rules.parameter_name);
  // The length is counted in bytes, so a 16-byte pad ID passes and a 17-byte one throws.
  const std::size_t length = std::strlen(text);
  if (length > rules.limit) throw CVTError(rules.parameter_name, rules.too_long_message);
  try {
    field.emplace(text, length);
  } catch (const std::bad_alloc&) {
    field.reset();
    throw CVTError(E_OUTOFMEMORY, rules.member_name);
  }
}

// No text gives nullptr, while an empty text gives a pointer to an empty string.
const char* text_or_null(const std::optional<std::string>& field) noexcept {
  return field ? field->c_str() : nullptr;
}

}  // namespace

CSignatureData::~CSignatureData() { Reset(); }

void CSignatureData::Reset() noexcept {
  m_szPadId.reset();
  m_szSoftwareName.reset();
  m_szTimestamp.reset();
  ReleasePoints();
  // Reset sets the model type to 0, not to the declared default of 20.
  m_dSampleRate = m_dMaxPressure = 0;
  m_dSensorWidth = m_dSensorHeight = 0;
  m_dSensorXResolution = m_dSensorYResolution = 0;
  m_dDisplayWidth = m_dDisplayHeight = m_dDisplayResolution = 0;
  m_wModelType = 0;
  m_nSoftwareMajor = m_nSoftwareMinor = m_nSoftwareRevision = m_nSoftwareBuild = -1;
}

void CSignatureData::SetPadId(const char* szPadId) { store_text(m_szPadId, szPadId, kPadId); }

void CSignatureData::SetSoftwareName(const char* szSoftwareName) {
  store_text(m_szSoftwareName, szSoftwareName, kSoftwareName);
}

void CSignatureData::SetTimestamp(const char* szTimestamp) {
  store_text(m_szTimestamp, szTimestamp, kTimestamp);
}

const char* CSignatureData::GetPadId() const noexcept { return text_or_null(m_szPadId); }
const char* CSignatureData::GetSoftwareName() const noexcept { return text_or_null(m_szSoftwareName); }
const char* CSignatureData::GetTimestamp() const noexcept { return text_or_null(m_szTimestamp); }

const SignaturePoint* CSignatureData::GetPoints(DWORD* pdwCount) const {
  if (pdwCount == nullptr) throw CVTError(E_POINTER, L"pdwCount");
  *pdwCount = m_dwPointCount;
  return m_pSigPnt;
}

void CSignatureData::BorrowPoints(const SignaturePoint* pPoints, DWORD dwCount) noexcept {
  ReleasePoints();
  m_pSigPnt = pPoints;
  // A null array is recorded with count 0 whatever dwCount says, so Points() never pairs a null
  // pointer with a size.
  m_dwPointCount = pPoints != nullptr ? dwCount : 0;
}

void CSignatureData::AdoptPoints(std::vector<SignaturePoint>&& points) noexcept {
  ReleasePoints();
  m_ownedPoints = std::move(points);
  // The pointer is taken after the move, so it refers to the storage now held in m_ownedPoints.
  m_pSigPnt = m_ownedPoints.data();
  m_dwPointCount = static_cast<DWORD>(m_ownedPoints.size());
  m_bOwnsPoints = true;
}

void CSignatureData::ReleasePoints() noexcept {
  // Swapping with an empty vector frees the storage, and clearing the owned flag lets BorrowPoints
  // mark the next array as borrowed.
  std::vector<SignaturePoint>().swap(m_ownedPoints);
  m_pSigPnt = nullptr;
  m_dwPointCount = 0;
  m_bOwnsPoints = false;
}
