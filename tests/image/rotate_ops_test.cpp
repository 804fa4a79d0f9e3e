#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "RandomImage.h"
#include "image/KernelLevelTest.h"
#include "library/image/RotateKernels.h"
#include "library/image/RotateOps.h"

namespace {

using testimage::TestImage;

struct Layout {
  int format, bpp, channels;
  bool isFloat;
};
constexpr Layout kLayouts[] = {
    {Bgra8, 4, 4, false}, {Argb8, 4, 4, false}, {Gray8, 1, 1, false},
    {Bgra32f, 16, 4, true}, {Argb32f, 16, 4, true}, {Gray32f, 4, 1, true},
};

double Sample(const TestImage& im, const Layout& l, int x, int y, int c) {
  if (!l.isFloat) return im.Pixel(x, y)[c];
  return im.FloatPixel(x, y)[c];
}
void Put(TestImage& im, const Layout& l, int x, int y, int c, double v) {
  if (!l.isFloat) {
    im.Pixel(x, y)[c] = static_cast<uint8_t>(v);
  } else {
    im.FloatPixel(x, y)[c] = static_cast<float>(v);
  }
}

// Every level against the reference: sources of the harness's shapes,
// destinations of another size holding random pixels (the smoothed edges
// blend with them), angles all round, both interpolations.
struct RotateLevels {
  static const KernelFamilyBase& Family() { return g_rotate; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    for (const Layout& l : kLayouts) {
      for (uint32_t mode :
           {kInterLinear, kInterCubic, kInterLinear | kInterSmoothEdge, kInterCubic | kInterSmoothEdge}) {
        for (double angle : {0.0, 17.3, 90.0, 123.4, 250.7, 359.999}) {
          cases.push_back({"format " + std::to_string(l.format) + " mode " + std::to_string(mode) + " angle " +
                               std::to_string(angle),
                           [=](const kerneltest::Shape& shape, uint32_t seed) {
                             TestImage src(shape.width, shape.height, l.bpp, l.format, shape.negativeStride);
                             src.FillRandom(seed);
                             TestImage dst(shape.width + 5, shape.height + 4, l.bpp, l.format, !shape.negativeStride);
                             dst.FillRandom(seed + 99);
                             EXPECT_TRUE(RotateImage(src.view, dst.view, angle, 0.37 * shape.width + 1.25,
                                                     -0.21 * shape.height + 0.5, mode));
                             return dst.Bytes();
                           },
                           0,
                           // Sizes at which the vector paths take whole runs of eight.
                           {{9, 7, false}, {40, 30, true}, {67, 45, false}, {131, 20, true}, {1, 1, false}}});
        }
      }
    }
    // Quarter turns by whole shifts: the copy, whose half turn of one-byte
    // pixels reverses rows with the plane kernels.
    for (const Layout& l : kLayouts) {
      for (double angle : {90.0, 180.0, 270.0}) {
        cases.push_back({"format " + std::to_string(l.format) + " whole shift angle " + std::to_string(angle),
                         [=](const kerneltest::Shape& shape, uint32_t seed) {
                           TestImage src(shape.width, shape.height, l.bpp, l.format, shape.negativeStride);
                           src.FillRandom(seed);
                           TestImage dst(shape.width + 3, shape.height + 2, l.bpp, l.format, !shape.negativeStride);
                           dst.FillRandom(seed + 99);
                           EXPECT_TRUE(RotateImage(src.view, dst.view, angle, shape.width + 1, shape.height,
                                                   kInterLinear | kInterSmoothEdge));
                           return dst.Bytes();
                         }});
      }
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Rotate, KernelLevels, RotateLevels);

// Quarter turns by whole shifts are copied; the copy gives the bytes of the
// resampling (each point on a pixel centre, the smoothed edge included) on
// odd and even sizes, both row orders, every format and shifts that leave
// the source partly outside, and the destination's other pixels alone. The
// half turn about the centre of an even size reaches one pixel past the
// source's far edge: column and row 0 keep what they held.
TEST(RotateImage, QuarterTurnsByWholeShiftsAreTheResampledBytes) {
  struct Size {
    int w, h;
  };
  for (const Layout& l : kLayouts) {
    for (const Size size : {Size{7, 5}, Size{8, 6}, Size{6, 9}, Size{1, 4}, Size{70, 3}}) {
      for (bool negative : {false, true}) {
        for (uint32_t mode :
             {kInterLinear, kInterCubic, kInterLinear | kInterSmoothEdge, kInterCubic | kInterSmoothEdge}) {
          for (double angle : {0.0, 90.0, 180.0, 270.0, -90.0, 540.0}) {
            const double w = size.w, h = size.h;
              const double shifts[][2] = {{0, 0}, {w, h}, {3, -2}, {-4, 7}, {w + 2, 1}, {1e6, 0}};
            for (const auto& shift : shifts) {
              TestImage src(size.w, size.h, l.bpp, l.format, negative);
              src.FillRandom(static_cast<uint32_t>(size.w * 31 + size.h));
              TestImage copied(size.w + 2, size.h + 3, l.bpp, l.format, !negative);
              TestImage resampled(size.w + 2, size.h + 3, l.bpp, l.format, !negative);
              copied.FillRandom(5);
              resampled.FillRandom(5);
              ASSERT_TRUE(RotateImage(src.view, copied.view, angle, shift[0], shift[1], mode));
              ASSERT_TRUE(RotateImageResampled(src.view, resampled.view, angle, shift[0], shift[1], mode));
              ASSERT_EQ(testimage::FirstDifference(copied.Bytes(), resampled.Bytes()), -1)
                  << "format " << l.format << " " << size.w << "x" << size.h << " negative " << negative << " mode "
                  << mode << " angle " << angle << " shift " << shift[0] << "," << shift[1];
            }
          }
        }
      }
    }
  }
  // An image turned into itself takes the resampling, which reads pixels
  // it has already written.
  for (double angle : {90.0, 180.0}) {
    TestImage copied(7, 7, 4, Bgra8), resampled(7, 7, 4, Bgra8);
    copied.FillRandom(13);
    resampled.FillRandom(13);
    ASSERT_TRUE(RotateImage(copied.view, copied.view, angle, 6.0, 6.0, kInterLinear));
    ASSERT_TRUE(RotateImageResampled(resampled.view, resampled.view, angle, 6.0, 6.0, kInterLinear));
    EXPECT_EQ(testimage::FirstDifference(copied.Bytes(), resampled.Bytes()), -1) << angle;
  }
  // The half turn as the guide takes it: an 8 x 6 source into 8 x 6 about
  // the centre, shift (8, 6). Source pixel (x, y) lands at (8 - x, 6 - y).
  TestImage src(8, 6, 1, Gray8), dst(8, 6, 1, Gray8);
  src.FillRandom(11);
  ASSERT_TRUE(RotateImage(src.view, dst.view, 180.0, 8.0, 6.0, kInterLinear | kInterSmoothEdge));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      if (x == 0 || y == 0) {
        ASSERT_EQ(dst.Pixel(x, y)[0], testimage::kMarker) << x << "," << y;
      } else {
        ASSERT_EQ(dst.Pixel(x, y)[0], src.Pixel(8 - x, 6 - y)[0]) << x << "," << y;
      }
    }
}

// Angle 0 with a whole shift moves pixels as they are; what the source does
// not reach keeps its marker.
TEST(RotateImage, WholeShiftAtAngleZeroMovesPixels) {
  for (const Layout& l : kLayouts) {
    for (uint32_t mode : {kInterLinear, kInterCubic | kInterSmoothEdge}) {
      TestImage src(6, 5, l.bpp, l.format), dst(9, 8, l.bpp, l.format);
      src.FillRandom(3);
      ASSERT_TRUE(RotateImage(src.view, dst.view, 0.0, 3.0, -2.0, mode));
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) {
          const int sx = x - 3, sy = y + 2;
          const bool inside = sx >= 0 && sx < 6 && sy >= 0 && sy < 5;
          for (int c = 0; c < l.bpp; ++c) {
            if (inside && !l.isFloat) {
              ASSERT_EQ(dst.Pixel(x, y)[c], src.Pixel(sx, sy)[c]) << l.format << " " << x << "," << y;
            } else if (!inside) {
              ASSERT_EQ(dst.Pixel(x, y)[c], testimage::kMarker) << l.format << " " << x << "," << y;
            }
          }
          if (inside && l.isFloat) {
            for (int c = 0; c < l.channels; ++c) ASSERT_EQ(Sample(dst, l, x, y, c), Sample(src, l, sx, sy, c));
          }
        }
    }
  }
}

// (x, y) -> (x cos a + y sin a + xShift, -x sin a + y cos a + yShift): at
// 90 degrees the source's column x becomes the destination's row w - 1 - x.
TEST(RotateImage, QuarterTurnsFollowTheConvention) {
  for (const Layout& l : kLayouts) {
    TestImage src(5, 3, l.bpp, l.format), dst(3, 5, l.bpp, l.format);
    src.FillRandom(7);
    ASSERT_TRUE(RotateImage(src.view, dst.view, 90.0, 0.0, 4.0, kInterLinear));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        for (int c = 0; c < l.channels; ++c)
          ASSERT_EQ(Sample(dst, l, y, 4 - x, c), Sample(src, l, x, y, c)) << l.format << " " << x << "," << y;
    // 270 degrees the other way round, -90 the same as 270.
    TestImage back(5, 3, l.bpp, l.format), minus(5, 3, l.bpp, l.format);
    ASSERT_TRUE(RotateImage(dst.view, back.view, 270.0, 4.0, 0.0, kInterCubic));
    ASSERT_TRUE(RotateImage(dst.view, minus.view, -90.0, 4.0, 0.0, kInterCubic));
    EXPECT_EQ(testimage::FirstDifference(back.Bytes(), minus.Bytes()), -1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        for (int c = 0; c < l.channels; ++c) ASSERT_EQ(Sample(back, l, x, y, c), Sample(src, l, x, y, c));
  }
}

// Half a pixel across: the mean of the two neighbours (8-bit: halves up).
TEST(RotateImage, LinearSampleBetweenPixels) {
  const Layout l8 = kLayouts[0], lf = kLayouts[3];
  TestImage s8(2, 1, 4, Bgra8), d8(1, 1, 4, Bgra8), sf(2, 1, 16, Bgra32f), df(1, 1, 16, Bgra32f);
  const double a[4] = {10, 20, 200, 255}, b[4] = {11, 40, 101, 0};
  for (int c = 0; c < 4; ++c) {
    Put(s8, l8, 0, 0, c, a[c]), Put(s8, l8, 1, 0, c, b[c]);
    Put(sf, lf, 0, 0, c, a[c] / 255.0), Put(sf, lf, 1, 0, c, b[c] / 255.0);
  }
  ASSERT_TRUE(RotateImage(s8.view, d8.view, 0.0, -0.5, 0.0, kInterLinear));
  ASSERT_TRUE(RotateImage(sf.view, df.view, 0.0, -0.5, 0.0, kInterLinear));
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(Sample(d8, l8, 0, 0, c), std::floor((a[c] + b[c] + 1) / 2)) << c;
    EXPECT_NEAR(Sample(df, lf, 0, 0, c), (a[c] + b[c]) / 510.0, 1e-6) << c;
  }
}

// Both interpolations keep a uniform picture uniform, whatever the angle.
TEST(RotateImage, UniformStaysUniform) {
  for (const Layout& l : kLayouts) {
    for (uint32_t mode : {kInterLinear, kInterCubic}) {
      TestImage src(13, 11, l.bpp, l.format), dst(17, 17, l.bpp, l.format);
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
          for (int c = 0; c < l.channels; ++c) Put(src, l, x, y, c, l.isFloat ? 0.625 : 160.0);
      ASSERT_TRUE(RotateImage(src.view, dst.view, 33.3, 3.0, 7.0, mode));
      int written = 0;
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) {
          if (dst.Pixel(x, y)[0] == testimage::kMarker && dst.Pixel(x, y)[l.bpp - 1] == testimage::kMarker) continue;
          ++written;
          for (int c = 0; c < l.channels; ++c) {
            if (l.isFloat) {
              ASSERT_NEAR(Sample(dst, l, x, y, c), 0.625, 1e-6);
            } else {
              ASSERT_EQ(Sample(dst, l, x, y, c), 160.0);
            }
          }
        }
      EXPECT_GT(written, 100);
    }
  }
}

