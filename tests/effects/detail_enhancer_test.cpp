#include <gtest/gtest.h>

#include <bit>

#include "EffectTestSupport.h"
#include "library/image/ImageOps.h"
#include "library/effects/UnsharpMask.h"

namespace {

bool RenderDetail(float definition, float strength, TestFrame& src, TestFrame& dst,
                  const RenderTiming& timing = ProgressiveTiming(), TestVideoHost* hostIn = nullptr) {
  TestVideoHost local;
  TestVideoHost& host = hostIn ? *hostIn : local;
  host.SetSlider(0, definition);
  host.SetSlider(1, strength);
  EffectPtr effect(CreateDetailEnhancerEffect());
  return Render(effect.get(), host, src, dst, &timing);
}

TEST(DetailEnhancer, Declarations) {
  EffectPtr effect(CreateDetailEnhancerEffect());
  const int xs[] = {0, 66};
  for (int i = 0; i < 2; ++i) {
    ParamInfo info{};
    ASSERT_TRUE(effect->GetParamInfo(i, &info));
    EXPECT_EQ(info.defaultValue.type, ParamTypeSlider);
    EXPECT_EQ(info.defaultValue.value, std::bit_cast<uint32_t>(0.5f));
    EXPECT_EQ(info.minimum, 0.0f);
    EXPECT_EQ(info.maximum, 100.0f);
    EXPECT_EQ(info.sliderFlag, 1);
    EXPECT_EQ(info.x, xs[i]);
  }
}

// r = trunc((definition / 2 + 0.1) * h * 0.3), made even, at least 2.
TEST(DetailEnhancer, RadiusFollowsThePictureHeight) {
  struct Case {
    float definition;
    int height, radius;
  };
  const Case cases[] = {
      {0.51f, 576, 62},   // 61.344 -> 61 -> 62
      {0.51f, 1080, 116},  // 115.02 -> 115 -> 116 (the blur uses 100)
      {0.51f, 40, 4},     // 4.26
      {1.01f, 30, 6},     // 5.445 -> 5 -> 6
      {1.01f, 50, 10},    // 9.075 -> 9 -> 10
      {0.01f, 10, 2},     // 0.315 -> 0, raised to 2
      {0.51f, 1, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(UnsharpMaskRadius(c.definition, c.height), c.radius) << c.height;
}

struct MixCase {
  float strength;
  int k;  // trunc(2 * strength * 10000)
};

// out = keep[s] - lift[b] with lift[i] = i * k / 10000 and keep[i] = i +
// lift[i], clamped; the blur has radius r both ways on a frame.
TEST(DetailEnhancer, EightBitMixThroughTheTwoTables) {
  const MixCase cases[] = {{0.5f, 10000}, {1.0f, 20000}, {0.25f, 5000}, {0.1f, 2000}};
  for (int format : {Bgra8, Argb8}) {
    const int first = format == Bgra8 ? 0 : 1;
    for (const MixCase& c : cases) {
      TestFrame src(13, 40, format);  // rows of 52 bytes: whole vectors and a tail
      src.Noise(9);
      TestFrame blurred = ReferenceBlur(src, 4.0f, 4.0f);
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(RenderDetail(0.5f, c.strength, src, dst));
      for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
          for (int ch = first; ch < first + 3; ++ch) {
            const int s = static_cast<int>(src.Get(x, y, ch)), b = static_cast<int>(blurred.Get(x, y, ch));
            int v = s + s * c.k / 10000 - b * c.k / 10000;
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            ASSERT_EQ(dst.Get(x, y, ch), v) << c.strength << " at " << x << "," << y;
          }
    }
  }
}

TEST(DetailEnhancer, FloatMix) {
  for (int format : {Bgra32f, Argb32f}) {
    const int first = format == Bgra32f ? 0 : 1;
    TestFrame src(16, 40, format);
    src.Noise(19);
    TestFrame blurred = ReferenceBlur(src, 4.0f, 4.0f);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderDetail(0.5f, 0.3f, src, dst));
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x)
        for (int ch = first; ch < first + 3; ++ch) {
          double v = 1.6 * src.Get(x, y, ch) - 0.6 * blurred.Get(x, y, ch);
          v = v < 0 ? 0 : (v > 1 ? 1 : v);
          ASSERT_NEAR(dst.Get(x, y, ch), v, 1e-6);
        }
  }
}

// A column of 200 on 50 at full strength: the kernel 1 2 2 1 of r = 4
// blurs it to 100 on its own column, so out = 3 * 200 - 2 * 100 = 400, white;
// its neighbours dip to 0 and flat ground stays 50.
TEST(DetailEnhancer, FullStrengthSaturates) {
  TestFrame src(20, 40, Bgra8);
  src.Fill({50, 50, 50, 255});
  for (int y = 0; y < 40; ++y) src.Set(10, y, 0, 200);
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(RenderDetail(0.5f, 1.0f, src, dst));
  EXPECT_EQ(dst.Get(10, 20, 0), 255);
  EXPECT_EQ(dst.Get(9, 20, 0), 0);  // 150 - 2 * 100
  EXPECT_EQ(dst.Get(11, 20, 0), 0);  // 150 - 2 * 75
  EXPECT_EQ(dst.Get(3, 20, 0), 50);
  EXPECT_EQ(dst.Get(10, 20, 1), 50);
}

TEST(DetailEnhancer, StrengthZeroIsAnExactCopy) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src(9, 7, format);
    src.Noise(1);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderDetail(0.8f, 0.0f, src, dst));
    EXPECT_TRUE(dst.SamePixels(src)) << format;
  }
}

