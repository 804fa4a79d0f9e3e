#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EffectTestSupport.h"
#include "library/effects/Smoother.h"

namespace {

bool RenderTouchUp(float smoothing, TestFrame& src, TestFrame& dst, const RenderTiming& timing,
                   TestVideoHost* hostIn = nullptr) {
  TestVideoHost local;
  TestVideoHost& host = hostIn ? *hostIn : local;
  host.SetSlider(0, smoothing);
  EffectPtr effect(CreateTouchUpEffect());
  return Render(effect.get(), host, src, dst, &timing);
}

TEST(TouchUp, WindowFollowsTheHeight) {
  struct Case {
    int height;
    bool field;
    int kx, ky;
  };
  const Case cases[] = {
      {576, false, 15, 15}, {1080, false, 27, 27}, {288, true, 15, 7}, {540, true, 27, 13},
      {480, false, 13, 13}, {120, false, 5, 5},    {1, false, 1, 1},   {20, false, 3, 3},
  };
  for (const Case& c : cases) {
    const SmootherWindow w = SmootherWindowFor(c.height, c.field);
    EXPECT_EQ(w.kx, c.kx) << c.height;
    EXPECT_EQ(w.ky, c.ky) << c.height;
  }
}

// Smoothing 0 gives squared sigmas of 0.0025: only the centre weighs, so
// 8-bit pictures come back as they were and float ones quantised to 8 bits.
TEST(TouchUp, NoSmoothingIsIdentity) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src(37, 21, format);
    src.Noise(5);
    if (src.IsFloat()) {  // values between the byte steps
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) src.Set(x, y, 1, src.Get(x, y, 1) + 0.0011);
    }
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderTouchUp(0.0f, src, dst, ProgressiveTiming())) << format;
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 37; ++x)
        for (int c = 0; c < 4; ++c) {
          double want = src.Get(x, y, c);
          if (src.IsFloat() && c != AlphaOf(format)) {
            want = static_cast<float>(std::min(255, static_cast<int>(std::clamp(want, 0.0, 1.0) * 255.0f + 0.5f)) *
                                      (1.0f / 255.0f));
          }
          ASSERT_FLOAT_EQ(static_cast<float>(dst.Get(x, y, c)), static_cast<float>(want)) << format;
        }
  }
}

// Each colour channel against the formula, the picture's edges repeated:
// sigma = 40 x 0.7 x Smoothing + 0.05 for value and distance.
TEST(TouchUp, ChannelsFollowTheFormulaWithEdgesRepeated) {
  const float smoothing = 0.6f;
  TestFrame src(41, 30, Bgra8);  // a 3 x 3 window
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 41; ++x) {
      src.Set(x, y, 0, x < 20 ? 40 + (x * 13 + y * 7) % 17 : 200 - (x * 5) % 9);
      src.Set(x, y, 1, (x * 31 + y * 17) % 256);
      src.Set(x, y, 2, y < 15 ? 90 : 150 + x % 5);
      src.Set(x, y, 3, 200);
    }
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(RenderTouchUp(smoothing, src, dst, ProgressiveTiming()));
  const double a = 40.0f * (smoothing * 0.7f) + 0.05f, sigma2 = static_cast<float>(a * a);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 41; ++x)
      for (int c = 0; c < 3; ++c) {
        const double centre = src.Get(x, y, c);
        double n = 0, d = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            const double q = src.Get(std::clamp(x + i, 0, 40), std::clamp(y + j, 0, 29), c);
            const double w =
                std::exp(-(q - centre) * (q - centre) / (2 * sigma2)) * std::exp(-(i * i + j * j) / (2 * sigma2));
            n += w * q;
            d += w;
          }
        ASSERT_NEAR(dst.Get(x, y, c), n / d, 1.0) << x << "," << y << " channel " << c;
      }
  EXPECT_EQ(dst.Get(5, 5, 3), 200);
}

// A field (validity bit and order 1 or 2) sizes the window from twice its
// height and halves only its height; without the validity bit the render is
// progressive.
TEST(TouchUp, FieldsSizeTheWindowFromTheFrame) {
  TestFrame src(40, 60, Bgra8);
  src.Noise(2);
  TestFrame field = MarkedLike(src), invalid = MarkedLike(src), progressive = MarkedLike(src);
  ASSERT_TRUE(RenderTouchUp(0.5f, src, field, FieldTiming(2)));
  ASSERT_TRUE(RenderTouchUp(0.5f, src, invalid, FieldTiming(2, false)));
  ASSERT_TRUE(RenderTouchUp(0.5f, src, progressive, ProgressiveTiming()));
  EXPECT_TRUE(invalid.SamePixels(progressive));
  EXPECT_FALSE(field.SamePixels(progressive));

  // What the field render is: the smoothing with the field's window.
  CImageBuffer s, d;
  TestFrame direct = MarkedLike(src);
  FrameRecord sr = src.Record(), dr = direct.Record();
  s.AttachFrame(&sr);
  d.AttachFrame(&dr);
  ASSERT_TRUE(SmoothImage(s, d, 0.35f, 0.35f, true, nullptr));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(field.Get(x, y, c), direct.Get(x, y, c));
}

// A work image that cannot be had used to leave the destination unset and
// report success; now the render fails and the destination is left as it
// was.
TEST(TouchUp, FailedSmoothingLeavesTheDestinationAndFails) {
  for (int failFrom = 1; failFrom <= 4; ++failFrom) {
    TestVideoHost host;
    TestHostAllocator& memory = host.OfferAllocator(failFrom);
    TestFrame src(30, 20, Bgra8);
    src.Noise(3);
    TestFrame dst = MarkedLike(src);
    const TestFrame before = dst;
    EXPECT_FALSE(RenderTouchUp(0.5f, src, dst, ProgressiveTiming(), &host)) << failFrom;
    EXPECT_EQ(dst.bytes, before.bytes) << failFrom;
    EXPECT_EQ(memory.liveImages, 0);
  }
}

}  // namespace
