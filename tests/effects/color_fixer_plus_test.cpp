// Color Fixer Plus: the gains that turn the sample grey, the saturation
// mix, the film-gamma and gamma curves, and the film-gamma table kept in
// the object.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ColourTestSupport.h"
#include "library/effects/Huecorrect.h"

namespace {

using namespace colourtest;

// Sample, Correction, Saturation, Brightness, Film Gamma.
struct Settings {
  COLORREF sample;
  float correction, saturation, brightness, filmGamma;
};

constexpr COLORREF Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

void Apply(TestVideoHost& host, const Settings& s) {
  host.SetColor(0, s.sample);
  host.SetSlider(1, s.correction);
  host.SetSlider(2, s.saturation);
  host.SetSlider(3, s.brightness);
  host.SetSlider(4, s.filmGamma);
}

// The curves neutral: every gain 256 (a white sample), s = 0, no film gamma.
constexpr Settings kNeutral = {Rgb(255, 255, 255), 1.0f, 0.5f, 0.5f, 0.0f};

struct Declaration {
  int index;
  int type;
  uint32_t defaultValue;
  float minimum, maximum;
  int x, y;
};

TEST(ColorFixerPlus, Declarations) {
  const Declaration rows[] = {
      {0, ParamTypeColor, Rgb(128, 128, 255), 0, 0, 0, 0},
      {1, ParamTypeSlider, std::bit_cast<uint32_t>(0.1f), 0, 100, 66, 0},
      {2, ParamTypeSlider, std::bit_cast<uint32_t>(0.5f), -100, 100, 132, 0},
      {3, ParamTypeSlider, std::bit_cast<uint32_t>(0.5f), -100, 100, 0, 90},
      {4, ParamTypeSlider, std::bit_cast<uint32_t>(0.5f), 0, 100, 66, 90},
  };
  EffectPtr effect(CreateColorFixerPlusEffect());
  for (const Declaration& row : rows) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(row.index, &info));
    EXPECT_EQ(info.defaultValue.type, row.type) << row.index;
    EXPECT_EQ(info.defaultValue.value, row.defaultValue) << row.index;
    EXPECT_EQ(info.x, row.x) << row.index;
    EXPECT_EQ(info.y, row.y) << row.index;
    if (row.type != ParamTypeSlider) {
      EXPECT_EQ(info.sliderFlag, 0x5A5A5A5A) << "a colour has no slider flag";
      continue;
    }
    EXPECT_EQ(info.minimum, row.minimum) << row.index;
    EXPECT_EQ(info.maximum, row.maximum) << row.index;
    EXPECT_EQ(info.sliderFlag, 1) << row.index;
  }
}

// "Reset to None" keeps its stored values, which are not quite neutral:
// white still comes out a step or two darker.
TEST(ColorFixerPlus, ResetToNoneAsStored) {
  EffectPtr effect(CreateColorFixerPlusEffect());
  const int reset = PresetIndex(effect.get(), "Reset to None");
  ASSERT_GE(reset, 0);
  const uint32_t expected[] = {Rgb(255, 255, 255), std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(0.5001f),
                               std::bit_cast<uint32_t>(0.5001f), std::bit_cast<uint32_t>(0.0001f)};
  for (int j = 0; j < 5; ++j) {
    PresetValue v{};
    ASSERT_TRUE(effect->GetPresetValue(reset, j, &v));
    EXPECT_EQ(v.value, expected[j]) << j;
  }
  TestVideoHost host;
  LoadPreset(effect.get(), reset, host);
  TestFrame src(2, 1, Bgra8);
  Paint(src, 255, 255, 255, 255);
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(Render(effect.get(), host, src, dst));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(dst.Get(0, 0, c), 253) << c;
  EXPECT_EQ(dst.Get(0, 0, 3), 255);
}

struct Pixel8Case {
  const char* what;
  Settings settings;
  int r, g, b;     // source
  int er, eg, eb;  // expected
};

