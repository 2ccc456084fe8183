/*
 * Checks how a signature is placed on an image against numbers worked by hand: GetBounds gives the
 * ink's extent in display pixels, LayoutSignatureImage turns resolution, requested size, pen width
 * and an options word into canvas size, offsets and scaled display size, and SensorToImageScale
 * maps sensor units onto that display size. Most cases use Box, with bounds 100, 50, 300, 150 on
 * the fixture's 640 x 480 display. The expected values show 0x400 fitting the whole display, 0x01
 * keeping the whole canvas rather than cropping to the ink, 0x02 and 0x04 aligning left and right,
 * and 0x08 and 0x10 aligning top and bottom, with 0x04 and 0x10 winning when both of a pair are
 * set.
 */
#include <gtest/gtest.h>

#include "image/signature_layout.h"
#include "signature_fixture.h"

namespace {

using sigutils_image_test::Polyline;
using sigutils_image_test::TestSignature;

// Calls f and fails if it returns; a CVTError must carry both the HRESULT and the parameter name,
// empty for errors tied to none. Any other exception escapes the test as an unexpected throw.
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

// Bounds 100, 50, 300, 150 in display pixels.
std::unique_ptr<TestSignature> Box() { return Polyline({{100, 50}, {300, 50}, {300, 150}}); }

struct Expected {
  int32_t width, height, offX, offY, dispW, dispH;
};

void ExpectLayout(const SignatureLayout& l, const Expected& e) {
  EXPECT_EQ(l.nCanvasWidth, e.width);
  EXPECT_EQ(l.nCanvasHeight, e.height);
  EXPECT_EQ(l.nOffsetX, e.offX);
  EXPECT_EQ(l.nOffsetY, e.offY);
  EXPECT_EQ(l.nDisplayWidth, e.dispW);
  EXPECT_EQ(l.nDisplayHeight, e.dispH);
}

// The fixture stores ten sensor units per display pixel, and the closing pen-up repeats the last
// corner, so the bounds are just the corners.
TEST(SigImageLayout, BoundsInDisplayPixels) {
  auto s = Box();
  const SignatureBounds b = GetBounds(*s->model);
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.top, 50);
  EXPECT_EQ(b.right, 300);
  EXPECT_EQ(b.bottom, 150);
  TestSignature empty;
  ExpectVTError([&] { GetBounds(*empty.model); }, VTSIG_NO_POINTS, L"");
  s->model->m_dDisplayHeight = 0;
  ExpectVTError([&] { GetBounds(*s->model); }, VTSIG_PROPERTY_NOT_POSITIVE, L"DisplayHeight");
}

// 1200 dpi is capped at 600, and 0 takes the display's 100 ppi; at 600 the display becomes 3840 x
// 2880, at 200 with 0x400 it is doubled to 1280 x 960, both with no offset.
TEST(SigImageLayout, ResolutionIsCappedOrTakenFromDisplay) {
  auto s = Box();
  EXPECT_EQ(LayoutSignatureImage(*s->model, 1200, 0, 0, 0, 0x01).dResolution, 600);
  EXPECT_EQ(LayoutSignatureImage(*s->model, 0, 0, 0, 0, 0x01).dResolution, 100);
  ExpectLayout(LayoutSignatureImage(*s->model, 1200, 0, 0, 0, 0x01), {3840, 2880, 0, 0, 3840, 2880});
  ExpectLayout(LayoutSignatureImage(*s->model, 200, 0, 0, 0, 0x400), {1280, 960, 0, 0, 1280, 960});
}

TEST(SigImageLayout, UnsizedImageIsCroppedToBoundsWithMargin) {
  // The canvas is the scaled bounds plus a margin on each side, and the left bound lands at margin
  // - 1: at 200 dpi, 400 + 2 * 8 = 416 wide with offset 8 - 200 - 1. Pen -2 counts as width 2:
  // round(150 * 0.04 * 2) = 12.
  auto s = Box();
  // 200 dpi: bounds doubled (200, 100, 600, 300), margin round(200 * 0.04) = 8.
  ExpectLayout(LayoutSignatureImage(*s->model, 200, 0, 0, 0, 0), {416, 216, 8 - 200 - 1, 8 - 100 - 1, 1280, 960});
  // Pen width 3 at 100 dpi: margin round(100 * 0.04 * 3) = 12; display scale, bounds as they are.
  ExpectLayout(LayoutSignatureImage(*s->model, 0, 0, 0, 3, 0), {224, 124, 12 - 100 - 1, 12 - 50 - 1, 640, 480});
  // 150 dpi: factor 1.5 with rounding of every bound.
  ExpectLayout(LayoutSignatureImage(*s->model, 150, 0, 0, -2, 0), {324, 174, 12 - 150 - 1, 12 - 75 - 1, 960, 720});
}

