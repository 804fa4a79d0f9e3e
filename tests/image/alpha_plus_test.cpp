#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FamilyLevels.h"
#include "RandomImage.h"
#include "library/image/AlphaPlusOps.h"

namespace {

using testimage::TestImage;

TEST(AlphaCompositePlus, AddsLayersByTheirAlphas) {
  struct Case {
    uint8_t first[4], second[4], expect[4];
  } cases[] = {
      // floor((100 x 128 + 50 x 127) / 255) = 75; alphas sum to 255.
      {{100, 200, 255, 128}, {50, 0, 255, 127}, {75, 100, 255, 255}},
      // Equal colours whose alphas sum to 255 stay as they are.
      {{77, 77, 77, 3}, {77, 77, 77, 252}, {77, 77, 77, 255}},
      // Both opaque: the sum is limited to 255, in colour and alpha.
      {{200, 10, 0, 255}, {100, 10, 0, 255}, {255, 20, 0, 255}},
      // Both transparent.
      {{200, 10, 9, 0}, {100, 10, 9, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TestImage a(3, 2, 4, Bgra8), b(3, 2, 4, Bgra8), d(3, 2, 4, Bgra8);
    a.FillPixel(c.first);
    b.FillPixel(c.second);
    ASSERT_TRUE(AlphaCompositePlus(a.view, b.view, d.view));
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(d.Pixel(2, 1)[ch], c.expect[ch]) << ch;
    EXPECT_TRUE(d.OutsideUntouched());
    // In place over the first layer.
    ASSERT_TRUE(AlphaCompositePlus(a.view, b.view, a.view));
    EXPECT_EQ(std::memcmp(a.Pixel(1, 1), c.expect, 4), 0);
  }
}

TEST(AlphaCompositePlus, EveryLevelMatchesTheReference) {
  const std::vector<KernelLevel> levels = FastLevelsHere();
  if (levels.empty()) GTEST_SKIP() << "no level above the reference here";
  for (int trial = 0; trial < 6; ++trial) {
    const int w = 1 + 13 * trial, h = 1 + 3 * trial;
    TestImage a(w, h, 4, Bgra8, trial % 2 == 0), b(w + 2, h, 4, Bgra8), ref(w, h + 1, 4, Bgra8, trial % 3 == 0);
    a.FillRandom(static_cast<uint32_t>(trial));
    b.FillRandom(static_cast<uint32_t>(trial + 50));
    ASSERT_TRUE(AlphaCompositePlus(a.view, b.view, ref.view));
    for (KernelLevel level : levels) {
      ScopedKernelLevel use(level);
      TestImage out(w, h + 1, 4, Bgra8, trial % 3 == 0);
      ASSERT_TRUE(AlphaCompositePlus(a.view, b.view, out.view));
      EXPECT_EQ(testimage::FirstDifference(out.Bytes(), ref.Bytes()), -1) << KernelLevelName(level);
    }
  }
}

TEST(AlphaCompositePlus, RefusesWhatItCannotDo) {
  TestImage a(2, 2, 4, Bgra8), argb(2, 2, 4, Argb8), f(2, 2, 16, Bgra32f), empty(0, 2, 4, Bgra8);
  EXPECT_FALSE(AlphaCompositePlus(argb.view, a.view, a.view));
  EXPECT_FALSE(AlphaCompositePlus(a.view, f.view, a.view));
  EXPECT_FALSE(AlphaCompositePlus(a.view, empty.view, a.view));
  CImageBuffer none;
  EXPECT_FALSE(AlphaCompositePlus(a.view, a.view, none));
  EXPECT_EQ(a.Pixel(0, 0)[0], testimage::kMarker);
}

}  // namespace
