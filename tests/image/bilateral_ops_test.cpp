// The bilateral filter: its tables, what it computes against the formula,
// every kernel level against the reference, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "RandomImage.h"
#include "library/image/BilateralOps.h"
#include "library/image/KernelFamily.h"

namespace {

using testimage::TestImage;

// A bordered plane with smooth regions, an edge and some noise, so that
// both the range and the space weights matter.
void Paint(TestImage& im, int w, int h, uint32_t seed) {
  uint32_t s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      const int base = x + y > (w + h) / 2 ? 180 : 60;
      *im.Pixel(x, y) = static_cast<uint8_t>(base + static_cast<int>(s >> 28) - 8 + ((x * 7 + y * 3) % 11));
    }
}

TEST(Bilateral, WeightTables) {
  BilateralFilterSpec spec;
  ASSERT_TRUE(spec.Init(27, 27, 31.9225f, 31.9225f));
  const BilateralWeights& w = spec.Weights();
  EXPECT_EQ(w.shift, 16);  // 729 x 255 x 16384 stays below 2^32
  EXPECT_EQ(w.range[0], 32768);
  EXPECT_EQ(w.range[5], static_cast<uint16_t>(std::lround(32768 * std::exp(-25 / (2 * 31.9225)))));
  EXPECT_EQ(w.range[255], 0);
  EXPECT_EQ(w.space[13 * 27 + 13], 32768);
  EXPECT_EQ(w.space[0], static_cast<uint16_t>(std::lround(32768 * std::exp(-338 / (2 * 31.9225)))));
  // Larger windows weigh less each, so that their sums still fit.
  ASSERT_TRUE(spec.Init(51, 51, 100.0f, 100.0f));
  EXPECT_EQ(spec.Weights().shift, 18);
  // A squared sigma that is not positive leaves the centre alone.
  ASSERT_TRUE(spec.Init(3, 3, std::numeric_limits<float>::quiet_NaN(), -1.0f));
  EXPECT_EQ(spec.Weights().range[1], 0);
  EXPECT_EQ(spec.Weights().space[0], 0);
  for (int bad : {0, 2, -3, kMaxBilateralSide + 2}) {
    EXPECT_FALSE(spec.Init(bad, 3, 1.0f, 1.0f)) << bad;
    EXPECT_FALSE(spec.Ready());
  }
}

// The integer weights give the formula's value to within one step.
TEST(Bilateral, CloseToTheFormula) {
  const int kx = 7, ky = 5, w = 20, h = 12;
  const float val = 150.0f, pos = 4.0f;
  TestImage src(w + kx, h + ky, 1, Gray8), dst(w, h, 1, Gray8);
  Paint(src, w + kx, h + ky, 3);
  BilateralFilterSpec spec;
  ASSERT_TRUE(spec.Init(kx, ky, val, pos));
  ASSERT_TRUE(FilterBilateral(src.view, kx / 2, ky / 2, dst.view, w, h, spec));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int c = *src.Pixel(x + kx / 2, y + ky / 2);
      double n = 0, d = 0;
      for (int j = -ky / 2; j <= ky / 2; ++j)
        for (int i = -kx / 2; i <= kx / 2; ++i) {
          const int q = *src.Pixel(x + kx / 2 + i, y + ky / 2 + j);
          const double wt = std::exp(-(q - c) * (q - c) / (2.0 * val)) * std::exp(-(i * i + j * j) / (2.0 * pos));
          n += wt * q;
          d += wt;
        }
      ASSERT_NEAR(*dst.Pixel(x, y), n / d, 1.0) << x << "," << y;
    }
}

// Smoothing 0 (squared sigmas of 0.0025): only the centre carries weight.
TEST(Bilateral, TinySigmasGiveThePlaneBack) {
  const int k = 27, w = 45, h = 10;
  TestImage src(w + k, h + k, 1, Gray8), dst(w, h, 1, Gray8);
  src.FillRandom(8);
  BilateralFilterSpec spec;
  ASSERT_TRUE(spec.Init(k, k, 0.0025f, 0.0025f));
  ASSERT_TRUE(FilterBilateral(src.view, k / 2, k / 2, dst.view, w, h, spec));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(*dst.Pixel(x, y), *src.Pixel(x + k / 2, y + k / 2));
}