// Edge smoothing blends the pixels the source partly covers: a quarter
// pixel off the edge, three quarters of the source's value.
TEST(RotateImage, SmoothEdgesBlendByCover) {
  for (bool isFloat : {false, true}) {
    const Layout l = isFloat ? kLayouts[5] : kLayouts[2];
    TestImage src(4, 4, l.bpp, l.format), dst(8, 8, l.bpp, l.format);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) Put(src, l, x, y, 0, isFloat ? 1.0 : 255.0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) Put(dst, l, x, y, 0, 0.0);
    // Source column 0 lands at 2.25: destination column 2 sees the source at
    // x = -0.25.
    ASSERT_TRUE(RotateImage(src.view, dst.view, 0.0, 2.25, 2.0, kInterLinear | kInterSmoothEdge));
    EXPECT_EQ(Sample(dst, l, 3, 3, 0), isFloat ? 1.0 : 255.0);
    EXPECT_NEAR(Sample(dst, l, 2, 3, 0), isFloat ? 0.75 : 191.0, 1e-6);
    // Column 5 sees x = 2.75, column 6 x = 3.75 (a quarter of it past the
    // last column's edge at 3.5), column 7 x = 4.75 (outside).
    EXPECT_EQ(Sample(dst, l, 5, 3, 0), isFloat ? 1.0 : 255.0);
    EXPECT_NEAR(Sample(dst, l, 6, 3, 0), isFloat ? 0.25 : 64.0, 1e-6);
    EXPECT_EQ(Sample(dst, l, 7, 3, 0), 0.0);
    // A corner pixel takes the product of both covers: 0.75 x 1 at (2, 2).
    EXPECT_NEAR(Sample(dst, l, 2, 2, 0), isFloat ? 0.75 : 191.0, 1e-6);
    // Without smoothing the quarter-off pixel is written in full.
    ASSERT_TRUE(RotateImage(src.view, dst.view, 0.0, 2.25, 2.0, kInterLinear));
    EXPECT_EQ(Sample(dst, l, 2, 3, 0), isFloat ? 1.0 : 255.0);
  }
}

