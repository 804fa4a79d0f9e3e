// The glow kernels: every level against the pixel-by-pixel reference.
#include <gtest/gtest.h>

#include <vector>

#include "RandomImage.h"
#include "library/image/GlowOps.h"
#include "library/image/KernelFamily.h"

namespace {

using testimage::FirstDifference;
using testimage::TestImage;

struct Levels {
  int32_t low, high;
};

TEST(GlowOps, EveryLevelMatchesTheReference) {
  const platform::CpuFeatures cpu = platform::QueryCpuFeatures();
  const Levels levels[] = {{112, 371}, {0, 706}, {320, 321}, {-2000, 2000}, {500, 100}, {2000, -2000}};
  const uint8_t times[][3] = {{3, 3, 3}, {1, 0, 3}, {0, 2, 1}};
  for (int format : {Bgra8, Argb8}) {
    for (int width : {1, 7, 33, 70}) {
      for (const Levels& l : levels) {
        for (const auto& t : times) {
          TestImage image(width, 5, 4, format, width % 2 == 1);
          image.FillRandom(static_cast<uint32_t>(width * 31 + l.low));
          TestImage refMask(width, 5, 1, Gray8), refImage(width, 5, 4, format);
          refImage.SetBytes(image.Bytes());
          {
            ScopedKernelLevel scoped(KernelLevel::Reference);
            ASSERT_TRUE(GlowMaskBytes(refMask.view, image.view, l.low, l.high));
            ASSERT_TRUE(AddTintBytes(refImage.view, refMask.view, t));
          }
          for (KernelLevel level : kKernelLevels) {
            if (!KernelLevelRuns(level, cpu)) continue;
            ScopedKernelLevel scoped(level);
            TestImage mask(width, 5, 1, Gray8, true), tinted(width, 5, 4, format);
            tinted.SetBytes(image.Bytes());
            ASSERT_TRUE(GlowMaskBytes(mask.view, image.view, l.low, l.high));
            ASSERT_TRUE(AddTintBytes(tinted.view, refMask.view, t));
            for (int y = 0; y < 5; ++y)
              for (int x = 0; x < width; ++x)
                ASSERT_EQ(*mask.Pixel(x, y), *refMask.Pixel(x, y)) << KernelLevelName(level) << " at " << x;
            ASSERT_EQ(FirstDifference(tinted.Bytes(), refImage.Bytes()), -1) << KernelLevelName(level);
            ASSERT_TRUE(mask.OutsideUntouched());
          }
        }
      }
    }
  }
}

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
