/*
 * Tests for CImageEncoder covering four things: how it picks an encoder and its parameters from a
 * file type and bit depth, how it maps imaging statuses to HRESULTs, how it builds an image from a
 * platform bitmap with a pen colour, DPI and transparency, and how it saves that image to a byte
 * buffer. Failures are expected as CVTError carrying both an HRESULT and a parameter name, and
 * ExpectVTError checks both. Every bitmap comes from DrawnBitmap, so each test knows which pixel
 * is ink and which is paper.
 */
#include <gtest/gtest.h>

#include "bitmap_handle.h"
#include "data/vt_error.h"
#include "image/bitmap_canvas.h"
#include "image/image_encoder.h"
#include "image/image_hresults.h"
#include "image_codec.h"

namespace {

using imaging::encoder_parameter_id;

// The test fails if f returns normally, and a thrown CVTError must match both hr and name exactly;
// other exception types are not caught here and reach gtest.
template <typename F>
void ExpectVTError(F&& f, HRESULT hr, const std::wstring& name) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const CVTError& e) {
    EXPECT_EQ(e.GetHResult(), hr);
    EXPECT_EQ(e.GetParameterName(), name);
  }
}

TEST(SigImageEncoder, SelectsEncoderAndParametersByFileType) {
  struct row {
    int32_t type, bits;
    const char* mime;
    std::vector<std::pair<encoder_parameter_id, int32_t>> parameters;
  };
  // Types 0 to 4 select TIFF, PNG, BMP, JPEG and GIF. Only TIFF's parameters depend on the bit
  // depth: 1 bit gets compression 4, while 24 and 32 bits get compression 2, and the colour depth
  // always equals the bits.
  const row rows[] = {
      {0, 1, "image/tiff", {{encoder_parameter_id::compression, 4}, {encoder_parameter_id::color_depth, 1}}},
      {0, 24, "image/tiff", {{encoder_parameter_id::compression, 2}, {encoder_parameter_id::color_depth, 24}}},
      {0, 32, "image/tiff", {{encoder_parameter_id::compression, 2}, {encoder_parameter_id::color_depth, 32}}},
      {1, 24, "image/png", {}},
      {2, 1, "image/bmp", {}},
      {3, 24, "image/jpeg", {{encoder_parameter_id::quality, 75}}},
      {4, 32, "image/gif", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    CImageEncoder encoder;
    encoder.SelectEncoder(r.type, r.bits);
    EXPECT_EQ(encoder.GetSelectedClsid(), CImageEncoder::GetEncoderClsid(r.mime));
    std::vector<std::pair<encoder_parameter_id, int32_t>> actual;
    for (const auto& p : encoder.GetParameters()) {
      // ASSERT stops the test before values[0] could be read from an empty list.
      EXPECT_EQ(p.type, 4u);
      ASSERT_EQ(p.values.size(), 1u);
      actual.emplace_back(p.id, p.values[0]);
    }
    EXPECT_EQ(actual, r.parameters);
  }
  CImageEncoder encoder;
  // Types outside 0 to 4, such as 5 and -1, are rejected with E_INVALIDARG naming nImageType.
  for (int32_t bad : {5, -1}) ExpectVTError([&] { encoder.SelectEncoder(bad, 24); }, E_INVALIDARG, L"nImageType");
  // The MIME lookup is case-sensitive, so the upper-case name fails with E_UNEXPECTED and an empty
  // parameter name.
  ExpectVTError([] { CImageEncoder::GetEncoderClsid("IMAGE/PNG"); }, E_UNEXPECTED, L"");
}

TEST(SigImageEncoder, StatusesMapToFailingHResults) {
  using imaging::status;
  EXPECT_EQ(CImageEncoder::StatusToHResult(status::ok, 0), S_OK);
  EXPECT_EQ(CImageEncoder::StatusToHResult(status::out_of_memory, 0), E_OUTOFMEMORY);
  EXPECT_EQ(CImageEncoder::StatusToHResult(status::insufficient_buffer, 0), E_OUTOFMEMORY);
  // Only the low 16 bits of the last error are kept: 0x12345 becomes 0x2345, giving 0x80072345.
  EXPECT_EQ(CImageEncoder::StatusToHResult(status::win32_error, 0x12345), static_cast<HRESULT>(0x80072345u));
  // A Win32 failure without a last error and a missing file still fail.
  EXPECT_EQ(CImageEncoder::StatusToHResult(status::win32_error, 0), E_FAIL);
  EXPECT_EQ(CImageEncoder::StatusToHResult(status::file_not_found, 0), static_cast<HRESULT>(0x80070002u));
  EXPECT_EQ(CImageEncoder::StatusToHResult(status::generic_error, 0), E_UNEXPECTED);
  EXPECT_EQ(CImageEncoder::StatusToHResult(status::invalid_parameter, 0), E_UNEXPECTED);
}

// A 4x2 canvas filled white, with the ink pixel written through the platform bitmap's argb array
// whatever the depth.
PlatformBitmap DrawnBitmap(int bits) {
  CBitmapCanvas canvas(4, 2, bits, 0xFFFFFF);
  PlatformBitmap hbm(canvas.CreatePlatformBitmap());
  hbm->argb[0] = 0xFF000000u;  // one black pixel at the top left
  return hbm;
}

// Palette entry 0 is the pen colour and entry 1 is white. Red given as 0x0000FF comes out as ARGB
// 0xFFFF0000, and with transparency only the white entry loses its alpha.
TEST(SigImageEncoder, OneBitPaletteTakesPenColourAndTransparency) {
  const DWORD red = 0x0000FF;
  auto plain = CImageEncoder::CreateBitmap(300, DrawnBitmap(1).get(), false, red);
  EXPECT_EQ(plain->format, imaging::pixel_format::indexed1);
  EXPECT_EQ(plain->palette, (std::vector<uint32_t>{0xFFFF0000u, 0xFFFFFFFFu}));
  EXPECT_EQ(plain->argb_at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(plain->dpi_x, 300);
  auto transparent = CImageEncoder::CreateBitmap(300, DrawnBitmap(1).get(), true, red);
  EXPECT_EQ(transparent->palette, (std::vector<uint32_t>{0xFFFF0000u, 0x00FFFFFFu}));
  auto black = CImageEncoder::CreateBitmap(96, DrawnBitmap(1).get(), false, 0);
  EXPECT_EQ(black->palette, (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
}

// With transparency every pixel takes the pen's RGB, and ink or paper decides only the alpha,
// which is not premultiplied.
TEST(SigImageEncoder, TransparentColourImageIsStraightAlphaInPenColour) {
  for (int bits : {24, 32}) {
    auto image = CImageEncoder::CreateBitmap(200, DrawnBitmap(bits).get(), true, 0x00FF00);
    EXPECT_EQ(image->format, imaging::pixel_format::argb32);
    EXPECT_EQ(image->argb_at(0, 0), 0xFF00FF00u);  // ink: opaque green
    EXPECT_EQ(image->argb_at(1, 0), 0x0000FF00u);  // paper: transparent
    EXPECT_EQ(image->argb_at(0, 1), 0x0000FF00u);
  }
  auto opaque = CImageEncoder::CreateBitmap(200, DrawnBitmap(24).get(), false, 0);
  EXPECT_EQ(opaque->format, imaging::pixel_format::rgb24);
  EXPECT_EQ(opaque->argb_at(0, 0), 0xFF000000u);
  EXPECT_EQ(opaque->argb_at(1, 1), 0xFFFFFFFFu);
}

TEST(SigImageEncoder, CreateBitmapWithoutHandleFails) {
  ExpectVTError([] { CImageEncoder::CreateBitmap(96, nullptr, false, 0); }, E_POINTER, L"");
}

TEST(SigImageEncoder, SaveToBytesReplacesBufferAndChecksArguments) {
  auto image = CImageEncoder::CreateBitmap(150, DrawnBitmap(24).get(), false, 0);
  CImageEncoder encoder;
  CByteBuffer buffer;
  // The buffer already holds 3 bytes, so decoding the whole buffer afterwards shows that saving
  // replaced it rather than appending.
  ASSERT_TRUE(buffer.Allocate(3));
  encoder.SaveToBytes(image.get(), &buffer, VTSIG_FILE_PNG, 24);
  const auto decoded = imaging::decode_image(buffer.Bytes());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 4);
  EXPECT_NEAR(decoded->dpi_x, 150, 0.5);
  ExpectVTError([&] { encoder.SaveToBytes(nullptr, &buffer, 1, 24); }, E_POINTER, L"pBitmap");
  ExpectVTError([&] { encoder.SaveToBytes(image.get(), nullptr, 1, 24); }, E_POINTER, L"pbtarrImage");
  ExpectVTError([&] { encoder.SaveToBytes(image.get(), &buffer, 7, 24); }, E_INVALIDARG, L"nImageType");
}

}  // namespace
