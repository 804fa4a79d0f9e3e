#include <gtest/gtest.h>

#include <bit>

#include "EffectTestSupport.h"
#include "library/image/ImageOps.h"
#include "library/effects/Blur.h"

namespace {

bool RenderSoftFocus(float blur, float mix, TestFrame& src, TestFrame& dst, const RenderTiming& timing,
                     TestVideoHost* hostIn = nullptr) {
  TestVideoHost local;
  TestVideoHost& host = hostIn ? *hostIn : local;
  host.SetSlider(0, blur);
  host.SetSlider(1, mix);
  EffectPtr effect(CreateSoftFocusEffect());
  return Render(effect.get(), host, src, dst, &timing);
}

TEST(SoftFocus, Declarations) {
  EffectPtr effect(CreateSoftFocusEffect());
  const float defaults[] = {0.755f, 1.0f};
  const int xs[] = {0, 66};
  for (int i = 0; i < 2; ++i) {
    ParamInfo info{};
    ASSERT_TRUE(effect->GetParamInfo(i, &info));
    EXPECT_EQ(info.defaultValue.type, ParamTypeSlider);
    EXPECT_EQ(info.defaultValue.value, std::bit_cast<uint32_t>(defaults[i]));
    EXPECT_EQ(info.minimum, 0.0f);
    EXPECT_EQ(info.maximum, 100.0f);
    EXPECT_EQ(info.sliderFlag, 1);
    EXPECT_EQ(info.x, xs[i]);
    EXPECT_EQ(info.y, 0);
  }
}

struct RadiusCase {
  int height;
  float blur;
  int16_t fieldOrder;
  bool orderValid;
  float rx, ry;  // worked radii
};

// ry = H * Blur * 0.3; a field (any order but 3, valid or not) doubles rx;
// the blur truncates and stops at 100.
TEST(SoftFocus, RadiiFollowTheHeightAndFields) {
  const RadiusCase cases[] = {
      {20, 0.55f, 3, true, 3.3f, 3.3f},
      {20, 0.55f, 1, true, 6.6f, 3.3f},
      {20, 0.55f, 2, false, 6.6f, 3.3f},
      {40, 0.9f, 3, true, 10.8f, 10.8f},
      {576, 0.755f, 3, true, 130.464f, 130.464f},  // both held at 100
      {288, 0.755f, 2, true, 130.464f, 65.232f},
  };
  for (const RadiusCase& c : cases) {
    TestFrame src(12, c.height, Bgra8);
    src.Noise(static_cast<uint32_t>(c.height));
    TestFrame dst = MarkedLike(src);
    const RenderTiming timing = FieldTiming(c.fieldOrder, c.orderValid);
    ASSERT_TRUE(RenderSoftFocus(c.blur, 1.0f, src, dst, timing)) << c.height;
    EXPECT_TRUE(dst.SamePixels(ReferenceBlur(src, c.rx, c.ry))) << c.height << " order " << c.fieldOrder;
  }
}

// A picture whose rows are all alike shows only the horizontal blur: a
// field of H rows blurs as the full frame of 2H rows does.
TEST(SoftFocus, FieldKeepsTheShapeOfTheFullFrame) {
  auto stripes = [](int height) {
    TestFrame f(30, height, Bgra8);
    f.Noise(1);
    for (int y = 1; y < height; ++y) std::memcpy(f.Pixel(0, y), f.Pixel(0, 0), 30 * 4);
    return f;
  };
  TestFrame field = stripes(16), frame = stripes(32);
  TestFrame fieldOut = MarkedLike(field), frameOut = MarkedLike(frame);
  ASSERT_TRUE(RenderSoftFocus(0.7f, 1.0f, field, fieldOut, FieldTiming(1)));
  ASSERT_TRUE(RenderSoftFocus(0.7f, 1.0f, frame, frameOut, ProgressiveTiming()));
  for (int y = 0; y < 16; ++y)
    ASSERT_EQ(std::memcmp(fieldOut.Pixel(0, y), frameOut.Pixel(0, y), 30 * 4), 0) << y;

  // The progressive render of the field itself blurs less.
  TestFrame narrow = MarkedLike(field);
  ASSERT_TRUE(RenderSoftFocus(0.7f, 1.0f, field, narrow, ProgressiveTiming()));
  EXPECT_FALSE(narrow.SamePixels(fieldOut));
}

TEST(SoftFocus, MixEndsAndNoBlur) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src(10, 8, format);
    src.Noise(5);
    TestFrame dst = MarkedLike(src);
    // Mix 0 gives the source back.
    ASSERT_TRUE(RenderSoftFocus(0.8f, 0.0f, src, dst, ProgressiveTiming()));
    EXPECT_TRUE(dst.SamePixels(src)) << format;
    // No blur, mix 1: the source again.
    ASSERT_TRUE(RenderSoftFocus(0.0f, 1.0f, src, dst, ProgressiveTiming()));
    EXPECT_TRUE(dst.SamePixels(src)) << format;
  }
}

