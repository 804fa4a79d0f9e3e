#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "EffectTestSupport.h"
#include "library/effects/Tint.h"
#include "library/effects/TintHelpers.h"

namespace {

// Color, Tint, Saturation, Brightness, Film Gamma.
struct TintSettings {
  COLORREF color;
  float tint, saturation, brightness, filmGamma;
};

void Apply(TestVideoHost& host, const TintSettings& s) {
  host.SetColor(0, s.color);
  host.SetSlider(1, s.tint);
  host.SetSlider(2, s.saturation);
  host.SetSlider(3, s.brightness);
  host.SetSlider(4, s.filmGamma);
}

// Tint and saturation neutral, brightness and film gamma off.
constexpr TintSettings kNeutral = {0x000000, 0.5f, 0.5f, 0.5f, 0.0f};

struct Declaration {
  int index;
  int type;
  uint32_t defaultValue;
  float minimum, maximum;
  bool hasSliderFlag;
  int x, y;
};

TEST(Tint, Declarations) {
  const Declaration rows[] = {
      {0, ParamTypeColor, 0x000000, 0, 0, false, 0, 0},
      {1, ParamTypeSlider, std::bit_cast<uint32_t>(0.5f), -100, 100, false, 66, 0},
      {2, ParamTypeSlider, std::bit_cast<uint32_t>(0.5f), -100, 100, true, 132, 0},
      {3, ParamTypeSlider, std::bit_cast<uint32_t>(0.5f), -100, 100, true, 0, 90},
      {4, ParamTypeSlider, std::bit_cast<uint32_t>(0.5f), 0, 100, true, 66, 90},
  };
  EffectPtr effect(CreateTintEffect());
  for (const Declaration& row : rows) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(row.index, &info));
    EXPECT_EQ(info.defaultValue.type, row.type) << row.index;
    EXPECT_EQ(info.defaultValue.value, row.defaultValue) << row.index;
    EXPECT_EQ(info.x, row.x) << row.index;
    EXPECT_EQ(info.y, row.y) << row.index;
    if (row.type != ParamTypeSlider) continue;
    EXPECT_EQ(info.minimum, row.minimum) << row.index;
    EXPECT_EQ(info.maximum, row.maximum) << row.index;
    // "Tint" leaves the flag as the caller passed it.
    EXPECT_EQ(info.sliderFlag, row.hasSliderFlag ? 1 : 0x5A5A5A5A) << row.index;
  }
}

int PresetIndex(IVideoEffect* effect, const char* name) {
  for (int i = 0; effect->GetPresetName(i); ++i)
    if (std::strcmp(effect->GetPresetName(i), name) == 0) return i;
  return -1;
}

// "Reset to None" is not quite neutral, and stays so: stored values keep
// their 0.5001s, and white still comes out as 253.
TEST(Tint, ResetToNoneAsStored) {
  EffectPtr effect(CreateTintEffect());
  const int reset = PresetIndex(effect.get(), "Reset to None");
  ASSERT_GE(reset, 0);
  const uint32_t expected[] = {0xFFFFFF, std::bit_cast<uint32_t>(0.5001f), std::bit_cast<uint32_t>(0.5001f),
                               std::bit_cast<uint32_t>(0.5001f), std::bit_cast<uint32_t>(0.0001f)};
  TestVideoHost host;
  for (int j = 0; j < 5; ++j) {
    PresetValue v{};
    ASSERT_TRUE(effect->GetPresetValue(reset, j, &v));
    EXPECT_EQ(v.value, expected[j]) << j;
    host.SetRaw(j, {v.value, v.value2, 0});
  }
  TestFrame src(2, 1, Bgra8);
  src.Fill({255, 255, 255, 255});
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(Render(effect.get(), host, src, dst));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(dst.Get(0, 0, c), 253) << c;
  EXPECT_EQ(dst.Get(0, 0, 3), 255);
}

struct Pixel8Case {
  const char* what;
  TintSettings settings;
  int r, g, b;     // source
  int er, eg, eb;  // expected
};

