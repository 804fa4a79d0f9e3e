// Spotlight: declarations, the mask profile, neutral settings, the order of
// the adjustments, the tracking Angle point, fields, orientation, blur and
// the failures that leave the destination untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "EffectTestSupport.h"
#include "library/effects/Spotlight.h"
#include "library/effects/SpotlightShape.h"
#include "library/image/SpotMask.h"

namespace {

struct Look {
  COLORREF color = 0xFFFFFF;
  float tint = 0.5f, color_ = 0.5f, brightness = 0.5f, clarity = 0.0f, blur = 0.0f;
};

struct Spot {
  float cx = 0.5f, cy = 0.5f, ax = 0.5f, ay = 0.5f;
  bool tracks = false;
  float size = 0.3f, feather = 0.2f;
  bool transparent = false;
  Look inside, outside;
};

ParamValue PointOf(float x, float y) { return {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), ParamTypePoint}; }
ParamValue CheckOf(bool on) { return {on ? 1u : 0u, 0, ParamTypeCheckbox}; }

void Apply(TestVideoHost& host, const Spot& s) {
  host.SetRaw(1, PointOf(s.cx, s.cy));
  host.SetRaw(2, PointOf(s.ax, s.ay));
  host.SetRaw(3, CheckOf(s.tracks));
  host.SetSlider(4, s.size);
  host.SetSlider(5, s.feather);
  host.SetRaw(6, CheckOf(s.transparent));
  for (int first : {9, 17}) {
    const Look& l = first == 9 ? s.inside : s.outside;
    host.SetColor(first, l.color);
    host.SetSlider(first + 1, l.tint);
    host.SetSlider(first + 2, l.color_);
    host.SetSlider(first + 3, l.brightness);
    host.SetSlider(first + 4, l.clarity);
    host.SetSlider(first + 5, l.blur);
  }
}

bool RenderSpot(const Spot& s, TestFrame& src, TestFrame& dst, const RenderTiming* timing = nullptr,
                TestVideoHost* hostIn = nullptr) {
  TestVideoHost local;
  TestVideoHost& host = hostIn ? *hostIn : local;
  Apply(host, s);
  EffectPtr effect(CreateSpotlightEffect());
  return Render(effect.get(), host, src, dst, timing);
}

// Plug-in frames are flagged bottom-up; the tests' frames too unless said.
TestFrame Picture(int w, int h, int format, uint32_t seed, bool opaque = true) {
  TestFrame f(w, h, format);
  f.Noise(seed);
  f.bottomUp = 1;
  if (opaque) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f.Set(x, y, AlphaOf(format), f.IsFloat() ? 1.0 : 255.0);
  }
  return f;
}

// The spot's mask as the effect builds it for a frame of w x h.
TestFrame MaskOf(const Spot& s, int w, int h, bool field = false, bool second = false, bool floatMask = false) {
  TestFrame mask(w, h, floatMask ? Gray32f : Gray8, floatMask ? 4 : 1);
  FrameRecord r = mask.Record();
  CImageBuffer m;
  m.AttachFrame(&r);
  const float f = static_cast<float>(w) * s.feather * s.feather * 0.7f;
  float ax = s.ax, ay = s.ay;
  if (s.tracks) {
    ax += s.cx - 0.5f;
    ay += s.cy - 0.5f;
  }
  EXPECT_TRUE(BuildSpotlightMask(&m, s.cx, s.cy, ax, ay, 0.6f * s.size, f, field, second));
  return mask;
}

