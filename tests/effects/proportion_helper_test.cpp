// Proportion Helper and its guide drawing: the primitives' worked values,
// each guide on small fixtures, the default bands at 1920 x 1080, fields,
// orientation and the output arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "library/effects/PropHelper.h"
#include "library/effects/ProportionGuide.h"

namespace {

constexpr int kShape = 0, kDisable = 7;

struct Plane {
  Plane(int w, int h) { image.Allocate(w, h, 1, Gray8, false, nullptr); FillImage(image, 0xFFFFFFFF); }
  int At(int x, int y) const { return *image.PixelAddress(x, y, 0); }
  CImageBuffer image;
};

// Integer end points: the end pixel 127 and its neighbour 255; inside, the
// pixel at the minor coordinate's whole part takes its fraction x 255 and
// the next one the rest, written over what was there.
TEST(ProportionGuide, AntialiasedLineWorkedValues) {
  Plane flat(8, 5);
  DrawAntialiasedLine(flat.image, 6, 2, 1, 2, 8, 5);  // dy = 0: x-major, drawn from the left
  EXPECT_EQ(flat.At(1, 2), 127);
  EXPECT_EQ(flat.At(6, 2), 127);
  for (int x = 2; x <= 5; ++x) {
    EXPECT_EQ(flat.At(x, 2), 0) << x;
    EXPECT_EQ(flat.At(x, 3), 255) << x;
  }
  Plane diagonal(6, 6);
  DrawAntialiasedLine(diagonal.image, 0, 0, 6, 6, 6, 6);  // 45 degrees: y-major
  EXPECT_EQ(diagonal.At(0, 0), 127);
  EXPECT_EQ(diagonal.At(1, 0), 255);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(diagonal.At(k, k), 0) << k;
  Plane half(5, 3);
  half.image.data[0] = 0;
  DrawAntialiasedLine(half.image, 0, 0, 4, 2, 5, 3);  // slope 0.5
  EXPECT_EQ(half.At(1, 0), 127);
  EXPECT_EQ(half.At(1, 1), 128);
  EXPECT_EQ(half.At(2, 1), 0);
  EXPECT_EQ(half.At(0, 0), 127);  // written, not blended with the 0 there
  // Clipped: nothing lands outside the box it is given.
  Plane clipped(6, 6);
  DrawAntialiasedLine(clipped.image, -3, 1, 20, 1, 4, 4);
  for (int x = 4; x < 6; ++x) EXPECT_EQ(clipped.At(x, 1), 255);
}

// A radius of 0 (an arc box of no size) draws nothing and divides by
// nothing; a scaled arc runs from the box's top-left to its bottom-right.
TEST(ProportionGuide, QuarterArcs) {
  Plane none(4, 4);
  DrawScaledQuarterArc(none.image, 0, 0, 0, 4, 4, false);
  DrawScaledQuarterArc(none.image, 2, 0, 0, 4, 4, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(none.At(x, y), 255);
  Plane box(12, 8);
  DrawScaledQuarterArc(box.image, 8, 0, 8, 12, 8, false);
  EXPECT_LT(box.At(0, 0), 255);
  int guide = 0;
  for (int x = 0; x < 12; ++x) guide += box.At(x, 7) < 255;
  EXPECT_GT(guide, 0);  // the closing row at the last point
}

// The brush's steps as they stand: for 3 and 5 a cleared row 0 and 255
// everywhere else; from 7 on a cleared next-to-last row, the centre
// column's two ends at 255 and the corners cleared.
TEST(ProportionGuide, RoundBrushStepsAsStated) {
  for (int n : {3, 5, 7, 9, 11}) {
    Plane brush(n, n);
    ASSERT_TRUE(DrawBrushShape(brush.image, n));
    const int c = n >> 1;
    if (n <= 5) {
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) EXPECT_EQ(brush.At(x, y), y == 0 ? 0 : 255) << n << ": " << x << "," << y;
      continue;
    }
    for (int x = 0; x < n; ++x) EXPECT_EQ(brush.At(x, n - 2), 0) << n << ": " << x;
    EXPECT_EQ(brush.At(c, 0), 255) << n;
    EXPECT_EQ(brush.At(c, n - 1), 255) << n;
    EXPECT_EQ(brush.At(c, c), 255) << n;
    EXPECT_EQ(brush.At(0, 0), 0) << n;
    EXPECT_EQ(brush.At(n - 1, n - 1), 0) << n;
  }
}

struct GuideCase {
  GuideShape shape;
  std::vector<int> columns;  // cleared over the whole height
  std::vector<int> rows;     // cleared over the whole width
};

// Thin guides on a 20 x 12 shape image: the bands at their stated places,
// the frame around every guide.
TEST(ProportionGuide, ThinGuidesOnSmallFixtures) {
  const GuideCase cases[] = {
      {GuideShape::RuleOfThirds, {6, 12}, {4, 8}},  // 20 / 3 and 12 / 3
      // trunc(20 g) = 12, trunc(20 - 20 g) = 7; trunc(12 g) = 7, trunc(12 - 12 g) = 4
      {GuideShape::GoldenSection, {7, 12}, {4, 7}},
      {GuideShape::SpiralSections, {12}, {}},  // a1 = 12 over the full height
      {GuideShape::GoldenSpiral, {}, {}},
      {GuideShape::GoldenTriangles, {}, {}},
      {GuideShape::Diagonals, {}, {}},
  };
  for (const GuideCase& c : cases) {
    const GuideGeometry g = GuideGeometryFor(20, 12, 1.0f, 0.0f, false);
    ASSERT_EQ(g.lw, 1);
    GuideImages images;
    ASSERT_TRUE(images.Allocate(g, c.shape, nullptr));
    ASSERT_TRUE(DrawProportionGuide(images, g, c.shape, false, false));
    auto at = [&](int x, int y) { return static_cast<int>(*images.shape.PixelAddress(x, y, 0)); };
    int inner = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool frame = x == 0 || y == 0 || x == 19 || y == 11;
        const bool band = std::count(c.columns.begin(), c.columns.end(), x) || std::count(c.rows.begin(), c.rows.end(), y);
        if (frame || band) {
          EXPECT_EQ(at(x, y), 0) << static_cast<int>(c.shape) << ": " << x << "," << y;
        }
        if (!frame && at(x, y) < 255) ++inner;
      }
    EXPECT_GT(inner, 0) << static_cast<int>(c.shape);
    if (c.shape == GuideShape::RuleOfThirds || c.shape == GuideShape::GoldenSection) {
      EXPECT_EQ(inner, static_cast<int>(c.columns.size()) * 10 + static_cast<int>(c.rows.size()) * 18 -
                           static_cast<int>(c.columns.size() * c.rows.size()));
    }
  }
}