// Worked values of the 8-bit path, in both channel orders.
TEST(Tint, WorkedValues8Bit) {
  const Pixel8Case cases[] = {
      // The saturation weights sum to 127: white loses two steps, 128 one.
      {"neutral", kNeutral, 255, 128, 0, 253, 127, 0},
      // Y = (76 * 200 + 149 * 100 + 30 * 50) >> 8 = 123; 123 * 127 >> 7 = 122.
      {"no saturation", {0x000000, 0.5f, 0.0f, 0.5f, 0.0f}, 200, 100, 50, 122, 122, 122},
      // Red above mid-grey lifts R by a quarter (t = 1: 0 -> 63); G and B at
      // 0 pull down (values under 0.25 vanish, 253 -> 252).
      {"red tint", {0x0000FF, 0.75f, 0.5f, 0.5f, 0.0f}, 0, 255, 255, 63, 252, 252},
      // A colour channel at 0x80 barely moves whatever the tint.
      {"mid-grey colour", {0x808080, 1.0f, 0.5f, 0.5f, 0.0f}, 255, 128, 0, 253, 127, 0},
      // Brightness 1: square root. 64 -> 63 by the saturation, then
      // sqrt(63 / 255) * 255 + 0.5 = 127.25.
      {"brightness up", {0x000000, 0.5f, 0.5f, 1.0f, 0.0f}, 64, 64, 64, 127, 127, 127},
      // Film gamma 1 keeps black and white (after saturation) in place.
      {"film gamma", {0x000000, 0.5f, 0.5f, 0.5f, 1.0f}, 0, 0, 0, 0, 0, 0},
  };
  for (int format : {Bgra8, Argb8}) {
    const int R = format == Bgra8 ? 2 : 1, G = format == Bgra8 ? 1 : 2, B = format == Bgra8 ? 0 : 3;
    for (const Pixel8Case& c : cases) {
      TestVideoHost host;
      Apply(host, c.settings);
      TestFrame src(3, 2, format);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          src.Set(x, y, R, c.r);
          src.Set(x, y, G, c.g);
          src.Set(x, y, B, c.b);
          src.Set(x, y, AlphaOf(format), 77);
        }
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(Render(EffectPtr(CreateTintEffect()).get(), host, src, dst)) << c.what;
      EXPECT_EQ(dst.Get(2, 1, R), c.er) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, G), c.eg) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, B), c.eb) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, AlphaOf(format)), 77);
    }
  }
}

struct PixelFloatCase {
  const char* what;
  TintSettings settings;
  float r, g, b;
  float er, eg, eb;
};

TEST(Tint, WorkedValuesFloat) {
  // Y = 0.298 * 0.8 + 0.586 * 0.4 + 0.113 * 0.2 = 0.4954.
  const PixelFloatCase cases[] = {
      {"neutral keeps colours", kNeutral, 0.8f, 0.4f, 0.2f, 0.8f, 0.4f, 0.2f},
      {"no saturation gives Y", {0x000000, 0.5f, 0.0f, 0.5f, 0.0f}, 0.8f, 0.4f, 0.2f, 0.4954f, 0.4954f, 0.4954f},
      // Double distance from Y, clamped: 1.1046 -> 1, 0.3046, -0.0954 -> 0.
      {"full saturation", {0x000000, 0.5f, 1.0f, 0.5f, 0.0f}, 0.8f, 0.4f, 0.2f, 1.0f, 0.3046f, 0.0f},
      // t = 1 on red (curve strength ~0.5 lifts by 0.25), -0.5 on G and B.
      {"red tint", {0x0000FF, 0.75f, 0.5f, 0.5f, 0.0f}, 0.0f, 1.0f, 0.2f, 0.25f, 1.0f, 0.0f},
      // Brightness 0 squares.
      {"brightness down", {0x000000, 0.5f, 0.5f, 0.0f, 0.0f}, 0.5f, 0.2f, 1.0f, 0.25f, 0.04f, 1.0f},
  };
  for (int format : {Bgra32f, Argb32f}) {
    const int R = format == Bgra32f ? 2 : 1, G = format == Bgra32f ? 1 : 2, B = format == Bgra32f ? 0 : 3;
    for (const PixelFloatCase& c : cases) {
      TestVideoHost host;
      Apply(host, c.settings);
      TestFrame src(2, 2, format);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
          src.Set(x, y, R, c.r);
          src.Set(x, y, G, c.g);
          src.Set(x, y, B, c.b);
          src.Set(x, y, AlphaOf(format), 0.3);
        }
      TestFrame dst = MarkedLike(src);
      EffectPtr effect(CreateTintEffect());
      ASSERT_TRUE(Render(effect.get(), host, src, dst)) << c.what;
      EXPECT_NEAR(dst.Get(1, 1, R), c.er, 2e-5) << c.what << " format " << format;
      EXPECT_NEAR(dst.Get(1, 1, G), c.eg, 2e-5) << c.what << " format " << format;
      EXPECT_NEAR(dst.Get(1, 1, B), c.eb, 2e-5) << c.what << " format " << format;
      EXPECT_FLOAT_EQ(dst.Get(1, 1, AlphaOf(format)), 0.3f);
    }
  }
}

