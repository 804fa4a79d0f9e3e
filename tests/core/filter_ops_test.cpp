#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "OpsTestImage.h"
#include "library/core/FilterKernels.h"
#include "library/core/FilterOps.h"
#include "platform/CpuFeatures.h"

using opstest::TestImage;

namespace {

class ScopedFilterKernels {
 public:
  explicit ScopedFilterKernels(const FilterKernelTable& table) : saved_(g_filterKernels) { g_filterKernels = table; }
  ~ScopedFilterKernels() { g_filterKernels = saved_; }

 private:
  FilterKernelTable saved_;
};

struct Layout {
  const char* name;
  int bpp;
  int format;
};

const Layout kResizeLayouts[] = {
    {"Bgra8", 4, Bgra8}, {"Argb8", 4, Argb8}, {"Gray8", 1, Gray8}, {"Gray32f", 4, Gray32f},
    {"Bgra32f", 16, Bgra32f}, {"Argb32f", 16, Argb32f},
};

bool IsFloatLayout(const Layout& l) { return l.format == Gray32f || l.bpp == 16; }

// ---- ResizeRegion ----

TEST(ResizeRegion, SameSizeRectangleIsACopyInEveryLayout) {
  for (const Layout& l : kResizeLayouts) {
    SCOPED_TRACE(l.name);
    TestImage src(5, 3, l.bpp, l.format), dst(5, 3, l.bpp, l.format);
    if (IsFloatLayout(l)) {
      src.FillRandomFloat(1);
    } else {
      src.FillRandom(1);
    }
    ASSERT_TRUE(ResizeRegion(src.image, dst.image, 0, 0, 5, 3, 0, 0, 5, 3));
    EXPECT_EQ(dst.Bytes(), src.Bytes());
  }
}

TEST(ResizeRegion, RectanglesPlaceTheirPixelsAndLeaveTheRest) {
  TestImage src(6, 5, 4, Bgra8), dst(7, 6, 4, Bgra8);
  src.FillRandom(2);
  dst.Fill({1, 2, 3, 4});
  // The 3 x 2 block from (2, 1) lands at (4, 3), at scale 1.
  ASSERT_TRUE(ResizeRegion(src.image, dst.image, 2, 1, 5, 3, 4, 3, 7, 5));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool inside = x >= 4 && y >= 3 && y < 5;
      const uint8_t* want = inside ? src.At(x - 2, y - 2) : nullptr;
      const uint8_t marker[4] = {1, 2, 3, 4};
      EXPECT_EQ(0, std::memcmp(dst.At(x, y), inside ? want : marker, 4)) << x << "," << y;
    }
  }
  EXPECT_TRUE(dst.PaddingIntact());
}

TEST(ResizeRegion, UniformStaysUniformAndRampsStayRamps) {
  // Cubic convolution reproduces a straight ramp wherever its four taps lie
  // inside the source; a flat picture stays flat up to the edges.
  TestImage flat(7, 4, 4, Bgra8), flatOut(17, 9, 4, Bgra8);
  flat.Fill({10, 120, 250, 33});
  ASSERT_TRUE(ResizeRegion(flat.image, flatOut.image, 0, 0, 7, 4, 0, 0, 17, 9));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) ASSERT_EQ(0, std::memcmp(flatOut.At(x, y), flat.At(0, 0), 4)) << x << "," << y;

  TestImage ramp(12, 1, 4, Gray32f), up(24, 1, 4, Gray32f);
  for (int x = 0; x < 12; ++x) *ramp.AtF(x, 0) = 0.05f * x;
  ASSERT_TRUE(ResizeRegion(ramp.image, up.image, 0, 0, 12, 1, 0, 0, 24, 1));
  for (int i = 4; i < 20; ++i) {
    const double s = (i + 0.5) / 2.0 - 0.5;
    EXPECT_NEAR(*up.AtF(i, 0), 0.05 * s, 1e-5) << i;
  }
  // Halving a byte ramp samples between pixel pairs.
  TestImage bytes(16, 1, 1, Gray8), half(8, 1, 1, Gray8);
  for (int x = 0; x < 16; ++x) *bytes.At(x, 0) = static_cast<uint8_t>(10 * x);
  ASSERT_TRUE(ResizeRegion(bytes.image, half.image, 0, 0, 16, 1, 0, 0, 8, 1));
  for (int i = 1; i < 7; ++i) EXPECT_EQ(*half.At(i, 0), 20 * i + 5) << i;
}