struct Shape {
  int w, h, kx, ky;
  float val, pos;
};

TEST(Bilateral, EveryLevelMatchesTheReference) {
  const platform::CpuFeatures cpu = platform::QueryCpuFeatures();
  const float inf = std::numeric_limits<float>::infinity();
  const Shape shapes[] = {
      {40, 9, 3, 3, 31.9f, 31.9f},    {37, 13, 5, 3, 186.0f, 186.0f}, {33, 6, 27, 27, 31.9f, 31.9f},
      {70, 5, 27, 13, 787.0f, 787.0f}, {31, 7, 15, 7, 50.0f, 50.0f},    {64, 4, 9, 9, inf, inf},
      {50, 5, 7, 5, 0.0025f, 4.0f},   {45, 6, 11, 11, 1.0e6f, 0.5f},  {96, 3, 1, 1, 10.0f, 10.0f},
  };
  for (const Shape& s : shapes) {
    BilateralFilterSpec spec;
    ASSERT_TRUE(spec.Init(s.kx, s.ky, s.val, s.pos));
    for (bool negative : {false, true}) {
      TestImage src(s.w + s.kx + 2, s.h + s.ky + 1, 1, Gray8, negative);
      if (s.val > 1.0e5f) {
        src.FillRandom(static_cast<uint32_t>(s.w));  // every difference, 0 to 255
      } else {
        Paint(src, s.w + s.kx + 2, s.h + s.ky + 1, static_cast<uint32_t>(s.w * 5 + s.kx));
      }
      TestImage ref(s.w, s.h, 1, Gray8);
      {
        ScopedKernelLevel scoped(KernelLevel::Reference);
        ASSERT_TRUE(FilterBilateral(src.view, s.kx / 2 + 1, s.ky / 2, ref.view, s.w, s.h, spec));
      }
      for (KernelLevel level : kKernelLevels) {
        if (level == KernelLevel::Reference || !KernelLevelRuns(level, cpu)) continue;
        ScopedKernelLevel scoped(level);
        TestImage out(s.w, s.h, 1, Gray8, !negative);
        ASSERT_TRUE(FilterBilateral(src.view, s.kx / 2 + 1, s.ky / 2, out.view, s.w, s.h, spec));
        ASSERT_TRUE(out.OutsideUntouched());
        for (int y = 0; y < s.h; ++y)
          for (int x = 0; x < s.w; ++x)
            ASSERT_EQ(*out.Pixel(x, y), *ref.Pixel(x, y))
                << KernelLevelName(level) << " " << s.kx << "x" << s.ky << " at " << x << "," << y;
      }
    }
  }
}

TEST(Bilateral, WindowsMustLieInsideTheSource) {
  TestImage src(20, 10, 1, Gray8), dst(16, 6, 1, Gray8), four(20, 10, 4, Bgra8);
  BilateralFilterSpec spec, none;
  ASSERT_TRUE(spec.Init(5, 5, 10.0f, 10.0f));
  EXPECT_TRUE(FilterBilateral(src.view, 2, 2, dst.view, 16, 6, spec));
  EXPECT_FALSE(FilterBilateral(src.view, 1, 2, dst.view, 16, 6, spec));
  EXPECT_FALSE(FilterBilateral(src.view, 2, 3, dst.view, 16, 6, spec));
  EXPECT_FALSE(FilterBilateral(src.view, 2, 2, dst.view, 17, 6, spec));
  EXPECT_FALSE(FilterBilateral(four.view, 2, 2, dst.view, 16, 6, spec));
  EXPECT_FALSE(FilterBilateral(src.view, 2, 2, dst.view, 16, 6, none));
}

}  // namespace
