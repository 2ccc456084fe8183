#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "bitmap_handle.h"
#include "image/image_hresults.h"
#include "image/signature_image.h"
#include "image/signature_renderer.h"
#include "image_codec.h"
#include "signature_fixture.h"

namespace {

using sigutils_image_test::Handwriting;
using sigutils_image_test::Polyline;
using sigutils_image_test::TestSignature;

std::size_t CountPixels(const imaging::image& image, auto predicate) {
  std::size_t n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) n += predicate(image.argb_at(x, y)) ? 1 : 0;
  return n;
}

bool IsWhite(uint32_t argb) { return (argb & 0xFFFFFFu) == 0xFFFFFFu; }

TEST(SigImageRender, PositivePenWidthDrawsSolidPenColour) {
  auto s = Handwriting();
  // 24 bits without anti-aliasing: every pixel is paper or exactly the pen colour.
  auto image = RenderImage(*s->model, 200, 0, 0, 24, 3, 0x0000FF, 0);
  EXPECT_GT(CountPixels(*image, [](uint32_t p) { return p == 0xFFFF0000u; }), 300u);
  EXPECT_EQ(CountPixels(*image, [](uint32_t p) { return p != 0xFFFF0000u && p != 0xFFFFFFFFu; }), 0u);
}

TEST(SigImageRender, NegativePenWidthLightensLowPressure) {
  auto s = Handwriting();
  auto image = RenderImage(*s->model, 200, 0, 0, 24, -3, 0x0000FF, 0);
  std::set<uint32_t> shades;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const uint32_t p = image->argb_at(x, y);
      if (IsWhite(p)) continue;
      // Red lightened towards white: red channel full, green and blue equal.
      EXPECT_EQ((p >> 16) & 0xFF, 0xFFu);
      EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
      shades.insert(p);
    }
  EXPECT_GT(shades.size(), 3u);
}

TEST(SigImageRender, MonochromeInkIgnoresPenBrightness) {
  auto s = Handwriting();
  // A very light pen colour would vanish on a 1-bit image if drawn by brightness.
  for (int32_t pen : {0, -3, 2}) {
    auto image = RenderImage(*s->model, 150, 0, 0, 1, pen, 0xF0F0F0, 0);
    EXPECT_EQ(image->format, imaging::pixel_format::indexed1);
    EXPECT_EQ(image->palette[0], 0xFFF0F0F0u);
    EXPECT_GT(CountPixels(*image, [](uint32_t p) { return p == 0xFFF0F0F0u; }), 200u) << pen;
  }
}

TEST(SigImageRender, TransparentBackgroundUsesPenColourWithOpacity) {
  auto s = Handwriting();
  for (int bits : {24, 32}) {
    auto image = RenderImage(*s->model, 200, 0, 0, bits, 0, 0x00FF00, 0x80 | 0x100);
    ASSERT_EQ(image->format, imaging::pixel_format::argb32);
    EXPECT_EQ(CountPixels(*image, [](uint32_t p) { return (p & 0xFFFFFFu) != 0x00FF00u; }), 0u);
    EXPECT_GT(CountPixels(*image, [](uint32_t p) { return p >> 24 == 0; }), 1000u);  // paper
    EXPECT_GT(CountPixels(*image, [](uint32_t p) { return p >> 24 > 0 && p >> 24 < 255; }), 50u);  // grey levels
  }
}

TEST(SigImageRender, ImageSizeFollowsLayout) {
  auto s = Handwriting();
  auto whole = RenderImage(*s->model, 200, 0, 0, 1, 0, 0, 0x01);
  EXPECT_EQ(whole->width, 1280);
  EXPECT_EQ(whole->height, 960);
  EXPECT_EQ(whole->dpi_x, 200);
  auto sized = RenderImage(*s->model, 300, 400, 200, 24, 0, 0, 0x81);
  EXPECT_EQ(sized->width, 400);
  EXPECT_EQ(sized->height, 200);
  EXPECT_EQ(RenderImage(*s->model, 1200, 0, 0, 1, 0, 0, 0x01)->dpi_x, 600);
}