TEST(Spotlight, DeclarationsPresetsAndReads) {
  EffectPtr effect(CreateSpotlightEffect());
  EXPECT_EQ(effect->GetFlags(), 0x3C5u);
  struct Row {
    int type;
    int x, y, w, h;
  } rows[24] = {
      {ParamTypeGroup, 0, 0, -18, 30},      {ParamTypePoint, 11, 19, 180, 30},     {ParamTypePoint, 11, 224, 180, 30},
      {ParamTypeCheckbox, 11, 330, 190, 10}, {ParamTypeSlider, 11, 116, 48, 30},   {ParamTypeSlider, 77, 116, 48, 30},
      {ParamTypeCheckbox, 11, 357, 180, 10}, {ParamTypeGroup, 0, 0, 200, 405},     {ParamTypeGroup, 225, 20, -18, 30},
      {ParamTypeColor, 225, 19, 48, 30},     {ParamTypeSlider, 291, 19, 48, 30},   {ParamTypeSlider, 357, 19, 48, 30},
      {ParamTypeSlider, 225, 109, 48, 30},   {ParamTypeSlider, 291, 109, 48, 30},  {ParamTypeSlider, 357, 109, 48, 30},
      {ParamTypeGroup, 214, 0, 200, 200},    {ParamTypeGroup, 205, 310, -18, 30},  {ParamTypeColor, 225, 222, 48, 30},
      {ParamTypeSlider, 291, 222, 48, 30},   {ParamTypeSlider, 357, 222, 48, 30},  {ParamTypeSlider, 225, 312, 48, 30},
      {ParamTypeSlider, 291, 312, 48, 30},   {ParamTypeSlider, 357, 312, 48, 30},  {ParamTypeGroup, 214, 205, 200, 200},
  };
  const float sliderDefaults[24] = {0, 0, 0, 0, 0.3f, 0.2f, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0,
                                    0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0};
  for (int i = 0; i < 24; ++i) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(i, &info)) << i;
    EXPECT_EQ(info.defaultValue.type, rows[i].type) << i;
    EXPECT_EQ(info.x, rows[i].x) << i;
    EXPECT_EQ(info.y, rows[i].y) << i;
    EXPECT_EQ(info.width, rows[i].w) << i;
    EXPECT_EQ(info.height, rows[i].h) << i;
    EXPECT_EQ(info.padding[0], 0) << "the record is cleared first";
    switch (rows[i].type) {
      case ParamTypeGroup:
        EXPECT_EQ(info.groupEnd, (i == 7 || i == 15 || i == 23) ? 1 : 0) << i;
        break;
      case ParamTypePoint:
        EXPECT_EQ(info.defaultValue.value, std::bit_cast<uint32_t>(0.5f));
        EXPECT_EQ(info.defaultValue.value2, std::bit_cast<uint32_t>(0.5f));
        break;
      case ParamTypeColor:
        EXPECT_EQ(info.defaultValue.value, i == 9 ? 0x550000u : 0x005500u);
        break;
      case ParamTypeCheckbox:
        EXPECT_EQ(info.defaultValue.value, 0u);
        break;
      case ParamTypeSlider:
        EXPECT_EQ(info.defaultValue.value, std::bit_cast<uint32_t>(sliderDefaults[i])) << i;
        EXPECT_EQ(info.sliderFlag, 1) << i;
        EXPECT_EQ(info.maximum, 100.0f) << i;
        break;
    }
  }
  ParamInfo beyond;
  std::memset(&beyond, 0x5A, sizeof(beyond));
  EXPECT_FALSE(effect->GetParamInfo(24, &beyond));

  void* out = nullptr;
  ASSERT_EQ(effect->QueryInterface(IID_IParamToolTip, &out), S_OK);
  auto* tips = static_cast<IParamToolTip*>(out);
  for (int i = 0; i < 25; ++i) {
    const bool none = i == 7 || i == 15 || i == 16 || i == 24;
    EXPECT_EQ(tips->GetToolTip(i) == nullptr, none) << i;
  }
  EXPECT_STREQ(tips->GetToolTip(9), tips->GetToolTip(17));
  tips->Release();

  // The three rows the effect has always shipped.
  struct Given {
    const char* name;
    float center[2], angle[2];
    bool tracks;
    float size, feather;
    COLORREF in;
    float inside[5];
    COLORREF outColor;
    float outside[5];
  } given[] = {
      {"Reset to None", {0.5f, 0.5f}, {0.5f, 0.5f}, false, 0.3f, 0.2f, 0xFFFFFF, {0.5f, 0.5f, 0.5f, 0, 0}, 0x000000,
       {0.615f, 0.5f, 0.5f, 0, 0}},
      {"Black N White Center", {0.5f, 0.49995f}, {0.5f, 0.5f}, true, 0.2701f, 0.175f, 0xFFFFFF,
       {0.5001f, 0, 0.57f, 1, 0}, 0xFFFFFF, {0.5001f, 0.6351f, 0.5001f, 0, 0}},
      {"Blurred Spot", {0.5f, 0.5f}, {0.5f, 0.5f}, false, 0.3f, 0.26f, 0x550000, {0.5f, 0.5f, 0.5f, 0, 0.511158f},
       0x005500, {0.5f, 0.5f, 0.5f, 0.326019f, 0}},
  };
  int presets = 0;
  while (effect->GetPresetName(presets)) ++presets;
  EXPECT_EQ(presets, 34);
  for (const Given& g : given) {
    int p = 0;
    while (p < presets && std::strcmp(effect->GetPresetName(p), g.name) != 0) ++p;
    ASSERT_LT(p, presets) << g.name;
    auto value = [&](int j) {
      PresetValue v{};
      EXPECT_TRUE(effect->GetPresetValue(p, j, &v));
      return v;
    };
    EXPECT_EQ(value(1).value, std::bit_cast<uint32_t>(g.center[0])) << g.name;
    EXPECT_EQ(value(1).value2, std::bit_cast<uint32_t>(g.center[1])) << g.name;
    EXPECT_EQ(value(2).value, std::bit_cast<uint32_t>(g.angle[0])) << g.name;
    EXPECT_EQ(value(2).value2, std::bit_cast<uint32_t>(g.angle[1])) << g.name;
    EXPECT_EQ(value(3).value & 0xFF, g.tracks ? 1u : 0u) << g.name;
    EXPECT_EQ(value(4).value, std::bit_cast<uint32_t>(g.size)) << g.name;
    EXPECT_EQ(value(5).value, std::bit_cast<uint32_t>(g.feather)) << g.name;
    EXPECT_EQ(value(6).value & 0xFF, 0u) << g.name;
    EXPECT_EQ(value(9).value, g.in) << g.name;
    EXPECT_EQ(value(17).value, g.outColor) << g.name;
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(value(10 + k).value, std::bit_cast<uint32_t>(g.inside[k])) << g.name << " " << k;
      EXPECT_EQ(value(18 + k).value, std::bit_cast<uint32_t>(g.outside[k])) << g.name << " " << k;
    }
  }

  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame src = Picture(16, 10, Bgra8, 3), dst = MarkedLike(src);
  ASSERT_TRUE(Render(effect.get(), host, src, dst));
  std::vector<TestVideoHost::Read> expected = {{1, 0}, {2, 0}, {3, 4}, {4, 2}, {5, 2}};
  for (int first : {9, 17}) {
    expected.push_back({first, 3});
    for (int k = 1; k <= 5; ++k) expected.push_back({first + k, 2});
  }
  expected.push_back({6, 4});
  EXPECT_EQ(host.reads, expected);
}

