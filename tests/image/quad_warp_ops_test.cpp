// The bilinear quad warp: which pixels it writes, where they sample, the
// edge blend, the refusals, and every kernel level against the reference.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/QuadWarpKernels.h"
#include "library/image/QuadWarpOps.h"

namespace {

using testimage::TestImage;

WarpQuad Rect(double x0, double y0, double x1, double y1) { return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}; }
WarpQuad Shifted(const WarpQuad& q, double dx, double dy) {
  WarpQuad out = q;
  for (WarpPoint& p : out.corner) {
    p.x += dx;
    p.y += dy;
  }
  return out;
}
WarpRegion Whole(const TestImage& im) { return {0, 0, im.view.width, im.view.height}; }

constexpr uint32_t kSmooth = WarpLinear | WarpSmoothEdge;

bool SamePixels(const TestImage& a, const TestImage& b, int bpp) {
  for (int y = 0; y < a.view.height; ++y) {
    if (std::memcmp(a.Pixel(0, y), b.Pixel(0, y), static_cast<size_t>(a.view.width) * bpp) != 0) return false;
  }
  return true;
}

// A whole image onto itself is a copy, at both depths, smoothed or not,
// whichever way up the rows are stored.
TEST(QuadWarp, WholeImageOntoItselfCopies) {
  for (auto [format, bpp] : {std::pair{Bgra8, 4}, std::pair{Bgra32f, 16}}) {
    for (uint32_t mode : {static_cast<uint32_t>(WarpLinear), kSmooth}) {
      for (bool negative : {false, true}) {
        TestImage src(13, 7, bpp, format, negative), dst(13, 7, bpp, format, !negative);
        src.FillRandom(3);
        dst.FillRandom(4);
        const WarpQuad whole = Rect(0, 0, 13, 7);
        ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), whole, dst.view, Whole(dst), whole, mode), WarpStatus::Ok);
        EXPECT_TRUE(SamePixels(dst, src, bpp)) << format << " " << mode;
        EXPECT_TRUE(dst.OutsideUntouched());
        // The last column and row as corners cover the same pixels.
        dst.FillRandom(5);
        const WarpQuad inner = Rect(0, 0, 12, 6);
        ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), inner, dst.view, Whole(dst), inner, mode), WarpStatus::Ok);
        EXPECT_TRUE(SamePixels(dst, src, bpp)) << format << " " << mode;
      }
    }
  }
}

// A shift by whole pixels moves the picture and leaves the rest alone.
TEST(QuadWarp, WholePixelShiftWritesOnlyTheQuad) {
  TestImage src(9, 6, 4, Bgra8), dst(9, 6, 4, Bgra8);
  src.FillRandom(7);
  const uint8_t marker[4] = {1, 2, 3, 4};
  dst.FillPixel(marker);
  const WarpQuad from = Rect(0, 0, 5, 3);
  ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), from, dst.view, Whole(dst), Shifted(from, 3, 2), WarpLinear),
            WarpStatus::Ok);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool inside = x >= 3 && x <= 8 && y >= 2 && y <= 5;
      const uint8_t* expect = inside ? src.Pixel(x - 3, y - 2) : marker;
      ASSERT_EQ(std::memcmp(dst.Pixel(x, y), expect, 4), 0) << x << "," << y;
    }
  }
}

// Worked samples: halfway between two pixels, and a quarter of the way.
TEST(QuadWarp, LinearSamplesRoundInSixtyFourths) {
  TestImage src(2, 1, 4, Bgra8), dst(4, 1, 4, Bgra8);
  const uint8_t a[4] = {0, 10, 200, 255}, b[4] = {255, 30, 100, 0};
  std::memcpy(src.Pixel(0, 0), a, 4);
  std::memcpy(src.Pixel(1, 0), b, 4);
  // Destination x maps to source x - 0.5 (first pair) and then x - 1.75.
  ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), Rect(0, 0, 1, 1), dst.view, Whole(dst), Rect(0.5, 0, 1.5, 1),
                             WarpLinear),
            WarpStatus::Ok);
  // (0 x 32 + 255 x 32) x 64 + 2048 >> 12 = 128; (10 + 30) / 2 = 20; 150; 128.
  const uint8_t half[4] = {128, 20, 150, 128};
  EXPECT_EQ(std::memcmp(dst.Pixel(1, 0), half, 4), 0);
  ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), Rect(0, 0, 1, 1), dst.view, Whole(dst), Rect(2.75, 0, 3.75, 1),
                             WarpLinear),
            WarpStatus::Ok);
  // Source x = 0.25: 255 x 16 x 64 + 2048 >> 12 = 64 (63.75 rounded), 15, 175, 191.
  const uint8_t quarter[4] = {64, 15, 175, 191};
  EXPECT_EQ(std::memcmp(dst.Pixel(3, 0), quarter, 4), 0);
}

