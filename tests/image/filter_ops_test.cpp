#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "OpsTestImage.h"
#include "library/image/CopyOps.h"
#include "library/image/FilterKernels.h"
#include "library/image/FilterOps.h"
#include "library/image/KernelFamily.h"
#include "platform/CpuFeatures.h"

using opstest::RefusingHost;
using opstest::TestImage;

namespace {

struct Layout {
  const char* name;
  int bpp;
  int format;
};

const Layout kResizeLayouts[] = {
    {"Bgra8", 4, Bgra8},     {"Argb8", 4, Argb8},      {"Gray8", 1, Gray8},
    {"Gray32f", 4, Gray32f}, {"Bgra32f", 16, Bgra32f}, {"Argb32f", 16, Argb32f},
};

bool IsFloatLayout(const Layout& l) { return l.format == Gray32f || l.bpp == 16; }

// ---- triangle kernels ----

TEST(BuildTriangleKernel, WeightsAndSums) {
  struct Case {
    int n;
    std::vector<int32_t> weights;
    int sum;
  };
  const Case cases[] = {
      {1, {1}, 1},          {2, {1, 1}, 2},          {3, {1, 2, 1}, 4},
      {4, {1, 2, 2, 1}, 6}, {5, {1, 2, 3, 2, 1}, 9}, {6, {1, 2, 3, 3, 2, 1}, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<int32_t> w(c.n, -7);
    EXPECT_EQ(BuildTriangleKernelInt(c.n, w.data()), c.sum);
    EXPECT_EQ(w, c.weights);
    std::vector<float> f(c.n, -7.0f);
    EXPECT_EQ(BuildTriangleKernelFloat(c.n, f.data()), static_cast<float>(c.sum));
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(f[i], static_cast<float>(c.weights[i]) / static_cast<float>(c.sum)) << i;
  }
  // h x (h + 1), less h for odd lengths.
  std::vector<int32_t> w(100);
  EXPECT_EQ(BuildTriangleKernelInt(100, w.data()), 50 * 51);
  EXPECT_EQ(BuildTriangleKernelInt(99, w.data()), 50 * 51 - 50);
  EXPECT_EQ(BuildTriangleKernelInt(0, w.data()), 0);
  EXPECT_EQ(BuildTriangleKernelInt(5, nullptr), 0);
}

// ---- FilterRow and FilterColumn ----

// A w x h image whose channel c of pixel (x, y) is f(x, y, c).
template <typename F>
void FillWith(TestImage& image, int w, int h, int channels, F f) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) image.At(x, y)[c] = static_cast<uint8_t>(f(x, y, c));
}

TEST(FilterRow, EightBitRoundingPerLayout) {
  // Pairs averaged by the kernel 1 1 over columns x + 1 and x + 2 (n = 2,
  // anchor 1): the alpha-last and one-channel paths round halves to even,
  // the alpha-first path truncates.
  const uint8_t row[6] = {0, 1, 2, 3, 254, 255};
  const int32_t kernel[2] = {1, 1};
  struct Case {
    const char* name;
    int bpp, format, channel;
    std::vector<int> expected;  // x = 0..3
  };
  const Case cases[] = {
      {"Bgra8", 4, Bgra8, 1, {2, 2, 128, 254}},
      {"Gray8", 1, Gray8, 0, {2, 2, 128, 254}},
      {"Argb8", 4, Argb8, 2, {1, 2, 128, 254}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(6, 1, c.bpp, c.format), dst(4, 1, c.bpp, c.format);
    FillWith(src, 6, 1, c.bpp, [&](int x, int, int) { return row[x]; });
    ASSERT_TRUE(FilterRow(src.image, dst.image, kernel, 2, 1, 0, 2));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, 0)[c.channel], c.expected[x]) << x;
    EXPECT_TRUE(dst.PaddingIntact());
  }
}

TEST(FilterRow, AlphaLeftAloneOrTakenFromTheCentre) {
  // n = 3, anchor 1: output x sees source columns x .. x + 2, centre x + 1.
  const int32_t kernel[3] = {1, 2, 1};
  for (int format : {Bgra8, Argb8}) {
    SCOPED_TRACE(format);
    const int alpha = format == Bgra8 ? 3 : 0;
    TestImage src(5, 3, 4, format), dst(3, 1, 4, format);
    FillWith(src, 5, 3, 4, [&](int x, int y, int c) { return c == alpha ? 10 * x + y : 40; });
    dst.Fill({7, 7, 7, 7});
    ASSERT_TRUE(FilterRow(src.image, dst.image, kernel, 3, 1, 1, 4));
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = dst.At(x, 0);
      for (int c = 0; c < 4; ++c) {
        if (c != alpha) {
          EXPECT_EQ(p[c], 40) << x << "," << c;
        }
      }
      EXPECT_EQ(p[alpha], format == Bgra8 ? 7 : 10 * (x + 1) + 1) << x;
    }
  }
}

TEST(FilterRow, AlphaFirstLayoutsTakeTheTapsMirrored) {
  // Kernel 1 0 0, anchor 1: the alpha-last sum picks src(x + 2), the
  // mirrored alpha-first sum src(x).
  const int32_t kernel[3] = {1, 0, 0};
  const float fkernel[3] = {1.0f, 0.0f, 0.0f};
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    SCOPED_TRACE(format);
    const bool isFloat = format == Bgra32f || format == Argb32f;
    const int bpp = isFloat ? 16 : 4;
    TestImage src(6, 1, bpp, format), dst(4, 1, bpp, format);
    for (int x = 0; x < 6; ++x) {
      for (int c = 0; c < 4; ++c) {
        if (isFloat) {
          src.AtF(x, 0)[c] = 0.1f * x;
        } else {
          src.At(x, 0)[c] = static_cast<uint8_t>(10 * x);
        }
      }
    }
    ASSERT_TRUE(isFloat ? FilterRow(src.image, dst.image, fkernel, 3, 1, 0, 1)
                        : FilterRow(src.image, dst.image, kernel, 3, 1, 0, 1));
    const bool mirrored = format == Argb8 || format == Argb32f;
    for (int x = 0; x < 4; ++x) {
      const int from = mirrored ? x : x + 2;
      if (isFloat) {
        EXPECT_EQ(dst.AtF(x, 0)[1], 0.1f * from) << x;
      } else {
        EXPECT_EQ(dst.At(x, 0)[1], 10 * from) << x;
      }
    }
  }
}

