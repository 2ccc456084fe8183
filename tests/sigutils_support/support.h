// Helpers shared by the signature data and ISO record tests: byte vectors and buffers,
// SignData built by hand and unpacked again, records built through the record's own
// interface, and checks of thrown CVTErrors.
#ifndef VTPAD_TESTS_SIGUTILS_SUPPORT_H
#define VTPAD_TESTS_SIGUTILS_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/byte_buffer.h"
#include "data/raw_data.h"
#include "data/signature_data.h"
#include "data/hresults.h"
#include "iso/iso_record.h"

namespace sigutils_test {

using Bytes = std::vector<uint8_t>;

// Hex digits; anything else (spaces, separators) is skipped.
Bytes hex(std::string_view digits);
// A text zero-filled to its field width.
Bytes text_field(std::string_view text, std::size_t width);
Bytes concat(std::initializer_list<Bytes> parts);
CByteBuffer to_buffer(const Bytes& bytes);
Bytes to_vector(const CByteBuffer& buffer);

// A payload of 32-bit little-endian words.
Bytes words(const std::vector<int32_t>& values);

// SignData with the given header (type, counts, interval, flags ...) and a plain payload.
Bytes plain_signdata(const SignDataHeader& header, const Bytes& payload);

struct Unpacked {
  SignDataHeader header;
  Bytes plain;
};
// Undoes cipher and compression of what the writer produced.
Unpacked unpack(const CByteBuffer& sign_data);

// The model's points as (x, y, p, t) tuples for readable comparisons.
struct Point {
  double x, y, p;
  int32_t t;
  bool operator==(const Point&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Point& p);
std::vector<Point> points_of(const CSignatureData& model);
std::vector<SignaturePoint> make_points(const std::vector<Point>& points);

// A record with X, Y, T and F (X and Y from min/max, F up to fmax) and the given samples as
// (x, y, t, f) values.
struct Sample {
  int32_t x, y, t, f;
};
CIsoRecord make_record(int32_t width, int32_t height, int32_t fmax, const std::vector<Sample>& samples);
Bytes write_record(const CIsoRecord& record, const CByteBuffer* custom = nullptr, int32_t blocks = 0);

// Runs the action and reports whether it threw a CVTError with this HRESULT and parameter name.
template <typename Action>
::testing::AssertionResult throws_vt_error(Action&& action, HRESULT hr, const std::wstring& name = {}) {
  try {
    action();
  } catch (const CVTError& e) {
    if (e.GetHResult() == hr && e.GetParameterName() == name) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << e.what() << " instead";
  }
  return ::testing::AssertionFailure() << "nothing thrown";
}

}  // namespace sigutils_test

#endif
