#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RandomImage.h"
#include "image/KernelLevelTest.h"
#include "library/image/AlphaPlusKernels.h"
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

struct AlphaPlusLevels {
  static const KernelFamilyBase& Family() { return g_alphaPlus; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    for (bool inPlace : {false, true}) {
      cases.push_back({inPlace ? "in place" : "apart", [=](const kerneltest::Shape& shape, uint32_t seed) {
                         TestImage a(shape.width, shape.height, 4, Bgra8, shape.negativeStride),
                             b(shape.width + 2, shape.height, 4, Bgra8), d(shape.width, shape.height + 1, 4, Bgra8);
                         a.FillRandom(seed);
                         b.FillRandom(seed + 50);
                         EXPECT_TRUE(AlphaCompositePlus(a.view, b.view, inPlace ? a.view : d.view));
                         std::vector<uint8_t> out = d.Bytes();
                         out.insert(out.end(), a.Bytes().begin(), a.Bytes().end());
                         return out;
                       }});
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(AlphaPlus, KernelLevels, AlphaPlusLevels);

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
