// Video Tuneup: the colour matrix of the four sliders, its twist on 8-bit
// and float pixels, and the work images of the alpha-first formats.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ColourTestSupport.h"
#include "library/effects/ColorTwist.h"

namespace {

using namespace colourtest;

// Contrast, Brightness, Saturation, Hue.
struct Settings {
  float contrast, brightness, saturation, hue;
};

void Apply(TestVideoHost& host, const Settings& s) {
  host.SetSlider(0, s.contrast);
  host.SetSlider(1, s.brightness);
  host.SetSlider(2, s.saturation);
  host.SetSlider(3, s.hue);
}

constexpr Settings kDefaults = {0.64f, 0.4951f, 0.0f, 0.5751f};
// K = 3.8 x 0.4588^2 + 0.2 = 0.99989, o = 0, S = 1, H = 0.
constexpr Settings kNeutral = {0.4588f, 0.5f, 0.5f, 0.5f};
// The same with the hue turned half way round (H = 180 degrees).
constexpr Settings kHueZero = {0.4588f, 0.5f, 0.5f, 0.0f};

TEST(VideoTuneup, Declarations) {
  const float defaults[] = {0.64f, 0.4951f, 0.0f, 0.5751f};
  const int x[] = {0, 66, 0, 66}, y[] = {0, 0, 90, 90};
  EffectPtr effect(CreateVideoTuneupEffect());
  for (int i = 0; i < 4; ++i) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(i, &info));
    EXPECT_EQ(info.defaultValue.type, ParamTypeSlider) << i;
    EXPECT_EQ(info.defaultValue.value, std::bit_cast<uint32_t>(defaults[i])) << i;
    EXPECT_EQ(info.minimum, -100.0f) << i;
    EXPECT_EQ(info.maximum, 100.0f) << i;
    EXPECT_EQ(info.sliderFlag, 1) << i;
    EXPECT_EQ(info.x, x[i]) << i;
    EXPECT_EQ(info.y, y[i]) << i;
  }
}

struct MatrixCase {
  const char* what;
  Settings settings;
  float twist[3][4];  // out[i] = t[i][0] blue + t[i][1] green + t[i][2] red + t[i][3]
};

// The twist table (rows blue, green, red) worked out in double precision
// from the matrix builders.
TEST(VideoTuneup, TwistAtDefaultsAndAtHueZero) {
  const MatrixCase cases[] = {
      // Saturation 0: three equal rows, the hue-turned grey
      // (0.3086 B + 0.6094 G + 0.082 R) scaled by K = 1.75648, plus
      // o K = -2.5088 x 1.75648.
      {"defaults",
       kDefaults,
       {{0.490666f, 1.572324f, -0.310950f, -4.406657f},
        {0.490666f, 1.572324f, -0.310950f, -4.406657f},
        {0.490666f, 1.572324f, -0.310950f, -4.406657f}}},
      {"hue 0",
       kHueZero,
       {{-1.718290f, 2.060273f, 0.664390f, 0.0f},
        {-0.718398f, 1.060381f, 0.664390f, 0.0f},
        {-0.711389f, 2.040171f, -0.341984f, 0.0f}}},
      // The hue turn and its inverse cancel: K on the diagonal.
      {"neutral", kNeutral, {{0.99989f, 0, 0, 0}, {0, 0.99989f, 0, 0}, {0, 0, 0.99989f, 0}}},
  };
  for (const MatrixCase& c : cases) {
    const ColorTwist t = TwistTableOf(BuildTuneupMatrix(c.settings.contrast, c.settings.brightness,
                                                        c.settings.saturation, c.settings.hue, false));
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(t.m[i][k], c.twist[i][k], 2e-5) << c.what << " " << i << "," << k;
  }
  // Float frames take the brightness offset in float units: o = -0.0098.
  const ColorTwist f = TwistTableOf(BuildTuneupMatrix(0.64f, 0.4951f, 0.0f, 0.5751f, true));
  EXPECT_NEAR(f.m[0][3], -0.0098 * 1.75648, 1e-6);
  EXPECT_NEAR(f.m[0][1], 1.572324, 2e-5);
}

struct Pixel8Case {
  const char* what;
  Settings settings;
  int b, g, r;
  int eb, eg, er;
};

TEST(VideoTuneup, WorkedValues8Bit) {
  const Pixel8Case cases[] = {
      // 0.490666 x 100 + 1.572324 x 150 - 0.31095 x 200 - 4.406657 = 218.32.
      {"defaults grey", kDefaults, 100, 150, 200, 218, 218, 218},
      // 22.62 rounds up.
      {"defaults dark", kDefaults, 10, 20, 30, 23, 23, 23},
      // 396.5 saturates to 255, -83.7 to 0.
      {"saturates high", kDefaults, 0, 255, 0, 255, 255, 255},
      {"saturates low", kDefaults, 0, 0, 255, 0, 0, 0},
      // 270.09, 220.10, 166.49.
      {"hue 0", kHueZero, 100, 150, 200, 255, 220, 166},
  };
  for (int format : {Bgra8, Argb8}) {
    const ChannelRoles k = RolesOf(format);
    for (const Pixel8Case& c : cases) {
      TestVideoHost host;
      Apply(host, c.settings);
      TestFrame src(3, 2, format);
      Paint(src, c.r, c.g, c.b, 99);
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(Render(EffectPtr(CreateVideoTuneupEffect()).get(), host, src, dst)) << c.what;
      EXPECT_EQ(dst.Get(2, 1, k.b), c.eb) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, k.g), c.eg) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, k.r), c.er) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(2, 1, k.a), 99) << c.what;
    }
  }
}

