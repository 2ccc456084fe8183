/*
 * Converts between the record table and SignData bytes: a 28-byte little-endian header, then a
 * payload that may be enciphered (flag 0x0008) and compressed (flag 0x0200). Writing goes through
 * AddPoint, which counts pen-up and pen-down records, then BuildPayload10, then Encode. Encode
 * enciphers the given payload when the flags ask for it and puts the header in front. Reading goes
 * through Decode, which checks the header and lets PlainPayload decipher and then inflate. It then
 * hands the plain payload to the reader for type 10, for type 9, or else the type-8 reader. Each
 * reader sizes the table from c1 + c2 and marks pen-up records from the index entries that follow
 * the records.
 */
#include "data/raw_data.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "data/little_endian.h"
#include "data/payload_cipher.h"

using utilities::load_le16;
using utilities::load_le32s;
using utilities::store_le16;
using utilities::store_le32;

namespace {

// Record sizes by type: 16 bytes hold x, y, pressure and time. 12 bytes hold x, y and a pressure
// that is read only in the full layout. 8 bytes hold x and y only.
constexpr std::size_t kRecordSize10 = 16;
constexpr std::size_t kRecordSize9 = 12;
constexpr std::size_t kRecordSize8 = 8;

// Where the records and pen-up entries lie in a plain payload. The short layout, recognised by
// a payload no longer than 8 bytes per record, stores only the c2 pen-down records.
struct PayloadLayout {
  // The number of records present in the payload: c1 + c2 in the full layout, c2 in the short one.
  std::size_t stored_records;
  bool full;
};

// Example: c1 = 2, c2 = 10 and a 96-byte payload. Since 96 is not above 8 × 12, the layout is
// short and stores 10 records. Type 8 then needs 10 × 8 + 2 × 8 = 96 bytes, which fits.
std::optional<PayloadLayout> layout_of(const SignDataHeader& header, std::size_t record_size,
                                       std::size_t payload_size) {
  const std::size_t n = std::size_t{header.c1} + header.c2;
  const bool full = payload_size > 8 * n;
  const std::size_t stored = full ? n : header.c2;
  if (payload_size < stored * record_size + kPenUpEntrySize * header.c1) return std::nullopt;
  return PayloadLayout{stored, full};
}

// Types 8 and 9 store no time, so record i gets i × interval, wrapped to 32 bits before it becomes
// signed: with interval 5, record 3 gets time 15.
int32_t implied_time(std::size_t index, const SignDataHeader& header) {
  return static_cast<int32_t>(static_cast<uint32_t>(index) * header.interval);
}

// Pen-up entries name records by index; entries outside the table are ignored.
void apply_pen_up_entries(const SignDataHeader& header, const uint8_t* entries, std::vector<RawPoint>& records) {
  for (std::size_t k = 0; k < header.c1; ++k) {
    // Each 8-byte entry is read only for the signed index in its first 4 bytes. Negative or
    // too-large indices are skipped, and an index given twice just sets pressure 0 twice.
    const int32_t index = load_le32s(entries + k * kPenUpEntrySize);
    if (index >= 0 && static_cast<std::size_t>(index) < records.size()) records[index].pressure = 0;
  }
}

// Truncates toward zero to 32 bits, then keeps the low 16 bits: 1000.7 gives 1000 and 70000 gives
// 4464. NaN, infinities and magnitudes of 2^31 or more give 0 rather than an undefined conversion.
uint16_t low_16_bits_truncated(double value) {
  if (!(std::fabs(value) < 2147483648.0)) return 0;
  return static_cast<uint16_t>(static_cast<int32_t>(value));
}

}  // namespace

// Needs 28 readable bytes: type at 0, reserved at 4, then the ten 16-bit fields at 8, 10, up to
// 26, in declaration order.
SignDataHeader SignDataHeader::Read(const uint8_t* bytes) {
  SignDataHeader h;
  h.type = load_le32s(bytes);
  h.reserved = load_le32s(bytes + 4);
  uint16_t* fields[] = {&h.model_type,    &h.flags,    &h.x_resolution, &h.y_resolution, &h.sensor_width,
                        &h.sensor_height, &h.interval, &h.c1,           &h.c2,           &h.max_pressure};
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = load_le16(bytes + 8 + 2 * i);
  return h;
}

// Mirrors Read byte for byte, so a header that is written and then read comes back unchanged.
void SignDataHeader::Write(uint8_t* bytes) const {
  store_le32(bytes, type);
  store_le32(bytes + 4, reserved);
  const uint16_t fields[] = {model_type,    flags,    x_resolution, y_resolution, sensor_width,
                             sensor_height, interval, c1,           c2,           max_pressure};
  for (std::size_t i = 0; i < std::size(fields); ++i) store_le16(bytes + 8 + 2 * i, fields[i]);
}

CRawData::CRawData() = default;

CRawData::~CRawData() { Clear(); }