// With "Transparent Background" the alpha is the mask: a circle of radius
// 0.6 Size W, full to half the feather inside, 0 from the feather outside,
// 148 (255 x 2.71828^-0.5378) on the border itself.
TEST(Spotlight, MaskProfileAcrossTheCentreRow) {
  Spot s;
  s.size = 0.5f;     // radius 80 x 0.3 = 24
  s.feather = 0.3f;  // f = 80 x 0.09 x 0.7 = 5.04
  s.transparent = true;
  TestFrame src = Picture(80, 61, Bgra8, 7), dst = MarkedLike(src);
  ASSERT_TRUE(RenderSpot(s, src, dst));
  const int cx = 40, cy = 30;
  for (int x = 0; x < 80; ++x) {
    const int r = std::abs(x - cx);
    const int alpha = dst.Pixel(x, cy)[3];
    if (r <= 21) {
      EXPECT_EQ(alpha, 255) << x;
    } else if (r >= 30) {
      EXPECT_EQ(alpha, 0) << x;
    } else if (r == 24) {
      EXPECT_EQ(alpha, 148) << x;
    }
    if (r >= 22 && r <= 30 && x > cx) {
      EXPECT_LT(alpha, dst.Pixel(x - 1, cy)[3]) << x;
    }
  }
  TestFrame mask = MaskOf(s, 80, 61);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(dst.Pixel(x, y)[3], mask.Pixel(x, y)[0]) << x << "," << y;
  // The spot is round: the column through the centre has the row's profile.
  for (int d = -29; d <= 29; ++d) EXPECT_EQ(dst.Pixel(cx, cy + d)[3], dst.Pixel(cx + d, cy)[3]) << d;
}

