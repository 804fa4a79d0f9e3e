#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/MixKernels.h"
#include "library/image/MixOps.h"

namespace {

using testimage::TestImage;
using Bytes4 = std::array<uint8_t, 4>;
using Floats4 = std::array<float, 4>;

Bytes4 Px(const TestImage& im, int x, int y) {
  Bytes4 p;
  std::memcpy(p.data(), im.Pixel(x, y), 4);
  return p;
}
Floats4 Fx(const TestImage& im, int x, int y) {
  Floats4 p;
  std::memcpy(p.data(), im.Pixel(x, y), 16);
  return p;
}

// ---------------------------------------------------------------------------
// MixImages

TEST(MixImages, EightBitWeightsRoundAndLimit) {
  struct Case {
    float wa, wb;
    uint8_t a, b, expect;
  } cases[] = {
      {0.5f, 0.5f, 255, 255, 255},  // 128 + 128 > 255: limited
      {0.5f, 0.5f, 100, 200, 150},  // floor((100 x 128 + 200 x 128) / 255)
      {0.25f, 0.25f, 255, 255, 128}, {1.0f, 1.0f, 200, 100, 255}, {1.0f, 0.0f, 77, 200, 77},
      {0.0f, 0.0f, 77, 200, 0},      {-3.0f, 7.0f, 10, 20, 20},  // weights limited to 0 and 255
      {0.001f, 0.0f, 255, 0, 0},                                 // trunc(0.255 + 0.5) = 0
      {0.002f, 0.0f, 255, 0, 1},                                 // trunc(0.51 + 0.5) = 1
  };
  for (auto [format, bpp] : {std::pair{Bgra8, 4}, std::pair{Argb8, 4}, std::pair{Gray8, 1}}) {
    for (const Case& c : cases) {
      TestImage a(3, 2, bpp, format), b(3, 2, bpp, format), d(3, 2, bpp, format);
      const uint8_t pa[4] = {c.a, c.a, c.a, c.a}, pb[4] = {c.b, c.b, c.b, c.b};
      a.FillPixel(pa);
      b.FillPixel(pb);
      ASSERT_TRUE(MixImages(a.view, b.view, d.view, c.wa, c.wb));
      for (int ch = 0; ch < bpp; ++ch) EXPECT_EQ(d.Pixel(2, 1)[ch], c.expect) << format << " " << c.wa << " " << c.wb;
      EXPECT_TRUE(d.OutsideUntouched());
    }
  }
}

TEST(MixImages, FloatWeightsClampAndLimit) {
  struct Case {
    float wa, wb, a, b, expect;
  } cases[] = {
      {1.5f, -0.2f, 0.75f, 0.5f, 0.75f},  // weights 1 and 0
      {0.7f, 0.6f, 1.0f, 1.0f, 1.0f},     // above 1.0 becomes 1.0
      {0.7f, 0.6f, -1.0f, 0.0f, -0.7f},   // no lower limit
      {0.5f, 0.5f, 3.0f, 0.0f, 1.5f},     // weights sum to 1: no limit
      {0.5f, 0.25f, 0.5f, 1.0f, 0.5f},
  };
  for (auto [format, bpp] : {std::pair{Bgra32f, 16}, std::pair{Argb32f, 16}, std::pair{Gray32f, 4}}) {
    for (const Case& c : cases) {
      TestImage a(2, 2, bpp, format), b(2, 2, bpp, format), d(2, 2, bpp, format);
      const float pa[4] = {c.a, c.a, c.a, c.a}, pb[4] = {c.b, c.b, c.b, c.b};
      a.FillPixel(pa);
      b.FillPixel(pb);
      ASSERT_TRUE(MixImages(a.view, b.view, d.view, c.wa, c.wb));
      for (int ch = 0; ch < bpp / 4; ++ch) {
        EXPECT_FLOAT_EQ(d.FloatPixel(1, 1)[ch], c.expect) << format << " " << c.wa << " " << c.wb;
      }
    }
  }
}

TEST(MixImages, CommonAreaOfAllThreeAndInPlace) {
  TestImage a(5, 3, 4, Bgra8), b(4, 4, 4, Bgra8), d(6, 2, 4, Bgra8);
  a.FillRandom(1);
  b.FillRandom(2);
  ASSERT_TRUE(MixImages(a.view, b.view, d.view, 1.0f, 0.0f));
  EXPECT_EQ(Px(d, 3, 1), Px(a, 3, 1));
  EXPECT_EQ(*d.Pixel(4, 0), testimage::kMarker);
  EXPECT_TRUE(d.OutsideUntouched());
  // The destination may be one of the sources.
  ASSERT_TRUE(MixImages(a.view, b.view, a.view, 0.0f, 1.0f));
  EXPECT_EQ(Px(a, 2, 2), Px(b, 2, 2));
}

TEST(MixImages, RefusesBadInputWithoutWriting) {
  TestImage a(3, 2, 4, Bgra8), b(3, 2, 4, Bgra8), d(3, 2, 4, Bgra8), gray(3, 2, 1, Gray8), wide(3, 2, 16, Bgra32f),
      odd(3, 2, 3, 2);
  a.FillRandom(3);
  b.FillRandom(4);
  const auto before = d.Bytes();
  EXPECT_FALSE(MixImages(a.view, b.view, d.view, NAN, 0.5f));
  EXPECT_FALSE(MixImages(a.view, b.view, d.view, 0.5f, NAN));
  EXPECT_FALSE(MixImages(a.view, gray.view, d.view, 0.5f, 0.5f));  // b narrower than a's pixels
  EXPECT_FALSE(MixImages(a.view, b.view, gray.view, 0.5f, 0.5f));
  EXPECT_FALSE(MixImages(wide.view, a.view, d.view, 0.5f, 0.5f));
  EXPECT_FALSE(MixImages(odd.view, odd.view, odd.view, 0.5f, 0.5f));  // format code 2 is not used
  EXPECT_EQ(d.Bytes(), before);
  EXPECT_TRUE(gray.OutsideUntouched());
}

// ---------------------------------------------------------------------------
// MultiplyByColor

TEST(MultiplyByColor, EightBitFactorsBecomeBytes) {
  const float factors[4] = {1.0f, 0.5f, 0.0f, 1.0f};  // bytes 255, 127, 0, 255
  for (int format : {Bgra8, Argb8}) {
    TestImage s(3, 2, 4, format), d(3, 2, 4, format);
    s.FillPixel(Bytes4{200, 200, 200, 200}.data());
    ASSERT_TRUE(MultiplyByColor(s.view, d.view, factors));
    // m(200 x 255) = 200, m(200 x 127) = 99
    EXPECT_EQ(Px(d, 2, 1), (Bytes4{200, 99, 0, 200})) << format;
    EXPECT_TRUE(d.OutsideUntouched());
  }
  // trunc(f x 255): 0.999 gives 254, a hair above 1 still 255.
  TestImage s(1, 1, 4, Bgra8), d(1, 1, 4, Bgra8);
  s.FillPixel(Bytes4{255, 255, 255, 255}.data());
  const float edges[4] = {0.999f, 1.0001f, -0.001f, 0.5f};
  ASSERT_TRUE(MultiplyByColor(s.view, d.view, edges));
  EXPECT_EQ(Px(d, 0, 0), (Bytes4{254, 255, 0, 127}));
}

TEST(MultiplyByColor, FloatFactorsAreNotClamped) {
  TestImage s(2, 2, 16, Argb32f), d(2, 2, 16, Argb32f);
  s.FillPixel(Floats4{0.5f, 1.0f, 0.25f, -1.0f}.data());
  const float factors[4] = {2.0f, 0.5f, -1.0f, 3.0f};
  ASSERT_TRUE(MultiplyByColor(s.view, d.view, factors));
  EXPECT_EQ(Fx(d, 1, 1), (Floats4{1.0f, 0.5f, -0.25f, -3.0f}));
}

TEST(MultiplyByColor, RefusesFactorsWhoseByteWouldWrap) {
  TestImage s(2, 2, 4, Bgra8), d(2, 2, 4, Bgra8), gray(2, 2, 1, Gray8);
  s.FillRandom(5);
  const auto before = d.Bytes();
  for (float bad : {1.5f, -0.5f, 2.0f, NAN, INFINITY}) {
    const float factors[4] = {0.5f, bad, 0.5f, 0.5f};
    EXPECT_FALSE(MultiplyByColor(s.view, d.view, factors)) << bad;
  }
  const float ok[4] = {1, 1, 1, 1};
  EXPECT_FALSE(MultiplyByColor(s.view, gray.view, ok));
  EXPECT_FALSE(MultiplyByColor(gray.view, gray.view, ok));
  EXPECT_FALSE(MultiplyByColor(s.view, d.view, nullptr));
  EXPECT_EQ(d.Bytes(), before);
}

// ---------------------------------------------------------------------------
// Alpha compositing

struct CompositeCase {
  const char* what;
  int format;
  bool premultiplied;
  Bytes4 over, under, expect;
};

TEST(AlphaComposite, EightBitArithmeticPerFormat) {
  const CompositeCase cases[] = {
      {"opaque over", Bgra8, false, {10, 20, 30, 255}, {90, 80, 70, 60}, {10, 20, 30, 255}},
      {"transparent over opaque", Bgra8, false, {10, 20, 30, 0}, {90, 80, 70, 255}, {90, 80, 70, 255}},
      {"half over opaque", Bgra8, false, {200, 100, 50, 128}, {10, 20, 30, 255}, {104, 59, 39, 255}},
      {"transparent over half", Bgra8, false, {10, 20, 30, 0}, {200, 100, 50, 128}, {100, 50, 25, 128}},
      {"premultiplied", Bgra8, true, {200, 200, 200, 128}, {100, 100, 100, 255}, {249, 249, 249, 255}},
      {"premultiplied saturates", Bgra8, true, {250, 250, 250, 10}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"premultiplied transparent over", Bgra8, true, {0, 0, 0, 0}, {90, 80, 70, 60}, {90, 80, 70, 60}},
      // Alpha first: one exact division of the sum, so the results differ.
      {"alpha first, half over opaque", Argb8, false, {128, 50, 100, 200}, {255, 30, 20, 10}, {255, 40, 60, 105}},
      {"alpha first, opaque over", Argb8, false, {255, 30, 20, 10}, {77, 1, 2, 3}, {255, 30, 20, 10}},
      {"alpha first, transparent over", Argb8, false, {0, 30, 20, 10}, {255, 1, 2, 3}, {255, 1, 2, 3}},
      {"alpha first, premultiplied", Argb8, true, {128, 200, 200, 200}, {255, 100, 100, 100}, {255, 249, 249, 249}},
      // Every format but the float ones and Argb8 takes the Bgra8 arithmetic.
      {"unknown 4-byte format", 5, true, {200, 200, 200, 128}, {100, 100, 100, 255}, {249, 249, 249, 255}},
  };
  for (const CompositeCase& c : cases) {
    TestImage over(3, 2, 4, c.format), under(3, 2, 4, c.format), dst(4, 3, 4, c.format);
    over.FillPixel(c.over.data());
    under.FillPixel(c.under.data());
    ASSERT_TRUE(AlphaComposite(dst.view, over.view, under.view, c.premultiplied)) << c.what;
    EXPECT_EQ(Px(dst, 2, 1), c.expect) << c.what;
    EXPECT_EQ(Px(dst, 3, 1), (Bytes4{testimage::kMarker, testimage::kMarker, testimage::kMarker, testimage::kMarker}));
    EXPECT_TRUE(dst.OutsideUntouched());
  }
}

TEST(AlphaComposite, FloatArithmeticIsNotClamped) {
  struct Case {
    const char* what;
    int format;
    bool premultiplied;
    Floats4 over, under, expect;
  } cases[] = {
      {"over", Bgra32f, false, {0.25f, 0.5f, 0.75f, 0.5f}, {1.0f, 0.5f, 0.0f, 1.0f}, {0.625f, 0.5f, 0.375f, 1.0f}},
      {"premultiplied",
       Bgra32f,
       true,
       {0.25f, 0.5f, 0.75f, 0.5f},
       {1.0f, 0.5f, 0.0f, 1.0f},
       {0.75f, 0.75f, 0.75f, 1.0f}},
      {"alpha first",
       Argb32f,
       false,
       {0.5f, 0.25f, 0.5f, 0.75f},
       {1.0f, 1.0f, 0.5f, 0.0f},
       {1.0f, 0.625f, 0.5f, 0.375f}},
      {"alpha first premultiplied",
       Argb32f,
       true,
       {0.5f, 0.25f, 0.5f, 0.75f},
       {1.0f, 1.0f, 0.5f, 0.0f},
       {1.0f, 0.75f, 0.75f, 0.75f}},
      {"out of range", Bgra32f, false, {2.0f, 0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {3.0f, -1.0f, -1.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    TestImage over(2, 2, 16, c.format), under(2, 2, 16, c.format), dst(2, 2, 16, c.format);
    over.FillPixel(c.over.data());
    under.FillPixel(c.under.data());
    ASSERT_TRUE(AlphaComposite(dst.view, over.view, under.view, c.premultiplied)) << c.what;
    EXPECT_EQ(Fx(dst, 1, 1), c.expect) << c.what;
  }
}

TEST(AlphaCompositeFrames, WalksNegativeStridesUpwardsAndRefusesMisfits) {
  // Rows of the over record run backwards in memory; the result must be the
  // same as compositing the rows in the record's order.
  TestImage over(3, 3, 4, Bgra8), under(3, 3, 4, Bgra8), dst(3, 3, 4, Bgra8), expect(3, 3, 4, Bgra8);
  over.FillRandom(6);
  under.FillRandom(7);
  FrameRecord a{}, b{}, d{};
  over.view.ToFrame(&a);
  under.view.ToFrame(&b);
  dst.view.ToFrame(&d);
  a.data += 2 * a.stride;
  a.stride = -a.stride;
  ASSERT_TRUE(AlphaCompositeFrames(&a, &b, &d, false));
  for (int y = 0; y < 3; ++y) {
    // Row y of the record is row 2 - y of the image.
    CImageBuffer overRow, underRow, expectRow;
    overRow.Attach(over.Pixel(0, 2 - y), over.Stride(), 3, 1, 4, Bgra8, false);
    underRow.Attach(under.Pixel(0, y), under.Stride(), 3, 1, 4, Bgra8, false);
    expectRow.Attach(expect.Pixel(0, y), expect.Stride(), 3, 1, 4, Bgra8, false);
    ASSERT_TRUE(AlphaComposite(expectRow, overRow, underRow, false));
    EXPECT_EQ(std::memcmp(dst.Pixel(0, y), expect.Pixel(0, y), 12), 0) << y;
  }

  TestImage gray(3, 3, 1, Gray8), grayf(3, 3, 4, Gray32f), f(3, 3, 16, Bgra32f);
  const auto before = dst.Bytes();
  FrameRecord g{}, gf{}, ff{};
  gray.view.ToFrame(&g);
  grayf.view.ToFrame(&gf);
  f.view.ToFrame(&ff);
  EXPECT_FALSE(AlphaCompositeFrames(&g, &g, &g, false));  // no alpha to lay over
  EXPECT_FALSE(AlphaCompositeFrames(&gf, &gf, &gf, false));
  EXPECT_FALSE(AlphaCompositeFrames(&ff, &b, &d, false));  // float over 8-bit rows
  EXPECT_FALSE(AlphaCompositeFrames(&b, &ff, &d, false));
  EXPECT_FALSE(AlphaCompositeFrames(&b, &b, &g, false));
  EXPECT_FALSE(AlphaCompositeFrames(nullptr, &b, &d, false));
  EXPECT_FALSE(AlphaCompositeFrames(&b, nullptr, &d, false));
  EXPECT_FALSE(AlphaCompositeFrames(&b, &b, nullptr, false));
  FrameRecord empty = b;
  empty.data = nullptr;
  EXPECT_FALSE(AlphaCompositeFrames(&b, &empty, &d, false));
  empty = b;
  empty.width = 0;
  EXPECT_FALSE(AlphaCompositeFrames(&b, &empty, &d, false));
  // A stride that is not a whole number of pixels puts rows between pixels.
  FrameRecord skewed = b;
  skewed.stride += 2;
  EXPECT_FALSE(AlphaCompositeFrames(&b, &skewed, &d, false));
  EXPECT_EQ(dst.Bytes(), before);
}

// ---------------------------------------------------------------------------
// PremultiplyAlpha

TEST(PremultiplyAlpha, MultipliesColoursByAlphaAndKeepsAlpha) {
  struct Case {
    int format;
    Bytes4 in, out;
  } cases[] = {
      {Bgra8, {255, 128, 0, 128}, {128, 64, 0, 128}}, {Bgra8, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {Bgra8, {255, 17, 200, 0}, {0, 0, 0, 0}},       {Argb8, {128, 255, 128, 0}, {128, 128, 64, 0}},
      {Argb8, {1, 255, 254, 128}, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    TestImage s(3, 2, 4, c.format), d(3, 2, 4, c.format);
    s.FillPixel(c.in.data());
    ASSERT_TRUE(PremultiplyAlpha(s.view, d.view));
    EXPECT_EQ(Px(d, 2, 1), c.out) << c.format;
    EXPECT_TRUE(d.OutsideUntouched());
    ASSERT_TRUE(PremultiplyAlpha(s.view, s.view));  // in place
    EXPECT_EQ(Px(s, 0, 0), c.out) << c.format;
  }
  TestImage fb(1, 1, 16, Bgra32f), fa(1, 1, 16, Argb32f);
  fb.FillPixel(Floats4{1.0f, 0.5f, 2.0f, 0.5f}.data());
  fa.FillPixel(Floats4{0.5f, 1.0f, 0.5f, -2.0f}.data());
  ASSERT_TRUE(PremultiplyAlpha(fb.view, fb.view));
  ASSERT_TRUE(PremultiplyAlpha(fa.view, fa.view));
  EXPECT_EQ(Fx(fb, 0, 0), (Floats4{0.5f, 0.25f, 1.0f, 0.5f}));
  EXPECT_EQ(Fx(fa, 0, 0), (Floats4{0.5f, 0.5f, 0.25f, -1.0f}));

  TestImage gray(2, 2, 1, Gray8), narrow(2, 2, 4, Bgra8);
  EXPECT_FALSE(PremultiplyAlpha(gray.view, gray.view));
  EXPECT_FALSE(PremultiplyAlpha(fb.view, narrow.view));
}

// ---------------------------------------------------------------------------
// Every level against the reference

struct MixLevels {
  static const KernelFamilyBase& Family() { return kernels::g_mix; }
  static std::vector<kerneltest::LevelCase> Cases();
};

std::vector<kerneltest::LevelCase> MixLevels::Cases() {
  std::vector<kerneltest::LevelCase> cases;
  // Three fresh random images of one layout: a (bottom-up when the shape
  // says so), b, and the destination d (the other way up); the result is
  // d's bytes, then a's.
  auto check = [&](std::string what, int format, int bpp,
                   std::function<bool(CImageBuffer&, CImageBuffer&, CImageBuffer&)> run) {
    cases.push_back({what + " " + std::to_string(format), [=](const kerneltest::Shape& s, uint32_t seed) {
                       TestImage a(s.width, s.height, bpp, format, s.negativeStride),
                           b(s.width, s.height, bpp, format), d(s.width, s.height, bpp, format, !s.negativeStride);
                       a.FillRandom(seed);
                       b.FillRandom(seed + 7);
                       d.FillRandom(seed + 13);
                       EXPECT_TRUE(run(a.view, b.view, d.view)) << what;
                       std::vector<uint8_t> out = d.Bytes();
                       out.insert(out.end(), a.Bytes().begin(), a.Bytes().end());
                       return out;
                     }});
  };
  for (auto weights : {std::pair{0.5f, 0.5f}, std::pair{0.3f, 0.9f}, std::pair{1.0f, 1.0f}, std::pair{0.2f, 0.1f}}) {
    const float wa = weights.first, wb = weights.second;
    for (auto [format, bpp] :
         {std::pair{Bgra8, 4}, std::pair{Gray8, 1}, std::pair{Bgra32f, 16}, std::pair{Gray32f, 4}}) {
      check("mix " + std::to_string(wa) + " " + std::to_string(wb), format, bpp,
            [=](auto& a, auto& b, auto& d) { return MixImages(a, b, d, wa, wb); });
    }
  }
  static constexpr float kFactors[4] = {0.3f, 1.0f, 0.0f, 0.77f};
  check("multiply", Argb8, 4, [](auto& a, auto&, auto& d) { return MultiplyByColor(a, d, kFactors); });
  check("multiply float", Bgra32f, 16, [](auto& a, auto&, auto& d) { return MultiplyByColor(a, d, kFactors); });
  for (bool premultiplied : {false, true}) {
    const std::string p = premultiplied ? " premultiplied" : "";
    for (auto [format, bpp] :
         {std::pair{Bgra8, 4}, std::pair{Argb8, 4}, std::pair{Bgra32f, 16}, std::pair{Argb32f, 16}}) {
      check("composite" + p, format, bpp,
            [=](auto& a, auto& b, auto& d) { return AlphaComposite(d, a, b, premultiplied); });
      check("composite in place" + p, format, bpp,
            [=](auto& a, auto& b, auto&) { return AlphaComposite(a, a, b, premultiplied); });
    }
  }
  for (auto [format, bpp] :
       {std::pair{Bgra8, 4}, std::pair{Argb8, 4}, std::pair{Bgra32f, 16}, std::pair{Argb32f, 16}}) {
    check("premultiply", format, bpp, [](auto& a, auto&, auto& d) { return PremultiplyAlpha(a, d); });
    check("premultiply in place", format, bpp, [](auto& a, auto&, auto&) { return PremultiplyAlpha(a, a); });
  }
  return cases;
}

INSTANTIATE_TYPED_TEST_SUITE_P(Mix, KernelLevels, MixLevels);

// Every pair of bytes through the fast 8-bit kernels, not only random ones.
TEST(MixKernelLevels, CoverEveryAlphaPairExhaustively) {
  // 256 x 256 pixels: over alpha = x, under alpha = y; colours vary too.
  const int n = 256;
  TestImage over(n, n, 4, Bgra8), under(n, n, 4, Bgra8);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const uint8_t o[4] = {uint8_t(x * 7 + y), uint8_t(255 - y), uint8_t(x ^ y), uint8_t(x)};
      const uint8_t u[4] = {uint8_t(y * 3 + x), uint8_t(255 - x), uint8_t(x + y), uint8_t(y)};
      std::memcpy(over.Pixel(x, y), o, 4);
      std::memcpy(under.Pixel(x, y), u, 4);
    }
  }
  auto run = [&](int format, bool premultiplied) {
    over.view.format = under.view.format = format;
    TestImage d(n, n, 4, format);
    EXPECT_TRUE(AlphaComposite(d.view, over.view, under.view, premultiplied));
    std::vector<uint8_t> out = d.Bytes();
    TestImage p(n, n, 4, format), m(n, n, 4, format);
    EXPECT_TRUE(PremultiplyAlpha(over.view, p.view));
    EXPECT_TRUE(MixImages(over.view, under.view, m.view, (format == Bgra8 ? 0.6f : 0.4f), 0.7f));
    out.insert(out.end(), p.Bytes().begin(), p.Bytes().end());
    out.insert(out.end(), m.Bytes().begin(), m.Bytes().end());
    return out;
  };
  for (int format : {Bgra8, Argb8}) {
    for (bool premultiplied : {false, true}) {
      std::vector<uint8_t> expected;
      {
        ScopedKernelLevel reference(KernelLevel::Reference);
        expected = run(format, premultiplied);
      }
      for (KernelLevel level : kerneltest::FastLevels(kernels::g_mix)) {
        ScopedKernelLevel bound(level);
        EXPECT_EQ(testimage::FirstDifference(run(format, premultiplied), expected), -1)
            << format << " " << premultiplied << " " << KernelLevelName(level);
      }
    }
  }
}

}  // namespace