TEST(SigImageRender, InkStaysInsideTheCroppedImage) {
  auto s = Handwriting();
  auto image = RenderImage(*s->model, 300, 0, 0, 24, 0, 0, 0x80);
  int32_t left = image->width, right = -1, top = image->height, bottom = -1;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      if (!IsWhite(image->argb_at(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0);
  EXPECT_GT(left, 0);
  EXPECT_GT(top, 0);
  EXPECT_LT(right, image->width - 1);
  EXPECT_LT(bottom, image->height - 1);
}

TEST(SigImageRender, DegenerateSignaturesRenderWithoutFailing) {
  struct row {
    const char* name;
    std::unique_ptr<TestSignature> s;
  };
  auto pen_up_only = std::make_unique<TestSignature>();
  pen_up_only->Add(100, 100, 0);
  pen_up_only->Add(200, 120, 0);
  row rows[] = {{"dot", Polyline({{200, 100}})},
                {"horizontal", Polyline({{100, 100}, {300, 100}})},
                {"vertical", Polyline({{200, 50}, {200, 150}})},
                {"no pen-down point", std::move(pen_up_only)}};
  const int64_t live = imaging::live_bitmap_count();
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (int32_t options : {0x00, 0x01, 0x81, 0x180}) {
      auto image = RenderImage(*r.s->model, 300, 400, 300, SignatureImageBitsPerPixel(options), 0, 0, options);
      EXPECT_GT(image->width, 0);
      EXPECT_GT(image->height, 0);
      auto unsized = RenderImage(*r.s->model, 300, 0, 0, SignatureImageBitsPerPixel(options), 0, 0, options);
      EXPECT_GT(unsized->width, 0);
    }
  }
  EXPECT_EQ(imaging::live_bitmap_count(), live);
}

TEST(SigImageRender, HorizontalLineIsDrawnAcrossTheMiddle) {
  auto s = Polyline({{100, 100}, {150, 100}, {200, 100}, {250, 100}, {300, 100}});
  auto image = RenderImage(*s->model, 300, 400, 300, 24, 4, 0, 0x01);
  int32_t top = image->height, bottom = -1;
  for (int y = 0; y < image->height; ++y)
    if (!IsWhite(image->argb_at(200, y))) {
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  ASSERT_GE(bottom, 0);
  EXPECT_NEAR((top + bottom) / 2.0, 150, 3);
}

TEST(SigImageRender, WildSamplesNeitherHangNorOverflow) {
  auto s = Handwriting(20);
  s->Add(1e12, 1e12, 500);  // samples far outside the sensor, and ones that are no numbers
  s->Add(-1e12, 1e12, 500);
  s->Add(1e300, -1e300, 500);
  s->Add(INFINITY, 5, 500);
  s->Add(NAN, 5, NAN);
  s->PenUp();
  auto image = RenderImage(*s->model, 100, 320, 240, 1, 0, 0, 0x401);
  EXPECT_EQ(image->width, 320);
  auto anti_aliased = RenderImage(*s->model, 100, 320, 240, 24, -4, 0xFF, 0x481);
  EXPECT_EQ(anti_aliased->height, 240);
  // Circles wider than the image around far samples: the strokes towards them cover it.
  for (int32_t pen : {100000000, -100000000}) {
    auto wide = RenderImage(*s->model, 100, 320, 240, 24, pen, 0xFF, 0x681);
    EXPECT_EQ(CountPixels(*wide, [](uint32_t p) { return IsWhite(p); }), 0u) << pen;
  }
}

// A run from a far sample towards one with a coordinate that is no number has no position
// along it: it is left out rather than stepped pixel by pixel across its length (which took
// minutes here).
TEST(SigImageRender, ARunTowardsASampleThatIsNoNumberIsLeftOut) {
  TestSignature s;
  s.model->m_dSampleRate = 0x1.f4p-1017;
  s.model->m_dMaxPressure = 7.75;
  s.model->m_dSensorWidth = 0x1.9000000000200p+12;
  s.points = {{0x1.d1a94a2p+39, -0x1.d1a94a2p+39, 500, 0, 0},
              {-0x1.65a0bcp+31, NAN, NAN, -1, 0},
              {NAN, NAN, NAN, -1, 0},
              {NAN, 0x0.0000041faffffp-1022, 0x0.00004412e8480p-1022, 0, 0},
              {0, 0, 0x0.000083ff00000p-1022, 1733216256, 0},
              {0x1.8007043cbc16dp+237, -0x1.16d0000000067p+189, 0x1.0000000000053p+1013, 3136, 0},
              {0, 0, 0, 0, 0},
              {0, 0, 0x0.2004p-1022, -1191182336, 0},
              {-0x1.07e000000004p+1, 0x1.00000000040b2p+1, 0x0.000000000408fp-1022, 16516, 0}};
  s.model->BorrowPoints(s.points.data(), static_cast<DWORD>(s.points.size()));
  auto image = RenderImage(*s.model, 0, 600, 400, 24, 100000000, 0, 0x481);
  EXPECT_EQ(image->width, 600);
}

// A pen of negative width lightens its colour towards white, never past it. Samples far outside
// the sensor with a pen far wider than the image drive the shade to infinity, which must neither
// wrap the colour round nor become a number no colour can hold.
TEST(SigImageRender, ShadesStayBetweenThePenColourAndWhite) {
  TestSignature s;
  s.points = {{1e12 + 128, -1e12, 500, 0, 0}, {-3e9, 0, 0, 0, 0}, {0, 0, 0, 4222784, 0}, {1.8e-307, 1.9e-307, 1.9e-307, 0, 0}};
  s.model->BorrowPoints(s.points.data(), static_cast<DWORD>(s.points.size()));
  for (DWORD crPen : {0x808080u, 0x00FFFFu}) {
    auto image = RenderImage(*s.model, 0, 600, 400, 24, -99229440, crPen, 0x481);
    auto darker = [&](uint32_t p) {
      for (int i = 0; i < 3; ++i)
        if (((p >> (16 - 8 * i)) & 0xFF) < ((crPen >> (8 * i)) & 0xFF)) return true;
      return false;
    };
    EXPECT_EQ(CountPixels(*image, darker), 0u) << std::hex << crPen;
  }
}

// The properties an import of SignData leaves: sensor and display alike, no display resolution.
std::unique_ptr<TestSignature> ImportedLike(std::initializer_list<SignaturePoint> points) {
  auto s = std::make_unique<TestSignature>();
  s->model->m_dSensorWidth = s->model->m_dDisplayWidth = 2000;
  s->model->m_dSensorHeight = s->model->m_dDisplayHeight = 1000;
  s->model->m_dDisplayResolution = 0;
  s->points = points;
  s->model->BorrowPoints(s->points.data(), static_cast<DWORD>(s->points.size()));
  return s;
}

TEST(SigImageRender, PointsSpanningThe32BitRangeAreRefusedNotBlank) {
  // Fitted into 400 x 300 the display shrinks below a pixel: nothing could be seen of them.
  auto s = ImportedLike({{0, 0, 0, 0, 0}, {2147483647, 10, 500, 4, 0}, {-2147483648.0, 20, 500, 8, 0},
                         {30, 30, 500, 12, 0}});
  for (int32_t options : {0x00, 0x01, 0x81}) {
    try {
      RenderImage(*s->model, 300, 400, 300, SignatureImageBitsPerPixel(options), 0, 0, options);
      ADD_FAILURE() << options;
    } catch (const CVTError& e) {
      EXPECT_EQ(e.GetHResult(), VTSIG_PROPERTY_NOT_POSITIVE) << options;
      EXPECT_EQ(e.GetParameterName(), L"DisplayWidth") << options;
    }
  }
}

TEST(SigImageRender, PointsSpanningThe32BitRangeOnOtherPaths) {
  auto s = ImportedLike({{0, 0, 0, 0, 0}, {2147483647, 10, 500, 4, 0}, {-2147483648.0, 20, 500, 8, 0},
                         {30, 30, 500, 12, 0}});
  // The whole display keeps its scale: the strokes towards the far points cross the image.
  auto whole = RenderImage(*s->model, 300, 400, 300, 24, 0, 0, 0x401);
  EXPECT_GT(CountPixels(*whole, [](uint32_t p) { return !IsWhite(p); }), 100u);
  // Cropped to the bounds at a resolution, the image would be 2^32 pixels wide.
  s->model->m_dDisplayResolution = 100;
  try {
    RenderImage(*s->model, 100, 0, 0, 1, 0, 0, 0);
    ADD_FAILURE();
  } catch (const CVTError& e) {
    EXPECT_EQ(e.GetHResult(), E_OUTOFMEMORY);
  }
}

TEST(SigImageRender, AbsurdPropertiesFailCleanly) {
  auto s = Handwriting(20);
  s->model->m_dDisplayWidth = 1e-9;  // less than a pixel at any scale: nothing could be seen
  for (int32_t options : {0x00, 0x01}) {
    try {
      RenderImage(*s->model, 300, 400, 300, 1, 0, 0, options);
      ADD_FAILURE() << options;
    } catch (const CVTError& e) {
      EXPECT_EQ(e.GetHResult(), VTSIG_PROPERTY_NOT_POSITIVE) << options;
      EXPECT_EQ(e.GetParameterName(), L"DisplayWidth") << options;
    }
  }
  s->model->m_dDisplayWidth = 640;
  try {
    RenderImage(*s->model, 300, 0, 0, 1, INT32_MIN, 0, 0);  // a margin beyond any canvas
    ADD_FAILURE();
  } catch (const CVTError& e) {
    EXPECT_EQ(e.GetHResult(), E_OUTOFMEMORY);
  }
}

// Sizes, margins and offsets near the 32-bit limit are laid out without overflow: an image that
// no canvas can hold is refused as the canvas refuses it, one that fits is drawn.
TEST(SigImageRender, SizesAtThe32BitLimitAreRefusedOrDrawn) {
  auto s = Handwriting(20);
  struct Case {
    int32_t width, height, pen, options;
    bool refused;
  };
  const Case cases[] = {
      {INT32_MAX, INT32_MAX, 2, 0x00, true},        {INT32_MAX, INT32_MAX, 0, 0x01, true},
      {INT32_MAX, INT32_MAX, INT32_MAX, 0x81, true}, {INT32_MAX, INT32_MAX, INT32_MIN, 0x00, true},
      {INT32_MAX, INT32_MAX, 0, 0x400, true},       {1, INT32_MAX, INT32_MIN, 0x11, true},
      {INT32_MAX, 1000, 0, 0x00, false},            {1000, INT32_MAX, 7, 0x04, false},
      {1, INT32_MAX, 0, 0x00, false},               {INT32_MAX, 1, INT32_MAX, 0x80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", pen " << c.pen << ", options " << c.options);
    try {
      auto image = RenderImage(*s->model, 300, c.width, c.height, SignatureImageBitsPerPixel(c.options), c.pen, 0,
                               c.options);
      EXPECT_FALSE(c.refused);
      EXPECT_LE(image->width, c.width);
      EXPECT_LE(image->height, c.height);
    } catch (const CVTError& e) {
      EXPECT_TRUE(c.refused);
      EXPECT_EQ(e.GetHResult(), E_OUTOFMEMORY);
    }
  }
}

// However wide the pen, every circle is drawn: one wider than the image inks all of it. (Circles
// beyond a radius of 10^9 pixels were once left out, so such a pen drew nothing.)
TEST(SigImageRender, APenWiderThanTheImageInksEveryPixel) {
  auto s = Handwriting(20);
  for (int32_t pen : {1000, INT32_MAX, -INT32_MAX}) {
    for (int32_t options : {0x01, 0x81, 0x281}) {
      SCOPED_TRACE(testing::Message() << "pen " << pen << ", options " << options);
      auto image = RenderImage(*s->model, 300, 200, 100, SignatureImageBitsPerPixel(options), pen, 0, options);
      EXPECT_EQ(CountPixels(*image, [](uint32_t p) { return IsWhite(p); }), 0u);
    }
  }
}

TEST(SigImageRender, FailuresLeaveNoBitmapBehind) {
  auto s = Handwriting();
  const int64_t live = imaging::live_bitmap_count();
  CByteBuffer out;
  try {
    CreateSignatureImage(*s->model, 300, 0, 0, 5, 0, 0, 0, &out);
    ADD_FAILURE();
  } catch (const CVTError& e) {
    EXPECT_EQ(e.GetHResult(), E_INVALIDARG);
    EXPECT_EQ(e.GetParameterName(), L"nImageType");
  }
  s->model->m_dMaxPressure = 0;
  try {
    CreateSignatureImage(*s->model, 300, 0, 0, 1, 0, 0, 0, &out);
    ADD_FAILURE();
  } catch (const CVTError& e) {
    EXPECT_EQ(e.GetHResult(), VTSIG_PROPERTY_NOT_POSITIVE);
    EXPECT_EQ(e.GetParameterName(), L"MaxPressure");
  }
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(imaging::live_bitmap_count(), live);
}

TEST(SigImageRender, ModelIsNotChanged) {
  auto s = Handwriting();
  const auto before = s->points;
  RenderImage(*s->model, 300, 0, 0, 24, 0, 0, 0x80);
  ASSERT_EQ(s->points.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(s->points[i].x, before[i].x);
    EXPECT_EQ(s->points[i].p, before[i].p);
  }
}

}  // namespace
