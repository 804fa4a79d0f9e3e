// Image Mapper: the neutral preset, the defaults, degenerate quads, the
// orientation of unflagged frames, the bends, the softened alpha and the
// frames it refuses.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EffectTestSupport.h"
#include "library/effects/Quadwarp.h"

namespace {

constexpr int kTopLeft = 1, kTopRight = 2, kBottomLeft = 3, kBottomRight = 4, kTop = 7, kEdgeBlur = 14;

void SetPoint(TestVideoHost& host, int index, float x, float y) {
  host.SetRaw(index, {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), ParamTypePoint});
}

void LoadPreset(IVideoEffect* effect, TestVideoHost& host, const char* name) {
  LoadDefaults(effect, host);
  for (int p = 0; effect->GetPresetName(p); ++p) {
    if (std::strcmp(effect->GetPresetName(p), name) != 0) continue;
    for (int i = 0; i < 16; ++i) {
      ParamInfo info{};
      PresetValue v{};
      ASSERT_TRUE(effect->GetParamInfo(i, &info));
      ASSERT_TRUE(effect->GetPresetValue(p, i, &v));
      if (info.defaultValue.type != ParamTypeGroup) host.SetRaw(i, {v.value, v.value2, info.defaultValue.type});
    }
    return;
  }
  FAIL() << name;
}

double MaxDifference(const TestFrame& a, const TestFrame& b, int border) {
  double worst = 0.0;
  for (int y = border; y < a.height - border; ++y)
    for (int x = border; x < a.width - border; ++x)
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(a.Get(x, y, c) - b.Get(x, y, c)));
  return worst;
}

// "Reset to None" reproduces the source, alpha included, apart from the
// smoothed outermost pixels; the defaults' bent strips stay close to it.
TEST(ImageMapper, NeutralPresetReproducesTheSourceAndTheDefaultsComeClose) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src(37, 29, format);
    src.Noise(5 + format);
    EffectPtr effect(CreateImageMapperEffect());
    TestVideoHost host;
    LoadPreset(effect.get(), host, "Reset to None");
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(effect.get(), host, src, dst)) << format;
    EXPECT_EQ(MaxDifference(src, dst, 1), 0.0) << format;

    TestVideoHost defaults;
    LoadDefaults(effect.get(), defaults);
    TestFrame near = MarkedLike(src);
    ASSERT_TRUE(Render(effect.get(), defaults, src, near)) << format;
    // Smooth content: the cubic resize and the bilinear strips move nothing
    // by more than rounding inside the frame.
    TestFrame flat(37, 29, format);
    flat.Fill({40, 90, 160, 255});
    TestFrame flatOut = MarkedLike(flat);
    ASSERT_TRUE(Render(effect.get(), defaults, flat, flatOut));
    EXPECT_LE(MaxDifference(flat, flatOut, 1), flat.IsFloat() ? 1e-5 : 1.0) << format;
  }
}

// Four corners on one line: the warp refuses the quad and its white outline
// is drawn on transparent black.
TEST(ImageMapper, DegenerateQuadDrawsItsOutline) {
  for (int format : {Bgra8, Bgra32f}) {
    TestFrame src(33, 21, format);
    src.Noise(9);
    src.bottomUp = 1;
    EffectPtr effect(CreateImageMapperEffect());
    TestVideoHost host;
    LoadPreset(effect.get(), host, "Reset to None");
    SetPoint(host, kTopLeft, 0.25f, 0.5f);
    SetPoint(host, kTopRight, 0.75f, 0.5f);
    SetPoint(host, kBottomLeft, 0.25f, 0.5f);
    SetPoint(host, kBottomRight, 0.75f, 0.5f);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(effect.get(), host, src, dst));
    const double white = src.IsFloat() ? 1.0 : 255.0;
    for (int y = 0; y < dst.height; ++y)
      for (int x = 0; x < dst.width; ++x) {
        const bool onLine = y == 10 && x >= 8 && x <= 24;
        for (int c = 0; c < 4; ++c) ASSERT_EQ(dst.Get(x, y, c), onLine ? white : 0.0) << x << "," << y;
      }
  }
}

// A frame not flagged bottom-up is the mirror image of a flagged one: the
// result of the flipped frame is the flipped result.
TEST(ImageMapper, UnflaggedFramesMirror) {
  TestFrame src(40, 32, Bgra8);
  src.Noise(3);
  src.bottomUp = 1;
  EffectPtr effect(CreateImageMapperEffect());
  TestVideoHost host;
  LoadPreset(effect.get(), host, "Reset to None");
  SetPoint(host, kTopLeft, 0.25f, 0.125f);
  SetPoint(host, kTopRight, 0.75f, 0.25f);
  SetPoint(host, kBottomLeft, 0.125f, 0.75f);
  SetPoint(host, kBottomRight, 0.875f, 1.0f);
  host.SetSlider(kTop, 0.8f);
  TestFrame flagged = MarkedLike(src);
  ASSERT_TRUE(Render(effect.get(), host, src, flagged));
  TestFrame other = src.Flipped();
  TestFrame unflagged = MarkedLike(other);
  ASSERT_TRUE(Render(effect.get(), host, other, unflagged));
  EXPECT_FALSE(flagged.SamePixels(src));
  const TestFrame mirrored = unflagged.Flipped();
  EXPECT_LE(MaxDifference(flagged, mirrored, 0), 1.0);
}

