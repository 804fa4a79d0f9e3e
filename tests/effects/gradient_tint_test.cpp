#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "EffectTestSupport.h"
#include "library/effects/GradientTint.h"

namespace {

struct TintSettings {
  float cx = 0.5f, cy = 0.5f, angle = 0.0f, crossfade = 0.24f;
  COLORREF color1 = 0xC95E2B;
  float blend1 = 0.5001f, mask1 = 0.5001f;
  COLORREF color2 = 0x00FF00;
  float blend2 = 0.5001f, mask2 = 0.5001f;
  uint32_t mode = 0;
};

void Apply(TestVideoHost& host, const TintSettings& s) {
  host.SetRaw(1, {std::bit_cast<uint32_t>(s.cx), std::bit_cast<uint32_t>(s.cy), ParamTypePoint});
  host.SetSlider(2, s.angle);
  host.SetSlider(3, s.crossfade);
  host.SetColor(6, s.color1);
  host.SetSlider(7, s.blend1);
  host.SetSlider(8, s.mask1);
  host.SetColor(11, s.color2);
  host.SetSlider(12, s.blend2);
  host.SetSlider(13, s.mask2);
  host.SetRaw(15, {s.mode, 0, ParamTypePopup});
}

TestFrame RenderTint(const TintSettings& s, TestFrame& src, bool* ok = nullptr, const RenderTiming* timing = nullptr,
                     TestVideoHost* withHost = nullptr) {
  TestVideoHost own;
  TestVideoHost& host = withHost ? *withHost : own;
  Apply(host, s);
  TestFrame dst = MarkedLike(src);
  const bool done = Render(EffectPtr(CreateGradientTintEffect()).get(), host, src, dst, timing);
  if (ok) {
    *ok = done;
  } else {
    EXPECT_TRUE(done);
  }
  return dst;
}

// White over black at full strength and no colour selection: the result
// is the band's ramp itself (1 on the first tint's side).
TintSettings RampSettings() {
  TintSettings s;
  s.color1 = 0xFFFFFF, s.color2 = 0x000000;
  s.blend1 = s.blend2 = 1.0f;
  s.mask1 = s.mask2 = 0.0f;
  return s;
}

int PresetIndex(IVideoEffect* effect, const char* name) {
  for (int i = 0; effect->GetPresetName(i); ++i)
    if (std::strcmp(effect->GetPresetName(i), name) == 0) return i;
  return -1;
}

TEST(GradientTint, DeclarationsAndPresets) {
  EffectPtr effect(CreateGradientTintEffect());
  struct Row {
    int index, type;
    uint32_t value;
    int x, y, width, height;
  } rows[] = {
      {0, ParamTypeGroup, 0, 11, 15, -18, 30},   {4, ParamTypeGroup, 1, 0, 0, 333, 108},
      {2, ParamTypeSlider, 0, 209, 18, 198, 30}, {3, ParamTypeSlider, std::bit_cast<uint32_t>(0.24f), 275, 18, 198, 30},
      {6, ParamTypeColor, 0xC95E2B, 11, 131, 66, 30}, {11, ParamTypeColor, 0x00FF00, 11, 244, 66, 30},
      {13, ParamTypeSlider, std::bit_cast<uint32_t>(0.5001f), 143, 244, 66, 30},
      {14, ParamTypeGroup, 1, 0, 226, 210, 108}, {15, ParamTypePopup, 0, 227, 118, 100, 20},
  };
  for (const Row& r : rows) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(r.index, &info));
    EXPECT_EQ(info.defaultValue.type, r.type) << r.index;
    if (r.type == ParamTypeGroup) {
      EXPECT_EQ(info.groupEnd, r.value) << r.index;
    } else {
      EXPECT_EQ(info.defaultValue.value, r.value) << r.index;
    }
    EXPECT_EQ(info.x, r.x) << r.index;
    EXPECT_EQ(info.y, r.y) << r.index;
    EXPECT_EQ(info.width, r.width) << r.index;
    EXPECT_EQ(info.height, r.height) << r.index;
  }
  ParamInfo popup{};
  ASSERT_TRUE(effect->GetParamInfo(15, &popup));
  EXPECT_EQ(popup.itemCount, 10);
  EXPECT_STREQ(popup.items[9], "Hue");

  struct Preset {
    const char* name;
    float cx, cy, angle, crossfade;
    COLORREF c1;
    float b1, m1;
    COLORREF c2;
    float b2, m2;
    uint32_t mode;
  } presets[] = {
      {"Light Above", 0.50005f, 0.12495f, 0.0001f, 0.12010001f, 0xFFFFFF, 1, 0, 0xFFFFFF, 0, 0, 4},
      {"Light from Beneath", 0.50005f, 0.62505f, 0.0001f, 0.3501f, 0x000000, 0.9701f, 0.3301f, 0xFFFFFF, 0.3701f, 0,
       1},
      {"Reset to None", 0.5f, 0.5f, 0, 0.24f, 0xC95E2B, 0, 0.5001f, 0x00FF00, 0, 0.5001f, 0},
  };
  for (const Preset& p : presets) {
    const int i = PresetIndex(effect.get(), p.name);
    ASSERT_GE(i, 0) << p.name;
    auto word = [&](int param) {
      PresetValue v{};
      EXPECT_TRUE(effect->GetPresetValue(i, param, &v));
      return v;
    };
    EXPECT_EQ(word(1).value, std::bit_cast<uint32_t>(p.cx)) << p.name;
    EXPECT_EQ(word(1).value2, std::bit_cast<uint32_t>(p.cy)) << p.name;
    EXPECT_EQ(word(2).value, std::bit_cast<uint32_t>(p.angle)) << p.name;
    EXPECT_EQ(word(3).value, std::bit_cast<uint32_t>(p.crossfade)) << p.name;
    EXPECT_EQ(word(6).value, p.c1) << p.name;
    EXPECT_EQ(word(7).value, std::bit_cast<uint32_t>(p.b1)) << p.name;
    EXPECT_EQ(word(8).value, std::bit_cast<uint32_t>(p.m1)) << p.name;
    EXPECT_EQ(word(11).value, p.c2) << p.name;
    EXPECT_EQ(word(12).value, std::bit_cast<uint32_t>(p.b2)) << p.name;
    EXPECT_EQ(word(13).value, std::bit_cast<uint32_t>(p.m2)) << p.name;
    EXPECT_EQ(word(15).value, p.mode) << p.name;
  }
}

