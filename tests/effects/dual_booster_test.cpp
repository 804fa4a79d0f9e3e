// Dual Booster: the slider curve, the luminance mask in both depths, the
// two renditions blended through it as the over composite does, the
// "Test" view, and the work images.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ColourTestSupport.h"
#include "library/effects/Twinlift.h"

namespace {

using namespace colourtest;

enum { kCenter = 1, kBlend = 2, kTest = 3, kDarkColor = 6, kDarkBrightness = 7, kLightColor = 10, kLightBrightness = 11 };

void SetTest(TestVideoHost& host, uint32_t value) { host.SetRaw(kTest, {value, 0, ParamTypeCheckbox}); }

EffectPtr NewBooster() { return EffectPtr(CreateDualBoosterEffect()); }

TEST(DualBooster, Declarations) {
  struct Row {
    int index, type;
    int x, y, width, height;
    int groupEnd;  // group entries only
  };
  const Row rows[] = {
      {0, ParamTypeGroup, 0, 0, -18, 30, 0},         {1, ParamTypeSlider, 11, 19, 48, 30, -1},
      {2, ParamTypeSlider, 11, 119, 48, 30, -1},     {3, ParamTypeCheckbox, 11, 208, 114, 10, -1},
      {4, ParamTypeGroup, 0, 0, 70, 240, 1},         {5, ParamTypeGroup, 200, 150, -18, 30, 0},
      {6, ParamTypeSlider, 91, 19, 48, 30, -1},      {7, ParamTypeSlider, 91, 119, 48, 30, -1},
      {8, ParamTypeGroup, 80, 0, 70, 240, 1},        {9, ParamTypeGroup, 200, 240, -18, 30, 0},
      {10, ParamTypeSlider, 171, 19, 48, 30, -1},    {11, ParamTypeSlider, 171, 119, 48, 30, -1},
      {12, ParamTypeGroup, 160, 0, 70, 240, 1},
  };
  EffectPtr effect = NewBooster();
  void* out = nullptr;
  ASSERT_EQ(effect->QueryInterface(IID_IParamToolTip, &out), S_OK);
  auto* tips = static_cast<IParamToolTip*>(out);
  for (const Row& row : rows) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(row.index, &info));
    EXPECT_EQ(info.defaultValue.type, row.type) << row.index;
    EXPECT_EQ(info.x, row.x) << row.index;
    EXPECT_EQ(info.y, row.y) << row.index;
    EXPECT_EQ(info.width, row.width) << row.index;
    EXPECT_EQ(info.height, row.height) << row.index;
    EXPECT_EQ(info.defined, 1) << row.index;
    EXPECT_EQ(info.padding[0], 0) << "the record is cleared first";
    if (row.type == ParamTypeSlider) {
      EXPECT_EQ(info.defaultValue.value, std::bit_cast<uint32_t>(0.5f)) << row.index;
      EXPECT_EQ(info.sliderFlag, 1) << row.index;
      EXPECT_EQ(info.maximum, 100.0f) << row.index;
      EXPECT_EQ(info.minimum, row.index == kBlend ? 0.0f : -100.0f) << row.index;
    } else if (row.type == ParamTypeGroup) {
      EXPECT_EQ(info.groupEnd, row.groupEnd) << row.index;
      // The closing entry repeats the name of the one that opens it.
      if (row.groupEnd == 1) {
        ParamInfo opening{};
        const int opens = row.index == 4 ? 0 : row.index - 3;  // 4 closes 0, 8 closes 5, 12 closes 9
        ASSERT_TRUE(effect->GetParamInfo(opens, &opening));
        EXPECT_STREQ(info.name, opening.name) << row.index;
      }
      // Group entries have no tooltip, but the first group's do.
      EXPECT_EQ(tips->GetToolTip(row.index) != nullptr, row.index == 0 || row.index == 4) << row.index;
    } else {
      EXPECT_EQ(info.defaultValue.value & 0xFF, 0u) << "Test starts off";
    }
    if (row.type != ParamTypeGroup) {
      EXPECT_NE(tips->GetToolTip(row.index), nullptr) << row.index;
    }
  }
  EXPECT_STREQ(tips->GetToolTip(6), tips->GetToolTip(10));
  EXPECT_STREQ(tips->GetToolTip(7), tips->GetToolTip(11));
  EXPECT_STREQ(tips->GetToolTip(0), tips->GetToolTip(4));
  tips->Release();
}

