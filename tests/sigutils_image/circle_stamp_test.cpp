#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "circle_fill.h"
#include "image/circle_stamp.h"
#include "image/ink_side_by_side.h"

namespace {

// Stamping ink straight into 1-bit canvas bits must mark exactly the pixels that stamping black
// aliased circles on a platform bitmap marks: on a narrow canvas, written at once, and on a wide
// one, whose rows keep what overlapping circles ink until a circle elsewhere in the row or the
// end writes it.
TEST(SigImageStamp, CanvasInkMatchesAliasedBitmapCircles) {
  struct circle {
    double cx, cy, d;
  };
  const circle narrow[] = {{0.5, 0.5, 1},  {7.9, 3.2, 3.3}, {15.0, 4.0, 6},   {16.4, 9.7, 17}, {-3, 2, 8},
                           {36.5, 5, 9},   {12.0, 6.0, 0.4},   {31.99, 0.01, 2}, {8, 8, 0},       {5, -40, 3}};
  std::vector<circle> wide(std::begin(narrow), std::end(narrow));
  for (int i = 0; i < 60; ++i) wide.push_back({40 + 1.3 * i, 20 + 9 * std::sin(i / 7.0), 14 + 10 * std::cos(i / 5.0)});
  for (int i = 0; i < 30; ++i) wide.push_back({180 - 0.7 * i, 30 - 0.6 * i, 22});  // the same rows, far to the right
  wide.push_back({60, 25, 3});                                                      // inside ink kept already
  wide.push_back({149.5, 5, 40});                                                   // reaches past the right edge
  // Circles far wider than a tall image ink whole rows, kept as bands: down a stroke, apart, and
  // over the edge.
  std::vector<circle> tall;
  for (int i = 0; i < 50; ++i) tall.push_back({3.5 + 0.3 * std::sin(i / 3.0), 10 + 2.5 * i, 40 + 3.0 * (i % 5)});
  for (int i = 0; i < 10; ++i) tall.push_back({20.2, 230 + 1.7 * i, 60.5});
  tall.push_back({-28, 180, 70});   // its centre left of the image
  tall.push_back({3.5, 190, 14});   // alone, whole rows in its middle only
  tall.push_back({6, 298.9, 120});  // mostly below the image, meeting the second band
  struct canvas_case {
    int width, height;
    std::vector<circle> circles;
    bool bTiny;  // holds the circles of narrow
  };
  const canvas_case cases[] = {{29, 11, {std::begin(narrow), std::end(narrow)}, true},  // rows of 4 bytes, the last partly used
                               {203, 41, wide, true},
                               {7, 300, tall, false},
                               {40, 300, tall, false}};
  for (const canvas_case& c : cases) {
    SCOPED_TRACE(c.width);
    CBitmapCanvas canvas(c.width, c.height, 1, 0xFFFFFF);
    PlatformBitmap hbm(canvas.CreatePlatformBitmap());
    ASSERT_TRUE(hbm);
    CCanvasInkStamp ink(canvas);
    CBitmapStamp bitmap(hbm.get(), false);
    for (std::size_t n = 0; n < c.circles.size(); ++n) {
      const circle& k = c.circles[n];
      ink.Fill(k.cx, k.cy, k.d, 0xFFFFFF);
      bitmap.Fill(k.cx, k.cy, k.d, 0);
      if (n == 40) {  // drawing may go on after a finish
        ink.Finish();
        bitmap.Finish();
      }
    }
    ink.Finish();
    bitmap.Finish();
    CBitmapCanvas expected;
    ASSERT_EQ(expected.LoadBitmap(hbm.get(), 1), CANVAS_OK);
    for (int y = 0; y < c.height; ++y) {
      const BYTE* a = canvas.ImageRow(y);
      const BYTE* b = expected.ImageRow(y);
      for (int x = 0; x < c.width; ++x)
        EXPECT_EQ((a[x / 8] >> (7 - x % 8)) & 1, (b[x / 8] >> (7 - x % 8)) & 1) << x << "," << y;
    }
    if (c.bTiny) {
      // Every circle inked something, even the one smaller than a pixel; the empty one did not.
      EXPECT_EQ(canvas.ImageRow(0)[0] & 0x80, 0);
      EXPECT_EQ(canvas.ImageRow(6)[1] & 0x08, 0);  // (12, 6): the tiny circle on a pixel corner
    }
  }
}

struct ColouredCircle {
  double cx, cy, d;
  uint32_t rgb;
};

// A stamp leaves out what the circle after it paints over and holds back circles that cover the
// whole surface; the pixels must still come out exactly as if every circle were drawn in full.
TEST(SigImageStamp, CirclesDrawnInFullAndThroughTheStampAgree) {
  std::vector<ColouredCircle> circles;
  for (int i = 0; i < 40; ++i) circles.push_back({20 + 0.37 * i, 12 + 0.21 * i, 12.0 + (i % 3), 0x102030});  // one colour
  // A pen that swells and thins with its shade changing at every step: each circle leaves out
  // what the next one paints over, whatever the colours.
  // More of them than wait at once, so some are drawn before the last is known.
  for (int i = 0; i < 90; ++i)
    circles.push_back({25 + 0.15 * i, 18 - 0.05 * i, 6 + 30 * std::sin(i / 89.0 * 3.1416), 0x203040u + 0x010101u * i});
  circles.push_back({30, 20, 200, 0x405060});  // covers the surface: hides all before it
  circles.push_back({31, 21, 220, 0x708090});  // and again, in another colour
  for (int i = 0; i < 20; ++i) circles.push_back({5 + 2.5 * i, 30 - 0.5 * i, 14, i < 10 ? 0x708090u : 0x0000FFu});
  circles.push_back({-50, 20, 140, 0x0000FF});  // reaches in from outside
  const std::size_t checks[] = {39, 129, circles.size() - 1, circles.size() + 1};
  circles.push_back({50, 20, 3e9, 0x00FF00});   // far wider than any surface
  circles.push_back({10, 10, 4, 0x00FF00});
  for (int kind = 0; kind < 4; ++kind) {
    // Without checks midway, circles still waiting are dropped under a covering one.
    const bool antialias = kind & 1, bMidway = kind & 2;
    SCOPED_TRACE(testing::Message() << (antialias ? "anti-aliased" : "aliased") << (bMidway ? ", midway" : ""));
    PlatformBitmap expected(imaging::create_bitmap(61, 37, 0xFFFFFFFF)), drawn(imaging::create_bitmap(61, 37, 0xFFFFFFFF));
    ASSERT_TRUE(expected && drawn);
    CBitmapStamp stamp(drawn.get(), antialias);
    for (std::size_t n = 0; n < circles.size(); ++n) {
      const ColouredCircle& c = circles[n];
      stamp.Fill(c.cx, c.cy, c.d, c.rgb);
      // A circle wider than the surface's reach is a fill of the surface.
      if (stamp.Covers(c.cx, c.cy, c.d))
        std::fill(expected->argb.begin(), expected->argb.end(), 0xFF000000u | c.rgb);
      else
        imaging::fill_circle(expected.get(), c.cx, c.cy, c.d, c.rgb, antialias);
      if (n + 1 == circles.size() || (bMidway && std::find(std::begin(checks), std::end(checks), n) != std::end(checks))) {
        stamp.Finish();
        EXPECT_EQ(drawn->argb, expected->argb) << "after circle " << n;
      }
    }
  }
}

// Circles far wider than a narrow image cover whole rows, which are filled at once rather than
// row by row, and left to the next circle where it covers them whole too. The narrow image must
// show exactly the columns of a wide one on which every circle was drawn row by row.
TEST(SigImageStamp, WholeRowsOfANarrowImageMatchAWideOne) {
  std::vector<ColouredCircle> circles;
  for (int i = 0; i < 60; ++i)  // down the image, every circle in a shade of its own
    circles.push_back({3.5 + 0.4 * std::sin(i / 4.0), 12 + 2.5 * i, 30 + 2.0 * (i % 7), 0x102030u + 0x030201u * i});
  circles.push_back({-20, 200, 60, 0x00FF00});  // its centre left of the image
  circles.push_back({3, 250, 13, 0xFF0000});    // alone, whole rows in its middle only
  circles.push_back({5, 290, 100, 0x0000FF});   // mostly below the image
  // Strokes of one colour: the rim rows of a circle may lie on rows the one before filled whole.
  // Down and up, with steps shorter and longer than the rim, beside the image on either side
  // (reaching into it on fewer rows than they span), and a change of colour among them.
  for (int i = 0; i < 40; ++i) circles.push_back({3.5 + 0.2 * std::sin(i / 3.0), 20 + 0.3 * i, 60, 0x405060});
  for (int i = 0; i < 40; ++i) circles.push_back({3.2, 40 + 1.6 * i, 61, i < 25 ? 0x405060u : 0x506070u});
  for (int i = 0; i < 40; ++i) circles.push_back({30.5 - 0.1 * i, 280 - 1.1 * i, 100, 0x203040});
  for (int i = 0; i < 30; ++i) circles.push_back({-25.3, 100 + 0.9 * i, 90, 0x203040});
  for (const bool antialias : {false, true}) {
    SCOPED_TRACE(antialias ? "anti-aliased" : "aliased");
    PlatformBitmap narrow(imaging::create_bitmap(7, 300, 0xFFFFFFFF)), wide(imaging::create_bitmap(300, 300, 0xFFFFFFFF));
    ASSERT_TRUE(narrow && wide);
    CBitmapStamp stamp(narrow.get(), antialias);
    for (const ColouredCircle& c : circles) {
      stamp.Fill(c.cx, c.cy, c.d, c.rgb);
      imaging::fill_circle(wide.get(), c.cx, c.cy, c.d, c.rgb, antialias);
    }
    stamp.Finish();
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(narrow->argb[y * 7 + x], wide->argb[y * 300 + x]) << x << "," << y;
  }
}

// Every pixel of the 1-bit canvas is ink exactly where the bitmap of circles drawn in full is not
// white; the first that differs otherwise.
testing::AssertionResult SameInk(const CBitmapCanvas& canvas, const PlatformBitmap& expected) {
  const int width = canvas.GetWidth();
  for (int y = 0; y < canvas.GetHeight(); ++y)
    for (int x = 0; x < width; ++x)
      if (((canvas.ImageRow(y)[x / 8] >> (7 - x % 8)) & 1) != (expected->argb[y * width + x] == 0xFFFFFFFFu))
        return testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
  return testing::AssertionSuccess();
}

// Wide strokes: one colour along a curve and straight back, a width that swells and thins, a
// shade of its own for every circle, thin circles among wide ones, a pen held still and a
// stroke that leaves the image and comes back; wide enough for the stamps to keep them.
std::vector<std::vector<ColouredCircle>> WideStrokes() {
  std::vector<std::vector<ColouredCircle>> strokes(8);
  for (int i = 0; i <= 240; ++i) {
    const double t = i < 120 ? i : 240 - i;  // out and straight back
    strokes[0].push_back({60 + 0.8 * t, 70 + 12 * std::sin(t / 20.0), 110, 0x000000});
  }
  for (int i = 0; i <= 180; ++i)
    strokes[1].push_back({50 + 0.8 * i, 70 + 0.1 * i, 120 - 70 * std::sin(i / 180.0 * 6.3), 0x102030});
  for (int i = 0; i <= 180; ++i)
    strokes[2].push_back({30.0 + i, 60 + 20 * std::cos(i / 15.0), 90 + 60 * std::sin(i / 30.0), 0x203040u + 0x010203u * i});
  for (int i = 0; i <= 150; ++i)
    strokes[3].push_back({30 + 1.2 * i, 70 + 0.1 * i, i % 9 == 4 ? 3.0 : 96.0, i % 2 ? 0x405060u : 0x506070u});
  for (int i = 0; i <= 400; ++i) strokes[4].push_back({120 + 0.001 * (i % 7), 70, 100, 0x000000});  // held still
  for (int i = 0; i <= 200; ++i) strokes[5].push_back({-60 + 1.8 * i, 70 + 80 * std::sin(i / 25.0), 130, 0x000000});
  // Circles of a pixel or less among wide ones, on and beside pixel centres, clear of the wide
  // ones so that they show: they cover no pixel whole.
  for (int i = 0; i <= 120; ++i) {
    const bool bTiny = i % 5 == 2;
    const ColouredCircle c{bTiny ? 20.5 + i + 0.1 * (i % 3) : 40 + 1.5 * i, bTiny ? 12.5 + 0.05 * (i % 4) : 75,
                           bTiny ? 0.2 + 0.3 * (i % 4) : 70, 0x304050};
    strokes[6].push_back({c.cx, c.cy, c.d, bTiny ? 0x000000u : 0x304050u + 0x010101u * static_cast<uint32_t>(i)});
    strokes[7].push_back(c);
  }
  return strokes;
}

constexpr int kWidth = 240, kHeight = 150;

// The strokes through the stamps, against every circle drawn in full one after another: exactly
// the same pixels, anti-aliased, aliased, and as ink on a 1-bit canvas.
TEST(SigImageStamp, WideStrokesMatchEveryCircleDrawnInFull) {
  const auto strokes = WideStrokes();
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    for (const bool antialias : {false, true}) {
      SCOPED_TRACE(testing::Message() << "stroke " << s << (antialias ? ", anti-aliased" : ", aliased"));
      PlatformBitmap expected(imaging::create_bitmap(kWidth, kHeight, 0xFFFFFFFF));
      PlatformBitmap drawn(imaging::create_bitmap(kWidth, kHeight, 0xFFFFFFFF));
      ASSERT_TRUE(expected && drawn);
      CBitmapStamp stamp(drawn.get(), antialias);
      for (const ColouredCircle& c : strokes[s]) {
        stamp.Fill(c.cx, c.cy, c.d, c.rgb);
        imaging::fill_circle(expected.get(), c.cx, c.cy, c.d, c.rgb, antialias);
      }
      stamp.Finish();
      EXPECT_EQ(drawn->argb, expected->argb);
    }
    SCOPED_TRACE(testing::Message() << "stroke " << s << ", 1 bit");
    PlatformBitmap expected(imaging::create_bitmap(kWidth, kHeight, 0xFFFFFFFF));
    CBitmapCanvas canvas(kWidth, kHeight, 1, 0xFFFFFF);
    CCanvasInkStamp ink(canvas);
    for (const ColouredCircle& c : strokes[s]) {
      ink.Fill(c.cx, c.cy, c.d, 0);
      imaging::fill_circle(expected.get(), c.cx, c.cy, c.d, 0, false);
    }
    ink.Finish();
    ASSERT_TRUE(SameInk(canvas, expected));
  }
}

