// The glow kernels: every level against the pixel-by-pixel reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/GlowKernels.h"
#include "library/image/GlowOps.h"
#include "library/image/KernelFamily.h"

namespace {

using testimage::FirstDifference;
using testimage::TestImage;

struct GlowLevels {
  static const KernelFamilyBase& Family() { return g_glow; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    struct Levels {
      int32_t low, high;
    };
    for (int format : {Bgra8, Argb8}) {
      for (Levels l : {Levels{112, 371}, Levels{0, 706}, Levels{320, 321}, Levels{-2000, 2000}, Levels{500, 100},
                       Levels{2000, -2000}}) {
        cases.push_back({"mask format " + std::to_string(format) + " levels " + std::to_string(l.low) + ".." +
                             std::to_string(l.high),
                         [format, l](const kerneltest::Shape& shape, uint32_t seed) {
                           TestImage image(shape.width, shape.height, 4, format, shape.negativeStride);
                           image.FillRandom(seed);
                           TestImage mask(shape.width, shape.height, 1, Gray8, !shape.negativeStride);
                           EXPECT_TRUE(GlowMaskBytes(mask.view, image.view, l.low, l.high));
                           return mask.Bytes();
                         }});
      }
      for (const uint8_t* t : {kTimes[0], kTimes[1], kTimes[2]}) {
        cases.push_back({"tint format " + std::to_string(format) + " times " + std::to_string(t[0]) +
                             std::to_string(t[1]) + std::to_string(t[2]),
                         [format, t](const kerneltest::Shape& shape, uint32_t seed) {
                           TestImage image(shape.width, shape.height, 4, format, shape.negativeStride);
                           TestImage mask(shape.width, shape.height, 1, Gray8);
                           image.FillRandom(seed);
                           mask.FillRandom(seed + 1);
                           EXPECT_TRUE(AddTintBytes(image.view, mask.view, t));
                           return image.Bytes();
                         }});
      }
    }
    return cases;
  }
  static constexpr uint8_t kTimes[3][3] = {{3, 3, 3}, {1, 0, 3}, {0, 2, 1}};
};
INSTANTIATE_TYPED_TEST_SUITE_P(Glow, KernelLevels, GlowLevels);

TEST(GlowOps, WorkedValuesAndRefusals) {
  TestImage image(2, 1, 4, Bgra8);
  const uint8_t px[4] = {100, 100, 171, 9};  // s = 371
  image.FillPixel(px);
  TestImage mask(2, 1, 1, Gray8);
  ASSERT_TRUE(GlowMaskBytes(mask.view, image.view, 112, 371));
  EXPECT_EQ(*mask.Pixel(0, 0), 123);  // (742 - 371) / 3
  ASSERT_TRUE(GlowMaskBytes(mask.view, image.view, 112, 372));
  EXPECT_EQ(*mask.Pixel(0, 0), 86);  // (371 - 112) / 3
  const uint8_t rgb[3] = {1, 0, 3};
  *mask.Pixel(0, 0) = 50;
  ASSERT_TRUE(AddTintBytes(image.view, mask.view, rgb));
  EXPECT_EQ(image.Pixel(0, 0)[0], 250);  // blue + 3 x 50
  EXPECT_EQ(image.Pixel(0, 0)[1], 100);
  EXPECT_EQ(image.Pixel(0, 0)[2], 221);  // red + 50
  EXPECT_EQ(image.Pixel(0, 0)[3], 9);

  TestImage small(1, 1, 1, Gray8), floats(2, 1, 16, Bgra32f);
  EXPECT_FALSE(GlowMaskBytes(small.view, image.view, 0, 0));  // sizes differ
  EXPECT_FALSE(GlowMaskBytes(mask.view, floats.view, 0, 0));
  const uint8_t tooMany[3] = {4, 0, 0};
  EXPECT_FALSE(AddTintBytes(image.view, mask.view, tooMany));
}

}  // namespace