// The check box of every preset is off in its low byte and carries the
// upper bytes of the same preset's Blend; "Reset to None" stores 0.
TEST(DualBooster, PresetTestEntriesAsStored) {
  EffectPtr effect = NewBooster();
  const int reset = PresetIndex(effect.get(), "Reset to None");
  ASSERT_GE(reset, 0);
  for (int p = 0; effect->GetPresetName(p); ++p) {
    PresetValue test{}, blend{};
    ASSERT_TRUE(effect->GetPresetValue(p, kTest, &test));
    ASSERT_TRUE(effect->GetPresetValue(p, kBlend, &blend));
    EXPECT_EQ(test.value & 0xFF, 0u) << p;
    EXPECT_EQ(test.value, p == reset ? 0u : (blend.value & 0xFFFFFF00u)) << p;
  }
}

TEST(DualBooster, SliderCurve) {
  const float cases[][2] = {{0.0f, 0.0f},   {0.1f, 0.18f},  {0.25f, 0.375f}, {0.5f, 0.5f},
                            {0.75f, 0.625f}, {0.9f, 0.82f}, {1.0f, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(MapBoosterSlider(c[0]), c[1], 1e-6) << c[0];
}

struct Mask8Case {
  const char* what;
  float center, blend;
  int grey;  // source R = G = B
  int mask;
};

// Test on shows the mask in the colour channels, whatever the bands say.
TEST(DualBooster, MaskWorkedValues8Bit) {
  const Mask8Case cases[] = {
      // Ci = 128, Ei = trunc(256 x 1.35^3) = 629; Y = (255 v) >> 8.
      {"centre", 0.5f, 0.5f, 128, 125},  // (-1 x 629) >> 8 = -3
      {"above", 0.5f, 0.5f, 150, 179},   // (21 x 629) >> 8 = 51
      {"below", 0.5f, 0.5f, 100, 56},    // (-29 x 629) >> 8 = -72
      {"clamped high", 0.5f, 0.5f, 200, 255},
      {"clamped low", 0.5f, 0.5f, 80, 7},
      {"centre 0", 0.0f, 0.5f, 50, 120},  // (49 x 629) >> 8
      {"blend 0", 0.0f, 0.0f, 50, 165},   // Ei = 864
      {"blend 1", 0.0f, 1.0f, 50, 84},    // Ei = 442
  };
  for (int format : {Bgra8, Argb8}) {
    const ChannelRoles k = RolesOf(format);
    for (const Mask8Case& c : cases) {
      TestVideoHost host;
      LoadSliders(NewBooster().get(), host, {{kCenter, c.center}, {kBlend, c.blend}, {kDarkColor, 0.9f}});
      SetTest(host, 1);
      TestFrame src(3, 2, format);
      Paint(src, c.grey, c.grey, c.grey, 60);
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(Render(NewBooster().get(), host, src, dst)) << c.what;
      for (int ch : {k.r, k.g, k.b}) EXPECT_EQ(dst.Get(2, 1, ch), c.mask) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, k.a), 60) << c.what;
    }
  }
}

struct MaskFloatCase {
  const char* what;
  float center, blend;
  double luma;
};