// Neutral sliders on an opaque picture give the source exactly wherever the
// mask is 0 or full; across the band the 8-bit composite rounds by a step.
// Outside the spot the colour is weighted by the source alpha.
TEST(Spotlight, NeutralSlidersKeepTheSource) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    SCOPED_TRACE(format);
    Spot s;
    s.inside.color = 0x123456;  // no tint strength, whatever the colour
    s.outside.color = 0x000000;
    TestFrame src = Picture(64, 40, format, 11), dst = MarkedLike(src);
    ASSERT_TRUE(RenderSpot(s, src, dst));
    TestFrame mask = MaskOf(s, 64, 40);
    const double step = src.IsFloat() ? 1e-6 : 1.0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 64; ++x) {
        const int m = mask.Pixel(x, y)[0];
        for (int c = 0; c < 4; ++c) {
          const double got = dst.Get(x, y, c), want = src.Get(x, y, c);
          if (m == 0 || m == 255 || c == AlphaOf(format)) {
            ASSERT_EQ(got, want) << x << "," << y << " channel " << c << " mask " << m;
          } else {
            ASSERT_NEAR(got, want, step) << x << "," << y << " channel " << c << " mask " << m;
          }
        }
      }
    }
  }
  // Half-transparent source: outside, m(c x 128); inside, the source.
  Spot s;
  TestFrame src = Picture(64, 40, Bgra8, 12), dst = MarkedLike(src);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) src.Pixel(x, y)[3] = 128;
  ASSERT_TRUE(RenderSpot(s, src, dst));
  EXPECT_EQ(dst.Pixel(32, 20)[0], src.Pixel(32, 20)[0]);
  const uint32_t p = src.Pixel(1, 1)[0] * 128u;
  EXPECT_EQ(dst.Pixel(1, 1)[0], (p + 1 + (p >> 8)) >> 8);
  EXPECT_EQ(dst.Pixel(1, 1)[3], 128);
}

// The inside laid over the outside as described: each side adjusted (and
// blurred) on an image of its own, the mask put into the inside's alpha,
// AlphaComposite, then the alpha of the mask or of the source.
TEST(Spotlight, CompositeIsTheDescribedOne) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    for (bool insideBlur : {false, true}) {
      for (bool transparent : {false, true}) {
        SCOPED_TRACE(std::to_string(format) + " blur " + std::to_string(insideBlur) + " transparent " +
                     std::to_string(transparent));
        Spot s;
        s.ax = 0.65f;
        s.ay = 0.4f;
        s.feather = 0.35f;
        s.transparent = transparent;
        s.inside = {0x2080FF, 0.7f, 0.65f, 0.6f, 0.3f, insideBlur ? 0.5f : 0.0f};
        s.outside = {0x000000, 0.62f, 0.3f, 0.45f, 0.0f, 0.4f};
        const int w = 50, h = 34, a = AlphaOf(format);
        TestFrame src = Picture(w, h, format, 81, false);
        // Rows of whole pixels, as AlphaComposite takes them.
        src.stride = (w + 2) * src.bytesPerPixel;
        src.bytes.assign(static_cast<size_t>(src.stride) * h, 0);
        src.Noise(81);
        TestFrame dst = MarkedLike(src);
        ASSERT_TRUE(RenderSpot(s, src, dst));

        TestFrame inside = src, outside = src;
        TestFrame mask = MaskOf(s, w, h, false, false, src.IsFloat());
        FrameRecord rs = src.Record(), ri = inside.Record(), ro = outside.Record(), rm = mask.Record();
        CImageBuffer vs, vi, vo, vm;
        vs.AttachFrame(&rs);
        vi.AttachFrame(&ri);
        vo.AttachFrame(&ro);
        vm.AttachFrame(&rm);
        const SpotAdjustment in{s.inside.color, s.inside.tint, s.inside.color_, s.inside.clarity, s.inside.brightness};
        const SpotAdjustment out{s.outside.color, s.outside.tint, s.outside.color_, s.outside.clarity,
                                 s.outside.brightness};
        ASSERT_TRUE(AdjustSpotRegion(in, vs, vi));
        ASSERT_TRUE(AdjustSpotRegion(out, vs, vo));
        if (insideBlur) {
          ASSERT_TRUE(BlurImage(vi, vi, w * 0.05f, w * 0.05f, nullptr));
        }
        ASSERT_TRUE(BlurImage(vo, vo, w * 0.04f, w * 0.04f, nullptr));
        ASSERT_TRUE(CopyChannel(vm, vi, 0, a));
        ASSERT_TRUE(AlphaComposite(vo, vi, vo, false));
        ASSERT_TRUE(transparent ? CopyChannel(vm, vo, 0, a) : CopyChannel(vs, vo, a, a));
        EXPECT_TRUE(dst.SamePixels(outside));
      }
    }
  }
}

