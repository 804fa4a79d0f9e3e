// The spot mask: distances and values of the shape, and every kernel level
// against the reference byte for byte, on shapes chosen to put pixels on
// and near every bound and on many random ones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/SpotMask.h"

namespace {

using testimage::TestImage;

SpotPlacement Placement(int cx, int cy, float angle, int frameHeight, int step = 1, int first = 0) {
  SpotPlacement p;
  p.centerX = cx;
  p.centerY = cy;
  p.cosAngle = std::cos(angle);
  p.sinAngle = std::sin(angle);
  p.frameHeight = frameHeight;
  p.rowStep = step;
  p.firstRow = first;
  return p;
}

TEST(SpotMask, DistanceIsZeroOnTheBorderAndNegativeInside) {
  const SpotShape shape = MakeSpotShape(20, 10, 3.0f);
  EXPECT_EQ(GetShapeDistance(shape, 20.0f, 0.0f), 0.0L);
  EXPECT_EQ(GetShapeDistance(shape, 0.0f, 10.0f), 0.0L);
  EXPECT_EQ(GetShapeDistance(shape, 0.0f, -10.0f), 0.0L);
  EXPECT_EQ(GetShapeDistance(shape, 0.0f, 0.0f), -10.0L);
  EXPECT_EQ(GetShapeDistance(shape, 0.0f, 14.0f), 4.0L);  // measured along v
  EXPECT_EQ(GetShapeDistance(shape, 40.0f, 0.0f), 10.0L);  // u counts b / a as much
}

// A zero u axis never divides: only the v axis keeps a finite distance.
TEST(SpotMask, ZeroUAxisLeavesOnlyItsLine) {
  const SpotShape line = MakeSpotShape(0, 6, 2.0f);
  EXPECT_EQ(GetShapeDistance(line, 0.0f, 4.0f), -2.0L);
  EXPECT_EQ(GetShapeDistance(line, 0.0f, -9.0f), 3.0L);
  EXPECT_TRUE(std::isinf(GetShapeDistance(line, 0.5f, 0.0f)));
  EXPECT_EQ(SpotMaskValue(line, 0.25f, 0.0f), 0.0L);

  TestImage mask(9, 15, 1, Gray8);
  ASSERT_TRUE(FillSpotMaskRows(mask.view, line, Placement(4, 7, 0.0f, 15)));
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 9; ++x) {
      const uint8_t v = *mask.Pixel(x, y);
      if (x != 4) {
        EXPECT_EQ(v, 0) << x << "," << y;
      } else {
        const int dist = std::abs(y - 7) - 6;
        EXPECT_EQ(v, dist <= -1 ? 255 : (dist >= 2 ? 0 : static_cast<int>(SpotMaskValue(line, 0.0f, y - 7.0f) * 255)))
            << y;
      }
    }
  }
}

// Full inside by half the feather, 0 from the feather on, the curve between:
// 2.71828^-(((dist + f/2) 2 / (1.5 f) 1.1)^2), whatever f is.
TEST(SpotMask, ValueProfileAcrossTheBand) {
  for (float f : {0.5f, 4.0f, 37.5f}) {
    const SpotShape shape = MakeSpotShape(100, 100, f);
    auto at = [&](double dist) { return SpotMaskValue(shape, 0.0f, static_cast<float>(100.0 + dist)); };
    EXPECT_EQ(at(-f / 2.0), 1.0L) << f;
    EXPECT_EQ(at(-f), 1.0L) << f;
    EXPECT_EQ(at(f), 0.0L) << f;
    EXPECT_NEAR(static_cast<double>(at(0.0)), std::pow(2.71828, -0.537777777), 1e-6) << f;
    // Just inside the feather the band has fallen to a byte value of 2.
    EXPECT_EQ(static_cast<int>(at(f * 0.999) * 255), 2) << f;
    double last = 1.0;
    for (int i = 1; i < 30; ++i) {
      const double v = static_cast<double>(at(-f / 2.0 + 1.5 * f * i / 30.0));
      EXPECT_LT(v, last) << f << " step " << i;
      last = v;
    }
  }
  // Without a feather the edge is hard: full strictly inside, 0 on and out.
  const SpotShape hard = MakeSpotShape(10, 10, 0.0f);
  EXPECT_EQ(SpotMaskValue(hard, 0.0f, 9.99f), 1.0L);
  EXPECT_EQ(SpotMaskValue(hard, 0.0f, 10.0f), 0.0L);
}

TEST(SpotMask, FieldRowsAndRefusals) {
  const SpotShape shape = MakeSpotShape(6, 4, 2.0f);
  TestImage frame(13, 12, 1, Gray8), second(13, 6, 1, Gray8);
  ASSERT_TRUE(FillSpotMaskRows(frame.view, shape, Placement(6, 5, 0.3f, 12)));
  ASSERT_TRUE(FillSpotMaskRows(second.view, shape, Placement(6, 5, 0.3f, 12, 2, 1)));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 13; ++x) EXPECT_EQ(*second.Pixel(x, y), *frame.Pixel(x, 2 * y + 1)) << x << "," << y;
  }
  EXPECT_TRUE(second.OutsideUntouched());

  TestImage four(4, 4, 4, Bgra8);
  const std::vector<uint8_t> before = four.Bytes();
  EXPECT_FALSE(FillSpotMaskRows(four.view, shape, Placement(2, 2, 0.0f, 4)));
  EXPECT_EQ(four.Bytes(), before);
  CImageBuffer empty;
  EXPECT_FALSE(FillSpotMaskRows(empty, shape, Placement(2, 2, 0.0f, 4)));
}