// The float mask follows m = clamp(C + (Y - C) E, 0, 1) with Y = 0.298 R +
// 0.586 G + 0.113 B: at the default centre and blend (E = 2.460375) luma
// 0.5 gives 0.5, 0.7033 gives 1, and 0.2968 gives about 5e-5 (the mask
// reaches 0 only at 0.296779).
TEST(DualBooster, MaskFollowsItsFormulaFloat) {
  const MaskFloatCase cases[] = {
      {"mid", 0.5f, 0.5f, 0.5},        {"light edge", 0.5f, 0.5f, 0.7033}, {"dark edge", 0.5f, 0.5f, 0.2968},
      {"dark", 0.5f, 0.5f, 0.1},       {"centre 0", 0.0f, 0.5f, 0.25},    {"centre 1", 1.0f, 0.5f, 0.75},
      {"steep", 0.3f, 0.0f, 0.4},      {"gentle", 0.7f, 1.0f, 0.6},
  };
  for (int format : {Bgra32f, Argb32f}) {
    const ChannelRoles k = RolesOf(format);
    for (const MaskFloatCase& c : cases) {
      TestVideoHost host;
      LoadSliders(NewBooster().get(), host, {{kCenter, c.center}, {kBlend, c.blend}});
      SetTest(host, 1);
      TestFrame src(2, 2, format);
      const float v = static_cast<float>(c.luma / 0.997);
      Paint(src, v, v, v, 0.5);
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(Render(NewBooster().get(), host, src, dst)) << c.what;
      const double y = 0.298f * v + 0.586f * v + 0.113f * v;
      const double e = std::pow(1.5 - 0.3 * c.blend, 3.0);
      const double expected = std::clamp(c.center + (y - c.center) * e, 0.0, 1.0);
      for (int ch : {k.r, k.g, k.b}) EXPECT_NEAR(dst.Get(1, 1, ch), expected, 1e-6) << c.what << " " << format;
      EXPECT_FLOAT_EQ(dst.Get(1, 1, k.a), 0.5f);
    }
  }
  // The stated edges, on the picture itself.
  TestVideoHost host;
  LoadDefaults(NewBooster().get(), host);
  SetTest(host, 1);
  TestFrame src(3, 1, Bgra32f);
  const float luma[] = {0.5f, 0.7033f, 0.2968f};
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) src.Set(x, 0, c, luma[x] / 0.997f);
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(Render(NewBooster().get(), host, src, dst));
  EXPECT_NEAR(dst.Get(0, 0, 0), 0.5, 1e-6);
  EXPECT_EQ(dst.Get(1, 0, 0), 1.0);
  EXPECT_GT(dst.Get(2, 0, 0), 4e-5);
  EXPECT_LT(dst.Get(2, 0, 0), 6e-5);
}

// The check box counts as on when its low byte is not 0.
TEST(DualBooster, TestReadsTheLowByte) {
  TestFrame src(5, 3, Bgra8);
  src.Noise(13);
  auto render = [&](uint32_t test) {
    TestVideoHost host;
    LoadSliders(NewBooster().get(), host, {{kDarkColor, 0.1f}, {kLightBrightness, 0.8f}});
    SetTest(host, test);
    TestFrame dst = MarkedLike(src);
    EXPECT_TRUE(Render(NewBooster().get(), host, src, dst));
    return dst;
  };
  const TestFrame off = render(0), on = render(1);
  EXPECT_FALSE(off.SamePixels(on));
  EXPECT_TRUE(render(0x3F4CCD00u).SamePixels(off));
  EXPECT_TRUE(render(0xFFFFFF00u).SamePixels(off));
  EXPECT_TRUE(render(0x00000101u).SamePixels(on));
}

// A copy of a frame in a buffer of the library's own, rows padded to 32
// bytes, for the image operations that want whole-pixel strides.
struct Owned {
  Owned(const TestFrame& frame) {
    EXPECT_TRUE(image.Allocate(frame.width, frame.height, frame.bytesPerPixel, frame.format, false, nullptr));
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(image.data + static_cast<ptrdiff_t>(y) * image.stride, frame.Pixel(0, y),
                  static_cast<size_t>(frame.width) * frame.bytesPerPixel);
  }
  CImageBuffer image;
};

struct BandCase {
  float center, blend, darkColor, darkBrightness, lightColor, lightBrightness;
};