TEST(FilterRow, FloatSumsAreNeitherScaledNorClamped) {
  const float kernel[3] = {0.5f, 1.0f, 0.5f};
  TestImage src(4, 1, 4, Gray32f), dst(2, 1, 4, Gray32f);
  const float row[4] = {0.5f, 0.75f, -0.5f, 1.0f};
  std::memcpy(src.AtF(0, 0), row, sizeof row);
  ASSERT_TRUE(FilterRow(src.image, dst.image, kernel, 3, 1, 0, 123));
  EXPECT_FLOAT_EQ(*dst.AtF(0, 0), 0.25f + 0.75f - 0.25f);
  EXPECT_FLOAT_EQ(*dst.AtF(1, 0), 0.375f - 0.5f + 0.5f);
  TestImage big(3, 1, 4, Gray32f), out(1, 1, 4, Gray32f);
  big.FillF({1.0f});
  ASSERT_TRUE(FilterRow(big.image, out.image, kernel, 3, 1, 0, 1));
  EXPECT_FLOAT_EQ(*out.AtF(0, 0), 2.0f);
}

TEST(FilterRow, PlacesTheOutputByTheDestinationSize) {
  // Kernel 1 2 2 1 (n = 4, anchor 2) over a source bordered by 2 columns and
  // 1 row: a destination as large as the source takes the result at (2, 1),
  // one of the useful size at (0, 0).
  int32_t kernel[4];
  const int sum = BuildTriangleKernelInt(4, kernel);
  TestImage src(9, 4, 1, Gray8);
  FillWith(src, 9, 4, 1, [](int x, int y, int) { return 6 * x + y; });
  TestImage large(9, 4, 1, Gray8), useful(5, 2, 1, Gray8);
  ASSERT_TRUE(FilterRow(src.image, large.image, kernel, 4, 2, 1, sum));
  ASSERT_TRUE(FilterRow(src.image, useful.image, kernel, 4, 2, 1, sum));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Columns x + 1 .. x + 4 with weights 1 2 2 1 of a ramp 6 x: the ramp
      // at x + 2.5.
      const int expected = 6 * x + 15 + (y + 1);
      EXPECT_EQ(*useful.At(x, y), expected) << x << "," << y;
      EXPECT_EQ(*large.At(x + 2, y + 1), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(*large.At(0, 0), opstest::kMarker);
  EXPECT_EQ(*large.At(8, 3), opstest::kMarker);
}

TEST(FilterColumn, PlacesTheOutputInsideTheBorderOfALargeDestination) {
  // n = 3, anchor 1, borderX 1: h = source height - 3; a destination as
  // large as the bordered source takes the result at (1, 1).
  const int32_t kernel[3] = {1, 2, 1};
  TestImage src(5, 7, 4, Bgra8), dst(5, 7, 4, Bgra8);
  FillWith(src, 5, 7, 4, [](int x, int y, int c) { return c == 3 ? 200 : 8 * y + x; });
  ASSERT_TRUE(FilterColumn(src.image, dst.image, kernel, 3, 1, 1, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(dst.At(x + 1, y + 1)[0], 8 * (y + 1) + x + 1) << x << "," << y;
      EXPECT_EQ(dst.At(x + 1, y + 1)[3], opstest::kMarker) << "alpha not written";
    }
  }
  EXPECT_EQ(dst.At(1, 5)[0], opstest::kMarker) << "one row fewer than the full windows";
  EXPECT_EQ(dst.At(0, 1)[0], opstest::kMarker);
}

TEST(FilterColumn, AlphaFirstTakesTheCentreAlphaAndTruncates) {
  const int32_t kernel[2] = {1, 1};
  TestImage src(1, 4, 4, Argb8), dst(1, 2, 4, Argb8);
  FillWith(src, 1, 4, 4, [](int, int y, int c) { return c == 0 ? 100 + y : 2 * y + (y == 2 ? 1 : 0); });
  // n = 2, anchor 1: output y from rows y + 1 and y + 2, alpha of row y + 1.
  ASSERT_TRUE(FilterColumn(src.image, dst.image, kernel, 2, 0, 1, 2));
  EXPECT_EQ(dst.At(0, 0)[0], 101);
  EXPECT_EQ(dst.At(0, 0)[1], (2 + 5) / 2);
  EXPECT_EQ(dst.At(0, 1)[0], 102);
  EXPECT_EQ(dst.At(0, 1)[1], (5 + 6) / 2);
}

TEST(FilterRowAndColumn, RefuseWhatTheyCannotDoAndWriteNothing) {
  int32_t tri[5];
  BuildTriangleKernelInt(5, tri);
  const float ftri[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
  struct Case {
    const char* name;
    int srcW, srcH, bpp, format;
    bool floatKernel;
    int n, anchor, border, divisor;
  };
  const Case cases[] = {
      {"anchor equal to the kernel size", 9, 9, 4, Bgra8, false, 5, 5, 0, 9},
      {"negative anchor", 9, 9, 4, Bgra8, false, 5, -1, 0, 9},
      {"anchor before the window", 9, 9, 4, Bgra8, false, 5, 1, 0, 9},
      {"anchor past the window", 9, 9, 4, Bgra8, false, 5, 3, 0, 9},
      {"divisor 0 on the rounding path", 9, 9, 4, Bgra8, false, 5, 2, 0, 0},
      {"source narrower than the kernel", 4, 9, 4, Bgra8, false, 5, 2, 0, 9},
      {"border taller than the source", 9, 4, 4, Bgra8, false, 5, 2, 2, 9},
      {"negative border", 9, 9, 4, Bgra8, false, 5, 2, -1, 9},
      {"3-byte pixels", 9, 9, 3, Bgra8, false, 5, 2, 0, 9},
      {"float kernel on 8-bit pixels", 9, 9, 4, Bgra8, true, 5, 2, 0, 1},
      {"integer kernel on float pixels", 9, 9, 16, Bgra32f, false, 5, 2, 0, 9},
      {"4-byte Bgra32f", 9, 9, 4, Bgra32f, true, 5, 2, 0, 1},
  };
  for (const auto& c : cases) {
    for (bool vertical : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (vertical ? " (column)" : " (row)"));
      const int w = vertical ? c.srcH : c.srcW, h = vertical ? c.srcW : c.srcH;
      TestImage src(w, h, c.bpp, c.format), dst(w, h, c.bpp, c.format);
      src.FillRandom(4);
      const std::vector<uint8_t> before = dst.Bytes();
      bool ok;
      if (vertical) {
        ok = c.floatKernel ? FilterColumn(src.image, dst.image, ftri, c.n, c.border, c.anchor, c.divisor)
                           : FilterColumn(src.image, dst.image, tri, c.n, c.border, c.anchor, c.divisor);
      } else {
        ok = c.floatKernel ? FilterRow(src.image, dst.image, ftri, c.n, c.anchor, c.border, c.divisor)
                           : FilterRow(src.image, dst.image, tri, c.n, c.anchor, c.border, c.divisor);
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(dst.Bytes(), before);
    }
  }
  TestImage src(9, 9, 4, Bgra8), other(9, 9, 16, Bgra32f);
  EXPECT_FALSE(FilterRow(src.image, other.image, tri, 5, 2, 0, 9)) << "destination of other depth";
  EXPECT_FALSE(FilterRow(src.image, src.image, static_cast<const int32_t*>(nullptr), 5, 2, 0, 9));
  // The alpha-first path divides nothing by 0.
  TestImage argb(5, 1, 4, Argb8), out(1, 1, 4, Argb8);
  argb.Fill({0, 10, 20, 30});
  EXPECT_TRUE(FilterRow(argb.image, out.image, tri, 5, 2, 0, 0));
  EXPECT_EQ(out.At(0, 0)[1], 90);
}

// ---- BlurImage ----

TEST(BlurImage, RadiiBelowOneCopyAndLargeRadiiUseAHundredTaps) {
  TestImage src(9, 7, 4, Bgra8), dst(9, 7, 4, Bgra8);
  src.FillRandom(6);
  for (float r : {0.9f, 0.0f, -3.0f}) {
    SCOPED_TRACE(r);
    TestImage copy(9, 7, 4, Bgra8);
    EXPECT_TRUE(BlurImage(src.image, copy.image, 5.0f, r, nullptr));
    EXPECT_TRUE(BlurImage(src.image, copy.image, r, 5.0f, nullptr));
    EXPECT_EQ(copy.Bytes(), src.Bytes());
  }
  TestImage at100(9, 7, 4, Bgra8), at150(9, 7, 4, Bgra8);
  ASSERT_TRUE(BlurImage(src.image, at100.image, 100.0f, 100.5f, nullptr));
  ASSERT_TRUE(BlurImage(src.image, at150.image, 150.0f, 1e9f, nullptr));
  EXPECT_EQ(at150.Bytes(), at100.Bytes());
}

TEST(BlurImage, OneTapRepeatsTheThirdRowsAndColumnsAtTheEdges) {
  TestImage src(7, 6, 4, Bgra8), dst(7, 6, 4, Bgra8);
  src.FillRandom(7);
  ASSERT_TRUE(BlurImage(src.image, dst.image, 1.0f, 1.0f, nullptr));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 7; ++x) {
      const uint8_t* s = src.At(std::clamp(x, 2, 4), std::clamp(y, 2, 3));
      const uint8_t* d = dst.At(x, y);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(d[c], s[c]) << x << "," << y << "," << c;
      EXPECT_EQ(d[3], src.At(x, y)[3]) << "the alpha is the source's own";
    }
  }
}