// Worked values of the 8-bit kernels, in both channel orders. With s = 0
// (k = 0) a channel becomes (127 x min((v x g) >> 8, 255)) >> 7.
TEST(ColorFixerPlus, WorkedValues8Bit) {
  const Pixel8Case cases[] = {
      // Gains 256: only the saturation step's 127/128 remains.
      {"white sample", kNeutral, 255, 128, 0, 253, 127, 0},
      // The default sample at correction 0.1: m = 170.33, gains 263, 263
      // and 244 (256 x 170.33 / 166.1 and / 178.8, + 0.5).
      {"default sample", {Rgb(128, 128, 255), 0.1f, 0.5f, 0.5f, 0.0f}, 100, 100, 100, 101, 101, 94},
      // Full correction: gains 341, 341, 171 turn the sample itself grey
      // (m x k_b = 170, then 127/128 of it).
      {"sample turned grey", {Rgb(128, 128, 255), 1.0f, 0.5f, 0.5f, 0.0f}, 128, 128, 255, 168, 168, 168},
      // A red of 0 counts as 1: t = 127.67 + 0.5 (1 - 127.67), gain 508
      // (512 if 0 were used); green 256, blue 171.
      {"sample channel of 0", {Rgb(0, 128, 255), 0.5f, 0.5f, 0.5f, 0.0f}, 100, 100, 100, 196, 99, 65},
      // Saturation 0: k = 127, grey Y = 123 -> (127 x 123) >> 7 = 122.
      {"no saturation", {Rgb(255, 255, 255), 1.0f, 0.0f, 0.5f, 0.0f}, 200, 100, 50, 122, 122, 122},
      // Saturation 1: k = -127, (254 u - 127 Y) >> 7: twice the distance
      // from Y, clamped (274 -> 255, -23 -> 0).
      {"full saturation", {Rgb(255, 255, 255), 1.0f, 1.0f, 0.5f, 0.0f}, 200, 100, 50, 255, 76, 0},
  };
  for (int format : {Bgra8, Argb8}) {
    const ChannelRoles k = RolesOf(format);
    for (const Pixel8Case& c : cases) {
      TestVideoHost host;
      Apply(host, c.settings);
      TestFrame src(3, 2, format);
      Paint(src, c.r, c.g, c.b, 77);
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(Render(EffectPtr(CreateColorFixerPlusEffect()).get(), host, src, dst)) << c.what;
      EXPECT_EQ(dst.Get(2, 1, k.r), c.er) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, k.g), c.eg) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, k.b), c.eb) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, k.a), 77) << c.what;
    }
  }
}

// The saturation mix as stated, w = ((127 - k) u + k Y) >> 7 clamped, for
// every k the slider makes, on rows longer than the kernel's chunks.
TEST(ColorFixerPlus, SaturationMixAsStated) {
  TestFrame src(600, 3, Bgra8);
  src.Noise(19);
  for (float saturation : {0.0f, 0.2f, 0.37f, 0.5f, 0.51f, 0.8f, 1.0f}) {
    TestVideoHost host;
    Apply(host, {Rgb(255, 255, 255), 1.0f, saturation, 0.5f, 0.0f});
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(EffectPtr(CreateColorFixerPlusEffect()).get(), host, src, dst));
    const int k = static_cast<int>(-127.0f * (2.0f * saturation - 1.0f));
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) {
        const int r = static_cast<int>(src.Get(x, y, 2)), g = static_cast<int>(src.Get(x, y, 1)),
                  b = static_cast<int>(src.Get(x, y, 0));
        const int luma = (76 * r + 149 * g + 30 * b) >> 8;
        for (int c = 0; c < 3; ++c) {
          const int v = static_cast<int>(src.Get(x, y, c));
          ASSERT_EQ(dst.Get(x, y, c), std::clamp(((127 - k) * v + k * luma) >> 7, 0, 255))
              << "saturation " << saturation << " at " << x << "," << y << " channel " << c;
        }
        ASSERT_EQ(dst.Get(x, y, 3), src.Get(x, y, 3));
      }
  }
}