// With the tables neutral the 8-bit result is the saturation mix as
// stated, k = trunc(-(2S - 1) * 127): every extreme channel combination and
// noise, on rows longer than the kernel's chunks.
TEST(Tint, SaturationMixAsStated) {
  const int levels[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
  TestFrame src(700, 3, Bgra8);
  src.Noise(77);
  int i = 0;
  for (int r : levels)
    for (int g : levels)
      for (int b : levels) {
        src.Set(i % 700, i / 700, 2, r);
        src.Set(i % 700, i / 700, 1, g);
        src.Set(i % 700, i / 700, 0, b);
        ++i;
      }
  for (float saturation : {0.0f, 0.1f, 0.25f, 0.5f, 0.62f, 0.75f, 0.9f, 1.0f}) {
    TestVideoHost host;
    Apply(host, {0x000000, 0.5f, saturation, 0.5f, 0.0f});
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(EffectPtr(CreateTintEffect()).get(), host, src, dst));
    const int k = static_cast<int>(-(2.0f * saturation - 1.0f) * 127.0f);
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) {
        const int r = static_cast<int>(src.Get(x, y, 2)), g = static_cast<int>(src.Get(x, y, 1)),
                  b = static_cast<int>(src.Get(x, y, 0));
        const int lum = (76 * r + 149 * g + 30 * b) >> 8;
        for (int c = 0; c < 3; ++c) {
          const int v = static_cast<int>(src.Get(x, y, c));
          const int expected = std::clamp((v * (127 - k) + lum * k) >> 7, 0, 255);
          ASSERT_EQ(dst.Get(x, y, c), expected) << "S " << saturation << " at " << x << "," << y << " c " << c;
        }
        ASSERT_EQ(dst.Get(x, y, 3), src.Get(x, y, 3));
      }
  }
}

// At the defaults the tint tables are the identity and k is 0, so each
// colour channel is the brightness table of c * 127 >> 7; saturations just
// either side of k = 0 mix in the luminance again. Every byte value, both
// channel orders.
TEST(Tint, DefaultsAndTheEdgesOfZeroSaturationAsStated) {
  uint8_t brightness[256];
  BuildBrightnessAndFilmGammaLut(0.5f, 0.5f, brightness);
  for (int format : {Bgra8, Argb8}) {
    const int first = format == Bgra8 ? 0 : 1, alpha = format == Bgra8 ? 3 : 0;
    const int red = format == Bgra8 ? 2 : 1, green = format == Bgra8 ? 1 : 2, blue = format == Bgra8 ? 0 : 3;
    TestFrame src(256, 3, format);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 256; ++x) {
        src.Set(x, y, red, x);
        src.Set(x, y, green, (255 - x + 40 * y) & 0xFF);
        src.Set(x, y, blue, ((x ^ 0x5A) + y) & 0xFF);
        src.Set(x, y, alpha, (7 * x + y) & 0xFF);
      }
    for (float saturation : {0.5f, 0.4961f, 0.5039f, 0.496f, 0.504f}) {
      TestVideoHost host;
      Apply(host, {0x000000, 0.5f, saturation, 0.5f, 0.5f});
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(Render(EffectPtr(CreateTintEffect()).get(), host, src, dst));
      const int k = static_cast<int>(-(2.0f * saturation - 1.0f) * 127.0f);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x) {
          const int r = static_cast<int>(src.Get(x, y, red)), g = static_cast<int>(src.Get(x, y, green)),
                    b = static_cast<int>(src.Get(x, y, blue));
          const int lum = (76 * r + 149 * g + 30 * b) >> 8;
          for (int c = first; c < first + 3; ++c) {
            const int v = static_cast<int>(src.Get(x, y, c));
            const int mixed = std::clamp((v * (127 - k) + lum * k) >> 7, 0, 255);
            ASSERT_EQ(dst.Get(x, y, c), brightness[mixed])
                << format << " S " << saturation << " at " << x << "," << y << " c " << c;
          }
          ASSERT_EQ(dst.Get(x, y, alpha), src.Get(x, y, alpha));
        }
      EXPECT_TRUE(dst.PaddingIs(0xA5));
    }
  }
}