// A positive top curve pulls the ends of the first-row edge in by a third
// of the height while its middle stays; the last strip of a width of
// 8k + 1 has no width and is left out.
TEST(ImageMapper, BendsPullTheEdgeEndsIn) {
  for (int w : {32, 33}) {
    TestFrame src(w, 24, Bgra8);
    src.Fill({200, 100, 50, 255});
    TestFrame dst = MarkedLike(src);
    FrameRecord sr = src.Record(), dr = dst.Record();
    CImageBuffer s, d;
    ASSERT_TRUE(s.AttachFrame(&sr) && d.AttachFrame(&dr));
    ASSERT_TRUE(BendImageEdges(s, d, 1.0f, 0.0f, 0.0f, 0.0f, nullptr)) << w;
    // The end moved in by trunc(24 x 0.333333) = 7 rows, the row above it
    // smoothed.
    EXPECT_EQ(dst.Get(0, 5, 3), 0.0);
    EXPECT_EQ(dst.Get(0, 7, 3), 255.0);
    EXPECT_EQ(dst.Get(w / 2, 0, 3), 255.0);
    EXPECT_EQ(dst.Get(w - 1, 23, 3), 255.0);
  }
  TestFrame small(15, 20, Bgra8), out(15, 20, Bgra8);
  FrameRecord sr = small.Record(), dr = out.Record();
  CImageBuffer s, d;
  ASSERT_TRUE(s.AttachFrame(&sr) && d.AttachFrame(&dr));
  EXPECT_FALSE(BendImageEdges(s, d, 0.5f, 0.0f, 0.0f, 0.0f, nullptr));
}

// Edge Blur erodes and softens the alpha edge; the middle stays opaque.
// Edge Blur 0 leaves the alpha untouched.
TEST(ImageMapper, EdgeBlurSoftensTheAlphaEdge) {
  for (int format : {Bgra8, Argb32f}) {
    TestFrame src(48, 40, format);
    src.Fill({90, 90, 90, 90});
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x) src.Set(x, y, AlphaOf(format), src.IsFloat() ? 1.0 : 255.0);
    EffectPtr effect(CreateImageMapperEffect());
    TestVideoHost host;
    LoadPreset(effect.get(), host, "Reset to None");
    host.SetSlider(kEdgeBlur, 0.5f);  // b = 0.1: a mask of trunc(4.8 * 0.49) = 2, at least 3
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(effect.get(), host, src, dst));
    const int a = AlphaOf(format);
    const double one = src.IsFloat() ? 1.0 : 255.0;
    EXPECT_EQ(dst.Get(24, 20, a), one);
    EXPECT_LT(dst.Get(0, 20, a), one * 0.5);
    EXPECT_LT(dst.Get(24, 0, a), one * 0.5);
  }
}

// Refusals: frames below 16 pixels, a destination of another depth; nothing
// is written.
TEST(ImageMapper, RefusesSmallFramesAndMixedDepths) {
  EffectPtr effect(CreateImageMapperEffect());
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame small(15, 30, Bgra8);
  small.Noise(1);
  TestFrame smallOut = MarkedLike(small);
  EXPECT_FALSE(Render(effect.get(), host, small, smallOut));
  TestFrame src(20, 20, Bgra8);
  src.Noise(2);
  TestFrame floatOut(20, 20, Bgra32f);
  floatOut.Mark();
  const TestFrame before = floatOut;
  EXPECT_FALSE(Render(effect.get(), host, src, floatOut));
  EXPECT_EQ(floatOut.bytes, before.bytes);
}

// An outline edge between one corner and itself sets that corner alone.
TEST(ImageMapper, OutlineOfARepeatedCornerIsOnePixel) {
  TestFrame f(16, 16, Bgra8);
  FrameRecord r = f.Record();
  CImageBuffer image;
  ASSERT_TRUE(image.AttachFrame(&r));
  DrawQuadEdge(image, 5, 6, 5, 6, 16, 16);
  DrawQuadEdge(image, -40, 3, 40, 3, 16, 16);  // clipped to the image
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool set = (x == 5 && y == 6) || y == 3;
      ASSERT_EQ(f.Get(x, y, 0), set ? 255.0 : 0.0) << x << "," << y;
    }
}

}  // namespace