// Blend 0 on both tints with Blend Mode 0 ("Reset to None"): the strength is
// 0, so alpha-last 8-bit and float frames come out as the picture exactly;
// the alpha-first 8-bit composite shifts right by 8 in each of its two
// mixes, a step or two darker.
TEST(GradientTint, ResetToNoneKeepsThePicture) {
  TintSettings s;
  s.blend1 = s.blend2 = 0.0f;
  for (int format : {Bgra8, Bgra32f, Argb32f, Argb8}) {
    TestFrame src(37, 23, format);
    src.Noise(17);
    const TestFrame dst = RenderTint(s, src);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        for (int c = 0; c < 4; ++c) {
          const double p = src.Get(x, y, c), d = dst.Get(x, y, c);
          if (format != Argb8 || c == 0) {
            ASSERT_EQ(d, p) << format << " " << x << "," << y << " " << c;
          } else if (p >= 2) {
            ASSERT_GE(p - d, 1) << x << "," << y << " " << c;
            ASSERT_LE(p - d, 2) << x << "," << y << " " << c;
          }
        }
  }
}

// The colour mask: with Mask 0 every pixel takes the tint, at
// (255 x 255) >> 8 = 254 in 8-bit (not full cover) and 1 in float; with
// Mask 1 only pixels like the gradient's colour.
TEST(GradientTint, ColourMaskAndItsSoftening) {
  for (int format : {Bgra8, Argb8, Bgra32f}) {
    TestFrame gradient(20, 20, format), picture(20, 20, format), mask(20, 20, format == Bgra32f ? Gray32f : Gray8);
    gradient.Fill({40, 200, 90, 255});
    picture.Noise(3);
    mask.Noise(4);
    CImageBuffer g, p, m;
    FrameRecord gr = gradient.Record(), pr = picture.Record(), mr = mask.Record();
    g.AttachFrame(&gr), p.AttachFrame(&pr), m.AttachFrame(&mr);
    ASSERT_TRUE(BuildColorMask(&g, &p, &m, 255, 255, nullptr, 20, 20));
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(mask.Get(x, y, 0), format == Bgra32f ? 1.0 : 254.0) << format;
    // Mask 1 (threshold 0): the gradient's own colour is selected, a far
    // colour is not.
    picture.Fill({40, 200, 90, 255});
    for (int y = 0; y < 20; ++y)
      for (int x = 10; x < 20; ++x)
        for (int c = 0; c < 3; ++c) picture.Set(x, y, c + (format == Argb8 ? 1 : 0), 0.0);
    mask.Fill({0});
    ASSERT_TRUE(BuildColorMask(&g, &p, &m, 0, 0, nullptr, 20, 20));
    EXPECT_EQ(mask.Get(0, 10, 0), format == Bgra32f ? 1.0 : 254.0) << format;
    EXPECT_EQ(mask.Get(19, 10, 0), 0.0) << format;
  }
  // 720 x 576: the softening window is trunc(576 x 0.05) | 1 = 29 wide. One
  // unselected pixel lowers exactly the 29 x 29 means around it, by 1/841.
  TestFrame gradient(720, 576, Bgra32f), picture(720, 576, Bgra32f), mask(720, 576, Gray32f);
  gradient.Fill({40, 200, 90, 255});
  picture.Fill({40, 200, 90, 255});
  picture.Set(300, 200, 0, 1.0);
  mask.Fill({0});
  CImageBuffer g, p, m;
  FrameRecord gr = gradient.Record(), pr = picture.Record(), mr = mask.Record();
  g.AttachFrame(&gr), p.AttachFrame(&pr), m.AttachFrame(&mr);
  ASSERT_TRUE(BuildColorMask(&g, &p, &m, 0, 0, nullptr, 720, 576));
  int lowered = 0;
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 720; ++x)
      if (mask.Get(x, y, 0) < 1.0) {
        ++lowered;
        ASSERT_LE(std::abs(x - 300), 14);
        ASSERT_LE(std::abs(y - 200), 14);
        ASSERT_NEAR(mask.Get(x, y, 0), 840.0 / 841.0, 1e-6);
      }
  EXPECT_EQ(lowered, 29 * 29);
}