// The geometry is the one OpenCV's affine warp computes: on a linear ramp
// (which bilinear sampling reproduces) the two agree to a step wherever the
// source covers the pixel.
TEST(RotateImage, AgreesWithAnAffineWarpOnARamp) {
  const int w = 90, h = 70;
  TestImage src(w, h, 4, Bgra8), dst(120, 110, 4, Bgra8);
  cv::Mat ramp(h, w, CV_8UC4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t p[4] = {static_cast<uint8_t>(x + y), static_cast<uint8_t>(2 * x), static_cast<uint8_t>(3 * y),
                            200};
      std::memcpy(src.Pixel(x, y), p, 4);
      std::memcpy(ramp.ptr<uint8_t>(y) + 4 * x, p, 4);
    }
  for (double a : {17.0, 123.4, 250.0, 333.3}) {
    const double xs = 40.0, ys = 50.0;
    ASSERT_TRUE(RotateImage(src.view, dst.view, a, xs, ys, kInterLinear));
    const double c = std::cos(a * M_PI / 180.0), s = std::sin(a * M_PI / 180.0);
    // Destination to source: ((X - xs) c - (Y - ys) s, (X - xs) s + (Y - ys) c).
    const cv::Mat inverse = (cv::Mat_<double>(2, 3) << c, -s, -xs * c + ys * s, s, c, -xs * s - ys * c);
    cv::Mat warped;
    cv::warpAffine(ramp, warped, inverse, cv::Size(120, 110), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    int compared = 0;
    for (int Y = 0; Y < 110; ++Y)
      for (int X = 0; X < 120; ++X) {
        const double sx = (X - xs) * c - (Y - ys) * s, sy = (X - xs) * s + (Y - ys) * c;
        if (sx < 0.5 || sx > w - 1.5 || sy < 0.5 || sy > h - 1.5) continue;
        ++compared;
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_NEAR(dst.Pixel(X, Y)[ch], warped.ptr<uint8_t>(Y)[4 * X + ch], 1) << a << " " << X << "," << Y;
      }
    EXPECT_GT(compared, 1500);
  }
}

TEST(RotateImage, RefusesWhatItCannotDo) {
  TestImage a(4, 4, 4, Bgra8), b(4, 4, 4, Bgra8), f(4, 4, 16, Bgra32f), rgb(4, 4, 3, 5), empty(0, 4, 4, Bgra8);
  EXPECT_FALSE(RotateImage(a.view, b.view, 10.0, 0, 0, 1));  // nearest is not offered
  EXPECT_FALSE(RotateImage(a.view, b.view, 10.0, 0, 0, kInterSmoothEdge));
  EXPECT_FALSE(RotateImage(a.view, f.view, 10.0, 0, 0, kInterLinear));  // bytes per pixel differ
  EXPECT_FALSE(RotateImage(rgb.view, rgb.view, 10.0, 0, 0, kInterLinear));
  EXPECT_FALSE(RotateImage(empty.view, b.view, 10.0, 0, 0, kInterLinear));
  EXPECT_FALSE(RotateImage(a.view, b.view, NAN, 0, 0, kInterLinear));
  EXPECT_FALSE(RotateImage(a.view, b.view, 0.0, INFINITY, 0, kInterLinear));
  CImageBuffer none;
  EXPECT_FALSE(RotateImage(none, b.view, 0.0, 0, 0, kInterLinear));
  EXPECT_TRUE(b.OutsideUntouched());
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.Pixel(3, y)[0], testimage::kMarker);
  // Shifts far out of reach write nothing and still succeed.
  ASSERT_TRUE(RotateImage(a.view, b.view, 45.0, 1e15, -1e15, kInterLinear | kInterSmoothEdge));
  EXPECT_EQ(b.Pixel(0, 0)[0], testimage::kMarker);
}

}  // namespace