// A field needs the validity bit and an order below 3; it doubles only the
// horizontal radius.
TEST(DetailEnhancer, FieldRendersDoubleTheHorizontalRadius) {
  struct Case {
    RenderTiming timing;
    float rx;
  };
  const Case cases[] = {
      {FieldTiming(1), 8.0f},
      {FieldTiming(2), 8.0f},
      {FieldTiming(1, false), 4.0f},
      {ProgressiveTiming(), 4.0f},
  };
  for (const Case& c : cases) {
    TestFrame src(24, 40, Bgra8);
    src.Noise(29);
    TestFrame blurred = ReferenceBlur(src, c.rx, 4.0f);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderDetail(0.5f, 0.5f, src, dst, c.timing));
    bool same = true;
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          int v = 2 * static_cast<int>(src.Get(x, y, ch)) - static_cast<int>(blurred.Get(x, y, ch));
          v = v < 0 ? 0 : (v > 255 ? 255 : v);
          same = same && dst.Get(x, y, ch) == v;
        }
    EXPECT_TRUE(same) << "order " << c.timing.fieldOrder << " rx " << c.rx;
  }
}

// Without its blur the effect used to report success (over a half-made
// frame when the blur itself failed); a blur whose memory cannot be had now
// fails the render and leaves the destination as it was.
TEST(DetailEnhancer, FailedBlurLeavesTheDestinationAndFails) {
  for (int format : {Bgra8, Bgra32f}) {
    TestFrame src(16, 12, format);
    src.Noise(13);
    TestFrame dst = MarkedLike(src);
    const TestFrame before = dst;
    TestVideoHost host;
    TestHostAllocator& memory = host.OfferAllocator(1);  // no blur image
    EXPECT_FALSE(RenderDetail(0.5f, 0.5f, src, dst, ProgressiveTiming(), &host)) << format;
    EXPECT_EQ(dst.bytes, before.bytes) << format;
    EXPECT_EQ(memory.imageAllocations, 1);
    EXPECT_EQ(memory.liveImages, 0);
  }
}

// A pixel format without a kernel used to leave the destination as it was
// and report success; it is now reported (and still not written).
TEST(DetailEnhancer, FormatWithoutAKernelFails) {
  for (int format : {int{Gray8}, int{Gray32f}, 2}) {
    TestFrame src(16, 12, format, format == 2 ? 4 : 0);
    src.Noise(3);
    TestFrame dst = MarkedLike(src);
    const auto before = dst.bytes;
    EXPECT_FALSE(RenderDetail(0.5f, 0.5f, src, dst)) << format;
    EXPECT_EQ(dst.bytes, before) << format;
  }
}

}  // namespace

namespace {

// The 8-bit kernel computes its two tables in 16-bit lanes; the step must
// give trunc(i k / 10000) for every gain and byte.
TEST(DetailEnhancer, LiftStepReproducesTheTableForEveryGain) {
  for (int k = 0; k <= 20000; ++k) {
    const UnsharpLiftStep step = UnsharpLiftStepFor(k);
    for (int i = 0; i < 256; ++i) {
      const int lift = step.whole * i + static_cast<int>((static_cast<uint32_t>(i) * step.fraction) >> 16);
      ASSERT_EQ(lift, i * k / 10000) << "k " << k << " i " << i;
    }
  }
}

}  // namespace