// Saturation first, then brightness and contrast, then tint (Tint itself
// tints before it changes brightness).
TEST(Spotlight, AdjustmentsRunSaturationBrightnessTint) {
  auto adjust8 = [](const SpotAdjustment& a, uint8_t r, uint8_t g, uint8_t b) {
    TestFrame in(1, 1, Bgra8), out(1, 1, Bgra8);
    in.Fill({static_cast<double>(b), static_cast<double>(g), static_cast<double>(r), 77});
    FrameRecord ri = in.Record(), ro = out.Record();
    CImageBuffer si, so;
    si.AttachFrame(&ri);
    so.AttachFrame(&ro);
    EXPECT_TRUE(AdjustSpotRegion(a, si, so));
    EXPECT_EQ(out.Pixel(0, 0)[3], 77);
    return std::vector<int>{out.Pixel(0, 0)[2], out.Pixel(0, 0)[1], out.Pixel(0, 0)[0]};
  };
  // Grey first: (200, 100, 50) has luma 123, kept as 123 x 127 >> 7 = 122;
  // then white at full strength lifts it half way: 188.
  const SpotAdjustment greyThenTint{0xFFFFFF, 1.0f, 0.0f, 0.0f, 0.5f};
  EXPECT_EQ(adjust8(greyThenTint, 200, 100, 50), (std::vector<int>{188, 188, 188}));
  // Brightness before tint: 100 brightens to 132, then lifts to 193 (the
  // other way round it would be 197).
  const SpotAdjustment brightThenTint{0xFFFFFF, 1.0f, 0.5f, 0.0f, 0.75f};
  EXPECT_EQ(adjust8(brightThenTint, 100, 100, 100), (std::vector<int>{193, 193, 193}));
  // Exactly neutral steps are skipped: 255 stays 255.
  const SpotAdjustment neutral{0x00FF00, 0.5f, 0.5f, 0.0f, 0.5f};
  EXPECT_EQ(adjust8(neutral, 255, 128, 0), (std::vector<int>{255, 128, 0}));

  TestFrame in(1, 1, Argb32f), out(1, 1, Argb32f);
  in.Fill({90, 200, 100, 50});  // A, R, G, B
  FrameRecord ri = in.Record(), ro = out.Record();
  CImageBuffer si, so;
  si.AttachFrame(&ri);
  so.AttachFrame(&ro);
  ASSERT_TRUE(AdjustSpotRegion(greyThenTint, si, so));
  const double luma = (0.298 * 200 + 0.586 * 100 + 0.113 * 50) / 255.0;
  for (int c = 1; c < 4; ++c) EXPECT_NEAR(out.Get(0, 0, c), 0.5 + 0.5 * luma, 1e-5) << c;
  EXPECT_NEAR(out.Get(0, 0, 0), 90 / 255.0, 1e-7);

  TestFrame gray(1, 1, Gray8);
  FrameRecord rg = gray.Record();
  CImageBuffer g;
  g.AttachFrame(&rg);
  EXPECT_FALSE(AdjustSpotRegion(neutral, g, g));
  EXPECT_FALSE(AdjustSpotRegion(neutral, si, g));
}

