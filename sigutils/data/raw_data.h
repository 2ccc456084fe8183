// The SignData codec: the header values, the record table, and the conversion between them
// and the SignData bytes.
#ifndef VTPAD_SIGUTILS_DATA_RAW_DATA_H
#define VTPAD_SIGUTILS_DATA_RAW_DATA_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/z_compression.h"
#include "win_types.h"

// One record as type 10 stores it.
struct RawPoint {
  int32_t x;
  int32_t y;
  int32_t pressure;
  int32_t time;
};
static_assert(sizeof(RawPoint) == 16);

inline constexpr std::size_t kSignDataHeaderSize = 28;
inline constexpr uint16_t kSignDataEnciphered = 0x0008;
inline constexpr uint16_t kSignDataCompressed = 0x0200;
inline constexpr uint16_t kSignDataMaxFlags = 799;
inline constexpr std::size_t kPenUpEntrySize = 8;

// The 28-byte header, field by field as stored.
struct SignDataHeader {
  int32_t type = 0;
  int32_t reserved = 1;
  uint16_t model_type = 0;
  uint16_t flags = 0;
  uint16_t x_resolution = 0;
  uint16_t y_resolution = 0;
  uint16_t sensor_width = 0;
  uint16_t sensor_height = 0;
  uint16_t interval = 0;
  uint16_t c1 = 0;  // records with pressure 0
  uint16_t c2 = 0;  // records with pressure other than 0
  uint16_t max_pressure = 0;

  static SignDataHeader Read(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
};

class CRawData : public CZCompression {
 public:
  static constexpr std::size_t kInitialCapacity = 2000;

  CRawData();
  ~CRawData() override;

  // Header values. The writer sets them before Encode; Decode sets them from the header.
  int32_t m_nInterval = 0;  // milliseconds
  int32_t m_nMaxPressure = 0;
  uint16_t m_wModelType = 5;
  double m_dXResolution = 1000;
  double m_dYResolution = 1000;
  double m_dSensorWidth = 2150;
  double m_dSensorHeight = 1700;

  // Appends a record unless x, y and pressure repeat the last one (time is not compared).
  bool AddPoint(int32_t x, int32_t y, int32_t pressure, int32_t time);
  const std::vector<RawPoint>& Records() const noexcept { return m_records; }
  uint32_t PenUpCount() const noexcept { return m_dwC1; }
  uint32_t PenDownCount() const noexcept { return m_dwC2; }

  // The type-10 plain payload of the stored records: records (record 0 with pressure 0), then
  // pen-up entries, zero-filled to 16 n + 8 c1 bytes.
  std::vector<uint8_t> BuildPayload10() const;

  // Header and payload, the payload enciphered first when flags hold kSignDataEnciphered. The
  // header's 16-bit fields take the low bits of the values; the writer checks their range.
  // Empty on failure.
  std::vector<uint8_t> Encode(std::span<const uint8_t> payload, uint16_t flags, uint16_t model_type,
                              int32_t type) const;

  // The records of a SignData, with the header values set; empty and record_count 0 when it
  // cannot be decoded. Throws std::bad_alloc.
  std::vector<RawPoint> Decode(std::span<const uint8_t> sign_data, DWORD& record_count);

  // Type readers over the plain payload: fill records with c1 + c2 entries. False when the
  // payload is too short for its layout.
  bool ReadPoints10(const SignDataHeader& header, std::span<const uint8_t> payload,
                    std::vector<RawPoint>& records);
  bool ReadPoints9(const SignDataHeader& header, std::span<const uint8_t> payload,
                   std::vector<RawPoint>& records);
  bool ReadPoints8(const SignDataHeader& header, std::span<const uint8_t> payload,
                   std::vector<RawPoint>& records);

  void Clear() noexcept;

 private:
  std::optional<std::vector<uint8_t>> PlainPayload(const SignDataHeader& header,
                                                   std::span<const uint8_t> stored) const;

  std::vector<RawPoint> m_records;
  uint32_t m_dwC1 = 0;
  uint32_t m_dwC2 = 0;
  int32_t m_nLastX = -1;
  int32_t m_nLastY = -1;
  int32_t m_nLastPressure = -1;
};

#endif
