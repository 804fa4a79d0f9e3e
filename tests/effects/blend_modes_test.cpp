#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "TestFrames.h"
#include "library/effects/BlendModes.h"
#include "library/image/ColorOps.h"

namespace {

TEST(BlendModes, EightBitCheckValues) {
  struct Case {
    const char* mode;
    int (*f)(int, int);
    int a, b, expect;
  } cases[] = {
      {"Screen", BlendScreen8u, 0, 0, 1},          {"Screen", BlendScreen8u, 255, 255, 255},
      {"Multiply", BlendMultiply8u, 255, 255, 254}, {"Multiply", BlendMultiply8u, 100, 128, 50},
      {"Pop", BlendPop8u, 200, 100, 244},          {"Pop", BlendPop8u, 10, 10, 0},
      {"Pop", BlendPop8u, 255, 255, 255},          {"Negation", BlendNegation8u, 200, 100, 210},
      {"Negation", BlendNegation8u, 100, 100, 200}, {"Color Dodge", BlendColorDodge8u, 128, 128, 255},
      {"Color Dodge", BlendColorDodge8u, 100, 255, 255}, {"Color Dodge", BlendColorDodge8u, 100, 100, 165},
      {"Color Burn", BlendColorBurn8u, 128, 200, 93},  // (-127 x 256) / 200 = -162, + 255
      {"Color Burn", BlendColorBurn8u, 0, 100, 0},     {"Color Burn", BlendColorBurn8u, 200, 0, 0},
      {"Color Burn", BlendColorBurn8u, 255, 1, 255},   {"Lighten", BlendLighten8u, 3, 9, 9},
      {"Darken", BlendDarken8u, 3, 9, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.f(c.a, c.b), c.expect) << c.mode << " " << c.a << " " << c.b;
}

TEST(BlendModes, FloatCheckValues) {
  struct Case {
    const char* mode;
    float (*f)(float, float);
    float a, b, expect;
  } cases[] = {
      {"Pop", BlendPop32f, 0.1f, 0.1f, 0.0f},          {"Pop", BlendPop32f, 0.5f, 0.25f, 0.25f},
      {"Pop", BlendPop32f, 0.9f, 0.9f, 1.0f},          {"Negation", BlendNegation32f, 0.8f, 0.4f, 0.8f},
      {"Screen", BlendScreen32f, 0.5f, 0.5f, 0.75f},   {"Multiply", BlendMultiply32f, 0.5f, 0.5f, 0.25f},
      {"Color Dodge", BlendColorDodge32f, 0.25f, 0.5f, 0.5f}, {"Color Dodge", BlendColorDodge32f, 0.5f, 0.5f, 1.0f},
      {"Color Dodge", BlendColorDodge32f, 0.1f, 1.0f, 1.0f}, {"Color Burn", BlendColorBurn32f, 0.75f, 0.5f, 0.5f},
      {"Color Burn", BlendColorBurn32f, 0.5f, 0.5f, 0.0f},  {"Color Burn", BlendColorBurn32f, 0.9f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.f(c.a, c.b), c.expect) << c.mode << " " << c.a << " " << c.b;
  // Equal values: Lighten and Darken return the gradient's (here -0).
  EXPECT_TRUE(std::signbit(BlendLighten32f(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(BlendDarken32f(0.0f, -0.0f)));
}

// An image view of a test frame.
struct FrameView : CImageBuffer {
  explicit FrameView(TestFrame& f) {
    FrameRecord r = f.Record();
    AttachFrame(&r);
  }
};

// The strength runs from Blend 1 (ramp full) to Blend 2 (ramp 0): with 1 and
// 0 in 8-bit, K1 = 256 and K2 = 0, so the strength is the ramp itself.
TEST(BlendModes, StrengthMapAndMaskMix) {
  TestFrame r8(256, 1, Gray8), rf(3, 1, Gray32f);
  for (int i = 0; i < 256; ++i) r8.Set(i, 0, 0, i);
  FrameView v8(r8);
  ASSERT_TRUE(MapBlendAmount(&v8, 1.0f, 0.0f));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r8.Get(i, 0, 0), i);
  ASSERT_TRUE(MapBlendAmount(&v8, 0.5001f, 0.5001f));  // K = 128 both: (255 x 128) >> 8
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r8.Get(i, 0, 0), 127);
  rf.Set(0, 0, 0, 1.0), rf.Set(1, 0, 0, 0.0), rf.Set(2, 0, 0, 0.25);
  FrameView vf(rf);
  ASSERT_TRUE(MapBlendAmount(&vf, 0.8f, 0.2f));
  EXPECT_FLOAT_EQ(rf.Get(0, 0, 0), 0.8f);
  EXPECT_FLOAT_EQ(rf.Get(1, 0, 0), 0.2f);
  EXPECT_FLOAT_EQ(rf.Get(2, 0, 0), 0.35f);
  TestFrame rgb(1, 1, Bgra8);
  FrameView wrong(rgb);
  EXPECT_FALSE(MapBlendAmount(&wrong, 1.0f, 0.0f));

  // Hues mix as plain numbers: 0.95 and 0.05 half and half give 0.5.
  TestFrame a(1, 1, Gray32f), b(1, 1, Gray32f), m(1, 1, Gray32f), out(1, 1, Gray32f);
  a.Set(0, 0, 0, 0.95), b.Set(0, 0, 0, 0.05), m.Set(0, 0, 0, 0.5);
  FrameView va(a), vb(b), vm(m), vo(out);
  ASSERT_TRUE(MixByMask(&va, &vb, &vm, &vo));
  EXPECT_FLOAT_EQ(out.Get(0, 0, 0), 0.5f);
  // 8-bit: (a m + (255 - m) b) >> 8.
  TestFrame a8(1, 1, Gray8), b8(1, 1, Gray8), m8(1, 1, Gray8), o8(1, 1, Gray8);
  a8.Set(0, 0, 0, 200), b8.Set(0, 0, 0, 100), m8.Set(0, 0, 0, 255);
  FrameView wa(a8), wb(b8), wm(m8), wo(o8);
  ASSERT_TRUE(MixByMask(&wa, &wb, &wm, &wo));
  EXPECT_EQ(o8.Get(0, 0, 0), 199);
}

// Mixing two layers by a ramp: the plus composite for Bgra8 (exact where
// the layers agree), the opaque composite's shift for Argb8 (a step darker).
TEST(BlendModes, MixLayersByRampPerFormat) {
  for (int format : {Bgra8, Argb8}) {
    TestFrame first(2, 1, format), second(2, 1, format), out(2, 1, format), ramp(2, 1, Gray8), scratch(2, 1, Gray8);
    first.Fill({200, 200, 200, 200});
    second.Fill({200, 200, 200, 200});
    ramp.Set(0, 0, 0, 0), ramp.Set(1, 0, 0, 100);
    FrameView f(first), s(second), o(out), r(ramp), sc(scratch);
    ASSERT_TRUE(MixLayersByRamp(&r, &f, &s, &o, &sc));
    const int colour = format == Bgra8 ? 0 : 1;
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(out.Get(x, 0, colour), format == Bgra8 ? 200 : 199) << format << " " << x;
      EXPECT_EQ(out.Get(x, 0, AlphaOf(format)), 255);
    }
    EXPECT_EQ(first.Get(1, 0, AlphaOf(format)), 100);   // the ramp in first's alpha
    EXPECT_EQ(second.Get(1, 0, AlphaOf(format)), 155);  // its inverse in second's
  }
  TestFrame f(1, 1, Bgra8), g(1, 1, Bgra8);
  FrameView fv(f), gv(g);
  EXPECT_FALSE(MixLayersByRamp(nullptr, &fv, &gv, &fv, &gv));
}

TEST(BlendModes, ApplyBlendMode) {
  // Full strength: Normal gives the gradient, Multiply the product; the
  // picture's alpha becomes 1 - strength.
  for (auto [mode, expect] : {std::pair{kBlendNormal, 100}, std::pair{kBlendMultiply, (200 * 100) >> 8}}) {
    TestFrame picture(3, 2, Bgra8), gradient(3, 2, Bgra8), result(3, 2, Bgra8), ramp(3, 2, Gray8),
        scratch(3, 2, Gray8);
    picture.Fill({200, 200, 200, 255});
    gradient.Fill({100, 100, 100, 9});
    ramp.Fill({255});
    FrameView p(picture), g(gradient), r(result), m(ramp), s(scratch);
    ASSERT_TRUE(ApplyBlendMode(mode, &p, &g, &r, &m, &s, 1.0f, 0.0f)) << mode;
    EXPECT_EQ(result.Get(2, 1, 0), expect) << mode;
    EXPECT_EQ(result.Get(2, 1, 3), 255);
    EXPECT_EQ(picture.Get(2, 1, 3), 0);
    EXPECT_EQ(picture.Get(2, 1, 0), 200);
  }
  // Hue: the picture's saturation and value with the two hues mixed as
  // numbers: 0.95 and 0.05 at strength 0.5 give 0.5.
  TestFrame hsvP(1, 1, Bgra32f), hsvG(1, 1, Bgra32f), picture(1, 1, Bgra32f), gradient(1, 1, Bgra32f),
      result(1, 1, Bgra32f), check(1, 1, Bgra32f), ramp(1, 1, Gray32f), scratch(1, 1, Gray32f);
  hsvP.Set(0, 0, 0, 0.95), hsvP.Set(0, 0, 1, 0.8), hsvP.Set(0, 0, 2, 0.6), hsvP.Set(0, 0, 3, 1.0);
  hsvG.Set(0, 0, 0, 0.05), hsvG.Set(0, 0, 1, 1.0), hsvG.Set(0, 0, 2, 1.0), hsvG.Set(0, 0, 3, 1.0);
  FrameView hp(hsvP), hg(hsvG), p(picture), g(gradient), r(result),
               c(check), m(ramp), s(scratch);
  ASSERT_TRUE(ConvertHsvToRgb(hp, p));
  ASSERT_TRUE(ConvertHsvToRgb(hg, g));
  ramp.Set(0, 0, 0, 1.0);
  ASSERT_TRUE(ApplyBlendMode(kBlendHue, &p, &g, &r, &m, &s, 0.5f, 0.0f));
  ASSERT_TRUE(ConvertRgbToHsv(r, c));
  EXPECT_NEAR(check.Get(0, 0, 0), 0.5, 1e-5);
  EXPECT_NEAR(check.Get(0, 0, 1), 0.8, 1e-5);
  EXPECT_NEAR(check.Get(0, 0, 2), 0.6, 1e-5);

  for (int mode : {10, -1}) EXPECT_FALSE(ApplyBlendMode(mode, &p, &g, &r, &m, &s, 1.0f, 1.0f)) << mode;
  EXPECT_FALSE(ApplyBlendMode(kBlendNormal, &p, nullptr, &r, &m, &s, 1.0f, 1.0f));
}

}  // namespace