// The Angle point taken relative to the frame centre moves with the Center:
// at (0.5, 0.5) the spot stays a circle wherever the Center goes.
TEST(Spotlight, AngleTracksCenter) {
  TestFrame src = Picture(70, 50, Bgra8, 21);
  for (auto [cx, cy] : {std::pair{0.3f, 0.7f}, std::pair{0.8f, 0.25f}}) {
    Spot s;
    s.cx = cx;
    s.cy = cy;
    s.tracks = true;
    s.transparent = true;
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderSpot(s, src, dst));
    Spot circle = s;
    circle.tracks = false;
    circle.ax = cx;
    circle.ay = cy;
    TestFrame round = MaskOf(circle, 70, 50);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 70; ++x) ASSERT_EQ(dst.Pixel(x, y)[3], round.Pixel(x, y)[0]) << x << "," << y;
    // An offset Angle point keeps its offset from the Center.
    s.ax = 0.6f;
    s.ay = 0.55f;
    TestFrame tracked = MarkedLike(src), placed = MarkedLike(src);
    ASSERT_TRUE(RenderSpot(s, src, tracked));
    Spot fixed = s;
    fixed.tracks = false;
    fixed.ax = 0.6f + cx - 0.5f;
    fixed.ay = 0.55f + cy - 0.5f;
    ASSERT_TRUE(RenderSpot(fixed, src, placed));
    EXPECT_TRUE(tracked.SamePixels(placed));
  }
}

// A field's mask holds that field's rows of the frame's mask, and its
// vertical blur is half the horizontal one.
TEST(Spotlight, FieldsTakeTheirRowsOfTheFrame) {
  Spot s;
  s.ax = 0.7f;
  s.ay = 0.35f;
  s.transparent = true;
  TestFrame frame = Picture(60, 40, Bgra8, 31), frameOut = MarkedLike(frame);
  ASSERT_TRUE(RenderSpot(s, frame, frameOut));
  for (int16_t order : {int16_t{1}, int16_t{2}}) {
    TestFrame field = Picture(60, 20, Bgra8, 32), fieldOut = MarkedLike(field);
    const RenderTiming timing = FieldTiming(order);
    ASSERT_TRUE(RenderSpot(s, field, fieldOut, &timing));
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 60; ++x)
        ASSERT_EQ(fieldOut.Pixel(x, y)[3], frameOut.Pixel(x, 2 * y + (order - 1))[3]) << order << ": " << x << "," << y;
  }
  // No spot, the background blurred by 6 pixels across and 3 down.
  Spot blurred;
  blurred.size = 0.0f;
  blurred.outside.blur = 1.0f;
  TestFrame field = Picture(60, 20, Bgra8, 33), fieldOut = MarkedLike(field);
  const RenderTiming timing = FieldTiming(1);
  ASSERT_TRUE(RenderSpot(blurred, field, fieldOut, &timing));
  EXPECT_TRUE(fieldOut.SamePixels(ReferenceBlur(field, 6.0f, 3.0f)));
}