// A softening that cannot be done (its bordered image not had) is reported
// as failure, and leaves the destination as it was.
TEST(GradientTint, FailedSofteningFails) {
  TestFrame src(40, 30, Bgra8);
  src.Noise(2);
  TestVideoHost host;
  // The strip, three layers, then the softening's bordered copy.
  TestHostAllocator& allocator = host.OfferAllocator(5);
  bool ok = true;
  const TestFrame out = RenderTint(TintSettings{}, src, &ok, nullptr, &host);
  EXPECT_FALSE(ok);
  EXPECT_EQ(allocator.imageAllocations, 5);
  EXPECT_EQ(allocator.liveImages, 0);
  for (uint8_t b : out.bytes) ASSERT_EQ(b, 0xA5);
  for (int failFrom = 1; failFrom <= 4; ++failFrom) {
    TestVideoHost other;
    TestHostAllocator& a = other.OfferAllocator(failFrom);
    TestFrame dst = RenderTint(TintSettings{}, src, &ok, nullptr, &other);
    EXPECT_FALSE(ok) << failFrom;
    EXPECT_EQ(a.liveImages, 0) << failFrom;
    for (uint8_t b : dst.bytes) ASSERT_EQ(b, 0xA5) << failFrom;
  }
}

// 720 x 576 at the default Crossfade: n = trunc(0.24 x 1.5 x 576) = 207. On
// a frame flagged bottom-up Angle 0 puts the first tint towards row 0; the
// ramp falls over 207 rows centred on the middle row.
TEST(GradientTint, BandAcrossTheFrame) {
  TestFrame src(720, 576, Bgra32f);
  src.Fill({128, 128, 128, 255});
  src.bottomUp = 1;
  const TestFrame dst = RenderTint(RampSettings(), src);
  for (int x : {0, 360, 719}) {
    EXPECT_EQ(dst.Get(x, 0, 0), 1.0);
    EXPECT_EQ(dst.Get(x, 575, 0), 0.0);
    int inBand = 0, half = -1;
    for (int y = 0; y < 576; ++y) {
      const double r = dst.Get(x, y, 0);
      if (r > 0.002 && r < 0.998) ++inBand;
      if (half < 0 && r < 0.5) half = y;
      if (y > 0) {
        ASSERT_LE(r, dst.Get(x, y - 1, 0) + 1e-3) << x << "," << y;
      }
    }
    EXPECT_NEAR(inBand, 207, 4) << x;
    EXPECT_NEAR(half, 288, 2) << x;
  }
  // The same on a frame not flagged bottom-up: the first tint towards the
  // last row.
  src.bottomUp = 0;
  const TestFrame other = RenderTint(RampSettings(), src);
  EXPECT_EQ(other.Get(360, 0, 0), 0.0);
  EXPECT_EQ(other.Get(360, 575, 0), 1.0);
  // Crossfade 0: a hard edge on the line.
  TintSettings hard = RampSettings();
  hard.crossfade = 0.0f;
  src.bottomUp = 1;
  const TestFrame edge = RenderTint(hard, src);
  for (int y = 0; y < 576; ++y) {
    const double r = edge.Get(100, y, 0);
    ASSERT_TRUE(r == 0.0 || r == 1.0 || std::abs(y - 288) <= 1) << y << " " << r;
  }
}

