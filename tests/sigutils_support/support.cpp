/*
 * Builds and inspects the raw inputs of the signature tests. Hex and text fields are put together
 * as byte vectors and copied into CByteBuffers. Signature points convert to and from the
 * comparable Point. ISO records are built and written only through CIsoRecord's own interface.
 * Sign-data blobs are split into their header and a deciphered, inflated payload. Each helper
 * throws a standard exception when its input or a library call fails, so a test stops at the bad
 * fixture instead of comparing wrong bytes.
 */
#include "support.h"

#include <zlib.h>

#include <cctype>
#include <ostream>
#include <stdexcept>

#include "data/little_endian.h"
#include "data/payload_cipher.h"
#include "data/z_compression.h"

namespace sigutils_test {

// Digits are taken in pairs across any separators, so "E0 A9D8" gives E0, A9, D8. A digit left
// over at the end throws.
Bytes hex(std::string_view digits) {
  Bytes bytes;
  std::string pending;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    pending += c;
    if (pending.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(pending, nullptr, 16)));
      pending.clear();
    }
  }
  if (!pending.empty()) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

Bytes text_field(std::string_view text, std::size_t width) {
  Bytes field(text.begin(), text.end());
  if (field.size() > width) throw std::invalid_argument("text wider than its field");
  field.resize(width, 0);
  return field;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

CByteBuffer to_buffer(const Bytes& bytes) {
  CByteBuffer buffer;
  // An empty vector leaves the buffer unallocated rather than asking for zero bytes.
  if (!bytes.empty() && (!buffer.Allocate(static_cast<DWORD>(bytes.size())) || !buffer.CopyIn(bytes.data(), 0))) {
    throw std::runtime_error("buffer");
  }
  return buffer;
}

Bytes to_vector(const CByteBuffer& buffer) { return {buffer.Bytes().begin(), buffer.Bytes().end()}; }

// Each value takes four bytes, in the order given.
Bytes words(const std::vector<int32_t>& values) {
  Bytes bytes(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) utilities::store_le32(&bytes[4 * i], values[i]);
  return bytes;
}

Bytes plain_signdata(const SignDataHeader& header, const Bytes& payload) {
  Bytes bytes(kSignDataHeaderSize);
  header.Write(bytes.data());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// The header is read as it stands. Everything after it is deciphered and then inflated, and each
// stage throws its own error on failure.
Unpacked unpack(const CByteBuffer& sign_data) {
  const auto bytes = sign_data.Bytes();
  if (bytes.size() < kSignDataHeaderSize) throw std::runtime_error("no header");
  Unpacked result{SignDataHeader::Read(bytes.data()), {}};
  std::vector<uint8_t> deciphered;
  if (DecipherPayload(bytes.subspan(kSignDataHeaderSize), deciphered) != S_OK) throw std::runtime_error("cipher");
  CZCompression zlib;
  if (zlib.Uncompress(result.plain, deciphered.data(), static_cast<uint32_t>(deciphered.size())) != Z_OK) {
    throw std::runtime_error("inflate");
  }
  return result;
}

std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << '(' << p.x << ", " << p.y << ", " << p.p << ", " << p.t << ')';
}

std::vector<Point> points_of(const CSignatureData& model) {
  std::vector<Point> points;
  for (const SignaturePoint& p : model.Points()) points.push_back({p.x, p.y, p.p, p.t});
  return points;
}

std::vector<SignaturePoint> make_points(const std::vector<Point>& points) {
  std::vector<SignaturePoint> result;
  for (const Point& p : points) result.push_back({p.x, p.y, p.p, p.t, 0});
  return result;
}

// Only the scalings, the X and Y ranges from 0, F's maximum and the four values of each sample are
// set, and everything else keeps CIsoRecord's defaults. AllocateSamples must run before Samples()
// is indexed.
CIsoRecord make_record(int32_t width, int32_t height, int32_t fmax, const std::vector<Sample>& samples) {
  using namespace iso_channel;
  CIsoRecord record;
  record.SetScaling(kX, 39.375f);
  record.SetScaling(kY, 39.375f);
  record.SetScaling(kT, 1000);
  record.SetScaling(kF, 200);
  record.GetChannelDescription(kX).SetMinValue(0);
  record.GetChannelDescription(kX).SetMaxValue(width);
  record.GetChannelDescription(kY).SetMinValue(0);
  record.GetChannelDescription(kY).SetMaxValue(height);
  record.GetChannelDescription(kF).SetMaxValue(fmax);
  record.AllocateSamples(static_cast<DWORD>(samples.size()));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    CIsoSample& s = record.Samples()[i];
    s.SetValue(IndexOf(kX), samples[i].x);
    s.SetValue(IndexOf(kY), samples[i].y);
    s.SetValue(IndexOf(kT), samples[i].t);
    s.SetValue(IndexOf(kF), samples[i].f);
  }
  return record;
}

Bytes write_record(const CIsoRecord& record, const CByteBuffer* custom, int32_t blocks) {
  CByteBuffer out;
  // The custom data and its block count are passed to Write unchanged.
  record.Write(&out, custom, blocks);
  return to_vector(out);
}

}  // namespace sigutils_test