// A frame that is not flagged bottom-up has its points mirrored: the same
// picture stored the other way up gives the vertical mirror for untilted
// spots; the table steps are not symmetric, so tilted ones differ a little.
TEST(Spotlight, BottomUpAndTopDownFramesMirror) {
  auto mirrored = [](const Spot& s, int* differing, int* largest) {
    TestFrame up = Picture(64, 30, Bgra8, 41), upOut = MarkedLike(up);
    TestFrame down = up.Flipped(), downOut = MarkedLike(down);
    EXPECT_TRUE(RenderSpot(s, up, upOut));
    EXPECT_TRUE(RenderSpot(s, down, downOut));
    TestFrame back = downOut.Flipped();
    *differing = 0;
    *largest = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 64; ++x) {
        const int d = std::abs(upOut.Pixel(x, y)[3] - back.Pixel(x, y)[3]);
        *differing += d != 0;
        *largest = std::max(*largest, d);
      }
  };
  Spot s;
  s.cy = 0.45f;  // 13.5 rows: the centre row mirrors onto itself
  s.transparent = true;
  int differing, largest;
  for (auto [ax, ay] : {std::pair{0.5f, 0.45f}, std::pair{0.75f, 0.45f}, std::pair{0.5f, 0.8f}}) {
    s.ax = ax;
    s.ay = ay;
    mirrored(s, &differing, &largest);
    EXPECT_EQ(differing, 0) << ax << "," << ay;
  }
  // Table entries 570 and 59 instead of 570 and 58.
  s.ax = 0.8f;
  s.ay = 0.65f;
  mirrored(s, &differing, &largest);
  EXPECT_GT(differing, 0);
  EXPECT_LT(differing, 64 * 30 / 4);
  EXPECT_LE(largest, 16);
}

// Size 0 with the Angle point on the Center: no spot, everything gets the
// background's settings; a blur below one pixel blurs nothing.
TEST(Spotlight, NoSpotAndTinyBlur) {
  Spot s;
  s.size = 0.0f;
  s.transparent = true;
  s.outside.brightness = 0.8f;
  TestFrame src = Picture(40, 30, Bgra8, 51), dst = MarkedLike(src);
  ASSERT_TRUE(RenderSpot(s, src, dst));
  TestFrame adjusted = MarkedLike(src);
  {
    FrameRecord ri = src.Record(), ro = adjusted.Record();
    CImageBuffer si, so;
    si.AttachFrame(&ri);
    so.AttachFrame(&ro);
    SpotAdjustment a{s.outside.color, s.outside.tint, s.outside.color_, s.outside.clarity, s.outside.brightness};
    ASSERT_TRUE(AdjustSpotRegion(a, si, so));
  }
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(dst.Pixel(x, y)[3], 0);
      ASSERT_EQ(std::memcmp(dst.Pixel(x, y), adjusted.Pixel(x, y), 3), 0) << x << "," << y;
    }
  Spot tiny, sharp;
  tiny.inside.blur = 0.2f;  // 40 x 0.2 x 0.1 = 0.8 pixels
  tiny.outside.blur = 0.2f;
  TestFrame out = MarkedLike(src), unblurred = MarkedLike(src);
  ASSERT_TRUE(RenderSpot(tiny, src, out));
  ASSERT_TRUE(RenderSpot(sharp, src, unblurred));
  EXPECT_TRUE(out.SamePixels(unblurred));
}

// A spot squeezed to no width is drawn without a division by its axis.
TEST(Spotlight, ZeroWidthSpotDrawsOnlyItsAxis) {
  TestFrame mask(31, 21, Gray8, 1);
  mask.Mark();
  FrameRecord r = mask.Record();
  CImageBuffer m;
  m.AttachFrame(&r);
  // A = 0 gives a = 0, B = 0.25 gives b = 5; no turn.
  ASSERT_TRUE(FillShapeMask(&m, 0.5f, 0.5f, 0.0f, 0.25f, 0.0f, 2.0f, false, false));
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 31; ++x) {
      if (x != 15) {
        ASSERT_EQ(mask.Pixel(x, y)[0], 0) << x << "," << y;
      }
    }
  EXPECT_EQ(mask.Pixel(15, 10)[0], 255);
  EXPECT_EQ(mask.Pixel(15, 0)[0], 0);
}