TEST(SigImageLayout, WholeDisplayFitsIntoGivenSize) {
  auto s = Box();
  // 400 x 200 is wider than 4:3: height 200, width round(266.67) = 267, room 133.
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 400, 200, 0, 0x400), {400, 200, 66, 0, 267, 200});
  // 0x02 pins the display left; with 0x04 too it goes right, to the full room of 133; with neither
  // it is centred at floor(133 / 2) = 66.
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 400, 200, 0, 0x400 | 0x02), {400, 200, 0, 0, 267, 200});
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 400, 200, 0, 0x400 | 0x04 | 0x02), {400, 200, 133, 0, 267, 200});
  // 300 x 400 is narrower: width 300, height 225, room 175.
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 300, 400, 0, 0x400), {300, 400, 0, 87, 300, 225});
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 300, 400, 0, 0x400 | 0x10 | 0x08), {300, 400, 0, 175, 300, 225});
}

TEST(SigImageLayout, GivenSizeFitsTheSignatureBounds) {
  auto s = Box();  // bw 200, bh 100
  // Pen 0: o = floor(2 * min(2, 3) + 0.5) = 4; W' 392, H' 292 -> 196; k = 1.96.
  const Expected cropped{400, 204, 4 - 196, 4 - 98, 1254, 940};
  // The display scales by k cut to whole pixels, 640 * 1.96 = 1254.4 to 1254 and 480 * 1.96 =
  // 940.8 to 940; the canvas shrinks to 196 + 2 * 4 = 204 rows, offsets o - k * left = 4 - 196 and
  // 4 - 98.
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 400, 300, 0, 0), cropped);
  // 0x01 keeps all 300 rows, and the 96 spare ones are split, 48 above the ink.
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 400, 300, 0, 0x01), {400, 300, -192, -94 + 48, 1254, 940});
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 400, 300, 0, 0x01 | 0x10), {400, 300, -192, -94 + 96, 1254, 940});
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 400, 300, 0, 0x01 | 0x08), {400, 300, -192, -94, 1254, 940});
  // Pen 7: o = 3; W' 394, H' 294 -> 197; k = 1.97.
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 400, 300, 7, 0), {400, 203, 3 - 197, 3 - 99, 1260, 945});
  // Taller than wide: 300 x 100, pen 0: o = floor(2 * min(1.5, 1) + 0.5) = 2; W' 296 -> floor(2 * 96 + 0.5) = 192.
  ExpectLayout(LayoutSignatureImage(*s->model, 300, 300, 100, 0, 0x01 | 0x04),
               {300, 100, 2 - 96 + (300 - 196), 2 - 48, 614, 460});
}

// A missing display resolution fails with no size given and with only a width given, but not when
// both are given. With display width and sensor height both bad, the error names SensorHeight.
TEST(SigImageLayout, ChecksComeInOrder) {
  auto s = Box();
  ExpectVTError([&] { LayoutSignatureImage(*s->model, 300, 0, 0, 0, -1); }, E_INVALIDARG, L"nOptions");
  s->model->m_dDisplayResolution = 0;
  ExpectVTError([&] { LayoutSignatureImage(*s->model, 300, 0, 0, 0, 0); }, VTSIG_PROPERTY_NOT_POSITIVE,
                L"DisplayResolution");
  ExpectVTError([&] { LayoutSignatureImage(*s->model, 300, 400, 0, 0, 0); }, VTSIG_PROPERTY_NOT_POSITIVE,
                L"DisplayResolution");
  EXPECT_EQ(LayoutSignatureImage(*s->model, 300, 400, 200, 0, 0x01).nCanvasWidth, 400);
  s->model->m_dDisplayWidth = 0;
  s->model->m_dSensorHeight = -1;
  ExpectVTError([&] { LayoutSignatureImage(*s->model, 300, 400, 200, 0, 0); }, VTSIG_PROPERTY_NOT_POSITIVE,
                L"SensorHeight");
}

