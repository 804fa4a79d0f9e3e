// The 3 x 3 Gaussian: an impulse, every level against the reference, and
// the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "RandomImage.h"
#include "library/image/GaussOps.h"
#include "library/image/KernelFamily.h"

namespace {

using testimage::TestImage;

// 255 in one pixel: 1/16, 2/16 and 4/16 of it, rounded.
TEST(Gauss3x3, ImpulseShowsTheKernel) {
  TestImage src(5, 5, 4, Bgra8), dst(3, 3, 4, Bgra8);
  const uint8_t black[4] = {0, 0, 0, 0};
  src.FillPixel(black);
  std::memset(src.Pixel(2, 2), 255, 4);
  ASSERT_TRUE(FilterGauss3x3(src.view, dst.view));
  const int want[3][3] = {{16, 32, 16}, {32, 64, 32}, {16, 32, 16}};  // (255 k + 8) >> 4
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(dst.Pixel(x, y)[c], want[y][x]) << x << "," << y;
  TestImage fsrc(3, 3, 16, Bgra32f), fdst(1, 1, 16, Bgra32f);
  const float zero[4] = {0, 0, 0, 0};
  fsrc.FillPixel(zero);
  fsrc.FloatPixel(1, 1)[0] = 1.0f;
  fsrc.FloatPixel(0, 0)[1] = 1.0f;
  ASSERT_TRUE(FilterGauss3x3(fsrc.view, fdst.view));
  EXPECT_EQ(fdst.FloatPixel(0, 0)[0], 0.25f);
  EXPECT_EQ(fdst.FloatPixel(0, 0)[1], 0.0625f);
}

TEST(Gauss3x3, EveryLevelMatchesTheReference) {
  const platform::CpuFeatures cpu = platform::QueryCpuFeatures();
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    const int bpp = format == Bgra8 || format == Argb8 ? 4 : 16;
    for (int w : {1, 7, 8, 9, 31, 70}) {
      const int h = 4;
      TestImage src(w + 2, h + 2, bpp, format, w % 2 == 1);
      src.FillRandom(static_cast<uint32_t>(w * 11 + format));
      TestImage ref(w, h, bpp, format);
      {
        ScopedKernelLevel scoped(KernelLevel::Reference);
        ASSERT_TRUE(FilterGauss3x3(src.view, ref.view));
      }
      for (KernelLevel level : kKernelLevels) {
        if (!KernelLevelRuns(level, cpu)) continue;
        ScopedKernelLevel scoped(level);
        TestImage out(w, h, bpp, format, true);
        ASSERT_TRUE(FilterGauss3x3(src.view, out.view));
        ASSERT_TRUE(out.OutsideUntouched());
        for (int y = 0; y < h; ++y)
          ASSERT_EQ(std::memcmp(out.Pixel(0, y), ref.Pixel(0, y), static_cast<size_t>(w * bpp)), 0)
              << KernelLevelName(level) << " format " << format << " width " << w;
      }
    }
  }
}

TEST(Gauss3x3, Refusals) {
  TestImage src(6, 5, 4, Bgra8), small(3, 3, 4, Bgra8), floats(4, 3, 16, Bgra32f), gray(6, 5, 1, Gray8);
  EXPECT_FALSE(FilterGauss3x3(src.view, small.view));   // too small for 4 x 3
  EXPECT_FALSE(FilterGauss3x3(src.view, floats.view));  // depths differ
  EXPECT_FALSE(FilterGauss3x3(gray.view, gray.view));
  EXPECT_FALSE(FilterGauss3x3(src.view, src.view));     // in place
  TestImage tiny(2, 5, 4, Bgra8);
  EXPECT_FALSE(FilterGauss3x3(tiny.view, small.view));  // no inner pixel
}

}  // namespace