TEST(Spotlight, RefusalsLeaveTheDestinationUntouched) {
  TestFrame src = Picture(24, 16, Bgra8, 61);
  const TestFrame marked = MarkedLike(src);
  EffectPtr effect(CreateSpotlightEffect());
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame dst = MarkedLike(src);
  FrameRecord s = src.Record(), d = dst.Record();
  const RenderTiming timing = ProgressiveTiming();
  EXPECT_FALSE(effect->Process(nullptr, &s, nullptr, &d, &timing));
  EXPECT_FALSE(effect->Process(&host, nullptr, nullptr, &d, &timing));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, nullptr, &timing));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, &d, nullptr));
  EXPECT_TRUE(dst.SamePixels(marked));

  TestFrame gray(24, 16, Gray8), grayOut = MarkedLike(gray);
  EXPECT_FALSE(RenderSpot(Spot{}, gray, grayOut));
  EXPECT_TRUE(grayOut.SamePixels(MarkedLike(gray)));
  TestFrame other(24, 16, Argb8);
  other.Mark();
  EXPECT_FALSE(RenderSpot(Spot{}, src, other));
  EXPECT_TRUE(other.SamePixels(MarkedLike(other)));

  // Mask, row and (with an inside blur) the inside image: any of them
  // missing fails before the destination is written.
  Spot blurred;
  blurred.inside.blur = 0.5f;
  for (int failFrom : {1, 2, 3}) {
    TestVideoHost failing;
    TestHostAllocator& allocator = failing.OfferAllocator(failFrom);
    TestFrame out = MarkedLike(src);
    EXPECT_FALSE(RenderSpot(blurred, src, out, nullptr, &failing)) << failFrom;
    EXPECT_TRUE(out.SamePixels(marked)) << failFrom;
    EXPECT_EQ(allocator.liveImages, 0);
  }
}

// A blur whose work image cannot be had fails the render and leaves the
// destination as it was.
TEST(Spotlight, FailedBlurIsReported) {
  TestFrame src = Picture(30, 20, Bgra8, 63);
  Spot blurred;
  blurred.inside.blur = 0.5f;
  TestVideoHost failing;
  TestHostAllocator& allocator = failing.OfferAllocator(4);  // mask, row, inside image, then the blur's copy
  TestFrame out = MarkedLike(src);
  const TestFrame before = out;
  EXPECT_FALSE(RenderSpot(blurred, src, out, nullptr, &failing));
  EXPECT_EQ(allocator.liveImages, 0);
  EXPECT_EQ(out.bytes, before.bytes);
}

// Every built-in preset renders, and the float path agrees with the 8-bit
// one to a few steps (the 8-bit steps truncate three times over, and strong
// curves magnify that).
TEST(Spotlight, PresetsRenderInEveryFormat) {
  EffectPtr effect(CreateSpotlightEffect());
  TestFrame src8 = Picture(48, 27, Bgra8, 71);
  TestFrame srcF(48, 27, Bgra32f);
  srcF.bottomUp = 1;
  for (int y = 0; y < 27; ++y)
    for (int x = 0; x < 48; ++x)
      for (int c = 0; c < 4; ++c) srcF.Set(x, y, c, src8.Pixel(x, y)[c] / 255.0);
  for (int p = 0; effect->GetPresetName(p); ++p) {
    SCOPED_TRACE(effect->GetPresetName(p));
    TestVideoHost host;
    for (int j = 0; j < 24; ++j) {
      ParamInfo info{};
      ASSERT_TRUE(effect->GetParamInfo(j, &info));
      PresetValue v{};
      ASSERT_TRUE(effect->GetPresetValue(p, j, &v));
      host.SetRaw(j, {v.value, v.value2, info.defaultValue.type});
    }
    TestFrame out8 = MarkedLike(src8), outF = MarkedLike(srcF);
    ASSERT_TRUE(Render(effect.get(), host, src8, out8));
    ASSERT_TRUE(Render(effect.get(), host, srcF, outF));
    int far = 0;
    for (int y = 0; y < 27; ++y)
      for (int x = 0; x < 48; ++x)
        for (int c = 0; c < 4; ++c) far += std::abs(outF.Get(x, y, c) * 255.0 - out8.Pixel(x, y)[c]) > 8.0;
    EXPECT_LT(far, 48 * 27 * 4 / 100);
  }
}

}  // namespace
