// The picture shown inverted through a separate mask: worked values, both
// channel orders, floats, in place, and every kernel level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/MaskInvertKernels.h"
#include "library/image/MaskInvertOps.h"

namespace {

using testimage::TestImage;

bool IsFloat(int format) { return format == Bgra32f || format == Argb32f; }

// Random mask bytes with every third pixel 255 (the copy) and every fifth 0
// (the full inverse), so that both branches meet within a vector step.
void FillMask(TestImage& mask, int w, int h, uint32_t seed) {
  mask.FillRandom(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if ((x + y) % 3 == 0) *mask.Pixel(x, y) = 255;
      if ((x + 2 * y) % 5 == 0) *mask.Pixel(x, y) = 0;
    }
}

// ((255 - c)(255 - m) + c m) >> 8 on the colour channels; m = 255 copies
// the pixel (where the formula would give c x 255 >> 8); alpha is copied.
TEST(InvertThroughMask, WorkedValues) {
  struct Case {
    uint8_t c, m, want;
  };
  const Case cases[] = {{100, 0, 154},   {0, 0, 254},     {255, 0, 0},    {100, 254, 99},
                        {200, 128, 127}, {100, 255, 100}, {255, 255, 255}, {1, 255, 1}};
  for (int format : {Bgra8, Argb8}) {
    const int alpha = format == Argb8 ? 0 : 3;
    const int n = static_cast<int>(std::size(cases));
    TestImage src(n, 1, 4, format), mask(n, 1, 1, Gray8), dst(n, 1, 4, format, true);
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 4; ++k) src.Pixel(i, 0)[k] = cases[i].c;
      src.Pixel(i, 0)[alpha] = 77;
      *mask.Pixel(i, 0) = cases[i].m;
    }
    ASSERT_TRUE(InvertThroughMask(src.view, mask.view, dst.view));
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 4; ++k) {
        const int want = k == alpha ? 77 : cases[i].want;
        EXPECT_EQ(dst.Pixel(i, 0)[k], want) << format << " case " << i << " channel " << k;
      }
    }
    EXPECT_TRUE(dst.OutsideUntouched());
  }
  // Floats: v = m x 0.003921569, which at 255 rounds to 1 in single
  // precision, so a 255 copies the pixel; at 0 the colour is 1 - c.
  TestImage src(3, 1, 16, Bgra32f), mask(3, 1, 1, Gray8), dst(3, 1, 16, Bgra32f);
  const float pixel[4] = {0.25f, 0.5f, 1.0f, 0.125f};
  src.FillPixel(pixel);
  *mask.Pixel(0, 0) = 0;
  *mask.Pixel(1, 0) = 254;
  *mask.Pixel(2, 0) = 255;
  ASSERT_TRUE(InvertThroughMask(src.view, mask.view, dst.view));
  const float v = 254.0f * 0.003921569f;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(dst.FloatPixel(0, 0)[k], 1.0f - pixel[k]) << k;
    EXPECT_EQ(dst.FloatPixel(1, 0)[k], (1.0f - pixel[k]) * (1.0f - v) + pixel[k] * v) << k;
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(dst.FloatPixel(2, 0)[k], pixel[k]) << k;
  EXPECT_EQ(dst.FloatPixel(0, 0)[3], 0.125f);
  EXPECT_EQ(dst.FloatPixel(1, 0)[3], 0.125f);
}

// In place gives what a separate destination gets.
TEST(InvertThroughMask, InPlace) {
  for (int format : {Bgra8, Argb32f}) {
    const int bpp = IsFloat(format) ? 16 : 4;
    TestImage src(21, 3, bpp, format), mask(21, 3, 1, Gray8), dst(21, 3, bpp, format), inPlace(21, 3, bpp, format);
    src.FillRandom(4);
    inPlace.SetBytes(src.Bytes());
    FillMask(mask, 21, 3, 9);
    ASSERT_TRUE(InvertThroughMask(src.view, mask.view, dst.view));
    ASSERT_TRUE(InvertThroughMask(inPlace.view, mask.view, inPlace.view));
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(std::memcmp(dst.Pixel(0, y), inPlace.Pixel(0, y), static_cast<size_t>(21 * bpp)), 0) << format;
  }
}

struct MaskInvertLevels {
  static const KernelFamilyBase& Family() { return g_maskInvert; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
      cases.push_back({"format " + std::to_string(format), [format](const kerneltest::Shape& shape, uint32_t seed) {
                         const int bpp = IsFloat(format) ? 16 : 4;
                         TestImage src(shape.width, shape.height, bpp, format, shape.negativeStride);
                         TestImage mask(shape.width, shape.height, 1, Gray8);
                         TestImage out(shape.width, shape.height, bpp, format);
                         src.FillRandom(seed);
                         FillMask(mask, shape.width, shape.height, seed + 1);
                         EXPECT_TRUE(InvertThroughMask(src.view, mask.view, out.view));
                         return out.Bytes();
                       }});
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(MaskInvert, KernelLevels, MaskInvertLevels);

TEST(InvertThroughMask, Refusals) {
  TestImage a(4, 2, 4, Bgra8), b(4, 2, 4, Argb8), m(4, 2, 1, Gray8), f(4, 2, 16, Bgra32f), mf(4, 2, 4, Gray32f);
  const std::vector<uint8_t> before = a.Bytes();
  EXPECT_FALSE(InvertThroughMask(b.view, m.view, a.view));   // formats differ
  EXPECT_FALSE(InvertThroughMask(f.view, mf.view, f.view));  // a float mask
  EXPECT_FALSE(InvertThroughMask(m.view, m.view, m.view));   // one channel
  CImageBuffer none;
  EXPECT_FALSE(InvertThroughMask(b.view, none, a.view));
  EXPECT_EQ(a.Bytes(), before);
  EXPECT_TRUE(InvertThroughMask(a.view, m.view, a.view));
}

}  // namespace