// Wide circles are painted in batches, those of one colour in order, those of several last first
// a band of rows at a time, as many rows as the budget for shares of rim pixels allows; where the
// shares outgrow it, the rest of the band is painted in order; bands are painted side by side by
// threads. Every way, the pixels are those of every circle drawn in full.
TEST(SigImageStamp, WideCirclesInSmallBatchesBandsOverBudgetAndThreadsAgree) {
  const auto strokes = WideStrokes();
  struct Way {
    std::size_t nBatch, nMostPartCovers;
    int64_t nRowsForHelpers;
  };
  for (const Way way : {Way{7, std::size_t{1} << 24, int64_t{1} << 40}, Way{7, 20000, int64_t{1} << 40},
                        Way{7, 40, int64_t{1} << 40}, Way{7, 20000, 0}, Way{std::size_t{1} << 16, 40, 0},
                        Way{std::size_t{1} << 16, std::size_t{1} << 24, 0}}) {
    for (const bool antialias : {false, true}) {
      SCOPED_TRACE(testing::Message() << way.nBatch << " a batch, " << way.nMostPartCovers << " shares, threads from "
                                      << way.nRowsForHelpers << " rows" << (antialias ? ", anti-aliased" : ", aliased"));
      PlatformBitmap expected(imaging::create_bitmap(kWidth, kHeight, 0xFFFFFFFF));
      PlatformBitmap drawn(imaging::create_bitmap(kWidth, kHeight, 0xFFFFFFFF));
      ASSERT_TRUE(expected && drawn);
      CWideCirclePainter painter(drawn.get(), antialias, way.nBatch, way.nMostPartCovers, way.nRowsForHelpers);
      for (const auto& stroke : strokes)
        for (const ColouredCircle& c : stroke) {
          ASSERT_TRUE(painter.Keep({c.cx, c.cy, c.d}, c.rgb));
          imaging::fill_circle(expected.get(), c.cx, c.cy, c.d, c.rgb, antialias);
        }
      painter.Paint();
      EXPECT_EQ(drawn->argb, expected->argb);
    }
  }
}

