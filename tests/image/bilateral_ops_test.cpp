// The bilateral filter: its tables, what it computes against the formula,
// every kernel level against the reference, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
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

// Every level against the reference: windows from one pixel to 27 x 27,
// squared sigmas from the centre alone to every pixel alike, the region one
// pixel in from the source's left edge. Regions of the shared shapes, and
// wider ones for the 32-pixel blocks and their overlapping last block.
struct BilateralLevels {
  static const KernelFamilyBase& Family() { return g_bilateral; }
  static std::vector<kerneltest::LevelCase> Cases() {
    const float inf = std::numeric_limits<float>::infinity();
    struct Window {
      int kx, ky;
      float val, pos;
    };
    const Window windows[] = {{3, 3, 31.9f, 31.9f},     {5, 3, 186.0f, 186.0f}, {27, 27, 31.9f, 31.9f},
                              {27, 13, 787.0f, 787.0f}, {15, 7, 50.0f, 50.0f},  {9, 9, inf, inf},
                              {7, 5, 0.0025f, 4.0f},    {11, 11, 1.0e6f, 0.5f}, {1, 1, 10.0f, 10.0f}};
    const std::vector<kerneltest::Shape> wide = {{40, 9, false}, {37, 5, true}, {70, 3, false}, {33, 4, true}};
    std::vector<kerneltest::LevelCase> cases;
    for (const Window& win : windows) {
      auto run = [win](const kerneltest::Shape& shape, uint32_t seed) {
        BilateralFilterSpec spec;
        EXPECT_TRUE(spec.Init(win.kx, win.ky, win.val, win.pos));
        const int sw = shape.width + win.kx + 2, sh = shape.height + win.ky + 1;
        TestImage src(sw, sh, 1, Gray8, shape.negativeStride);
        // Every difference 0 to 255 where the range weight reaches that far,
        // else a picture with an edge and a little noise.
        if (win.val > 1.0e5f) {
          src.FillRandom(seed);
        } else {
          Paint(src, sw, sh, seed);
        }
        TestImage out(shape.width, shape.height, 1, Gray8, !shape.negativeStride);
        EXPECT_TRUE(FilterBilateral(src.view, win.kx / 2 + 1, win.ky / 2, out.view, shape.width, shape.height, spec));
        return out.Bytes();
      };
      const std::string what = std::to_string(win.kx) + "x" + std::to_string(win.ky) + " sigma2 " +
                               std::to_string(win.val) + ", " + std::to_string(win.pos);
      cases.push_back({what, run});
      cases.push_back({what + " wide", run, 0, wide});
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Bilateral, KernelLevels, BilateralLevels);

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