TEST(SigImageLayout, DotsAndStraightLinesAreCentredWithoutDividingByZero) {
  struct row {
    const char* name;
    std::unique_ptr<TestSignature> s;
  };
  row rows[] = {{"dot", Polyline({{200, 100}})},
                {"horizontal", Polyline({{100, 100}, {300, 100}})},
                {"vertical", Polyline({{200, 50}, {200, 150}})}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (int32_t options : {0x00, 0x01}) {
      const SignatureLayout l = LayoutSignatureImage(*r.s->model, 300, 400, 300, 0, options);
      ASSERT_GT(l.nCanvasWidth, 0);
      ASSERT_GT(l.nCanvasHeight, 0);
      EXPECT_LE(l.nCanvasWidth, 400);
      EXPECT_LE(l.nCanvasHeight, 300);
      // The middle of the signature lands in the middle of the image.
      const SignatureBounds b = GetBounds(*r.s->model);
      // GetBounds is in display pixels while SensorToImageScale maps sensor units, ten to a
      // display pixel in the fixture, hence the factor 10; rounding may move the centre up to two
      // pixels.
      const double scale = SensorToImageScale(*r.s->model, l.nDisplayWidth, l.nDisplayHeight) * 10;
      EXPECT_NEAR((b.left + b.right) / 2.0 * scale + l.nOffsetX, l.nCanvasWidth / 2.0, 2.0);
      EXPECT_NEAR((b.top + b.bottom) / 2.0 * scale + l.nOffsetY, l.nCanvasHeight / 2.0, 2.0);
    }
    const SignatureLayout unsized = LayoutSignatureImage(*r.s->model, 300, 0, 0, 0, 0);
    EXPECT_GT(unsized.nCanvasWidth, 0);
    EXPECT_GT(unsized.nCanvasHeight, 0);
  }
}

// When the sensor's aspect ratio is not the display's, every point must still land on the
// image: the crop follows where the drawing puts the ink.
TEST(SigImageLayout, InkStaysOnTheImageWhenSensorAndDisplayAspectsDiffer) {
  struct display_size {
    double width, height;
  };
  for (const display_size display : {display_size{640, 240}, display_size{320, 480}}) {
    TestSignature s;
    s.model->m_dDisplayWidth = display.width;
    s.model->m_dDisplayHeight = display.height;
    // Sensor units: Add takes tenths of them.
    for (const auto& [x, y] : {std::pair{30.0, 20.0}, {600.0, 40.0}, {300.0, 470.0}, {50.0, 450.0}}) s.Add(x, y, 500);
    struct layout_case {
      double resolution;
      int32_t width, height, options;
    };
    // Unsized at 300 and 100 dpi, and fitted into 400 x 300, cropped and with 0x01, taking the
    // resolution from the display.
    for (const layout_case c : {layout_case{300, 0, 0, 0}, {100, 0, 0, 0}, {0, 400, 300, 0}, {0, 400, 300, 0x01}}) {
      const SignatureLayout l = LayoutSignatureImage(*s.model, c.resolution, c.width, c.height, 0, c.options);
      const double scale = SensorToImageScale(*s.model, l.nDisplayWidth, l.nDisplayHeight);
      for (const SignaturePoint& p : s.points) {
        const double x = p.x * scale + l.nOffsetX, y = p.y * scale + l.nOffsetY;
        EXPECT_TRUE(x >= 0 && x <= l.nCanvasWidth && y >= 0 && y <= l.nCanvasHeight)
            << display.width << "x" << display.height << " at " << c.resolution << " dpi, " << c.width << "x"
            << c.height << ": point " << p.x << "," << p.y << " at " << x << "," << y << " on " << l.nCanvasWidth
            << "x" << l.nCanvasHeight;
      }
    }
  }
}

// Display 1280 over sensor 6400 gives 0.2. A sensor 8000 wide counts as 8000 x 6000, so 1280 /
// 8000 = 0.16; one 4800 wide counts as 6400 x 4800, so 0.2 stays.
TEST(SigImageLayout, SensorScaleWidensSensorToDisplayAspect) {
  auto s = Box();
  EXPECT_NEAR(SensorToImageScale(*s->model, 1280, 960), 0.2, 1e-12);
  s->model->m_dSensorWidth = 8000;  // wider than the display: height widened to 6000
  EXPECT_NEAR(SensorToImageScale(*s->model, 1280, 960), 0.16, 1e-12);
  s->model->m_dSensorWidth = 4800;  // narrower: width widened to 6400
  EXPECT_NEAR(SensorToImageScale(*s->model, 1280, 960), 0.2, 1e-12);
}

}  // namespace
