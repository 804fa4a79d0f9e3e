#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "RandomImage.h"
#include "image/KernelLevelTest.h"
#include "library/image/ResizeShiftKernels.h"
#include "library/image/ResizeShiftOps.h"

namespace {

using testimage::TestImage;

struct Layout {
  int format, bpp;
  bool isFloat;
};
constexpr Layout kLayouts[] = {{Bgra8, 4, false},   {Argb8, 4, false},   {Gray8, 1, false},
                               {Bgra32f, 16, true}, {Argb32f, 16, true}, {Gray32f, 4, true}};

// Every level against the reference, whole-pixel placements (where a row
// may be a plain copy) among them.
// The harness's shapes and rows wide enough to be mixed in several chunks.
std::vector<kerneltest::Shape> Shapes() {
  std::vector<kerneltest::Shape> shapes = kerneltest::kShapes;
  shapes.push_back({2300, 2, true});
  shapes.push_back({5001, 3, false});
  return shapes;
}

struct ResizeShiftLevels {
  static const KernelFamilyBase& Family() { return g_resizeShift; }
  static std::vector<kerneltest::LevelCase> Cases() {
    struct Placement {
      double fx, fy, xs, ys;
    } placements[] = {{1, 1, 0, 0}, {1, 1, 3, -1}, {2, 0.5, 0.25, 1.5}, {0.37, 3.3, -2.5, 0.75}, {1.5, 1.5, 7, -3}};
    std::vector<kerneltest::LevelCase> cases;
    for (const Layout& l : kLayouts) {
      for (const Placement& p : placements) {
        cases.push_back({"format " + std::to_string(l.format) + " factors " + std::to_string(p.fx) + " " +
                             std::to_string(p.fy),
                         [=](const kerneltest::Shape& shape, uint32_t seed) {
                           TestImage src(shape.width, shape.height, l.bpp, l.format, shape.negativeStride);
                           src.FillRandom(seed);
                           TestImage dst(shape.width + 6, shape.height + 3, l.bpp, l.format, !shape.negativeStride);
                           EXPECT_TRUE(ResizeWithShift(src.view, dst.view, p.fx, p.fy, p.xs, p.ys, kInterLinear));
                           return dst.Bytes();
                         },
                         0, Shapes()});
      }
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(ResizeShift, KernelLevels, ResizeShiftLevels);

// Factor 1 with a whole shift moves the picture; the pixels whose centres
// map outside the source keep what they held.
TEST(ResizeWithShift, WholeShiftMovesPixels) {
  for (const Layout& l : kLayouts) {
    TestImage src(7, 5, l.bpp, l.format), dst(9, 6, l.bpp, l.format);
    src.FillRandom(11);
    ASSERT_TRUE(ResizeWithShift(src.view, dst.view, 1.0, 1.0, 3.0, -1.0, kInterLinear));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        const int sx = x - 3, sy = y + 1;
        const bool inside = sx >= 0 && sx < 7 && sy >= 0 && sy < 5;
        for (int b = 0; b < l.bpp; ++b)
          ASSERT_EQ(dst.Pixel(x, y)[b], inside ? src.Pixel(sx, sy)[b] : testimage::kMarker)
              << l.format << " " << x << "," << y;
      }
  }
}

// Twice the size: destination centre X + 0.5 reads the source at
// (X + 0.5) / 2 - 0.5, so column 1 is 3/4 of pixel 0 and 1/4 of pixel 1;
// column 0 reads before the first centre and repeats pixel 0.
TEST(ResizeWithShift, DoublingSamplesBetweenPixels) {
  TestImage s8(2, 1, 1, Gray8), d8(4, 2, 1, Gray8), sf(2, 1, 4, Gray32f), df(4, 2, 4, Gray32f);
  s8.Pixel(0, 0)[0] = 100, s8.Pixel(1, 0)[0] = 201;
  sf.FloatPixel(0, 0)[0] = 0.25f, sf.FloatPixel(1, 0)[0] = 0.75f;
  ASSERT_TRUE(ResizeWithShift(s8.view, d8.view, 2.0, 2.0, 0.0, 0.0, kInterLinear));
  ASSERT_TRUE(ResizeWithShift(sf.view, df.view, 2.0, 2.0, 0.0, 0.0, kInterLinear));
  // ((100 x 96 + 201 x 32) x 128 + 8192) >> 14 = 125.
  const int expect8[4] = {100, 125, 176, 201};
  const float expectF[4] = {0.25f, 0.375f, 0.625f, 0.75f};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(d8.Pixel(x, y)[0], expect8[x]) << x;
      EXPECT_FLOAT_EQ(df.FloatPixel(x, y)[0], expectF[x]) << x;
    }
}

// The mapping is OpenCV's bilinear resize (pixel centres scaled about the
// origin): on a linear ramp the two agree to a step.
TEST(ResizeWithShift, AgreesWithOpenCvResizeOnARamp) {
  const int w = 60, h = 40;
  TestImage src(w, h, 4, Bgra8), dst(150, 100, 4, Bgra8);
  cv::Mat ramp(h, w, CV_8UC4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t p[4] = {static_cast<uint8_t>(x + y), static_cast<uint8_t>(3 * x), static_cast<uint8_t>(5 * y), 9};
      std::memcpy(src.Pixel(x, y), p, 4);
      std::memcpy(ramp.ptr<uint8_t>(y) + 4 * x, p, 4);
    }
  ASSERT_TRUE(ResizeWithShift(src.view, dst.view, 2.5, 2.5, 0.0, 0.0, kInterLinear));
  cv::Mat big;
  cv::resize(ramp, big, cv::Size(150, 100), 0, 0, cv::INTER_LINEAR);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 150; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(dst.Pixel(x, y)[c], big.ptr<uint8_t>(y)[4 * x + c], 1) << x << "," << y;
}

TEST(ResizeWithShift, RefusesWhatItCannotDo) {
  TestImage a(4, 4, 4, Bgra8), b(4, 4, 4, Bgra8), f(4, 4, 16, Bgra32f);
  EXPECT_FALSE(ResizeWithShift(a.view, b.view, 1.0, 1.0, 0, 0, kInterCubic));
  EXPECT_FALSE(ResizeWithShift(a.view, b.view, 0.0, 1.0, 0, 0, kInterLinear));
  EXPECT_FALSE(ResizeWithShift(a.view, b.view, 1.0, -2.0, 0, 0, kInterLinear));
  EXPECT_FALSE(ResizeWithShift(a.view, b.view, NAN, 1.0, 0, 0, kInterLinear));
  EXPECT_FALSE(ResizeWithShift(a.view, b.view, 1.0, 1.0, INFINITY, 0, kInterLinear));
  EXPECT_FALSE(ResizeWithShift(a.view, f.view, 1.0, 1.0, 0, 0, kInterLinear));
  CImageBuffer none;
  EXPECT_FALSE(ResizeWithShift(none, b.view, 1.0, 1.0, 0, 0, kInterLinear));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.Pixel(3, y)[0], testimage::kMarker);
  // A shift that takes the picture off the destination writes nothing.
  EXPECT_TRUE(ResizeWithShift(a.view, b.view, 1.0, 1.0, 100.0, 0, kInterLinear));
  EXPECT_TRUE(b.OutsideUntouched());
  EXPECT_EQ(b.Pixel(0, 0)[0], testimage::kMarker);
}

}  // namespace