TEST(ResizeRegion, EightBitResultsSaturate) {
  // A hard step overshoots with cubic weights; bytes clamp at 0 and 255.
  TestImage src(4, 1, 1, Gray8), dst(16, 1, 1, Gray8);
  const uint8_t step[4] = {0, 0, 255, 255};
  std::memcpy(src.At(0, 0), step, 4);
  ASSERT_TRUE(ResizeRegion(src.image, dst.image, 0, 0, 4, 1, 0, 0, 16, 1));
  EXPECT_EQ(*dst.At(0, 0), 0);
  EXPECT_EQ(*dst.At(15, 0), 255);
  TestImage fsrc(4, 1, 4, Gray32f), fdst(16, 1, 4, Gray32f);
  const float fstep[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  std::memcpy(fsrc.AtF(0, 0), fstep, sizeof fstep);
  ASSERT_TRUE(ResizeRegion(fsrc.image, fdst.image, 0, 0, 4, 1, 0, 0, 16, 1));
  float lowest = 1.0f, highest = 0.0f;
  for (int x = 0; x < 16; ++x) lowest = std::min(lowest, *fdst.AtF(x, 0)), highest = std::max(highest, *fdst.AtF(x, 0));
  EXPECT_LT(lowest, 0.0f) << "float results are not clamped";
  EXPECT_GT(highest, 1.0f);
}

TEST(ResizeRegion, RefusesEmptyOrOutsideRectanglesAndMismatchedLayouts) {
  struct Case {
    const char* name;
    int srcBpp, srcFormat, dstBpp;
    int r[8];
  };
  const Case cases[] = {
      {"srcX1 = srcX0", 4, Bgra8, 4, {2, 0, 2, 4, 0, 0, 4, 4}},
      {"srcY1 below srcY0", 4, Bgra8, 4, {0, 3, 4, 1, 0, 0, 4, 4}},
      {"empty destination", 4, Bgra8, 4, {0, 0, 4, 4, 1, 1, 1, 4}},
      {"source past the right edge", 4, Bgra8, 4, {2, 0, 7, 4, 0, 0, 4, 4}},
      {"negative source corner", 4, Bgra8, 4, {-1, 0, 3, 4, 0, 0, 4, 4}},
      {"destination past the bottom", 4, Bgra8, 4, {0, 0, 4, 4, 0, 2, 4, 7}},
      {"different bytes per pixel", 4, Bgra8, 16, {0, 0, 4, 4, 0, 0, 4, 4}},
      {"4 bytes of a float 4-channel format", 4, Bgra32f, 4, {0, 0, 4, 4, 0, 0, 4, 4}},
      {"3-byte pixels", 3, Bgra8, 3, {0, 0, 4, 4, 0, 0, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(5, 5, c.srcBpp, c.srcFormat), dst(5, 5, c.dstBpp, Bgra8);
    src.FillRandom(3);
    const std::vector<uint8_t> before = dst.Bytes();
    EXPECT_FALSE(ResizeRegion(src.image, dst.image, c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]));
    EXPECT_EQ(dst.Bytes(), before);
  }
}

// ---- fast kernels against the reference ----

template <typename Op>
void ExpectSameOnEveryLevel(const std::string& name, TestImage& src, int dstWidth, int dstHeight, int dstBpp,
                            int dstFormat, bool negative, Op op) {
  const platform::CpuFeatures features = platform::QueryCpuFeatures();
  for (KernelLevel level : {KernelLevel::Avx2}) {
    if (!KernelLevelRuns(level, features)) continue;
    SCOPED_TRACE(name);
    TestImage want(dstWidth, dstHeight, dstBpp, dstFormat, negative);
    TestImage got(dstWidth, dstHeight, dstBpp, dstFormat, negative);
    want.FillRandom(77);
    got.FillRandom(77);
    bool okWant, okGot;
    {
      ScopedFilterKernels use(ReferenceFilterKernels());
      okWant = op(src.image, want.image);
    }
    {
      ScopedFilterKernels use(FilterKernelsFor(level));
      okGot = op(src.image, got.image);
    }
    ASSERT_TRUE(okWant);
    ASSERT_EQ(okGot, okWant);
    ASSERT_EQ(got.Bytes(), want.Bytes());
  }
}

TEST(FilterKernels, ResizeFastPathsMatchTheReference) {
  struct Shape {
    int sw, sh, dw, dh;
  };
  const Shape shapes[] = {{1, 1, 3, 2}, {7, 5, 13, 11}, {33, 9, 17, 4}, {9, 17, 9, 17}, {2, 3, 37, 5}, {41, 7, 3, 29}};
  for (const Layout& l : kResizeLayouts) {
    for (const Shape& s : shapes) {
      for (bool negative : {false, true}) {
        TestImage src(s.sw + 3, s.sh + 2, l.bpp, l.format, negative);
        if (IsFloatLayout(l)) {
          src.FillRandomFloat(5, -0.1f, 1.1f);
        } else {
          src.FillRandom(5);
        }
        ExpectSameOnEveryLevel(std::string(l.name) + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) +
                                   " to " + std::to_string(s.dw) + "x" + std::to_string(s.dh) +
                                   (negative ? " negative stride" : ""),
                               src, s.dw + 2, s.dh + 1, l.bpp, l.format, negative,
                               [&](const CImageBuffer& a, CImageBuffer& b) {
                                 return ResizeRegion(a, b, 2, 1, 2 + s.sw, 1 + s.sh, 1, 1, 1 + s.dw, 1 + s.dh);
                               });
      }
    }
  }
}

}  // namespace
