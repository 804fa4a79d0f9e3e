// Constant multiplications of one-channel images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/KernelFamily.h"
#include "library/image/ScaleKernels.h"
#include "library/image/ScaleOps.h"

namespace {

using testimage::TestImage;

int Scaled(uint8_t v, uint8_t c, int scale) {
  TestImage im(1, 1, 1, Gray8);
  *im.Pixel(0, 0) = v;
  EXPECT_TRUE(MultiplyConstScaled(im.view, c, scale));
  return *im.Pixel(0, 0);
}

TEST(MultiplyConstScaled, WorkedValues) {
  struct Case {
    uint8_t v, c;
    int scale, out;
  };
  const Case cases[] = {
      {128, 255, 8, 128},                     // 127.5: the tie goes to the even 128
      {1, 128, 8, 0},                         // 0.5 -> 0
      {3, 128, 8, 2},                         // 1.5 -> 2
      {5, 128, 8, 2},                         // 2.5 -> 2
      {255, 255, 8, 254},                     // 254.004
      {200, 221, 8, 173},                     // 172.66
      {255, 255, 0, 255},                     // saturated
      {17, 3, 0, 51},     {255, 255, 16, 1},  // 0.992 -> 1
  };
  for (const Case& c : cases) EXPECT_EQ(Scaled(c.v, c.c, c.scale), c.out) << int{c.v} << "*" << int{c.c};
}

struct ScaleLevels {
  static const KernelFamilyBase& Family() { return g_scale; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    for (int scale : {0, 1, 8, 16}) {
      for (int c : {0, 1, 127, 222, 255}) {
        cases.push_back({"bytes c=" + std::to_string(c) + " scale " + std::to_string(scale),
                         [scale, c](const kerneltest::Shape& shape, uint32_t seed) {
                           TestImage im(shape.width, shape.height, 1, Gray8, shape.negativeStride);
                           im.FillRandom(seed);
                           EXPECT_TRUE(MultiplyConstScaled(im.view, static_cast<uint8_t>(c), scale));
                           return im.Bytes();
                         }});
      }
    }
    cases.push_back({"floats", [](const kerneltest::Shape& shape, uint32_t seed) {
                       TestImage im(shape.width, shape.height, 4, Gray32f, shape.negativeStride);
                       im.FillRandom(seed);
                       EXPECT_TRUE(MultiplyConst(im.view, 0.87f));
                       return im.Bytes();
                     }});
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Scale, KernelLevels, ScaleLevels);

TEST(MultiplyConst, FloatsAndRefusals) {
  TestImage f(5, 3, 4, Gray32f);
  f.FillRandom(2);
  const float before = *f.FloatPixel(4, 2);
  ASSERT_TRUE(MultiplyConst(f.view, 0.75f));
  EXPECT_EQ(*f.FloatPixel(4, 2), before * 0.75f);
  EXPECT_TRUE(f.OutsideUntouched());

  TestImage four(5, 3, 4, Bgra8), bytes(5, 3, 1, Gray8);
  EXPECT_FALSE(MultiplyConst(four.view, 0.5f));
  EXPECT_FALSE(MultiplyConst(bytes.view, 0.5f));
  EXPECT_FALSE(MultiplyConstScaled(four.view, 2, 1));
  EXPECT_FALSE(MultiplyConstScaled(bytes.view, 2, 17));
  EXPECT_FALSE(MultiplyConstScaled(bytes.view, 2, -1));
  CImageBuffer empty;
  EXPECT_FALSE(MultiplyConstScaled(empty, 2, 1));
}

}  // namespace