TEST(BlurImage, UniformColourStaysAndAlphaIsCarried) {
  struct Case {
    const char* name;
    int bpp, format;
  };
  const Case cases[] = {{"Bgra8", 4, Bgra8}, {"Argb8", 4, Argb8}, {"Gray8", 1, Gray8}};
  for (const auto& c : cases) {
    for (float r : {2.0f, 7.0f, 60.0f}) {
      SCOPED_TRACE(std::string(c.name) + " r " + std::to_string(r));
      TestImage src(13, 11, c.bpp, c.format), dst(13, 11, c.bpp, c.format);
      const int alpha = c.format == Bgra8 ? 3 : 0;
      FillWith(src, 13, 11, c.bpp,
               [&](int x, int y, int ch) { return c.bpp == 4 && ch == alpha ? x * 19 + y : 77 + ch; });
      ASSERT_TRUE(BlurImage(src.image, dst.image, r, r * 0.7f, nullptr));
      EXPECT_EQ(dst.Bytes(), src.Bytes());
    }
  }
}

TEST(BlurImage, EvenKernelsShiftHalfAPixel) {
  // nx = 4 (weights 1 2 2 1): R(x) draws on columns x - 1 .. x + 2, so an
  // impulse at column 8 reaches columns 6 .. 9.
  TestImage src(17, 6, 1, Gray8), dst(17, 6, 1, Gray8);
  FillWith(src, 17, 6, 1, [](int x, int, int) { return x == 8 ? 60 : 0; });
  ASSERT_TRUE(BlurImage(src.image, dst.image, 4.0f, 1.0f, nullptr));
  const int expected[17] = {0, 0, 0, 0, 0, 0, 10, 20, 20, 10, 0, 0, 0, 0, 0, 0, 0};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 17; ++x) EXPECT_EQ(*dst.At(x, y), expected[x]) << x << "," << y;
}

TEST(BlurImage, RoundingFollowsTheDestinationLayout) {
  // Columns alternate 1 and 2; nx = 2 averages neighbours to 1.5: Bgra8
  // rounds to 2, Argb8 truncates to 1.
  for (int format : {Bgra8, Argb8}) {
    SCOPED_TRACE(format);
    TestImage src(10, 6, 4, format), dst(10, 6, 4, format);
    FillWith(src, 10, 6, 4, [](int x, int, int) { return 1 + x % 2; });
    ASSERT_TRUE(BlurImage(src.image, dst.image, 2.0f, 2.0f, nullptr));
    const int colour = format == Bgra8 ? 0 : 1;
    EXPECT_EQ(dst.At(4, 3)[colour], format == Bgra8 ? 2 : 1);
  }
}

TEST(BlurImage, ArgbIntoBgraReordersTheChannels) {
  TestImage src(8, 8, 4, Argb8), dst(8, 8, 4, Bgra8);
  src.Fill({200, 10, 20, 30});
  ASSERT_TRUE(BlurImage(src.image, dst.image, 3.0f, 3.0f, nullptr));
  const uint8_t expected[4] = {30, 20, 10, 200};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(0, std::memcmp(dst.At(x, y), expected, 4)) << x << "," << y;
}

TEST(BlurImage, FloatImagesBlurWithoutRounding) {
  TestImage src(9, 9, 16, Bgra32f), dst(9, 9, 16, Bgra32f);
  src.FillF({0.5f, 0.25f, 0.125f, 0.75f});
  *src.AtF(4, 4) = 1.0f;  // blue impulse in the middle
  ASSERT_TRUE(BlurImage(src.image, dst.image, 3.0f, 3.0f, nullptr));
  // 3 taps 1 2 1 (sum 4) both ways: the centre keeps 4/16 of the impulse.
  EXPECT_NEAR(dst.AtF(4, 4)[0], 0.5f + 0.5f * 4.0f / 16.0f, 1e-6);
  EXPECT_NEAR(dst.AtF(3, 4)[0], 0.5f + 0.5f * 2.0f / 16.0f, 1e-6);
  EXPECT_NEAR(dst.AtF(3, 3)[0], 0.5f + 0.5f * 1.0f / 16.0f, 1e-6);
  EXPECT_NEAR(dst.AtF(4, 4)[1], 0.25f, 1e-6);
  EXPECT_EQ(dst.AtF(4, 4)[3], 0.75f);
  TestImage gray(9, 9, 4, Gray32f), grayOut(9, 9, 4, Gray32f);
  gray.FillF({0.5f});
  *gray.AtF(4, 4) = 1.0f;
  ASSERT_TRUE(BlurImage(gray.image, grayOut.image, 3.0f, 3.0f, nullptr));
  EXPECT_NEAR(*grayOut.AtF(4, 4), 0.5f + 0.5f * 4.0f / 16.0f, 1e-6);
}