struct SpotCase {
  int width, height;
  int a, b;
  float feather;
  float angle;
  int cx, cy;
  int step, first;
  bool negativeStride;
};

// Shapes whose pixels land on the bounds exactly (integer radii and
// feathers), tiny and huge feathers, thin and degenerate ellipses, tilts,
// fields, odd widths, padded rows and negative strides.
const SpotCase kSpotCases[] = {
    {61, 41, 12, 12, 0.0f, 0.0f, 30, 20, 1, 0, false},     // hard edge, pixels on it
    {61, 41, 12, 12, 4.0f, 0.0f, 30, 20, 1, 0, true},      // dist = f and -f/2 on the grid
    {67, 45, 20, 9, 6.0f, 0.7f, 31, 22, 1, 0, false},      // tilted ellipse
    {67, 45, 20, 9, 6.0f, 2.3f, 31, 22, 2, 1, true},       // second field
    {97, 31, 40, 3, 0.3f, 4.0f, 50, 15, 2, 0, false},      // thin, a feather below a pixel
    {97, 31, 0, 8, 5.0f, 1.0f, 50, 15, 1, 0, false},       // zero u axis
    {97, 31, 30, 0, 9.0f, 0.2f, 40, 16, 1, 0, true},       // a soft line
    {83, 57, 25, 25, 70.0f, 5.5f, -10, 60, 1, 0, false},   // a feather wider than the spot, centre outside
    {131, 71, 33, 47, 18.25f, 3.14159f, 66, 35, 1, 0, true},
    {33, 17, -5, 8, 3.0f, 0.0f, 16, 8, 1, 0, false},       // a negative axis
    {45, 29, 9, 4, 40.0f, 1.6f, 22, 14, 1, 0, false},      // the band reaches past the centre
};

// Every level against the reference: the fixed shapes each on their own
// image, then random spots on every shape of the shared list.
struct SpotMaskLevels {
  static const KernelFamilyBase& Family() { return g_spotMask; }
  static std::vector<kerneltest::LevelCase> Cases();
};

std::vector<kerneltest::LevelCase> SpotMaskLevels::Cases() {
  std::vector<kerneltest::LevelCase> cases;
  for (const SpotCase& c : kSpotCases) {
    for (auto [format, bpp] : {std::pair{Gray8, 1}, std::pair{Gray32f, 4}}) {
      const std::string what = std::string(format == Gray8 ? "bytes" : "floats") + " a " + std::to_string(c.a) +
                               " b " + std::to_string(c.b) + " f " + std::to_string(c.feather);
      cases.push_back({what,
                       [c, format = format, bpp = bpp](const kerneltest::Shape& shape, uint32_t seed) {
                         TestImage mask(shape.width, shape.height, bpp, format, shape.negativeStride);
                         mask.FillRandom(seed);
                         const SpotPlacement p = Placement(c.cx, c.cy, c.angle, c.height * c.step, c.step, c.first);
                         EXPECT_TRUE(FillSpotMaskRows(mask.view, MakeSpotShape(c.a, c.b, c.feather), p));
                         return mask.Bytes();
                       },
                       0,
                       {{c.width, c.height, c.negativeStride}}});
    }
  }
  // Many random spots on each shape, centres inside and around it.
  cases.push_back({"random spots", [](const kerneltest::Shape& shape, uint32_t seed) {
                     uint32_t state = seed * 2654435761u + 7;
                     auto next = [&state](int n) {
                       state = state * 1664525u + 1013904223u;
                       return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
                     };
                     std::vector<uint8_t> out;
                     for (int i = 0; i < 60; ++i) {
                       const int w = shape.width, h = shape.height;
                       const float f = next(2) ? next(4000) / 100.0f : next(8) / 4.0f;
                       const SpotShape spot = MakeSpotShape(next(3 * w + 3), next(3 * h + 3), f);
                       const SpotPlacement p =
                           Placement(next(w + 10) - 5, next(h + 10) - 5, next(7000) / 1000.0f, h);
                       TestImage mask(w, h, 1, Gray8, shape.negativeStride);
                       mask.FillRandom(state);
                       EXPECT_TRUE(FillSpotMaskRows(mask.view, spot, p));
                       out.insert(out.end(), mask.Bytes().begin(), mask.Bytes().end());
                     }
                     return out;
                   }});
  return cases;
}

INSTANTIATE_TYPED_TEST_SUITE_P(SpotMask, KernelLevels, SpotMaskLevels);

// The bounds the fast rows sort by: non-increasing, the band between the
// inner and outer squared radii.
TEST(SpotMaskKernels, BandBoundsFollowTheShape) {
  SpotBand band;
  PrepareSpotBand(MakeSpotShape(20, 10, 4.0f), 1.0f, 0.0f, &band);
  ASSERT_TRUE(band.sortable);
  EXPECT_DOUBLE_EQ(band.axisRatio, 0.25);
  EXPECT_NEAR(band.insideTo, 64.0, 1e-4);      // (10 - 2)^2
  EXPECT_NEAR(band.outsideFrom, 196.0, 1e-4);  // (10 + 4)^2
  EXPECT_TRUE(std::isinf(band.byteBound[0]));
  for (int n = 1; n < 256; ++n) {
    EXPECT_LE(band.byteBound[n], band.byteBound[n - 1]) << n;
    EXPECT_GE(band.byteBound[n], 64.0) << n;
    EXPECT_LE(band.byteBound[n], 196.0) << n;
  }
  PrepareSpotBand(MakeSpotShape(0, 10, 4.0f), 1.0f, 0.0f, &band);
  EXPECT_FALSE(band.sortable);
}

}  // namespace