// Samples clamp to the source region: a region of zeros inside a frame of
// 255 never shows a 255, however far the quad reaches.
TEST(QuadWarp, ReadsNothingOutsideTheSourceRegion) {
  for (auto [format, bpp] : {std::pair{Bgra8, 4}, std::pair{Bgra32f, 16}}) {
    TestImage src(12, 10, bpp, format), dst(16, 16, bpp, format);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool in = x >= 3 && x < 8 && y >= 2 && y < 6;
        if (bpp == 4) {
          std::memset(src.Pixel(x, y), in ? 0 : 255, 4);
        } else {
          for (int c = 0; c < 4; ++c) src.FloatPixel(x, y)[c] = in ? 0.0f : 1.0f;
        }
      }
    }
    std::vector<uint8_t> zero(bpp, 0);
    dst.FillPixel(zero.data());
    const WarpRegion region{3, 2, 5, 4};
    // A source quad larger than the region, a tilted destination.
    const WarpQuad from = Rect(1, 0, 11, 9);
    const WarpQuad to{{{0.5, 1.0}, {15.0, 0.0}, {14.5, 15.5}, {2.0, 13.0}}};
    ASSERT_EQ(WarpBilinearQuad(src.view, region, from, dst.view, Whole(dst), to, kSmooth), WarpStatus::Ok);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        for (int c = 0; c < 4; ++c) {
          const double v = bpp == 4 ? dst.Pixel(x, y)[c] : dst.FloatPixel(x, y)[c];
          ASSERT_EQ(v, 0.0) << format << " " << x << "," << y;
        }
      }
    }
    EXPECT_TRUE(src.OutsideUntouched());
    EXPECT_TRUE(dst.OutsideUntouched());
  }
}

// Where each destination pixel samples, read back from a source whose
// channels hold their own coordinates (linear, so the interpolation is
// exact): the point must be one that the quad maps onto the pixel.
TEST(QuadWarp, EveryPixelSamplesTheInverseOfItsPoint) {
  const int sw = 40, sh = 30;
  TestImage src(sw, sh, 16, Bgra32f), dst(64, 48, 16, Bgra32f);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      float* p = src.FloatPixel(x, y);
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = p[3] = 0.0f;
    }
  }
  struct Case {
    const char* what;
    WarpQuad to;
  } cases[] = {
      {"level top and bottom, uneven sides", {{{-3, 4}, {50, 4}, {55, 40}, {2, 40}}}},
      {"parallelogram", {{{5, 2}, {45, 10}, {55, 40}, {15, 32}}}},
      {"general", {{{6, 3}, {58, 8}, {50, 45}, {2, 30}}}},
      {"general, turning the other way", {{{2, 30}, {50, 45}, {58, 8}, {6, 3}}}},
      {"nearly a parallelogram", {{{5, 2}, {45, 10}, {55.01, 40}, {15, 32}}}},
      {"upright sides, a linear equation", {{{5, 2}, {58, 10}, {58, 40}, {5, 45}}}},
  };
  const WarpQuad from = Rect(0, 0, sw - 1, sh - 1);
  for (const Case& c : cases) {
    std::vector<float> marker(4, -1.0f);
    dst.FillPixel(marker.data());
    ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), from, dst.view, Whole(dst), c.to, WarpLinear), WarpStatus::Ok)
        << c.what;
    int written = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const float* p = dst.FloatPixel(x, y);
        if (p[0] == -1.0f) continue;
        ++written;
        // The corners in the pixel's order of the unit square.
        const double u = p[0] / (sw - 1), v = p[1] / (sh - 1);
        const WarpPoint* q = c.to.corner;
        const double fx = (1 - u) * (1 - v) * q[0].x + u * (1 - v) * q[1].x + u * v * q[2].x + (1 - u) * v * q[3].x;
        const double fy = (1 - u) * (1 - v) * q[0].y + u * (1 - v) * q[1].y + u * v * q[2].y + (1 - u) * v * q[3].y;
        ASSERT_NEAR(fx, x, 0.02) << c.what << " " << x << "," << y;
        ASSERT_NEAR(fy, y, 0.02) << c.what << " " << x << "," << y;
      }
    }
    EXPECT_GT(written, 500) << c.what;
  }
}

