// Helpers shared by the signature data tests: byte vectors, SignData built by hand and
// unpacked again, and checks of thrown CVTErrors.
#ifndef VTPAD_TESTS_SIGUTILS_DATA_SUPPORT_H
#define VTPAD_TESTS_SIGUTILS_DATA_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/byte_buffer.h"
#include "data/raw_data.h"
#include "data/signature_data.h"

namespace sigdata_test {

std::vector<uint8_t> hex_bytes(std::string_view hex);
CByteBuffer to_buffer(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> to_vector(const CByteBuffer& buffer);

// A payload of 32-bit little-endian words.
std::vector<uint8_t> words(const std::vector<int32_t>& values);

// SignData with the given header (type, counts, interval, flags ...) and a plain payload.
std::vector<uint8_t> plain_signdata(const SignDataHeader& header, const std::vector<uint8_t>& payload);

struct Unpacked {
  SignDataHeader header;
  std::vector<uint8_t> plain;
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

}  // namespace sigdata_test

#endif