// A bottom-up frame gives the vertical mirror of the top-down one, within
// the placement's couple of pixels.
TEST(GradientTint, BottomUpMirrorsTopDown) {
  for (float angle : {0.05f, 0.3f, 0.62f}) {
    TestFrame top(160, 120, Bgra32f);
    top.Fill({128, 128, 128, 255});
    TestFrame bottom = top.Flipped();
    TintSettings s = RampSettings();
    s.angle = angle, s.cx = 0.4f, s.cy = 0.3f, s.crossfade = 0.3f;
    const TestFrame a = RenderTint(s, top).Flipped();
    const TestFrame b = RenderTint(s, bottom);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        double lo = 1, hi = 0;
        for (int j = std::max(0, y - 3); j <= std::min(119, y + 3); ++j)
          for (int i = std::max(0, x - 3); i <= std::min(159, x + 3); ++i) {
            lo = std::min(lo, a.Get(i, j, 0));
            hi = std::max(hi, a.Get(i, j, 0));
          }
        ASSERT_GE(b.Get(x, y, 0), lo - 1e-3) << angle << " " << x << "," << y;
        ASSERT_LE(b.Get(x, y, 0), hi + 1e-3) << angle << " " << x << "," << y;
      }
  }
}

// Angle 0.75 (a = 360, reduced to 0, then 360 on a bottom-up frame) and the
// centre on the far corner render; Blend Mode 10 fails.
TEST(GradientTint, EdgesOfTheSettings) {
  TestFrame src(64, 48, Bgra8);
  src.Fill({128, 128, 128, 255});
  for (uint8_t bottomUp : {uint8_t{0}, uint8_t{1}}) {
    src.bottomUp = bottomUp;
    TintSettings s = RampSettings();
    s.angle = 0.75f;
    const TestFrame quarter = RenderTint(s, src);
    // A vertical band: the rows alike.
    for (int y = 1; y < 48; ++y) ASSERT_EQ(std::memcmp(quarter.Pixel(0, y), quarter.Pixel(0, 0), 64 * 4), 0);
    s = RampSettings();
    s.cx = s.cy = 1.0f;
    RenderTint(s, src);
  }
  TintSettings bad;
  bad.mode = 10;
  bool ok = true;
  RenderTint(bad, src, &ok);
  EXPECT_FALSE(ok);
}

// Frames too small for a band or a softening window still render: the
// three planes need more room than so small a strip has, and get it.
TEST(GradientTint, TinyFrames) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 1}, std::pair{1, 5}, std::pair{7, 3}}) {
    for (int format : {Bgra8, Argb32f}) {
      TestFrame src(w, h, format);
      src.Noise(4);
      for (uint32_t mode : {0u, 9u}) {
        TintSettings s;
        s.mode = mode, s.crossfade = 1.0f, s.cx = 1.0f, s.cy = 1.0f;
        bool ok = false;
        TestFrame dst = RenderTint(s, src, &ok);
        EXPECT_TRUE(ok) << w << "x" << h << " format " << format;
        EXPECT_TRUE(dst.PaddingIs(0xA5));
      }
    }
  }
}