// Smoothing blends the pixels just outside an edge by how near they are
// and leaves everything inside as without it.
TEST(QuadWarp, SmoothEdgeBlendsTheFringeOutside) {
  TestImage src(4, 1, 4, Bgra8), plain(12, 3, 4, Bgra8), smooth(12, 3, 4, Bgra8);
  const uint8_t white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 0};
  src.FillPixel(white);
  plain.FillPixel(black);
  smooth.FillPixel(black);
  // Left edge at x = 2.25, right edge at x = 8.5, rows 0 .. 2.
  const WarpQuad to = Rect(2.25, 0, 8.5, 2);
  ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), Rect(0, 0, 3, 1), plain.view, Whole(plain), to, WarpLinear),
            WarpStatus::Ok);
  ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), Rect(0, 0, 3, 1), smooth.view, Whole(smooth), to, kSmooth),
            WarpStatus::Ok);
  // Weights 1 - 0.25 on the left (191.25 -> 191) and 1 - 0.5 on the right.
  const int expectPlain[12] = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0};
  const int expectSmooth[12] = {0, 0, 191, 255, 255, 255, 255, 255, 255, 128, 0, 0};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(plain.Pixel(x, y)[1], expectPlain[x]) << x << "," << y;
      EXPECT_EQ(smooth.Pixel(x, y)[1], expectSmooth[x]) << x << "," << y;
    }
  }
}

// Two quads that share an edge on whole pixels leave no seam, smoothed.
TEST(QuadWarp, AbuttingQuadsLeaveNoSeam) {
  TestImage src(24, 8, 4, Bgra8), dst(24, 8, 4, Bgra8);
  src.FillRandom(11);
  const uint8_t black[4] = {0, 0, 0, 0};
  dst.FillPixel(black);
  for (int x0 : {0, 8, 16}) {
    const WarpQuad strip = Rect(x0, 0, x0 + 8, 7);
    ASSERT_EQ(WarpBilinearQuad(src.view, Whole(src), strip, dst.view, Whole(dst), strip, kSmooth), WarpStatus::Ok);
  }
  EXPECT_TRUE(SamePixels(dst, src, 4));
}

TEST(QuadWarp, RefusalsWriteNothing) {
  TestImage src(8, 8, 4, Bgra8), dst(8, 8, 4, Bgra8), floats(8, 8, 16, Bgra32f), gray(8, 8, 1, Gray8);
  src.FillRandom(1);
  dst.FillRandom(2);
  const std::vector<uint8_t> before = dst.Bytes();
  const WarpQuad good = Rect(0, 0, 8, 8);
  const double nan = std::nan("");
  struct Case {
    const char* what;
    WarpQuad from, to;
    WarpRegion srcRegion, dstRegion;
    uint32_t mode;
    WarpStatus status;
  } cases[] = {
      {"corners on one line", good, {{{0, 0}, {2, 2}, {4, 4}, {6, 6}}}, {0, 0, 8, 8}, {0, 0, 8, 8}, kSmooth,
       WarpStatus::DegenerateQuad},
      {"crossed", good, {{{0, 0}, {8, 0}, {0, 8}, {8, 8}}}, {0, 0, 8, 8}, {0, 0, 8, 8}, kSmooth,
       WarpStatus::DegenerateQuad},
      {"two corners in one place", good, {{{0, 0}, {0, 0}, {8, 8}, {0, 8}}}, {0, 0, 8, 8}, {0, 0, 8, 8}, kSmooth,
       WarpStatus::DegenerateQuad},
      {"not convex", good, {{{0, 0}, {8, 0}, {2, 2}, {0, 8}}}, {0, 0, 8, 8}, {0, 0, 8, 8}, kSmooth,
       WarpStatus::DegenerateQuad},
      {"not a number", good, {{{0, 0}, {8, nan}, {8, 8}, {0, 8}}}, {0, 0, 8, 8}, {0, 0, 8, 8}, kSmooth,
       WarpStatus::DegenerateQuad},
      {"far out", good, {{{0, 0}, {1e9, 0}, {8, 8}, {0, 8}}}, {0, 0, 8, 8}, {0, 0, 8, 8}, kSmooth,
       WarpStatus::DegenerateQuad},
      {"flat source", Rect(0, 3, 8, 3), good, {0, 0, 8, 8}, {0, 0, 8, 8}, kSmooth, WarpStatus::DegenerateQuad},
      {"source region past the image", good, good, {1, 0, 8, 8}, {0, 0, 8, 8}, kSmooth, WarpStatus::BadRegion},
      {"empty destination region", good, good, {0, 0, 8, 8}, {0, 0, 0, 8}, kSmooth, WarpStatus::BadRegion},
      {"negative region", good, good, {0, -1, 8, 8}, {0, 0, 8, 8}, kSmooth, WarpStatus::BadRegion},
      {"nearest neighbour", good, good, {0, 0, 8, 8}, {0, 0, 8, 8}, 1, WarpStatus::BadInterpolation},
      {"cubic, smoothed", good, good, {0, 0, 8, 8}, {0, 0, 8, 8}, 4 | WarpSmoothEdge, WarpStatus::BadInterpolation},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WarpBilinearQuad(src.view, c.srcRegion, c.from, dst.view, c.dstRegion, c.to, c.mode), c.status)
        << c.what;
    EXPECT_EQ(dst.Bytes(), before) << c.what;
  }
  EXPECT_EQ(WarpBilinearQuad(src.view, Whole(src), good, floats.view, Whole(floats), good, kSmooth),
            WarpStatus::BadLayout);
  EXPECT_EQ(WarpBilinearQuad(gray.view, Whole(gray), good, gray.view, Whole(gray), good, kSmooth),
            WarpStatus::BadLayout);
  CImageBuffer empty;
  EXPECT_EQ(WarpBilinearQuad(empty, Whole(src), good, dst.view, Whole(dst), good, kSmooth), WarpStatus::NullImage);
  EXPECT_EQ(dst.Bytes(), before);
  EXPECT_EQ(CheckWarpQuad(good), WarpStatus::Ok);
}