TEST(BlurImage, InPlaceGivesTheSameResult) {
  for (float r : {3.0f, 40.0f}) {
    SCOPED_TRACE(r);
    TestImage src(23, 17, 4, Bgra8), dst(23, 17, 4, Bgra8);
    src.FillRandom(8);
    ASSERT_TRUE(BlurImage(src.image, dst.image, r, r / 2, nullptr));
    ASSERT_TRUE(BlurImage(src.image, src.image, r, r / 2, nullptr));
    EXPECT_EQ(src.Bytes(), dst.Bytes());
  }
}

TEST(BlurImage, WorksOnTheCommonAreaOnly) {
  TestImage src(9, 7, 4, Bgra8), dst(12, 5, 4, Bgra8), same(9, 5, 4, Bgra8);
  src.FillRandom(18);
  ASSERT_TRUE(BlurImage(src.image, dst.image, 3.0f, 3.0f, nullptr));
  // The common area is 9 x 5: the same as blurring the first five rows alone.
  CImageBuffer top;
  top.Attach(src.image.data, src.image.stride, 9, 5, 4, Bgra8, false);
  ASSERT_TRUE(BlurImage(top, same.image, 3.0f, 3.0f, nullptr));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 12; ++x) {
      if (x < 9) {
        EXPECT_EQ(0, std::memcmp(dst.At(x, y), same.At(x, y), 4)) << x << "," << y;
      } else {
        EXPECT_EQ(dst.At(x, y)[0], opstest::kMarker) << x << "," << y;
      }
    }
  }
}

TEST(BlurImage, ImagesUnderFivePixelsAreFilledFromTheNearestValidPixels) {
  // Too small for the two-pixel edge rule: the rule shrinks to what fits,
  // so every pixel is computed (no work memory is left unset).
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{1, 1}, Case{2, 3}, Case{4, 4}, Case{3, 9}, Case{9, 2}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TestImage flat(c.w, c.h, 4, Bgra8), flatOut(c.w, c.h, 4, Bgra8);
    flat.Fill({9, 99, 199, 250});
    ASSERT_TRUE(BlurImage(flat.image, flatOut.image, 7.0f, 5.0f, nullptr));
    EXPECT_EQ(flatOut.Bytes(), flat.Bytes());
    // One tap: the edge rule alone. Under 3 pixels it keeps every pixel;
    // 3 and 4 pixels repeat the second (and third) from each end.
    TestImage src(c.w, c.h, 1, Gray8), dst(c.w, c.h, 1, Gray8);
    src.FillRandom(9);
    ASSERT_TRUE(BlurImage(src.image, dst.image, 1.0f, 1.0f, nullptr));
    const int ix = std::min(2, (c.w - 1) / 2), iy = std::min(2, (c.h - 1) / 2);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(*dst.At(x, y), *src.At(std::clamp(x, ix, c.w - 1 - ix), std::clamp(y, iy, c.h - 1 - iy)));
  }
}

TEST(BlurImage, RefusesMismatchesAndFailedAllocations) {
  TestImage src(9, 9, 4, Bgra8), deep(9, 9, 16, Bgra32f), gray(9, 9, 1, Gray8), dst(9, 9, 4, Bgra8);
  src.FillRandom(10);
  const std::vector<uint8_t> before = dst.Bytes();
  EXPECT_FALSE(BlurImage(src.image, deep.image, 5.0f, 5.0f, nullptr));
  EXPECT_FALSE(BlurImage(src.image, gray.image, 5.0f, 5.0f, nullptr));
  TestImage asFloat(9, 9, 4, Gray32f);
  EXPECT_FALSE(BlurImage(src.image, asFloat.image, 5.0f, 5.0f, nullptr)) << "8-bit source, float layout";
  TestImage rgb(9, 9, 3, Bgra8), rgbOut(9, 9, 3, Bgra8);
  EXPECT_FALSE(BlurImage(rgb.image, rgbOut.image, 5.0f, 5.0f, nullptr));
  RefusingHost host;
  MemoryAllocator refusing(&host);
  EXPECT_FALSE(BlurImage(src.image, dst.image, 5.0f, 5.0f, &refusing));
  EXPECT_EQ(dst.Bytes(), before);
}

// ---- Filter3x3 ----

TEST(Filter3x3, IdentityCopiesTheInteriorForEveryLayout) {
  const float identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  for (const Layout& l : {Layout{"Bgra8", 4, Bgra8}, Layout{"Argb8", 4, Argb8}, Layout{"Gray8", 1, Gray8},
                          Layout{"Bgra32f", 16, Bgra32f}, Layout{"Argb32f", 16, Argb32f}}) {
    SCOPED_TRACE(l.name);
    TestImage src(6, 5, l.bpp, l.format), dst(6, 5, l.bpp, l.format);
    if (IsFloatLayout(l)) {
      src.FillRandomFloat(11, -1.0f, 2.0f);
    } else {
      src.FillRandom(11);
    }
    ASSERT_TRUE(Filter3x3(src.image, dst.image, identity));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(0, std::memcmp(dst.At(x, y), src.At(x + 1, y + 1), l.bpp)) << x << "," << y;
    EXPECT_EQ(*dst.At(4, 0), opstest::kMarker);
    EXPECT_EQ(*dst.At(0, 3), opstest::kMarker);
  }
}

TEST(Filter3x3, KernelIsTurnedAndEightBitSumsRoundAsStated) {
  // Only kernel[0] set: dst(x, y) = k * src(x + 2, y + 2).
  struct Case {
    float k;
    uint8_t value;
    int expected;
  };
  const Case cases[] = {
      {0.5f, 1, 0},      // 0.5 gives 0
      {0.5f, 3, 2},      // 1.5 + 0.5 truncated
      {0.25f, 10, 3},    // 2.5 + 0.5 = 3
      {1.0f, 254, 254},  // exact
      {1.5f, 200, 255},  // 300 saturates
      {-1.0f, 50, 0},    // negative gives 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " x " + std::to_string(c.value));
    const float kernel[9] = {c.k, 0, 0, 0, 0, 0, 0, 0, 0};
    TestImage src(3, 3, 4, Bgra8), dst(1, 1, 4, Bgra8);
    src.Fill({0, 0, 0, 0});
    std::memset(src.At(2, 2), c.value, 4);
    ASSERT_TRUE(Filter3x3(src.image, dst.image, kernel));
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(dst.At(0, 0)[ch], c.expected) << "alpha filtered too";
  }
}