// The diagonals on a square run through the pixels of the diagonal; a
// flip mirrors the drawing before the frame.
TEST(ProportionGuide, DiagonalsAndFlips) {
  const GuideGeometry g = GuideGeometryFor(10, 10, 1.0f, 0.0f, false);
  GuideImages images;
  ASSERT_TRUE(images.Allocate(g, GuideShape::GoldenTriangles, nullptr));
  ASSERT_TRUE(DrawProportionGuide(images, g, GuideShape::Diagonals, false, false));
  for (int k = 1; k < 9; ++k) EXPECT_EQ(*images.shape.PixelAddress(k, k, 0), 0) << k;
  std::vector<uint8_t> plain(100), flipped(100);
  ASSERT_TRUE(DrawProportionGuide(images, g, GuideShape::GoldenTriangles, false, false));
  for (int i = 0; i < 100; ++i) plain[i] = *images.shape.PixelAddress(i % 10, i / 10, 0);
  ASSERT_TRUE(DrawProportionGuide(images, g, GuideShape::GoldenTriangles, true, false));
  for (int i = 0; i < 100; ++i) flipped[i] = *images.shape.PixelAddress(i % 10, i / 10, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(flipped[10 * y + x], plain[10 * y + 9 - x]) << x << "," << y;
}

// A scale that leaves fewer than two pixels gives a 2 x 2 frame; thick
// lines (bars, the brush) draw on a larger picture.
TEST(ProportionGuide, TinyScaleAndThickLines) {
  const GuideGeometry tiny = GuideGeometryFor(100, 80, 0.01f, 0.5f, false);
  EXPECT_EQ(tiny.sw, 2);
  EXPECT_EQ(tiny.sh, 2);
  for (int shape = 0; shape < kGuideShapeCount; ++shape) {
    GuideImages images;
    ASSERT_TRUE(images.Allocate(tiny, static_cast<GuideShape>(shape), nullptr));
    ASSERT_TRUE(DrawProportionGuide(images, tiny, static_cast<GuideShape>(shape), false, false));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(*images.shape.PixelAddress(i % 2, i / 2, 0), 0);
  }
  const GuideGeometry thick = GuideGeometryFor(160, 90, 1.0f, 1.0f, false);
  ASSERT_EQ(thick.lw, 5);  // trunc(160 x 0.033)
  for (int shape = 0; shape < kGuideShapeCount; ++shape) {
    GuideImages images;
    ASSERT_TRUE(images.Allocate(thick, static_cast<GuideShape>(shape), nullptr));
    ASSERT_TRUE(DrawProportionGuide(images, thick, static_cast<GuideShape>(shape), false, false)) << shape;
    int full = 0;
    for (int y = 2; y < 88; ++y)
      for (int x = 2; x < 158; ++x) full += *images.shape.PixelAddress(x, y, 0) == 0;
    EXPECT_GT(full, 100) << shape;  // bands of 5 pixels, not hairlines
  }
}

TEST(ProportionHelper, RotatedCornerWorkedValues) {
  int x = -1, y = -1;
  GetRotatedCorner(100, 60, 50, 30, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  GetRotatedCorner(100, 60, 50, 30, 90, &x, &y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 80);
  GetRotatedCorner(100, 60, 50, 30, 180, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 60);
  x = y = 7;
  GetRotatedCorner(100, 60, 50, 30, 181, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 7);
}

bool RenderGuide(TestFrame& src, TestFrame& dst, const std::function<void(TestVideoHost&)>& set,
                 const RenderTiming* timing = nullptr) {
  EffectPtr effect(CreateProportionHelperEffect());
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  if (set) set(host);
  return Render(effect.get(), host, src, dst, timing);
}

// The defaults at 1920 x 1080: lw = trunc(1920 x 0.175 x 0.033) = 11, bands
// at the thirds from k (n / 3) - 5, inverted; the picture elsewhere kept.
TEST(ProportionHelper, DefaultBandsAt1080p) {
  TestFrame src(1920, 1080, Bgra8);
  src.Fill({100, 100, 100, 200});
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(RenderGuide(src, dst, nullptr));
  const int inverted = (155 * 255) >> 8;
  auto band = [](int v, int third) { return (v >= third - 5 && v < third + 6) || (v >= 2 * third - 5 && v < 2 * third + 6); };
  for (int y = 1; y < 1079; y += 7)
    for (int x = 1; x < 1919; x += 3) {
      const bool guide = band(x, 640) || band(y, 360);
      ASSERT_EQ(dst.Get(x, y, 0), guide ? inverted : 100) << x << "," << y;
      ASSERT_EQ(dst.Get(x, y, 3), 200) << x << "," << y;
    }
  // The one-pixel frame lies in the rotation's smoothed edge: softened.
  EXPECT_NE(dst.Get(500, 0, 0), 100);
  EXPECT_NE(dst.Get(0, 500, 0), 100);
}

// A field takes its own lines of the guide drawn at full-frame height: the
// first field's rows are the even rows of the progressive frame twice as
// high, the second field's the odd ones.
TEST(ProportionHelper, FieldsTakeTheirLinesOfTheFullGuide) {
  TestFrame tall(96, 48, Bgra8);
  tall.Noise(4);
  TestFrame tallOut = MarkedLike(tall);
  auto set = [](TestVideoHost& host) { host.SetRaw(kShape, {4, 0, ParamTypePopup}); };
  ASSERT_TRUE(RenderGuide(tall, tallOut, set));
  for (int order : {1, 2}) {
    TestFrame field(96, 24, Bgra8);
    for (int y = 0; y < 24; ++y) std::memcpy(field.Pixel(0, y), tall.Pixel(0, 2 * y + order - 1), 96 * 4);
    TestFrame out = MarkedLike(field);
    RenderTiming timing = ProgressiveTiming();
    timing.fieldOrder = order;
    ASSERT_TRUE(RenderGuide(field, out, set, &timing));
    for (int y = 0; y < 24; ++y)
      ASSERT_EQ(std::memcmp(out.Pixel(0, y), tallOut.Pixel(0, 2 * y + order - 1), 96 * 4), 0) << order << ": " << y;
  }
}

// Disable passes the picture; a frame flagged bottom-up turns the guide half
// a turn, which for an even size moves it by a pixel: column 0 shows no
// frame there (nor row 0) while the unflagged frame's column 0 does.
TEST(ProportionHelper, DisableAndBottomUpFrames) {
  TestFrame src(40, 30, Bgra8);
  src.Fill({100, 100, 100, 255});
  TestFrame off = MarkedLike(src);
  ASSERT_TRUE(RenderGuide(src, off, [](TestVideoHost& host) { host.SetRaw(kDisable, {1, 0, ParamTypeCheckbox}); }));
  EXPECT_TRUE(off.SamePixels(src));

  TestFrame plain = MarkedLike(src);
  ASSERT_TRUE(RenderGuide(src, plain, nullptr));
  TestFrame flagged = src;
  flagged.bottomUp = 1;
  TestFrame turned = MarkedLike(flagged);
  ASSERT_TRUE(RenderGuide(flagged, turned, nullptr));
  EXPECT_NE(plain.Get(0, 15, 0), 100);
  EXPECT_EQ(turned.Get(0, 15, 0), 100);
  EXPECT_EQ(turned.Get(20, 0, 0), 100);
  EXPECT_NE(turned.Get(1, 15, 0), 100);  // the frame, one pixel in
  EXPECT_NE(turned.Get(20, 1, 0), 100);
}

// Float frames: m x 0.003921569 rounds to 1 at 255 in single precision, so
// off the guide the pixel is copied (within a rounding step of the source,
// and exactly), the alpha copied exactly.
TEST(ProportionHelper, FloatFramesBlendEverywhere) {
  TestFrame src(30, 24, Argb32f);
  src.Noise(8);
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(RenderGuide(src, dst, nullptr));
  for (int y = 2; y < 22; ++y)
    for (int x = 2; x < 28; ++x) {
      if (x >= 6 && x <= 14) continue;  // near the vertical bands
      if ((x >= 16 && x <= 24) || (y >= 4 && y <= 20)) continue;
      for (int c = 1; c < 4; ++c) {
        EXPECT_NEAR(dst.Get(x, y, c), src.Get(x, y, c), 1e-6);
        EXPECT_EQ(dst.Get(x, y, c), src.Get(x, y, c));
      }
      EXPECT_EQ(dst.Get(x, y, 0), src.Get(x, y, 0));
    }
}

// Formats the four-channel output cannot serve are refused untouched.
TEST(ProportionHelper, RefusesOneChannelFrames) {
  TestFrame src(20, 20, Gray8);
  src.Noise(2);
  TestFrame dst = MarkedLike(src);
  const TestFrame before = dst;
  EXPECT_FALSE(RenderGuide(src, dst, nullptr));
  EXPECT_EQ(dst.bytes, before.bytes);
}

}  // namespace