// Ink shared among threads, first by runs of circles then by bands of rows, with spans kept per
// row or written at once: the pixels of every circle drawn in full.
TEST(SigImageStamp, InkSideBySideMatchesEveryCircleDrawnInFull) {
  const auto strokes = WideStrokes();
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    std::vector<imaging::painted_circle> circles;
    PlatformBitmap expected(imaging::create_bitmap(kWidth, kHeight, 0xFFFFFFFF));
    ASSERT_TRUE(expected);
    for (const ColouredCircle& c : strokes[s]) {
      circles.push_back({c.cx, c.cy, c.d});
      imaging::fill_circle(expected.get(), c.cx, c.cy, c.d, 0, false);
    }
    for (const std::size_t nHelpers : {std::size_t{0}, std::size_t{3}}) {
      for (const bool bKeepSpans : {false, true}) {
        SCOPED_TRACE(testing::Message() << "stroke " << s << ", " << nHelpers << " helpers"
                                        << (bKeepSpans ? ", spans kept" : ""));
        CBitmapCanvas canvas(kWidth, kHeight, 1, 0xFFFFFF);
        std::vector<CRowInk::Span> pending(kHeight);
        ASSERT_TRUE(InkSideBySide(canvas, bKeepSpans ? pending.data() : nullptr, circles, nHelpers));
        ASSERT_TRUE(SameInk(canvas, expected));
      }
    }
  }
}