// The same rule on rows long enough for every level's vector loops, with
// sums far past the byte range and a NaN weight (which gives 0).
TEST(Filter3x3, EightBitRoundingOnEveryLevel) {
  struct Case {
    float k;
    uint8_t value;
    int expected;
  };
  const Case cases[] = {
      {0.5f, 1, 0},
      {0.5f, 3, 2},
      {0.25f, 10, 3},
      {1.0f, 254, 254},
      {1.5f, 200, 255},
      {-1.0f, 50, 0},
      {1.0e10f, 1, 255},
      {-1.0e10f, 1, 0},
      {std::nanf(""), 7, 0},
      {0.5f, 255, 128},
      {1.0f, 255, 255},
      {0.998f, 255, 254},
      {254.5f / 255.0f, 255, 255},
  };
  const platform::CpuFeatures features = platform::QueryCpuFeatures();
  for (KernelLevel level : kKernelLevels) {
    if (!KernelLevelRuns(level, features)) continue;
    ScopedKernelLevel use(level);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(KernelLevelName(level)) + " " + std::to_string(c.k) + " x " + std::to_string(c.value));
      const float kernel[9] = {0, 0, 0, 0, c.k, 0, 0, 0, 0};
      TestImage src(43, 4, 4, Bgra8), dst(41, 2, 4, Bgra8);
      src.Fill({c.value, c.value, c.value, c.value});
      ASSERT_TRUE(Filter3x3(src.image, dst.image, kernel));
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 41; ++x)
          for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(dst.At(x, y)[ch], c.expected) << x << "," << y;
    }
  }
}