// Gains of 256 and more (here a damaged Brightness of 2, k_b = 1.5^2.1,
// with a red of 0 in the sample: 101972, 400, 400) still follow the
// formula, with and without saturation.
TEST(ColorFixerPlus, LargeGainsAsStated) {
  const int gains[3] = {101972, 400, 400};  // red, green, blue
  uint8_t gamma[256];
  BuildGammaLut(0.5f + 0.7f * 1.5f, gamma);
  TestFrame src(300, 2, Bgra8);
  src.Noise(29);
  for (float saturation : {0.5f, 0.3f}) {
    TestVideoHost host;
    Apply(host, {Rgb(0, 255, 255), 1.0f, saturation, 2.0f, 0.0f});
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(EffectPtr(CreateColorFixerPlusEffect()).get(), host, src, dst));
    const int k = static_cast<int>(-127.0f * (2.0f * saturation - 1.0f));
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) {
        const int r = static_cast<int>(src.Get(x, y, 2)), g = static_cast<int>(src.Get(x, y, 1)),
                  b = static_cast<int>(src.Get(x, y, 0));
        const int luma = (76 * r + 149 * g + 30 * b) >> 8;
        const int v[3] = {r, g, b};
        const int channel[3] = {2, 1, 0};
        for (int c = 0; c < 3; ++c) {
          const int u = std::min((v[c] * gains[c]) >> 8, 255);
          const int w = std::clamp(((127 - k) * u + k * luma) >> 7, 0, 255);
          ASSERT_EQ(dst.Get(x, y, channel[c]), gamma[w]) << "saturation " << saturation << " at " << x << "," << y;
        }
      }
  }
}

struct PixelFloatCase {
  const char* what;
  Settings settings;
  float r, g, b;
  float er, eg, eb;
};

TEST(ColorFixerPlus, WorkedValuesFloat) {
  const PixelFloatCase cases[] = {
      // 2 x 0.498 of each channel.
      {"white sample", kNeutral, 1.0f, 0.5f, 0.0f, 0.996f, 0.498f, 0.0f},
      // Y = 0.298 x 0.8 + 0.586 x 0.4 + 0.113 x 0.2 = 0.4954, times 0.996.
      {"no saturation", {Rgb(255, 255, 255), 1.0f, 0.0f, 0.5f, 0.0f}, 0.8f, 0.4f, 0.2f, 0.4934184f, 0.4934184f,
       0.4934184f},
      // Full correction turns the sample grey: its mean 0.66797, x 0.996.
      {"sample turned grey", {Rgb(128, 128, 255), 1.0f, 0.5f, 0.5f, 0.0f}, 128.0f / 255, 128.0f / 255, 1.0f,
       0.6652993f, 0.6652993f, 0.6652993f},
      // Film gamma 1 after the mix: 0.5 (1 + sin((0.249 - 0.5) pi)).
      {"film gamma", {Rgb(255, 255, 255), 1.0f, 0.5f, 0.5f, 1.0f}, 0.25f, 0.25f, 0.25f, 0.1453376f, 0.1453376f,
       0.1453376f},
  };
  for (int format : {Bgra32f, Argb32f}) {
    const ChannelRoles k = RolesOf(format);
    for (const PixelFloatCase& c : cases) {
      TestVideoHost host;
      Apply(host, c.settings);
      TestFrame src(2, 2, format);
      Paint(src, c.r, c.g, c.b, 0.3);
      src.Set(0, 0, k.a, 1.5);
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(Render(EffectPtr(CreateColorFixerPlusEffect()).get(), host, src, dst)) << c.what;
      EXPECT_NEAR(dst.Get(1, 1, k.r), c.er, 2e-5) << c.what << " format " << format;
      EXPECT_NEAR(dst.Get(1, 1, k.g), c.eg, 2e-5) << c.what << " format " << format;
      EXPECT_NEAR(dst.Get(1, 1, k.b), c.eb, 2e-5) << c.what << " format " << format;
      EXPECT_FLOAT_EQ(dst.Get(1, 1, k.a), 0.3f);
      EXPECT_FLOAT_EQ(dst.Get(0, 0, k.a), 1.0f) << "alpha clamped";
    }
  }
}

struct TableCase {
  int index;
  int expected;
};