// Through the stamp: enough wide circles for threads to ink them, thin ones among them inked at
// once, and a stroke kept in more than one batch.
TEST(SigImageStamp, CanvasInkOfManyWideCirclesMatchesEveryCircleDrawnInFull) {
  constexpr int kBigWidth = 400, kBigHeight = 300;
  PlatformBitmap expected(imaging::create_bitmap(kBigWidth, kBigHeight, 0xFFFFFFFF));
  ASSERT_TRUE(expected);
  CBitmapCanvas canvas(kBigWidth, kBigHeight, 1, 0xFFFFFF);
  CCanvasInkStamp ink(canvas);
  for (int i = 0; i < 90000; ++i) {
    const double t = i / 90000.0 * 40;
    const double cx = 200 + 150 * std::sin(t), cy = 150 + 110 * std::cos(1.3 * t), d = i % 9 == 4 ? 5 : 60 + 40 * std::sin(t / 3);
    ink.Fill(cx, cy, d, 0);
    imaging::fill_circle(expected.get(), cx, cy, d, 0, false);
  }
  ink.Finish();
  EXPECT_TRUE(SameInk(canvas, expected));
}

TEST(SigImageStamp, CanvasInkLeavesNothingOutOfOverlappingCircles) {
  CBitmapCanvas canvas(130, 23, 1, 0xFFFFFF), expected(130, 23, 1, 0xFFFFFF);  // rows keep their spans
  CCanvasInkStamp ink(canvas);
  CCanvasInkStamp reference(expected);
  for (int i = 0; i < 30; ++i) {
    ink.Fill(10 + 0.6 * i, 8 + 0.3 * i, 9.0 + (i % 4), 0);
    reference.Fill(10 + 0.6 * i, 8 + 0.3 * i, 9.0 + (i % 4), static_cast<uint32_t>(i));  // no two alike: drawn in full
  }
  ink.Finish();
  reference.Finish();
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 130; ++x)
      EXPECT_EQ((canvas.ImageRow(y)[x / 8] >> (7 - x % 8)) & 1, (expected.ImageRow(y)[x / 8] >> (7 - x % 8)) & 1)
          << x << "," << y;
  ink.Fill(100, 10, 12, 0);  // kept, then covered
  ink.Fill(20, 10, 300, 0);  // covers the canvas: every pixel is ink
  ink.Fill(20, 10, 9, 0);
  ink.Finish();
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 130; ++x) EXPECT_EQ((canvas.ImageRow(y)[x / 8] >> (7 - x % 8)) & 1, 0) << x << "," << y;
}

}  // namespace
