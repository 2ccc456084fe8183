// Helpers shared by the ISO record tests: byte vectors, buffers, records built through the
// record's own interface, and checks of thrown CVTErrors.
#ifndef VTPAD_TESTS_SIGUTILS_ISO_SUPPORT_H
#define VTPAD_TESTS_SIGUTILS_ISO_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/byte_buffer.h"
#include "data/signature_data.h"
#include "iso/iso_hresults.h"
#include "iso/iso_record.h"

namespace sigiso_test {

using Bytes = std::vector<uint8_t>;

// Hex digits; anything else (spaces, separators) is skipped.
Bytes hex(std::string_view digits);
// A text zero-filled to its field width.
Bytes text_field(std::string_view text, std::size_t width);
Bytes concat(std::initializer_list<Bytes> parts);
CByteBuffer to_buffer(const Bytes& bytes);
Bytes to_vector(const CByteBuffer& buffer);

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

}  // namespace sigiso_test

#endif
