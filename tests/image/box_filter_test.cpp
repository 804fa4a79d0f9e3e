#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RandomImage.h"
#include "image/KernelLevelTest.h"
#include "library/image/BoxFilterKernels.h"
#include "library/image/BoxFilterOps.h"

namespace {

using testimage::TestImage;

// The window sum taken directly, for comparison with the running sums.
double DirectMean(const TestImage& src, bool isFloat, int x, int y, int mw, int mh) {
  double s = 0.0;
  for (int j = 0; j < mh; ++j)
    for (int i = 0; i < mw; ++i) s += isFloat ? src.FloatPixel(x + i, y + j)[0] : src.Pixel(x + i, y + j)[0];
  return s / (mw * mh);
}

TEST(BoxFilter, RunningSumsGiveTheWindowMean) {
  std::mt19937 rng(5);
  for (bool isFloat : {false, true}) {
    for (int trial = 0; trial < 12; ++trial) {
      const int mw = 1 + static_cast<int>(rng() % 9), mh = 1 + static_cast<int>(rng() % 9);
      const int ow = 1 + static_cast<int>(rng() % 30), oh = 1 + static_cast<int>(rng() % 20);
      TestImage src(ow + mw - 1, oh + mh - 1, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8, trial % 2 == 1);
      src.FillRandom(static_cast<uint32_t>(trial));
      TestImage dst(ow, oh, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8, trial % 3 == 0);
      ASSERT_TRUE(BoxFilter(src.view, dst.view, mw, mh));
      EXPECT_TRUE(dst.OutsideUntouched());
      for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
          const double mean = DirectMean(src, isFloat, x, y, mw, mh);
          if (isFloat) {
            // Sums in double: at most one step of the float result apart.
            const float expect = static_cast<float>(mean);
            ASSERT_LE(std::fabs(dst.FloatPixel(x, y)[0] - expect), std::nextafter(std::fabs(expect), INFINITY) -
                                                                        std::fabs(expect))
                << x << "," << y;
          } else {
            ASSERT_EQ(dst.Pixel(x, y)[0], static_cast<int>(std::floor(mean + 0.5))) << x << "," << y;
          }
        }
    }
  }
}

struct BoxFilterLevels {
  static const KernelFamilyBase& Family() { return g_boxFilter; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    for (bool isFloat : {false, true}) {
      for (std::pair<int, int> mask : {std::pair{1, 1}, std::pair{3, 5}, std::pair{8, 2}, std::pair{29, 29}}) {
        const int mw = mask.first, mh = mask.second;
        cases.push_back({std::string(isFloat ? "float" : "8-bit") + " mask " + std::to_string(mw) + "x" +
                             std::to_string(mh),
                         [=](const kerneltest::Shape& shape, uint32_t seed) {
                           const int bpp = isFloat ? 4 : 1, format = isFloat ? Gray32f : Gray8;
                           TestImage src(shape.width + mw - 1, shape.height + mh - 1, bpp, format,
                                         shape.negativeStride);
                           src.FillRandom(seed);
                           TestImage dst(shape.width, shape.height, bpp, format, !shape.negativeStride);
                           EXPECT_TRUE(BoxFilter(src.view, dst.view, mw, mh));
                           return dst.Bytes();
                         }});
      }
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(BoxFilter, KernelLevels, BoxFilterLevels);

// Halves round up; a uniform picture stays uniform; the destination may be
// a view into the source (the way a filter runs in place inside a border).
TEST(BoxFilter, RoundingUniformityAndInPlace) {
  TestImage pair(2, 1, 1, Gray8), one(1, 1, 1, Gray8);
  pair.Pixel(0, 0)[0] = 0, pair.Pixel(1, 0)[0] = 1;
  ASSERT_TRUE(BoxFilter(pair.view, one.view, 2, 1));
  EXPECT_EQ(one.Pixel(0, 0)[0], 1);

  for (bool isFloat : {false, true}) {
    const int bpp = isFloat ? 4 : 1, format = isFloat ? Gray32f : Gray8;
    TestImage src(20, 16, bpp, format);
    src.FillRandom(9);
    TestImage out(16, 12, bpp, format);
    ASSERT_TRUE(BoxFilter(src.view, out.view, 5, 5));
    CImageBuffer inner;
    inner.Attach(src.Pixel(2, 2), src.view.stride, 16, 12, bpp, format, false);
    ASSERT_TRUE(BoxFilter(src.view, inner, 5, 5));
    for (int y = 0; y < 12; ++y)
      ASSERT_EQ(std::memcmp(src.Pixel(2, 2 + y), out.Pixel(0, y), static_cast<size_t>(16 * bpp)), 0) << y;

    TestImage flat(9, 9, bpp, format), mean(5, 5, bpp, format);
    const float v = 0.3f;
    const uint8_t b = 77;
    flat.FillPixel(isFloat ? static_cast<const void*>(&v) : &b);
    ASSERT_TRUE(BoxFilter(flat.view, mean.view, 5, 5));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        if (isFloat) {
          ASSERT_FLOAT_EQ(mean.FloatPixel(x, y)[0], v);
        } else {
          ASSERT_EQ(mean.Pixel(x, y)[0], b);
        }
      }
  }
}

TEST(BoxFilter, RefusesWhatItCannotDo) {
  TestImage src(8, 8, 1, Gray8), dst(8, 8, 1, Gray8), wide(8, 8, 4, Bgra8), f(8, 8, 4, Gray32f);
  EXPECT_FALSE(BoxFilter(src.view, dst.view, 0, 3));
  EXPECT_FALSE(BoxFilter(src.view, dst.view, 9, 3));  // no output left
  EXPECT_FALSE(BoxFilter(src.view, dst.view, 5000, 5000));
  EXPECT_FALSE(BoxFilter(wide.view, wide.view, 3, 3));
  EXPECT_FALSE(BoxFilter(src.view, f.view, 3, 3));
  CImageBuffer none;
  EXPECT_FALSE(BoxFilter(none, dst.view, 3, 3));
  EXPECT_TRUE(dst.OutsideUntouched());
  EXPECT_EQ(dst.Pixel(0, 0)[0], testimage::kMarker);
}

}  // namespace