// A field of 720 x 288 is worked at 720 x 576, both rows of each pair from
// the field; the output is rows 0, 2, 4, ...; the alpha is the source's.
TEST(GradientTint, FieldsWorkAtFrameHeight) {
  TestFrame field(720, 288, Argb8);
  field.Noise(12);
  TestFrame doubled(720, 576, Argb8);
  for (int y = 0; y < 576; ++y) std::memcpy(doubled.Pixel(0, y), field.Pixel(0, y / 2), 720 * 4);
  TintSettings s;
  s.angle = 0.2f, s.mode = 3, s.blend1 = 0.8f;
  const RenderTiming fieldTiming = FieldTiming(2, false);
  const TestFrame out = RenderTint(s, field, nullptr, &fieldTiming);
  const TestFrame whole = RenderTint(s, doubled);
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 720; ++x) {
      ASSERT_EQ(std::memcmp(out.Pixel(x, y) + 1, whole.Pixel(x, 2 * y) + 1, 3), 0) << x << "," << y;
      ASSERT_EQ(out.Get(x, y, 0), field.Get(x, y, 0));
    }
}

// Every mode renders in every format and the two byte orders agree.
TEST(GradientTint, EveryModeInEveryFormat) {
  for (uint32_t mode = 0; mode <= 9; ++mode) {
    TintSettings s;
    s.mode = mode, s.blend1 = 0.9f, s.mask1 = 0.2f;
    TestFrame bgra(30, 20, Bgra8);
    bgra.Noise(mode + 1);
    TestFrame argb(30, 20, Argb8), flt(30, 20, Bgra32f);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        for (int c = 0; c < 4; ++c) {
          argb.Set(x, y, 3 - c, bgra.Get(x, y, c));
          flt.Set(x, y, c, bgra.Get(x, y, c) / 255.0);
        }
    const TestFrame a = RenderTint(s, bgra), b = RenderTint(s, argb), f = RenderTint(s, flt);
    // The byte orders differ in the alpha-first composite's shifts, which
    // a mode with a jump (Color Dodge at 255) may carry further, and in the
    // rounding of their HSV conversions (Hue); a few values in a hundred.
    int farOrder = 0, farFloat = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        for (int c = 0; c < 3; ++c) {
          farOrder += std::fabs(a.Get(x, y, c) - b.Get(x, y, 3 - c)) > 4;
          farFloat += std::fabs(a.Get(x, y, c) - f.Get(x, y, c) * 255.0) > 6;
        }
    EXPECT_LT(farOrder, 90) << mode;
    EXPECT_LT(farFloat, 90) << mode;
  }
}

// The hue as the description gives it, and the colour mask's per-pixel rule
// on random pixels (a frame too small to soften), against the effect's.
int DescribedHue(int r, int g, int b) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), dd = mx - mn;
  if (dd <= 0) return 0;
  const int f = 65535 / dd;
  if (b == mx) {
    const int h = ((g - r) * f) >> 9;
    return h < 0 ? h + 768 : h;
  }
  if (g == mx) return (((r - b) * f) >> 9) + 256;
  return (((b - g) * f) >> 9) + 512;
}