bool CRawData::AddPoint(int32_t x, int32_t y, int32_t pressure, int32_t time) {
  // Only x, y and pressure are compared. The -1 starting values let the first point through unless
  // it is (-1, -1, -1). A repeat returns true without being counted.
  if (x == m_nLastX && y == m_nLastY && pressure == m_nLastPressure) return true;
  try {
    // Reserves 2000 records on first use. A bad_alloc from reserve or push_back leaves the counts
    // and the last values unchanged.
    if (m_records.capacity() == 0) m_records.reserve(kInitialCapacity);
    m_records.push_back(RawPoint{x, y, pressure, time});
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_nLastX = x;
  m_nLastY = y;
  m_nLastPressure = pressure;
  // Pressure 0 counts as pen-up (c1); any other value counts as pen-down (c2).
  ++(pressure != 0 ? m_dwC2 : m_dwC1);
  return true;
}

std::vector<uint8_t> CRawData::BuildPayload10() const {
  const std::size_t n = m_records.size();
  // Example: 5 records with c1 = 2 give 80 + 16 = 96 bytes. Entry bytes that are never written
  // stay 0.
  std::vector<uint8_t> payload(kRecordSize10 * n + kPenUpEntrySize * m_dwC1, 0);
  uint8_t* out = payload.data();
  for (std::size_t i = 0; i < n; ++i, out += kRecordSize10) {
    const RawPoint& r = m_records[i];
    store_le32(out, r.x);
    store_le32(out + 4, r.y);
    // The first record always starts a stroke, so it is stored pen-up.
    store_le32(out + 8, i == 0 ? 0 : r.pressure);
    store_le32(out + 12, r.time);
  }
  std::size_t entries = 0;
  // Record 0 is skipped because it is already stored pen-up. Pen-up records at (0, 0) get no
  // entry. At most c1 entries are written, so trailing zero entries remain when fewer records
  // qualify.
  for (std::size_t i = 1; i < n && entries < m_dwC1; ++i) {
    const RawPoint& r = m_records[i];
    if (r.pressure != 0 || (r.x == 0 && r.y == 0)) continue;
    // out now points just past the records, at the entry area. Each entry holds the record index
    // in its first 4 bytes.
    store_le32(out + kPenUpEntrySize * entries++, static_cast<int32_t>(i));
  }
  return payload;
}

std::vector<uint8_t> CRawData::Encode(std::span<const uint8_t> payload, uint16_t flags, uint16_t model_type,
                                      int32_t type) const {
  std::vector<uint8_t> stored;
  if (flags & kSignDataEnciphered) {
    if (EncipherPayload(payload, stored) != S_OK) return {};
    // payload now views the enciphered copy, which is already padded to whole 8-byte blocks, so
    // the header is followed by that padded length.
    payload = stored;
  }
  SignDataHeader header;
  header.type = type;
  header.model_type = model_type;
  header.flags = flags;
  header.x_resolution = low_16_bits_truncated(m_dXResolution);
  header.y_resolution = low_16_bits_truncated(m_dYResolution);
  header.sensor_width = low_16_bits_truncated(m_dSensorWidth);
  header.sensor_height = low_16_bits_truncated(m_dSensorHeight);
  // The interval, the counts and the maximum pressure keep only their low 16 bits: 70000 pen-down
  // records would store c2 = 4464.
  header.interval = static_cast<uint16_t>(m_nInterval);
  header.c1 = static_cast<uint16_t>(m_dwC1);
  header.c2 = static_cast<uint16_t>(m_dwC2);
  header.max_pressure = static_cast<uint16_t>(m_nMaxPressure);

  // The size is 28 plus the (possibly padded) payload. The header's reserved field keeps its
  // default of 1.
  std::vector<uint8_t> sign_data(kSignDataHeaderSize + payload.size());
  header.Write(sign_data.data());
  std::copy(payload.begin(), payload.end(), sign_data.begin() + kSignDataHeaderSize);
  return sign_data;
}

std::optional<std::vector<uint8_t>> CRawData::PlainPayload(const SignDataHeader& header,
                                                           std::span<const uint8_t> stored) const {
  std::vector<uint8_t> deciphered;
  if (header.flags & kSignDataEnciphered) {
    // Encipherment is undone before inflation, the reverse of the order in which the writer
    // applied them.
    if (DecipherPayload(stored, deciphered) != S_OK) return std::nullopt;
    stored = deciphered;
  }
  if (!(header.flags & kSignDataCompressed)) {
    // Returns the deciphered vector itself rather than copying stored, which already views it.
    if (!deciphered.empty()) return deciphered;
    return std::vector<uint8_t>(stored.begin(), stored.end());
  }
  std::vector<uint8_t> inflated;
  // The length is passed as 32 bits, so longer inputs are refused before the cast could cut them.
  if (stored.size() > UINT32_MAX) return std::nullopt;
  if (Uncompress(inflated, stored.data(), static_cast<uint32_t>(stored.size())) != Z_OK) return std::nullopt;
  return inflated;
}

std::vector<RawPoint> CRawData::Decode(std::span<const uint8_t> sign_data, DWORD& record_count) {
  record_count = 0;
  // Clearing first drops the records and counts, so every failed decode leaves both counts at 0.
  Clear();
  if (sign_data.size() < kSignDataHeaderSize) return {};
  const SignDataHeader header = SignDataHeader::Read(sign_data.data());
  // Types 8 to 11 and flags up to 799 are accepted; type 11 falls through to the type-8 reader.
  if (header.type < 8 || header.type > 11 || header.flags > kSignDataMaxFlags) return {};
  // The sum is taken in size_t, so 65535 + 65535 does not wrap.
  const std::size_t n = std::size_t{header.c1} + header.c2;
  if (n == 0) return {};

  const auto plain = PlainPayload(header, sign_data.subspan(kSignDataHeaderSize));
  if (!plain) return {};

  // Set before the reader runs, so the interval changes even when the reader then fails.
  m_nInterval = header.interval;
  std::vector<RawPoint> records;
  bool read = false;
  switch (header.type) {
    case 10: read = ReadPoints10(header, *plain, records); break;
    case 9: read = ReadPoints9(header, *plain, records); break;
    default: read = ReadPoints8(header, *plain, records); break;
  }
  if (!read) return {};
  // Only the counts are kept; m_records stays empty and the records go back to the caller.
  m_dwC1 = header.c1;
  m_dwC2 = header.c2;
  record_count = static_cast<DWORD>(n);
  return records;
}

bool CRawData::ReadPoints10(const SignDataHeader& header, std::span<const uint8_t> payload,
                            std::vector<RawPoint>& records) {
  const auto layout = layout_of(header, kRecordSize10, payload.size());
  if (!layout) return false;
  records.assign(std::size_t{header.c1} + header.c2, RawPoint{});
  m_wModelType = header.model_type;
  // Only the type-10 reader takes the pad values from the header.
  m_dXResolution = header.x_resolution;
  m_dYResolution = header.y_resolution;
  m_dSensorWidth = header.sensor_width;
  m_dSensorHeight = header.sensor_height;
  m_nMaxPressure = header.max_pressure;

  const uint8_t* in = payload.data();
  int32_t largest_pressure = 0;
  for (std::size_t i = 0; i < layout->stored_records; ++i, in += kRecordSize10) {
    RawPoint& r = records[i];
    r = RawPoint{load_le32s(in), load_le32s(in + 4), load_le32s(in + 8), load_le32s(in + 12)};
    // In the short layout record 0 is forced to pen-up, matching how BuildPayload10 writes it.
    if (!layout->full && i == 0) r.pressure = 0;
    largest_pressure = std::max(largest_pressure, r.pressure);
  }
  // A header maximum of 0 is replaced by the largest stored pressure, which is never below 0
  // because the search starts at 0.
  if (m_nMaxPressure == 0) m_nMaxPressure = largest_pressure;
  // in now points just past the stored records, where the pen-up entries begin.
  apply_pen_up_entries(header, in, records);
  return true;
}

bool CRawData::ReadPoints9(const SignDataHeader& header, std::span<const uint8_t> payload,
                           std::vector<RawPoint>& records) {
  const auto layout = layout_of(header, kRecordSize9, payload.size());
  if (!layout) return false;
  records.assign(std::size_t{header.c1} + header.c2, RawPoint{});
  const uint8_t* in = payload.data();
  for (std::size_t i = 0; i < layout->stored_records; ++i, in += kRecordSize9) {
    // The short layout has no pressure field: record 0 gets 0 and the rest get 1, until pen-up
    // entries set some of them to 0.
    const int32_t pressure = layout->full ? load_le32s(in + 8) : (i == 0 ? 0 : 1);
    records[i] = RawPoint{load_le32s(in), load_le32s(in + 4), pressure, implied_time(i, header)};
  }
  apply_pen_up_entries(header, in, records);
  return true;
}

bool CRawData::ReadPoints8(const SignDataHeader& header, std::span<const uint8_t> payload,
                           std::vector<RawPoint>& records) {
  const auto layout = layout_of(header, kRecordSize8, payload.size());
  if (!layout) return false;
  records.assign(std::size_t{header.c1} + header.c2, RawPoint{});
  const uint8_t* in = payload.data();
  for (std::size_t i = 0; i < layout->stored_records; ++i, in += kRecordSize8) {
    // As with type 9: pen-up for record 0 and pressure 1 for the rest, before the entries are
    // applied.
    records[i] = RawPoint{load_le32s(in), load_le32s(in + 4), i == 0 ? 0 : 1, implied_time(i, header)};
  }
  apply_pen_up_entries(header, in, records);
  return true;
}

void CRawData::Clear() noexcept {
  // Swapping with an empty vector frees the storage, and the zero capacity makes the next AddPoint
  // reserve again; the -1 values let the next point through.
  std::vector<RawPoint>().swap(m_records);
  m_dwC1 = m_dwC2 = 0;
  m_nLastX = m_nLastY = m_nLastPressure = -1;
}
