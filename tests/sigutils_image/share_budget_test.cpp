// What the painter of wide circles allocates: for the shares of rim pixels that it keeps, no
// more than its budget, across every band painter side by side; for a batch of circles, no more
// than half the bitmap, given back once it is finished. Counted by this program's own operator
// new, which sees every allocation the painters make.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "circle_fill.h"
#include "image/bitmap_canvas.h"
#include "image/wide_circle_painter.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted(void* p) {
  if (p == nullptr) return nullptr;
  const std::size_t now = live_bytes += malloc_usable_size(p);
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  live_bytes -= malloc_usable_size(p);
  std::free(p);
}

void* allocate(std::size_t size) {
  if (void* p = counted(std::malloc(std::max<std::size_t>(size, 1)))) return p;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  const auto a = static_cast<std::size_t>(alignment);
  if (void* p = counted(std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a))) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(std::malloc(std::max<std::size_t>(size, 1))); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(std::malloc(std::max<std::size_t>(size, 1))); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

constexpr std::size_t kShareBytes = 8;

// Concentric circles, each a little smaller than the one before: every rim pixel takes shares of
// many circles, far more than the budget holds. Of several shades, or all of one.
struct Rings {
  int width, height;
  bool bShaded;
};

// The most bytes live at once while the painter paints, above what was live before; the pixels
// must be those of every circle drawn in full.
std::size_t PeakWhilePainting(const Rings& rings, std::size_t nMostPartCovers, int64_t nRowsForHelpers) {
  PlatformBitmap drawn(imaging::create_bitmap(rings.width, rings.height, 0xFFFFFFFF));
  PlatformBitmap expected(imaging::create_bitmap(rings.width, rings.height, 0xFFFFFFFF));
  EXPECT_TRUE(drawn && expected);
  CWideCirclePainter painter(drawn.get(), true, std::size_t{1} << 16, nMostPartCovers, nRowsForHelpers);
  const double cx = rings.width / 2.0 + 0.3, cy = rings.height / 2.0 + 0.2;
  for (int i = 0; i < 2000; ++i) {
    const double d = 2 * rings.width * (1 - i / 2000.0);
    const uint32_t rgb = rings.bShaded ? 0x102030u * static_cast<uint32_t>(i % 8) : 0x203040u;
    EXPECT_TRUE(painter.Keep({cx, cy, d}, rgb));
    imaging::fill_circle(expected.get(), cx, cy, d, rgb, true);
  }
  const std::size_t before = live_bytes.load();
  peak_bytes = before;
  painter.Paint();
  const std::size_t peak = peak_bytes.load() - before;
  EXPECT_EQ(drawn->argb, expected->argb);
  return peak;
}

// One painter, and painters side by side on as many threads as the processor runs: what the
// shades add to what painting the same circles in one colour allocates stays within the budget.
TEST(SigImageShareBudget, TheSharesKeptAllocateNoMoreThanTheBudget) {
  constexpr std::size_t kBudget = 80000;
  struct Case {
    int width, height;
    int64_t nRowsForHelpers;
  };
  for (const Case c : {Case{400, 128, int64_t{1} << 40}, Case{400, 512, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height
                                    << (c.nRowsForHelpers == 0 ? ", painters side by side" : ", one painter"));
    const std::size_t shaded = PeakWhilePainting({c.width, c.height, true}, kBudget, c.nRowsForHelpers);
    const std::size_t one_colour = PeakWhilePainting({c.width, c.height, false}, kBudget, c.nRowsForHelpers);
    // A few KiB beside the shares: the allocator rounds blocks up, a band keeps a little of its own.
    EXPECT_LE(shaded, one_colour + kBudget * kShareBytes + 4096) << "one colour: " << one_colour;
  }
}

}  // namespace

namespace {

// A batch of wide circles takes room for as many as half the bitmap's bytes hold, at once; once
// they are painted and the painter finished, the room is given back, so that it is not held
// while the image is encoded.
TEST(SigImageShareBudget, AFinishedPainterGivesBackTheRoomOfItsBatch) {
  constexpr int kSide = 2048;
  constexpr std::size_t kHalfBitmap = std::size_t{kSide} * kSide * 4 / 2;
  PlatformBitmap drawn(imaging::create_bitmap(kSide, kSide, 0xFFFFFFFF));
  ASSERT_TRUE(drawn);
  CWideCirclePainter painter(drawn.get(), true);
  const std::size_t before = live_bytes.load();
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(painter.Keep({900.0 + i, 1000, 400}, 0x102030u * static_cast<uint32_t>(i % 8)));
  painter.Paint();
  const std::size_t painted = live_bytes.load() - before;
  painter.Finish();
  const std::size_t finished = live_bytes.load() - before;
  ASSERT_LE(finished, painted);
  EXPECT_GE(painted - finished, kHalfBitmap * 9 / 10);
  EXPECT_LE(painted - finished, kHalfBitmap + 4096);
}

}  // namespace