TEST(GradientTint, HueAndColourMaskFollowTheirRules) {
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) ASSERT_EQ(GetHue8u(r, g, b), DescribedHue(r, g, b)) << r << "," << g << "," << b;
  for (int format : {Bgra8, Argb8}) {
    const int R = format == Bgra8 ? 2 : 1, G = format == Bgra8 ? 1 : 2, B = format == Bgra8 ? 0 : 3;
    TestFrame gradient(19, 19, format), picture(19, 19, format), mask(19, 19, Gray8);
    gradient.Noise(21), picture.Noise(22), mask.Noise(23);
    // Some pixels alike, so that the similarity has values to show.
    for (int y = 0; y < 19; y += 2)
      for (int x = 0; x < 19; ++x)
        for (int c = 0; c < 4; ++c) picture.Set(x, y, c, std::min(255.0, gradient.Get(x, y, c) + (x % 5)));
    const TestFrame before = mask;
    CImageBuffer gv, pv, mv;
    FrameRecord gr = gradient.Record(), pr = picture.Record(), mr = mask.Record();
    gv.AttachFrame(&gr), pv.AttachFrame(&pr), mv.AttachFrame(&mr);
    const int thr1 = 40, thr2 = 200;
    ASSERT_TRUE(BuildColorMask(&gv, &pv, &mv, thr1, thr2, nullptr, 19, 19));
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 19; ++x) {
        const int sr = picture.Get(x, y, R), sg = picture.Get(x, y, G), sb = picture.Get(x, y, B);
        const int gr2 = gradient.Get(x, y, R), gg = gradient.Get(x, y, G), gb = gradient.Get(x, y, B);
        int dh = std::abs(DescribedHue(gr2, gg, gb) - DescribedHue(sr, sg, sb));
        if (dh > 384) dh = 768 - dh;
        const int d = (sb - gb) * (sb - gb) + (sg - gg) * (sg - gg) + (sr - gr2) * (sr - gr2) + 512 * dh;
        const int q = d < 98303 ? 255 - ((d * 170) >> 16) : 0;
        const int k1 = std::min(255, thr1 + q), k2 = std::min(255, thr2 + q);
        const int m = static_cast<int>(before.Get(x, y, 0));
        ASSERT_EQ(mask.Get(x, y, 0), ((255 - m) * k2 + m * k1) >> 8) << format << " " << x << "," << y;
      }
  }
}

TEST(GradientTint, HelpersWorkedValues) {
  uint8_t t8[3];
  ASSERT_TRUE(GetTintColor8(Bgra8, 0xC95E2B, 0.5f, t8));
  EXPECT_EQ(t8[0], 228);  // blue 201: trunc(100.5 + 127.5)
  EXPECT_EQ(t8[1], 174);
  EXPECT_EQ(t8[2], 149);
  ASSERT_TRUE(GetTintColor8(Argb8, 0xC95E2B, 0.5f, t8));
  EXPECT_EQ(t8[0], 149);
  float tf[3];
  ASSERT_TRUE(GetTintColor32f(Argb32f, 0x0000FF, 1.0f, tf));
  EXPECT_FLOAT_EQ(tf[0], 255 * 0.0039215689f);
  EXPECT_EQ(tf[1], 0.0f);
  ASSERT_TRUE(GetTintColor32f(Bgra32f, 0x0000FF, 0.0f, tf));
  EXPECT_EQ(tf[2], 1.0f);  // faded all the way to white

  EXPECT_EQ(GetHue8u(0, 0, 255), 0);      // blue
  EXPECT_EQ(GetHue8u(0, 255, 0), 256);    // green
  EXPECT_EQ(GetHue8u(255, 0, 0), 512);    // red
  EXPECT_EQ(GetHue8u(255, 0, 255), 640);  // magenta, below zero wrapped
  EXPECT_EQ(GetHue8u(90, 90, 90), 0);
  EXPECT_FLOAT_EQ(GetHue32f(1, 0, 0), 4 * 0.16666667f);
  EXPECT_FLOAT_EQ(GetHue32f(1, 0, 1), 5 * 0.16666667f);

  TestFrame r8(10, 3, Gray8), rf(10, 3, Gray32f);
  r8.Mark(), rf.Mark();
  CImageBuffer v8, vf;
  FrameRecord a = r8.Record(), b = rf.Record();
  v8.AttachFrame(&a), vf.AttachFrame(&b);
  ASSERT_TRUE(BuildRampRows(&v8, 4));
  ASSERT_TRUE(BuildRampRows(&vf, 4));
  const int expect8[6] = {255, 191, 127, 63, 0, 0};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(r8.Get(x, y, 0), expect8[x]) << x;
      EXPECT_FLOAT_EQ(rf.Get(x, y, 0), x < 4 ? 1.0f - x / 4.0f : 0.0f) << x;
    }
  ASSERT_TRUE(BuildRampRows(&v8, 0));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(r8.Get(x, 2, 0), 0);
}

}  // namespace