TEST(VideoTuneup, WorkedValuesFloat) {
  for (int format : {Bgra32f, Argb32f}) {
    const ChannelRoles k = RolesOf(format);
    TestFrame src(2, 2, format);
    Paint(src, 0.8, 0.6, 0.4, 0.3);
    src.Set(1, 0, k.r, 1.0);  // 0.3 more red: the sum passes 1
    src.Set(0, 1, k.a, 1.7);  // alpha is the source's, unclamped
    TestVideoHost host;
    Apply(host, kDefaults);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(EffectPtr(CreateVideoTuneupEffect()).get(), host, src, dst));
    // 0.490666 x 0.4 + 1.572324 x 0.6 - 0.31095 x 0.8 - 0.0172135.
    for (int c : {k.r, k.g, k.b}) EXPECT_NEAR(dst.Get(0, 0, c), 0.8736878, 1e-5) << format;
    for (int c : {k.r, k.g, k.b}) EXPECT_NEAR(dst.Get(1, 0, c), 0.8736878 - 0.31095 * 0.2, 1e-5) << format;
    EXPECT_FLOAT_EQ(dst.Get(0, 0, k.a), 0.3f);
    EXPECT_FLOAT_EQ(dst.Get(0, 1, k.a), 1.7f);

    // At hue 0 the twist's results are clamped to 0..1: yellow gives blue
    // 2.06 + 0.66, magenta red -0.71 - 0.34.
    Apply(host, kHueZero);
    Paint(src, 1.0, 1.0, 0.0, 1.0);
    src.Set(0, 0, k.g, 0.0);
    src.Set(0, 0, k.b, 1.0);
    ASSERT_TRUE(Render(EffectPtr(CreateVideoTuneupEffect()).get(), host, src, dst));
    EXPECT_FLOAT_EQ(dst.Get(1, 1, k.b), 1.0f) << format;
    EXPECT_FLOAT_EQ(dst.Get(0, 0, k.r), 0.0f) << format;
  }
}

// K is 0.99989 and the hue turn undoes itself: 8-bit pictures come back
// exactly, float ones but for rounding.
TEST(VideoTuneup, NeutralSettingsKeepThePicture) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src(37, 5, format);
    src.Noise(23);
    TestVideoHost host;
    Apply(host, kNeutral);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(Render(EffectPtr(CreateVideoTuneupEffect()).get(), host, src, dst));
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x)
        for (int c = 0; c < 4; ++c) {
          if (IsFloatFormat(format)) {
            ASSERT_NEAR(dst.Get(x, y, c), src.Get(x, y, c), 2e-4) << format;
          } else {
            ASSERT_EQ(dst.Get(x, y, c), src.Get(x, y, c)) << format;
          }
        }
  }
}

// The alpha-first formats give the alpha-last results, channel for channel.
TEST(VideoTuneup, BothChannelOrdersAgree) {
  for (const Settings& s : {kDefaults, kHueZero, Settings{0.87f, 0.265f, 0.2f, 0.5701f}}) {
    for (int depth : {0, 1}) {
      const int first = depth ? Bgra32f : Bgra8, second = depth ? Argb32f : Argb8;
      TestFrame a(19, 4, first), b(19, 4, second);
      a.Noise(41);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 19; ++x)
          for (int c = 0; c < 4; ++c) b.Set(x, y, 3 - c, a.Get(x, y, c));
      TestVideoHost host;
      Apply(host, s);
      TestFrame da = MarkedLike(a), db = MarkedLike(b);
      ASSERT_TRUE(Render(EffectPtr(CreateVideoTuneupEffect()).get(), host, a, da));
      ASSERT_TRUE(Render(EffectPtr(CreateVideoTuneupEffect()).get(), host, b, db));
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 19; ++x)
          for (int c = 0; c < 4; ++c) ASSERT_EQ(da.Get(x, y, c), db.Get(x, y, 3 - c)) << depth;
    }
  }
}

// The alpha-first formats need two work images; when the host cannot give
// them the render fails and the destination is left as it was. The
// alpha-last ones need none.
TEST(VideoTuneup, FailedWorkImagesAreReported) {
  for (int format : {Argb8, Argb32f, Bgra8, Bgra32f}) {
    for (int failFrom : {1, 2}) {
      TestVideoHost host;
      LoadDefaults(EffectPtr(CreateVideoTuneupEffect()).get(), host);
      TestHostAllocator& memory = host.OfferAllocator(failFrom);
      TestFrame src(6, 4, format);
      src.Noise(7);
      TestFrame dst = MarkedLike(src);
      const TestFrame before = dst;
      const bool result = Render(EffectPtr(CreateVideoTuneupEffect()).get(), host, src, dst);
      if (format == Argb8 || format == Argb32f) {
        EXPECT_FALSE(result) << format << " " << failFrom;
        EXPECT_EQ(dst.bytes, before.bytes) << format << " " << failFrom;
      } else {
        EXPECT_TRUE(result) << format;
        EXPECT_EQ(memory.imageAllocations, 0) << format;
      }
      EXPECT_EQ(memory.liveImages, 0);
    }
  }
}

}  // namespace