TEST(Filter3x3, RefusesLayoutsAndSizesThatDoNotFit) {
  const float k[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  struct Case {
    const char* name;
    int sw, sh, sbpp, sformat, dw, dh, dbpp;
  };
  const Case cases[] = {
      {"Gray32f", 5, 5, 4, Gray32f, 3, 3, 4},
      {"3-byte pixels", 5, 5, 3, Bgra8, 3, 3, 3},
      {"destination too small", 5, 5, 4, Bgra8, 2, 3, 4},
      {"source under 3 x 3", 2, 5, 4, Bgra8, 3, 3, 4},
      {"destination of other depth", 5, 5, 4, Bgra8, 3, 3, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(c.sw, c.sh, c.sbpp, c.sformat), dst(c.dw, c.dh, c.dbpp, c.sformat);
    src.FillRandom(12);
    const std::vector<uint8_t> before = dst.Bytes();
    EXPECT_FALSE(Filter3x3(src.image, dst.image, k));
    EXPECT_EQ(dst.Bytes(), before);
  }
}

// ---- Filter3x3Replicate ----

// The 3 x 3 of the source framed by its own edge pixels, as the frame made
// with CopyRegion and CopyReplicateBorder and then Filter3x3 give it.
TEST(Filter3x3Replicate, IsTheThreeByThreeOfTheFramedPicture) {
  const float kernels[][9] = {
      {-0.08264f, -0.08264f, -0.08264f, -0.08264f, 1.6611f, -0.08264f, -0.08264f, -0.08264f, -0.08264f},
      {0.1f, -0.3f, 0.7f, 0.2f, 1.4f, -0.9f, 0.05f, 0.6f, -0.2f}};
  struct Size {
    int w, h;
  };
  const Layout layouts[] = {{"Bgra8", 4, Bgra8},
                            {"Argb8", 4, Argb8},
                            {"Gray8", 1, Gray8},
                            {"Bgra32f", 16, Bgra32f},
                            {"Argb32f", 16, Argb32f}};
  const platform::CpuFeatures features = platform::QueryCpuFeatures();
  for (KernelLevel level : kKernelLevels) {
    if (!KernelLevelRuns(level, features)) continue;
    ScopedKernelLevel use(level);
    for (const Layout& l : layouts) {
      for (const auto& k : kernels) {
        for (Size size : {Size{1, 1}, Size{1, 6}, Size{9, 1}, Size{2, 2}, Size{13, 7}, Size{40, 5}}) {
          for (bool keepAlpha : {false, true}) {
            SCOPED_TRACE(std::string(KernelLevelName(level)) + " " + l.name + " " + std::to_string(size.w) + "x" +
                         std::to_string(size.h) + (keepAlpha ? " alpha kept" : ""));
            TestImage src(size.w, size.h, l.bpp, l.format, true);
            if (IsFloatLayout(l)) {
              src.FillRandomFloat(31u + size.w, -0.5f, 1.5f);
            } else {
              src.FillRandom(31u + size.w);
            }
            TestImage framed(size.w + 2, size.h + 2, l.bpp, l.format), want(size.w + 3, size.h + 1, l.bpp, l.format);
            TestImage got(size.w + 3, size.h + 1, l.bpp, l.format, true);
            want.FillRandom(5);
            got.FillRandom(5);
            ASSERT_TRUE(CopyRegion(src.image, framed.image, 0, 0, size.w, size.h, 1, 1));
            ASSERT_TRUE(CopyReplicateBorder(framed.image, framed.image, 1, 1));
            ASSERT_TRUE(Filter3x3(framed.image, want.image, k));
            if (keepAlpha && l.bpp != 1) {
              const int alpha = l.format == Bgra8 || l.format == Bgra32f ? 3 : 0;
              ASSERT_TRUE(CopyChannel(src.image, want.image, alpha, alpha));
            }
            ASSERT_TRUE(Filter3x3Replicate(src.image, got.image, k, keepAlpha, nullptr));
            for (int y = 0; y < size.h + 1; ++y)
              ASSERT_EQ(0, std::memcmp(got.At(0, y), want.At(0, y), static_cast<size_t>(size.w + 3) * l.bpp)) << y;
            EXPECT_TRUE(got.PaddingIntact());
          }
        }
      }
    }
  }
}

TEST(Filter3x3Replicate, RefusesLayoutsAndWorkMemoryItCannotHaveAndWritesNothing) {
  const float k[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  struct Case {
    const char* name;
    int sbpp, sformat, dbpp;
    bool memory;
  };
  const Case cases[] = {
      {"Gray32f", 4, Gray32f, 4, true},
      {"3-byte pixels", 3, Bgra8, 3, true},
      {"destination of other depth", 4, Bgra8, 16, true},
      {"no work rows", 4, Bgra8, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(5, 4, c.sbpp, c.sformat), dst(5, 4, c.dbpp, c.sformat);
    src.FillRandom(12);
    const std::vector<uint8_t> before = dst.Bytes();
    RefusingHost host;
    MemoryAllocator refusing(&host);
    EXPECT_FALSE(Filter3x3Replicate(src.image, dst.image, k, true, c.memory ? nullptr : &refusing));
    EXPECT_EQ(dst.Bytes(), before);
  }
}

// ---- ResizeRegion ----

TEST(ResizeRegion, SameSizeRectangleIsACopyInEveryLayout) {
  for (const Layout& l : kResizeLayouts) {
    SCOPED_TRACE(l.name);
    TestImage src(5, 3, l.bpp, l.format), dst(5, 3, l.bpp, l.format);
    if (IsFloatLayout(l)) {
      src.FillRandomFloat(1);
    } else {
      src.FillRandom(1);
    }
    ASSERT_TRUE(ResizeRegion(src.image, dst.image, 0, 0, 5, 3, 0, 0, 5, 3));
    EXPECT_EQ(dst.Bytes(), src.Bytes());
  }
}

TEST(ResizeRegion, RectanglesPlaceTheirPixelsAndLeaveTheRest) {
  TestImage src(6, 5, 4, Bgra8), dst(7, 6, 4, Bgra8);
  src.FillRandom(2);
  dst.Fill({1, 2, 3, 4});
  // The 3 x 2 block from (2, 1) lands at (4, 3), at scale 1.
  ASSERT_TRUE(ResizeRegion(src.image, dst.image, 2, 1, 5, 3, 4, 3, 7, 5));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool inside = x >= 4 && y >= 3 && y < 5;
      const uint8_t* want = inside ? src.At(x - 2, y - 2) : nullptr;
      const uint8_t marker[4] = {1, 2, 3, 4};
      EXPECT_EQ(0, std::memcmp(dst.At(x, y), inside ? want : marker, 4)) << x << "," << y;
    }
  }
  EXPECT_TRUE(dst.PaddingIntact());
}

TEST(ResizeRegion, UniformStaysUniformAndRampsStayRamps) {
  // Cubic convolution reproduces a straight ramp wherever its four taps lie
  // inside the source; a flat picture stays flat up to the edges.
  TestImage flat(7, 4, 4, Bgra8), flatOut(17, 9, 4, Bgra8);
  flat.Fill({10, 120, 250, 33});
  ASSERT_TRUE(ResizeRegion(flat.image, flatOut.image, 0, 0, 7, 4, 0, 0, 17, 9));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) ASSERT_EQ(0, std::memcmp(flatOut.At(x, y), flat.At(0, 0), 4)) << x << "," << y;

  TestImage ramp(12, 1, 4, Gray32f), up(24, 1, 4, Gray32f);
  for (int x = 0; x < 12; ++x) *ramp.AtF(x, 0) = 0.05f * x;
  ASSERT_TRUE(ResizeRegion(ramp.image, up.image, 0, 0, 12, 1, 0, 0, 24, 1));
  for (int i = 4; i < 20; ++i) {
    const double s = (i + 0.5) / 2.0 - 0.5;
    EXPECT_NEAR(*up.AtF(i, 0), 0.05 * s, 1e-5) << i;
  }
  // Halving a byte ramp samples between pixel pairs.
  TestImage bytes(16, 1, 1, Gray8), half(8, 1, 1, Gray8);
  for (int x = 0; x < 16; ++x) *bytes.At(x, 0) = static_cast<uint8_t>(10 * x);
  ASSERT_TRUE(ResizeRegion(bytes.image, half.image, 0, 0, 16, 1, 0, 0, 8, 1));
  for (int i = 1; i < 7; ++i) EXPECT_EQ(*half.At(i, 0), 20 * i + 5) << i;
}

TEST(ResizeRegion, EightBitResultsSaturate) {
  // A hard step overshoots with cubic weights; bytes clamp at 0 and 255.
  TestImage src(4, 1, 1, Gray8), dst(16, 1, 1, Gray8);
  const uint8_t step[4] = {0, 0, 255, 255};
  std::memcpy(src.At(0, 0), step, 4);
  ASSERT_TRUE(ResizeRegion(src.image, dst.image, 0, 0, 4, 1, 0, 0, 16, 1));
  EXPECT_EQ(*dst.At(0, 0), 0);
  EXPECT_EQ(*dst.At(15, 0), 255);
  TestImage fsrc(4, 1, 4, Gray32f), fdst(16, 1, 4, Gray32f);
  const float fstep[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  std::memcpy(fsrc.AtF(0, 0), fstep, sizeof fstep);
  ASSERT_TRUE(ResizeRegion(fsrc.image, fdst.image, 0, 0, 4, 1, 0, 0, 16, 1));
  float lowest = 1.0f, highest = 0.0f;
  for (int x = 0; x < 16; ++x) lowest = std::min(lowest, *fdst.AtF(x, 0)), highest = std::max(highest, *fdst.AtF(x, 0));
  EXPECT_LT(lowest, 0.0f) << "float results are not clamped";
  EXPECT_GT(highest, 1.0f);
}

TEST(ResizeRegion, RefusesEmptyOrOutsideRectanglesAndMismatchedLayouts) {
  struct Case {
    const char* name;
    int srcBpp, srcFormat, dstBpp;
    int r[8];
  };
  const Case cases[] = {
      {"srcX1 = srcX0", 4, Bgra8, 4, {2, 0, 2, 4, 0, 0, 4, 4}},
      {"srcY1 below srcY0", 4, Bgra8, 4, {0, 3, 4, 1, 0, 0, 4, 4}},
      {"empty destination", 4, Bgra8, 4, {0, 0, 4, 4, 1, 1, 1, 4}},
      {"source past the right edge", 4, Bgra8, 4, {2, 0, 7, 4, 0, 0, 4, 4}},
      {"negative source corner", 4, Bgra8, 4, {-1, 0, 3, 4, 0, 0, 4, 4}},
      {"destination past the bottom", 4, Bgra8, 4, {0, 0, 4, 4, 0, 2, 4, 7}},
      {"different bytes per pixel", 4, Bgra8, 16, {0, 0, 4, 4, 0, 0, 4, 4}},
      {"4 bytes of a float 4-channel format", 4, Bgra32f, 4, {0, 0, 4, 4, 0, 0, 4, 4}},
      {"3-byte pixels", 3, Bgra8, 3, {0, 0, 4, 4, 0, 0, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(5, 5, c.srcBpp, c.srcFormat), dst(5, 5, c.dstBpp, Bgra8);
    src.FillRandom(3);
    const std::vector<uint8_t> before = dst.Bytes();
    EXPECT_FALSE(ResizeRegion(src.image, dst.image, c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]));
    EXPECT_EQ(dst.Bytes(), before);
  }
}

// ---- UnsharpMix8 ----

// keep[s] - lift[b], lift[i] = trunc(i k / 10000), clamped; alpha from the
// source. Rows of 13 pixels (52 bytes) have whole vectors and a tail, and
// the destination is wider than the source, so the common area is what is
// written. Every level gives the rule itself.
TEST(UnsharpMix8, KeepMinusLiftClampedWithTheSourceAlphaOnEveryLevel) {
  const platform::CpuFeatures features = platform::QueryCpuFeatures();
  for (KernelLevel level : kKernelLevels) {
    if (!KernelLevelRuns(level, features)) continue;
    ScopedKernelLevel use(level);
    for (int format : {Bgra8, Argb8}) {
      const int alpha = format == Bgra8 ? 3 : 0;
      for (int gain : {0, 1, 3333, 9999, 10000, 15001, 20000}) {
        for (bool negative : {false, true}) {
          SCOPED_TRACE(std::string(KernelLevelName(level)) + " format " + std::to_string(format) + " gain " +
                       std::to_string(gain) + (negative ? " negative stride" : ""));
          TestImage src(13, 5, 4, format, negative), blur(14, 5, 4, format), dst(17, 6, 4, format, negative);
          src.FillRandom(40u + gain);
          blur.FillRandom(41u + gain);
          dst.FillRandom(42);
          std::vector<std::vector<uint8_t>> before;
          for (int y = 0; y < 6; ++y) before.emplace_back(dst.At(0, y), dst.At(0, y) + 17 * 4);
          ASSERT_TRUE(UnsharpMix8(src.image, blur.image, dst.image, gain));
          for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 17; ++x) {
              for (int c = 0; c < 4; ++c) {
                int want = before[y][4 * x + c];
                if (x < 13 && y < 5) {
                  const int sv = src.At(x, y)[c], bv = blur.At(x, y)[c];
                  want = c == alpha ? sv : std::clamp(sv + sv * gain / 10000 - bv * gain / 10000, 0, 255);
                }
                ASSERT_EQ(dst.At(x, y)[c], want) << x << "," << y << " channel " << c;
              }
            }
          }
          EXPECT_TRUE(dst.PaddingIntact());
        }
      }
    }
  }
}

TEST(UnsharpMix8, RefusesOtherLayoutsAndGainsAndWritesNothing) {
  struct Case {
    const char* name;
    int bpp, format, blurBpp, gain;
  };
  const Case cases[] = {
      {"Bgra32f", 16, Bgra32f, 16, 10000},
      {"Gray8", 1, Gray8, 1, 10000},
      {"blur of another depth", 4, Bgra8, 16, 10000},
      {"negative gain", 4, Bgra8, 4, -1},
      {"gain past 2", 4, Bgra8, 4, 20001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(5, 3, c.bpp, c.format), blur(5, 3, c.blurBpp, c.format), dst(5, 3, c.bpp, c.format);
    src.FillRandom(1);
    blur.FillRandom(2);
    const std::vector<uint8_t> before = dst.Bytes();
    EXPECT_FALSE(UnsharpMix8(src.image, blur.image, dst.image, c.gain));
    EXPECT_EQ(dst.Bytes(), before);
  }
}

// ---- every level against the reference ----

struct FilterLevels {
  static const KernelFamilyBase& Family() { return g_filter; }
  static std::vector<kerneltest::LevelCase> Cases();
};

// Both ways up of one size.
std::vector<kerneltest::Shape> BothWays(int width, int height) {
  return {{width, height, false}, {width, height, true}};
}

std::vector<kerneltest::LevelCase> FilterLevels::Cases() {
  std::vector<kerneltest::LevelCase> cases;
  // A source of the shape, random, and a random destination of its own
  // size (the same way up); the result is every byte of the destination's
  // storage, then whether the operation succeeded.
  using Op = std::function<bool(const CImageBuffer&, CImageBuffer&)>;
  auto add = [&](std::string what, int bpp, int srcFormat, int dstFormat, int dw, int dh, bool isFloat, float lo,
                 float hi, std::vector<kerneltest::Shape> shapes, Op op) {
    cases.push_back({what,
                     [=](const kerneltest::Shape& shape, uint32_t seed) {
                       TestImage src(shape.width, shape.height, bpp, srcFormat, shape.negativeStride);
                       if (isFloat) {
                         src.FillRandomFloat(seed, lo, hi);
                       } else {
                         src.FillRandom(seed);
                       }
                       TestImage dst(shape.width + dw, shape.height + dh, bpp, dstFormat, shape.negativeStride);
                       dst.FillRandom(77);
                       const bool ok = op(src.image, dst.image);
                       EXPECT_TRUE(ok) << what;
                       std::vector<uint8_t> out = dst.Bytes();
                       out.push_back(static_cast<uint8_t>(ok));
                       return out;
                     },
                     0, std::move(shapes)});
  };

  // Running sums against the direct sum: radii from 1 to 100 taps, on
  // pictures both larger and smaller than the kernel.
  std::vector<kerneltest::Shape> blurShapes;
  for (auto [w, h] : {std::pair{37, 29}, std::pair{7, 6}, std::pair{3, 130}}) {
    for (const kerneltest::Shape& shape : BothWays(w, h)) blurShapes.push_back(shape);
  }
  for (int r : {1, 2, 3, 4, 7, 8, 15, 16, 33, 64, 99, 100}) {
    add("blur r " + std::to_string(r), 4, Bgra8, Bgra8, 0, 0, false, 0, 0, blurShapes,
        [r](const CImageBuffer& a, CImageBuffer& b) {
          return BlurImage(a, b, static_cast<float>(r), static_cast<float>(r), nullptr);
        });
  }
  // Row and column passes with triangle kernels up to 201 taps.
  for (int n : {9, 10, 31, 64, 101, 201}) {
    auto k = std::make_shared<std::vector<int32_t>>(n);
    const int sum = BuildTriangleKernelInt(n, k->data());
    add("triangle row n " + std::to_string(n), 4, Bgra8, Bgra8, 0, 0, false, 0, 0, {{n + 40, 9, false}},
        [=](const CImageBuffer& a, CImageBuffer& b) { return FilterRow(a, b, k->data(), n, n / 2, 0, sum); });
    add("triangle column n " + std::to_string(n), 4, Bgra8, Bgra8, 0, 0, false, 0, 0, {{41, n + 30, false}},
        [=](const CImageBuffer& a, CImageBuffer& b) { return FilterColumn(a, b, k->data(), n, 0, n / 2, sum); });
  }

  // Line filters on every layout, with kernels of every kind.
  struct Kernel {
    const char* name;
    std::vector<int32_t> taps;
    int divisor;
  };
  std::vector<int32_t> tent(23);
  for (int i = 0; i < 23; ++i) tent[i] = i < 12 ? i + 1 : 22 - i;  // uneven: its tail runs to 0
  const Kernel kernels[] = {
      {"tent", tent, 100},
      {"box", std::vector<int32_t>(17, 3), 51},
      {"noisy", {3, -1, 4, 1, -5, 9, 2, -6, 5, 3, 5}, 7},
      {"short", {1, 2, 1}, 4},
      {"one tap", {3}, 2},
      {"divisor one", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1},
  };
  const Layout layouts[] = {{"Bgra8", 4, Bgra8},      {"Argb8", 4, Argb8},      {"Gray8", 1, Gray8},
                            {"Bgra32f", 16, Bgra32f}, {"Argb32f", 16, Argb32f}, {"Gray32f", 4, Gray32f}};
  for (const Layout& l : layouts) {
    for (const Kernel& kernel : kernels) {
      const int n = static_cast<int>(kernel.taps.size()), a = n / 2, divisor = kernel.divisor;
      auto taps = std::make_shared<std::vector<int32_t>>(kernel.taps);
      auto fk = std::make_shared<std::vector<float>>(n);
      for (int i = 0; i < n; ++i) (*fk)[i] = static_cast<float>(kernel.taps[i]) / static_cast<float>(divisor);
      const bool isFloat = IsFloatLayout(l);
      for (bool vertical : {false, true}) {
        add(std::string(l.name) + " " + kernel.name + (vertical ? " column" : " row"), l.bpp, l.format, l.format, -3,
            -2, isFloat, -0.5f, 1.5f, BothWays(2 * n + 19, 2 * n + 7), [=](const CImageBuffer& s, CImageBuffer& d) {
              if (isFloat) {
                return vertical ? FilterColumn(s, d, fk->data(), n, 2, a, 1) : FilterRow(s, d, fk->data(), n, a, 2, 1);
              }
              return vertical ? FilterColumn(s, d, taps->data(), n, 2, a, divisor)
                              : FilterRow(s, d, taps->data(), n, a, 2, divisor);
            });
      }
    }
  }

  // The blur on every layout and channel order it converts between.
  struct Pair {
    const char* name;
    int bpp, srcFormat, dstFormat;
  };
  const Pair pairs[] = {{"Bgra8", 4, Bgra8, Bgra8},
                        {"Argb8", 4, Argb8, Argb8},
                        {"Argb8 to Bgra8", 4, Argb8, Bgra8},
                        {"Bgra8 to Argb8", 4, Bgra8, Argb8},
                        {"Gray8", 1, Gray8, Gray8},
                        {"Bgra32f", 16, Bgra32f, Bgra32f},
                        {"Argb32f to Bgra32f", 16, Argb32f, Bgra32f},
                        {"Gray32f", 4, Gray32f, Gray32f}};
  for (const Pair& p : pairs) {
    const bool isFloat = p.bpp == 16 || p.srcFormat == Gray32f;
    for (int r : {1, 2, 5, 12, 31}) {
      add(std::string(p.name) + " blur r " + std::to_string(r), p.bpp, p.srcFormat, p.dstFormat, -2, 1, isFloat, 0.0f,
          1.0f, BothWays(29, 21), [r](const CImageBuffer& a, CImageBuffer& b) {
            return BlurImage(a, b, static_cast<float>(r), static_cast<float>(r + 3), nullptr);
          });
    }
  }

  // The 3 x 3 on rows of every length around the vector sizes.
  const float filters[][9] = {{0.1f, 0.2f, 0.1f, 0.2f, -0.4f, 0.2f, 0.1f, 0.2f, 0.1f},
                              {-1.0f, -1.0f, -1.0f, -1.0f, 9.0f, -1.0f, -1.0f, -1.0f, -1.0f},
                              {0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f}};
  std::vector<kerneltest::Shape> filterShapes;
  for (int w : {3, 4, 11, 38}) filterShapes.push_back({w, 7, true});
  for (const Layout& l : {Layout{"Bgra8", 4, Bgra8}, Layout{"Gray8", 1, Gray8}, Layout{"Argb32f", 16, Argb32f}}) {
    for (const auto& f : filters) {
      std::array<float, 9> k;
      std::copy(f, f + 9, k.begin());
      add(std::string(l.name) + " 3x3", l.bpp, l.format, l.format, 0, -1, IsFloatLayout(l), -1.0f, 2.0f, filterShapes,
          [k](const CImageBuffer& a, CImageBuffer& b) { return Filter3x3(a, b, k.data()); });
    }
  }

  // The edge-replicating 3 x 3, alpha filtered or kept, on the shared shapes
  // (rows of one pixel and of one row among them).
  for (const Layout& l : {Layout{"Bgra8", 4, Bgra8}, Layout{"Argb8", 4, Argb8}, Layout{"Gray8", 1, Gray8},
                          Layout{"Bgra32f", 16, Bgra32f}, Layout{"Argb32f", 16, Argb32f}}) {
    for (bool keepAlpha : {false, true}) {
      std::array<float, 9> k;
      std::copy(filters[1], filters[1] + 9, k.begin());
      add(std::string(l.name) + " 3x3 replicated" + (keepAlpha ? " alpha kept" : ""), l.bpp, l.format, l.format, 2, 1,
          IsFloatLayout(l), -1.0f, 2.0f, {}, [k, keepAlpha](const CImageBuffer& a, CImageBuffer& b) {
            return Filter3x3Replicate(a, b, k.data(), keepAlpha, nullptr);
          });
    }
  }

  // Cubic resizes up, down and across, of a rectangle inside the source
  // onto one inside the destination.
  struct Resize {
    int sw, sh, dw, dh;
  };
  const Resize resizes[] = {{1, 1, 3, 2},   {7, 5, 13, 11}, {33, 9, 17, 4},
                            {9, 17, 9, 17}, {2, 3, 37, 5},  {41, 7, 3, 29}};
  for (const Layout& l : kResizeLayouts) {
    for (const Resize& z : resizes) {
      add(std::string(l.name) + " resize " + std::to_string(z.sw) + "x" + std::to_string(z.sh) + " to " +
              std::to_string(z.dw) + "x" + std::to_string(z.dh),
          l.bpp, l.format, l.format, z.dw - z.sw - 1, z.dh - z.sh - 1, IsFloatLayout(l), -0.1f, 1.1f,
          BothWays(z.sw + 3, z.sh + 2), [z](const CImageBuffer& a, CImageBuffer& b) {
            return ResizeRegion(a, b, 2, 1, 2 + z.sw, 1 + z.sh, 1, 1, 1 + z.dw, 1 + z.dh);
          });
    }
  }

  // The unsharp mix at the gains of the effect's ends and between, on the
  // shared shapes: a blurred picture stands in as a second random image.
  for (int format : {Bgra8, Argb8}) {
    for (int gain : {1, 4999, 10000, 20000}) {
      cases.push_back({"unsharp " + std::to_string(format) + " gain " + std::to_string(gain),
                       [=](const kerneltest::Shape& shape, uint32_t seed) {
                         TestImage src(shape.width, shape.height, 4, format, shape.negativeStride);
                         TestImage blur(shape.width, shape.height, 4, format, !shape.negativeStride);
                         TestImage dst(shape.width, shape.height, 4, format, shape.negativeStride);
                         src.FillRandom(seed);
                         blur.FillRandom(seed + 1);
                         dst.FillRandom(seed + 2);
                         EXPECT_TRUE(UnsharpMix8(src.image, blur.image, dst.image, gain));
                         return dst.Bytes();
                       }});
    }
  }
  return cases;
}

INSTANTIATE_TYPED_TEST_SUITE_P(Filter, KernelLevels, FilterLevels);

}  // namespace