// With tint 0 the colour does not matter, in either depth.
TEST(Tint, ZeroTintIgnoresTheColour) {
  for (int format : {Bgra8, Bgra32f}) {
    TestFrame src(6, 4, format);
    src.Noise(5);
    TestFrame first = MarkedLike(src);
    TestFrame second = MarkedLike(src);
    TestVideoHost a, b;
    Apply(a, {0x000000, 0.5f, 0.3f, 0.6f, 0.2f});
    Apply(b, {0x12F0A0, 0.5f, 0.3f, 0.6f, 0.2f});
    ASSERT_TRUE(Render(EffectPtr(CreateTintEffect()).get(), a, src, first));
    ASSERT_TRUE(Render(EffectPtr(CreateTintEffect()).get(), b, src, second));
    EXPECT_TRUE(first.SamePixels(second)) << format;
  }
}

// A uniform picture stays uniform.
TEST(Tint, UniformStaysUniform) {
  TestFrame src(7, 5, Bgra8);
  src.Fill({30, 140, 220, 128});
  TestFrame dst = MarkedLike(src);
  TestVideoHost host;
  Apply(host, {0xDA7725, 0.4051f, 0.865f, 0.5001f, 0.3f});
  ASSERT_TRUE(Render(EffectPtr(CreateTintEffect()).get(), host, src, dst));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(dst.Get(x, y, c), dst.Get(0, 0, c));
}

struct CurveCase {
  float t, x, expected;
};

TEST(TintHelpers, TintCurve) {
  const CurveCase cases[] = {
      {0.0f, 0.3f, 0.3f},  {1.0f, 0.0f, 0.5f},   {1.0f, 1.0f, 1.0f},  {0.5f, 0.5f, 0.625f},
      {-1.0f, 0.4f, 0.0f}, {-1.0f, 0.75f, 0.5f}, {-0.5f, 0.25f, 0.0f}, {-0.5f, 1.0f, 1.0f},
  };
  for (const CurveCase& c : cases) EXPECT_FLOAT_EQ(ApplyTintCurve(c.t, c.x), c.expected) << c.t << " " << c.x;
}

TEST(TintHelpers, ClampToByte) {
  const int cases[][2] = {{-5, 0}, {0, 0}, {17, 17}, {254, 254}, {255, 255}, {300, 255}};
  for (const auto& c : cases) EXPECT_EQ(ClampToByte(c[0]), c[1]) << c[0];
}

struct GammaCase {
  float x, filmGamma, brightness;
  double expected;
};

TEST(TintHelpers, BrightnessAndFilmGamma) {
  const GammaCase cases[] = {
      {0.3f, 0.0f, 0.5f, 0.3},                       // neutral
      {0.25f, 0.0f, 1.0f, 0.5},                      // e = 0.5
      {0.25f, 0.0f, 0.0f, 0.0625},                   // e = 2
      {0.25f, 1.0f, 0.5f, 0.5 * (1 - std::sqrt(0.5))},  // pure S-curve
      {0.0f, 1.0f, 0.5f, 0.0},
      {0.5f, 1.0f, 0.5f, 0.5},
      {1.0f, 1.0f, 0.5f, 1.0},
      {0.25f, 0.5f, 0.5f, 0.5 * 0.25 + 0.25 * (1 - std::sqrt(0.5))},  // half and half
  };
  for (const GammaCase& c : cases)
    EXPECT_NEAR(ApplyBrightnessAndFilmGamma(c.x, c.filmGamma, c.brightness), c.expected, 1e-6)
        << c.x << " " << c.filmGamma << " " << c.brightness;
}

TEST(TintHelpers, BrightnessTable) {
  uint8_t table[256];
  BuildBrightnessAndFilmGammaLut(0.0f, 0.5f, table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);

  BuildBrightnessAndFilmGammaLut(1.0f, 0.5f, table);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 255);
  EXPECT_EQ(table[64], 38);  // 0.5 * (1 - cos(pi * 64 / 255)) * 255 + 0.5 = 38.1
  for (int i = 1; i < 256; ++i) ASSERT_GE(table[i], table[i - 1]);

  BuildBrightnessAndFilmGammaLut(0.0f, 1.0f, table);
  EXPECT_EQ(table[64], 128);  // sqrt(64 / 255) * 255 + 0.5 = 128.25
}

}  // namespace