// The blend is the over composite of the mixing operations: the light
// rendition with the mask as its alpha over the dark one, whose alpha is
// the source's; then the source alpha. Built here from the operations
// themselves on a picture with alpha of every kind.
TEST(DualBooster, BlendIsTheOverCompositeOfTheTwoRenditions) {
  const BandCase cases[] = {
      {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
      {0.6101f, 0.4501f, 0.8501f, 0.4251f, 0.4001f, 0.6751f},
      {0.0f, 0.9001f, 1.0f, 1.0f, 1.0f, 0.0f},
      {0.8751f, 0.8001f, 1.0f, 0.0f, 0.7001f, 1.0f},
  };
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    const int alpha = RolesOf(format).a;
    for (const BandCase& c : cases) {
      TestFrame src(23, 5, format);
      src.Noise(101 + format);
      TestVideoHost host;
      LoadSliders(NewBooster().get(), host,
                  {{kCenter, c.center},
                   {kBlend, c.blend},
                   {kDarkColor, c.darkColor},
                   {kDarkBrightness, c.darkBrightness},
                   {kLightColor, c.lightColor},
                   {kLightBrightness, c.lightBrightness}});
      TestFrame dst = MarkedLike(src), maskView = MarkedLike(src);
      ASSERT_TRUE(Render(NewBooster().get(), host, src, dst));
      SetTest(host, 1);
      ASSERT_TRUE(Render(NewBooster().get(), host, src, maskView));

      Owned s(src), light(src), dark(src), mask(maskView);
      auto band = [](float v) { return MapBoosterSlider(v); };
      ASSERT_TRUE(AdjustBrightnessSaturation(s.image, light.image, band(c.lightBrightness), band(c.lightColor), nullptr));
      ASSERT_TRUE(AdjustBrightnessSaturation(s.image, dark.image, band(c.darkBrightness), band(c.darkColor), nullptr));
      // Any colour channel of the "Test" view is the mask.
      ASSERT_TRUE(CopyChannel(mask.image, light.image, alpha == 3 ? 0 : 1, alpha));
      ASSERT_TRUE(AlphaComposite(light.image, light.image, dark.image, false));
      ASSERT_TRUE(CopyChannel(s.image, light.image, alpha, alpha));
      for (int y = 0; y < src.height; ++y)
        ASSERT_EQ(std::memcmp(dst.Pixel(0, y), light.image.data + static_cast<ptrdiff_t>(y) * light.image.stride,
                              static_cast<size_t>(src.width) * src.bytesPerPixel),
                  0)
            << "format " << format << " row " << y << " centre " << c.center;
    }
  }
}

// With the four band sliders at 0.5 both renditions are the neutral
// brightness and saturation twist. Alpha-first frames get exactly that;
// the alpha-last 8-bit composite approximates p / 255 and lands a step
// lower on most values, even for an opaque picture.
TEST(DualBooster, NeutralBandsAndTheCompositeRounding) {
  for (int format : {Argb8, Bgra8, Argb32f}) {
    TestFrame src(31, 4, format);
    src.Noise(5);
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) src.Set(x, y, RolesOf(format).a, IsFloatFormat(format) ? 1.0 : 255);
    TestVideoHost host;
    LoadDefaults(NewBooster().get(), host);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(NewBooster().get(), host, src, dst));
    Owned s(src), twisted(src);
    ASSERT_TRUE(AdjustBrightnessSaturation(s.image, twisted.image, 0.5f, 0.5f, nullptr));
    int differing = 0, total = 0;
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x)
        for (int c = 0; c < 4; ++c) {
          const uint8_t* p = twisted.image.data + static_cast<ptrdiff_t>(y) * twisted.image.stride;
          double expected;
          if (IsFloatFormat(format)) {
            float v;
            std::memcpy(&v, p + 16 * x + 4 * c, 4);
            expected = v;
            ASSERT_NEAR(dst.Get(x, y, c), expected, 1e-6) << x << "," << y;
            continue;
          }
          expected = p[4 * x + c];
          if (format == Argb8) {
            ASSERT_EQ(dst.Get(x, y, c), expected) << x << "," << y << " channel " << c;
          } else {
            ++total;
            differing += dst.Get(x, y, c) != expected;
            ASSERT_LE(std::fabs(dst.Get(x, y, c) - expected), 1.0) << x << "," << y;
          }
        }
    if (format == Bgra8) {
      EXPECT_GT(differing, total / 2);
    }
  }
}

// The mask and the work image come from the host; either failing fails the
// render before anything is written.
TEST(DualBooster, FailedWorkImagesLeaveTheDestination) {
  for (int format : {Bgra8, Argb32f}) {
    for (int failFrom : {1, 2}) {
      TestVideoHost host;
      LoadDefaults(NewBooster().get(), host);
      TestHostAllocator& memory = host.OfferAllocator(failFrom);
      TestFrame src(6, 4, format);
      src.Noise(2);
      TestFrame dst = MarkedLike(src);
      const TestFrame before = dst;
      EXPECT_FALSE(Render(NewBooster().get(), host, src, dst)) << format << " " << failFrom;
      EXPECT_EQ(dst.bytes, before.bytes) << format << " " << failFrom;
      EXPECT_EQ(memory.liveImages, 0);
    }
  }
}

}  // namespace