// Entries trunc(255 x curve(i x 0.00392156886) + 0.5).
TEST(ColorFixerPlus, CurveTables) {
  CHuecorrect effect;
  effect.BuildFilmGammaLut(1.0f);
  const TableCase film[] = {{0, 0}, {1, 0}, {32, 10}, {64, 38}, {128, 128}, {192, 218}, {255, 255}};
  for (const TableCase& c : film) EXPECT_EQ(effect.FilmGammaLut()[c.index], c.expected) << c.index;

  uint8_t table[256];
  BuildGammaLut(0.5f, table);  // exponent 1
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i) << i;
  // Brightness 1 (b = 0.85, exponent 0.5^0.7) and 0 (b = 0.15, 0.5^-0.7).
  BuildGammaLut(0.85f, table);
  const TableCase bright[] = {{0, 0}, {1, 8}, {32, 71}, {64, 109}, {128, 167}, {192, 214}, {255, 255}};
  for (const TableCase& c : bright) EXPECT_EQ(table[c.index], c.expected) << c.index;
  BuildGammaLut(0.15f, table);
  const TableCase dark[] = {{0, 0}, {1, 0}, {32, 9}, {64, 27}, {128, 83}, {192, 161}, {255, 255}};
  for (const TableCase& c : dark) EXPECT_EQ(table[c.index], c.expected) << c.index;
}

struct CurveCase {
  float parameter, x;
  double expected;
};

TEST(ColorFixerPlus, FloatCurves) {
  const CurveCase film[] = {
      {0.0f, 0.3f, 0.3},
      {1.0f, 0.0f, 0.0},
      {1.0f, 0.5f, 0.5},
      {1.0f, 1.0f, 1.0},
      {1.0f, 0.25f, 0.5 * (1 - std::sqrt(0.5))},
      {0.5f, 0.25f, 0.5 * 0.25 + 0.25 * (1 - std::sqrt(0.5))},
      {2.0f, 0.9f, 1.0},  // clamped
  };
  for (const CurveCase& c : film) EXPECT_NEAR(ApplyFilmGamma(c.parameter, c.x), c.expected, 1e-6) << c.x;
  const CurveCase gamma[] = {
      {0.5f, 0.3f, 0.3},
      {0.85f, 0.25f, std::pow(0.25, std::pow(0.5, 0.7))},
      {0.15f, 0.25f, std::pow(0.25, std::pow(0.5, -0.7))},
      {0.5f, 2.0f, 1.0},  // clamped
  };
  for (const CurveCase& c : gamma) EXPECT_NEAR(ApplyGamma(c.x, c.parameter), c.expected, 1e-6) << c.x;
}

// The film-gamma table lives in the object and is rebuilt only when the
// value changes; the float kernel neither reads nor changes it.
TEST(ColorFixerPlus, FilmGammaTableRebuiltOnlyOnAChange) {
  CHuecorrect* effect = new CHuecorrect;
  EXPECT_EQ(effect->FilmGammaLutBuilds(), 1);
  EXPECT_EQ(effect->FilmGammaLutKey(), 0.0f);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(effect->FilmGammaLut()[i], i) << "identity at first";

  struct Step {
    int format;
    float film;
    int builds;
    float key;
  };
  const Step steps[] = {
      {Bgra8, 0.5f, 2, 0.5f},     // the default differs from 0
      {Bgra8, 0.5f, 2, 0.5f},     // same value: kept
      {Argb8, 0.5f, 2, 0.5f},     // either 8-bit order shares it
      {Bgra8, 0.7151f, 3, 0.7151f},
      {Bgra32f, 0.2f, 3, 0.7151f},  // the float kernel leaves it
      {Argb8, 0.0f, 4, 0.0f},
  };
  for (const Step& s : steps) {
    TestVideoHost host;
    LoadDefaults(effect, host);
    host.SetSlider(4, s.film);
    TestFrame src(4, 3, s.format);
    src.Noise(3);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(effect, host, src, dst));
    EXPECT_EQ(effect->FilmGammaLutBuilds(), s.builds) << s.film;
    EXPECT_EQ(effect->FilmGammaLutKey(), s.key) << s.film;
  }
  effect->BuildFilmGammaLut(0.0f);
  EXPECT_EQ(effect->FilmGammaLutBuilds(), 4);
  effect->Release();
}

}  // namespace