// ---------------------------------------------------------------------------
// Every level against the reference

struct QuadWarpLevels {
  static const KernelFamilyBase& Family() { return kernels::g_quadWarp; }
  static std::vector<kerneltest::LevelCase> Cases();
};

std::vector<kerneltest::LevelCase> QuadWarpLevels::Cases() {
  std::vector<kerneltest::LevelCase> cases;
  // Destination quads around the shape's own size: level edges (the
  // correction's shears), a parallelogram, and general quads that turn
  // either way and reach past the frame.
  struct Geometry {
    const char* what;
    std::array<double, 8> to;  // fractions of the shape's width and height
  };
  const Geometry shapes[] = {
      {"shear", {-0.13, 0.1, 0.9, 0.1, 1.2, 0.93, 0.07, 0.93}},
      {"parallelogram", {0.1, -0.2, 1.1, 0.05, 0.95, 1.2, -0.05, 0.95}},
      {"general", {0.05, 0.02, 0.97, 0.2, 0.8, 1.1, -0.1, 0.7}},
      {"general, mirrored", {0.97, 0.2, 0.05, 0.02, -0.1, 0.7, 0.8, 1.1}},
      {"upright sides", {0.0, 0.0, 1.0, 0.2, 1.0, 0.8, 0.0, 1.0}},
  };
  for (auto [layoutFormat, layoutBpp] : {std::pair{Bgra8, 4}, std::pair{Argb32f, 16}}) {
    const int format = layoutFormat, bpp = layoutBpp;  // bindings a lambda can capture
    for (const Geometry& g : shapes) {
      for (uint32_t mode : {static_cast<uint32_t>(WarpLinear), kSmooth}) {
        std::string what = g.what;
        what += bpp == 4 ? " bytes" : " floats";
        if (mode == kSmooth) what += " smoothed";
        cases.push_back({what, [=](const kerneltest::Shape& s, uint32_t seed) {
                           TestImage src(s.width, s.height, bpp, format, s.negativeStride),
                               dst(s.width + 2, s.height + 1, bpp, format, !s.negativeStride);
                           src.FillRandom(seed);
                           dst.FillRandom(seed + 1);
                           const double w = s.width, h = s.height;
                           WarpQuad to;
                           for (int i = 0; i < 4; ++i) to.corner[i] = {g.to[2 * i] * w, g.to[2 * i + 1] * h};
                           const WarpStatus status = WarpBilinearQuad(src.view, Whole(src), Rect(0, 0, w, h),
                                                                      dst.view, Whole(dst), to, mode);
                           std::vector<uint8_t> out = dst.Bytes();
                           out.push_back(static_cast<uint8_t>(status));
                           return out;
                         }});
      }
    }
  }
  return cases;
}

INSTANTIATE_TYPED_TEST_SUITE_P(QuadWarp, KernelLevels, QuadWarpLevels);

}  // namespace
