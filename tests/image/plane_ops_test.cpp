#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RandomImage.h"
#include "image/KernelLevelTest.h"
#include "library/image/PlaneKernels.h"
#include "library/image/PlaneOps.h"

namespace {

using testimage::TestImage;

struct PlaneLevels {
  static const KernelFamilyBase& Family() { return g_plane; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    cases.push_back({"threshold 8-bit", [](const kerneltest::Shape& s, uint32_t seed) {
                       TestImage im(s.width, s.height, 1, Gray8, s.negativeStride);
                       im.FillRandom(seed);
                       EXPECT_TRUE(ThresholdLessThan(im.view, 253, 7));
                       return im.Bytes();
                     }});
    cases.push_back({"threshold float", [](const kerneltest::Shape& s, uint32_t seed) {
                       TestImage im(s.width, s.height, 4, Gray32f, s.negativeStride);
                       im.FillRandom(seed);
                       EXPECT_TRUE(ThresholdLessThanFloat(im.view, 0.99215686f, 0.0f));
                       return im.Bytes();
                     }});
    cases.push_back({"saturating subtraction", [](const kerneltest::Shape& s, uint32_t seed) {
                       TestImage a(s.width, s.height, 1, Gray8, s.negativeStride), b(s.width, s.height, 1, Gray8);
                       a.FillRandom(seed);
                       b.FillRandom(seed + 1);
                       EXPECT_TRUE(SubtractSaturate(a.view, b.view));
                       return b.Bytes();
                     }});
    for (MirrorAxis axis : {MirrorAxis::Horizontal, MirrorAxis::Vertical, MirrorAxis::Both}) {
      cases.push_back({"mirror " + std::to_string(static_cast<int>(axis)), [axis](const kerneltest::Shape& s,
                                                                                   uint32_t seed) {
                         TestImage a(s.width, s.height, 1, Gray8, s.negativeStride), b(s.width, s.height, 1, Gray8);
                         a.FillRandom(seed);
                         EXPECT_TRUE(MirrorImage(a.view, b.view, axis));
                         EXPECT_TRUE(MirrorImageInPlace(a.view, axis));
                         std::vector<uint8_t> out = a.Bytes();
                         out.insert(out.end(), b.Bytes().begin(), b.Bytes().end());
                         return out;
                       }});
    }
    cases.push_back({"gauss 5x5", [](const kerneltest::Shape& s, uint32_t seed) {
                       TestImage a(s.width + 4, s.height + 4, 1, Gray8, s.negativeStride), b(s.width, s.height, 1, Gray8);
                       a.FillRandom(seed);
                       EXPECT_TRUE(FilterGauss5x5(a.view, b.view));
                       return b.Bytes();
                     }});
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Plane, KernelLevels, PlaneLevels);

uint8_t At(const TestImage& im, int x, int y) { return im.Pixel(x, y)[0]; }

TEST(PlaneOps, ThresholdAndSubtractionWorkedValues) {
  TestImage im(4, 1, 1, Gray8);
  const uint8_t values[4] = {0, 252, 253, 255};
  for (int x = 0; x < 4; ++x) im.Pixel(x, 0)[0] = values[x];
  ASSERT_TRUE(ThresholdLessThan(im.view, 253, 0));
  EXPECT_EQ(At(im, 1, 0), 0);
  EXPECT_EQ(At(im, 2, 0), 253);
  EXPECT_EQ(At(im, 3, 0), 255);

  TestImage a(3, 1, 1, Gray8), b(3, 1, 1, Gray8);
  const uint8_t av[3] = {10, 200, 0}, bv[3] = {5, 250, 9};
  for (int x = 0; x < 3; ++x) {
    a.Pixel(x, 0)[0] = av[x];
    b.Pixel(x, 0)[0] = bv[x];
  }
  ASSERT_TRUE(SubtractSaturate(a.view, b.view));
  EXPECT_EQ(At(b, 0, 0), 0);  // saturates at 0
  EXPECT_EQ(At(b, 1, 0), 50);
  EXPECT_EQ(At(b, 2, 0), 9);
  EXPECT_TRUE(b.OutsideUntouched());
}

// Upside down, left to right and half a turn, copied and in place, on odd
// and even sizes.
TEST(PlaneOps, MirrorsMatchTheirDefinition) {
  for (int h : {3, 4}) {
    TestImage src(5, h, 1, Gray8), work(5, h, 1, Gray8);
    src.FillRandom(static_cast<uint32_t>(h));
    for (MirrorAxis axis : {MirrorAxis::Horizontal, MirrorAxis::Vertical, MirrorAxis::Both}) {
      TestImage out(5, h, 1, Gray8);
      ASSERT_TRUE(MirrorImage(src.view, out.view, axis));
      work.SetBytes(src.Bytes());
      ASSERT_TRUE(MirrorImageInPlace(work.view, axis));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < 5; ++x) {
          const int sx = axis == MirrorAxis::Horizontal ? x : 4 - x;
          const int sy = axis == MirrorAxis::Vertical ? y : h - 1 - y;
          ASSERT_EQ(At(out, x, y), At(src, sx, sy));
          ASSERT_EQ(At(work, x, y), At(src, sx, sy));
        }
      EXPECT_TRUE(out.OutsideUntouched());
      EXPECT_TRUE(work.OutsideUntouched());
    }
  }
}

// A lone 255 spreads as the mask; a uniform picture stays uniform.
TEST(PlaneOps, Gauss5x5SpreadsTheMask) {
  TestImage src(9, 9, 1, Gray8), dst(5, 5, 1, Gray8);
  const uint8_t zero = 0;
  src.FillPixel(&zero);
  src.Pixel(4, 4)[0] = 255;
  ASSERT_TRUE(FilterGauss5x5(src.view, dst.view));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const int w = kGauss5x5[5 * (4 - y) + (4 - x)];
      EXPECT_EQ(At(dst, x, y), (255 * w + 285) / 571) << x << "," << y;
    }
  const uint8_t grey = 77;
  src.FillPixel(&grey);
  ASSERT_TRUE(FilterGauss5x5(src.view, dst.view));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(At(dst, x, y), 77);
  EXPECT_TRUE(dst.OutsideUntouched());
  EXPECT_FALSE(FilterGauss5x5(dst.view, dst.view));
}

// The in-place box filter reads the values from before the call, and its
// window stays inside the image.
TEST(PlaneOps, BoxFilterInPlaceReadsTheOldValues) {
  TestImage im(7, 5, 1, Gray8);
  im.FillRandom(3);
  std::vector<int> before(35);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) before[7 * y + x] = At(im, x, y);
  ASSERT_TRUE(BoxFilterInPlace(im.view, 1, 1, 5, 3, 3, 3, 1, 1));
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 6; ++x) {
      int s = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) s += before[7 * (y + j) + x + i];
      EXPECT_EQ(At(im, x, y), (s + 4) / 9) << x << "," << y;
    }
  EXPECT_EQ(At(im, 0, 0), before[0]);
  EXPECT_FALSE(BoxFilterInPlace(im.view, 0, 1, 5, 3, 3, 3, 1, 1));  // window left of the image
  EXPECT_FALSE(BoxFilterInPlace(im.view, 2, 2, 5, 3, 3, 3, 1, 1));  // past its end
}

}  // namespace
