/*
 * Helpers for the signature data tests. They convert between hex text, byte vectors, CByteBuffer
 * and (x, y, p, t) tuples, build SignData from a header and a payload, and unpack written SignData
 * by deciphering it and then inflating it.
 */
#include "support.h"

#include <zlib.h>

#include <cctype>
#include <ostream>
#include <stdexcept>

#include "data/little_endian.h"
#include "data/payload_cipher.h"
#include "data/z_compression.h"

namespace sigdata_test {

std::vector<uint8_t> hex_bytes(std::string_view hex) {
  std::vector<uint8_t> bytes;
  std::string digits;
  // Characters that are not hex digits are skipped, so spaces may group the bytes; "0a00 e803"
  // gives 0a 00 e8 03.
  for (char c : hex) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  if (digits.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

CByteBuffer to_buffer(const std::vector<uint8_t>& bytes) {
  CByteBuffer buffer;
  // An empty vector leaves the buffer unallocated, which the import tests use as empty input.
  if (!bytes.empty()) {
    if (!buffer.Allocate(static_cast<DWORD>(bytes.size())) || !buffer.CopyIn(bytes.data(), 0)) {
      throw std::runtime_error("buffer");
    }
  }
  return buffer;
}

std::vector<uint8_t> to_vector(const CByteBuffer& buffer) {
  return {buffer.Bytes().begin(), buffer.Bytes().end()};
}

std::vector<uint8_t> words(const std::vector<int32_t>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  // Each value takes 4 bytes, least significant byte first, so 1000 becomes e8 03 00 00.
  for (std::size_t i = 0; i < values.size(); ++i) utilities::store_le32(&bytes[4 * i], values[i]);
  return bytes;
}

std::vector<uint8_t> plain_signdata(const SignDataHeader& header, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes(kSignDataHeaderSize);
  header.Write(bytes.data());
  // The payload is appended as given, whatever the header's flags claim, so callers pass bytes
  // already enciphered or compressed to match those flags.
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

Unpacked unpack(const CByteBuffer& sign_data) {
  const auto bytes = sign_data.Bytes();
  if (bytes.size() < kSignDataHeaderSize) throw std::runtime_error("no header");
  Unpacked result{SignDataHeader::Read(bytes.data()), {}};
  std::vector<uint8_t> deciphered;
  // The cipher is undone before inflating, the reverse of the order in which the writer applies
  // them.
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
  std::vector<Point> result;
  for (const SignaturePoint& p : model.Points()) result.push_back({p.x, p.y, p.p, p.t});
  return result;
}

std::vector<SignaturePoint> make_points(const std::vector<Point>& points) {
  std::vector<SignaturePoint> result;
  // The fifth field of each SignaturePoint is set to 0.
  for (const Point& p : points) result.push_back(SignaturePoint{p.x, p.y, p.p, p.t, 0});
  return result;
}

}  // namespace sigdata_test
