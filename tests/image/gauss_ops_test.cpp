// The 3 x 3 Gaussian: an impulse, every level against the reference, and
// the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/CopyOps.h"
#include "library/image/GaussKernels.h"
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

struct GaussLevels {
  static const KernelFamilyBase& Family() { return g_gauss; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
      const int bpp = format == Bgra8 || format == Argb8 ? 4 : 16;
      cases.push_back(
          {"bordered format " + std::to_string(format), [format, bpp](const kerneltest::Shape& shape, uint32_t seed) {
             TestImage src(shape.width + 2, shape.height + 2, bpp, format, shape.negativeStride);
             src.FillRandom(seed);
             TestImage out(shape.width, shape.height, bpp, format);
             EXPECT_TRUE(FilterGauss3x3(src.view, out.view));
             return out.Bytes();
           }});
      cases.push_back(
          {"band format " + std::to_string(format), [format, bpp](const kerneltest::Shape& shape, uint32_t seed) {
             TestImage src(shape.width, shape.height + 2, bpp, format, shape.negativeStride);
             src.FillRandom(seed);
             TestImage out(shape.width, shape.height, bpp, format);
             EXPECT_TRUE(FilterGauss3x3Band(src.view, 1, out.view));
             return out.Bytes();
           }});
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Gauss, KernelLevels, GaussLevels);

// The band of the edge-repeating Gaussian: the bordered filter on a copy
// with a one-pixel replicated border, rows from `first` on.
TEST(Gauss3x3, BandRepeatsTheEdges) {
  TestImage src(9, 6, 4, Bgra8), bordered(11, 8, 4, Bgra8), whole(9, 6, 4, Bgra8), band(9, 3, 4, Bgra8);
  src.FillRandom(21);
  ASSERT_TRUE(CopyReplicateBorder(src.view, bordered.view, 1, 1));
  ASSERT_TRUE(FilterGauss3x3(bordered.view, whole.view));
  for (int first : {0, 2, 3}) {
    ASSERT_TRUE(FilterGauss3x3Band(src.view, first, band.view));
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(std::memcmp(band.Pixel(0, y), whole.Pixel(0, first + y), 9 * 4), 0) << first << " row " << y;
  }
  EXPECT_FALSE(FilterGauss3x3Band(src.view, 4, band.view));  // past the last row
}

TEST(Gauss3x3, Refusals) {
  TestImage src(6, 5, 4, Bgra8), small(3, 3, 4, Bgra8), floats(4, 3, 16, Bgra32f), gray(6, 5, 1, Gray8);
  EXPECT_FALSE(FilterGauss3x3(src.view, small.view));   // too small for 4 x 3
  EXPECT_FALSE(FilterGauss3x3(src.view, floats.view));  // depths differ
  EXPECT_FALSE(FilterGauss3x3(gray.view, gray.view));
  EXPECT_FALSE(FilterGauss3x3(src.view, src.view));  // in place
  TestImage tiny(2, 5, 4, Bgra8);
  EXPECT_FALSE(FilterGauss3x3(tiny.view, small.view));  // no inner pixel
}

}  // namespace