// Half and half: with 8-bit weights of 128 each, floor((a + b) * 128 / 255).
TEST(SoftFocus, HalfMixOfSourceAndBlur) {
  TestFrame src(10, 8, Bgra8);
  src.Noise(8);
  TestFrame blurred = ReferenceBlur(src, 2.4f, 2.4f);
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(RenderSoftFocus(1.0f, 0.5f, src, dst, ProgressiveTiming()));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 3; ++c) {
        const int expected = static_cast<int>((src.Get(x, y, c) + blurred.Get(x, y, c)) * 128 / 255);
        ASSERT_EQ(dst.Get(x, y, c), expected > 255 ? 255 : expected) << x << "," << y;
      }
}

// Mismatched depths used to leave the destination as it was and report
// success; now nothing is written and the render fails.
TEST(SoftFocus, DestinationOfAnotherDepthIsRefused) {
  struct Pair {
    int src, dst;
  };
  for (Pair p : {Pair{Bgra8, Bgra32f}, Pair{Bgra32f, Bgra8}, Pair{Gray8, Bgra8}}) {
    TestFrame src(8, 8, p.src);
    src.Noise(2);
    TestFrame dst(8, 8, p.dst);
    dst.Mark();
    const auto before = dst.bytes;
    EXPECT_FALSE(RenderSoftFocus(0.5f, 0.5f, src, dst, ProgressiveTiming())) << p.src << "->" << p.dst;
    EXPECT_EQ(dst.bytes, before);
  }
}

// A blur that refuses (here: a pixel format it has no kernel for) is
// reported, where the effect used to answer true whatever happened.
TEST(SoftFocus, FailedBlurIsReported) {
  TestFrame src(10, 8, 2, 4);  // code 2: no format of the library
  src.Noise(6);
  TestFrame dst = MarkedLike(src);
  EXPECT_FALSE(RenderSoftFocus(0.8f, 0.6f, src, dst, ProgressiveTiming()));
}

// Full mix is the blur alone, with the source alpha, on the 8-bit formats
// (Gray8 too); a format the library does not know still fails, blurred or
// merely copied.
TEST(SoftFocus, FullMixIsThePlainBlur) {
  for (int format : {int{Bgra8}, int{Argb8}, int{Gray8}}) {
    TestFrame src(11, 9, format);
    src.Noise(21);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderSoftFocus(0.6f, 1.0f, src, dst, ProgressiveTiming())) << format;
    EXPECT_TRUE(dst.SamePixels(ReferenceBlur(src, 1.62f, 1.62f))) << format;
    EXPECT_TRUE(dst.PaddingIs(0xA5)) << format;
  }
  for (float blur : {0.0f, 0.8f}) {
    TestFrame src(10, 8, 2, 4);
    src.Noise(6);
    TestFrame dst = MarkedLike(src);
    EXPECT_FALSE(RenderSoftFocus(blur, 1.0f, src, dst, ProgressiveTiming())) << blur;
  }
}

}  // namespace
