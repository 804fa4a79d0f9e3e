#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "EffectTestSupport.h"
#include "library/effects/Sharpen.h"

namespace {

TestFrame Render(float strength, TestFrame& src, TestVideoHost* hostIn = nullptr, bool* result = nullptr) {
  TestVideoHost local;
  TestVideoHost& host = hostIn ? *hostIn : local;
  host.SetSlider(0, strength);
  TestFrame dst = MarkedLike(src);
  EffectPtr effect(CreateSharpenEffect());
  const bool ok = ::Render(effect.get(), host, src, dst);
  if (result) {
    *result = ok;
  } else {
    EXPECT_TRUE(ok);
  }
  return dst;
}

// A 3x3 picture: 50 everywhere, 100 in the middle (0.2 and 0.8 for floats).
TestFrame Spot(int format) {
  TestFrame f(3, 3, format);
  std::vector<double> ground = {50, 50, 50, 50};
  ground[AlphaOf(format)] = 200;
  f.Fill(ground);
  for (int c = 0; c < 4; ++c)
    if (c != AlphaOf(format)) f.Set(1, 1, c, f.IsFloat() ? 100 / 255.0 : 100);
  return f;
}

TEST(Sharpen, Declaration) {
  EffectPtr effect(CreateSharpenEffect());
  ParamInfo info{};
  ASSERT_TRUE(effect->GetParamInfo(0, &info));
  EXPECT_EQ(info.defaultValue.type, ParamTypeSlider);
  EXPECT_EQ(info.defaultValue.value, std::bit_cast<uint32_t>(0.285f));
  EXPECT_EQ(info.minimum, 0.0f);
  EXPECT_EQ(info.maximum, 100.0f);
  EXPECT_EQ(info.sliderFlag, 1);
  EXPECT_EQ(info.x, 0);
  EXPECT_EQ(info.y, 0);
}

struct SpotCase {
  float strength;
  int centre, edge, corner;
};

// s = 0.9 S, d = 1.9 (1 - s) + 0.1, outer weights -1 / 8d, centre 1 + 1/d.
// At the edges the picture is sharpened against copies of itself.
TEST(Sharpen, WorkedValues8Bit) {
  const SpotCase cases[] = {
      // Default 0.285: centre 1.6611, outer -0.08264:
      // 166.11 - 33.05 = 133.05; 83.05 - 0.08264 * 450 = 45.87.
      {0.285f, 133, 46, 46},
      // 1.0: centre 4.4483, outer -0.43103: 272.4 saturates; 222.41 - 193.97.
      {1.0f, 255, 28, 28},
  };
  for (int format : {Bgra8, Argb8}) {
    const int colour = format == Bgra8 ? 0 : 1;
    for (const SpotCase& c : cases) {
      TestFrame src = Spot(format);
      TestFrame dst = Render(c.strength, src);
      EXPECT_EQ(dst.Get(1, 1, colour), c.centre) << c.strength;
      EXPECT_EQ(dst.Get(1, 0, colour), c.edge) << c.strength;
      EXPECT_EQ(dst.Get(2, 2, colour), c.corner) << c.strength;
      EXPECT_EQ(dst.Get(0, 0, AlphaOf(format)), 200);
    }
  }
}

// Float results are clamped on the colour channels only.
TEST(Sharpen, FloatColoursClampedAlphaNot) {
  for (int format : {Bgra32f, Argb32f}) {
    TestFrame src(3, 3, format);
    src.Fill({0.2 * 255, 0.2 * 255, 0.2 * 255, 0.2 * 255});
    for (int c = 0; c < 4; ++c) src.Set(1, 1, c, 0.8);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) src.Set(x, y, AlphaOf(format), 1.5);
    TestFrame dst = Render(1.0f, src);
    const int colour = format == Bgra32f ? 0 : 1;
    EXPECT_EQ(dst.Get(1, 1, colour), 1.0);  // 2.869 before the clamp
    EXPECT_EQ(dst.Get(0, 0, colour), 0.0);  // -0.0586
    EXPECT_FLOAT_EQ(dst.Get(1, 1, AlphaOf(format)), 1.5f);
  }
  // Below the clamp the value is the plain convolution: the default on the
  // spot gives 1.6611 * 0.8 - 0.6611 * 0.2 = 1.1966 -> 1 and the corner
  // 1.6611 * 0.2 - 0.08264 * 2.2 = 0.15044.
  TestFrame src(3, 3, Bgra32f);
  src.Fill({0.2 * 255, 0.2 * 255, 0.2 * 255, 255});
  src.Set(1, 1, 0, 0.8);
  TestFrame dst = Render(0.285f, src);
  EXPECT_NEAR(dst.Get(0, 0, 0), 0.15044, 1e-4);
  EXPECT_EQ(dst.Get(1, 1, 0), 1.0);
}

TEST(Sharpen, StrengthZeroIsAnExactCopy) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src(7, 5, format);
    src.Noise(3);
    EXPECT_TRUE(Render(0.0f, src).SamePixels(src)) << format;
  }
}

TEST(Sharpen, UniformAndSinglePixelPicturesStay) {
  for (float strength : {0.085f, 0.37f, 1.0f}) {
    TestFrame uniform(6, 4, Bgra8);
    uniform.Fill({17, 128, 250, 99});
    EXPECT_TRUE(Render(strength, uniform).SamePixels(uniform)) << strength;

    TestFrame one(1, 1, Bgra8);
    one.Fill({3, 77, 201, 5});
    EXPECT_TRUE(Render(strength, one).SamePixels(one)) << strength;
  }
}

// A symmetric kernel over memory rows: the other orientation gives the
// mirrored result.
TEST(Sharpen, BottomUpFrameGivesTheMirroredResult) {
  TestFrame src(9, 6, Bgra8);
  src.Noise(17);
  TestFrame flipped = src.Flipped();
  EXPECT_TRUE(Render(0.6f, src).Flipped().SamePixels(Render(0.6f, flipped)));
}

// The render gives the steps as described, byte for byte: the source
// copied into a frame of its own edge pixels, the 3x3 of that, the float
// colours clamped, the source alpha carried.
TEST(Sharpen, SameBytesAsTheDescribedSteps) {
  struct Size {
    int w, h;
  };
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    for (Size size : {Size{1, 1}, Size{2, 3}, Size{17, 9}, Size{40, 2}}) {
      for (float strength : {0.085f, 0.285f, 1.0f}) {
        TestFrame src(size.w, size.h, format);
        src.Noise(static_cast<uint32_t>(size.w * 7 + size.h));
        src.bottomUp = 1;
        TestFrame dst = Render(strength, src);

        TestFrame want = MarkedLike(src);
        FrameRecord sr = src.Record(), wr = want.Record();
        CImageBuffer s, d, work;
        s.AttachFrame(&sr);
        d.AttachFrame(&wr);
        ASSERT_TRUE(work.Allocate(size.w + 2, size.h + 2, s.bytesPerPixel, s.format, s.bottomUp, nullptr));
        ASSERT_TRUE(CopyRegion(s, work, 0, 0, size.w, size.h, 1, 1));
        ASSERT_TRUE(CopyReplicateBorder(work, work, 1, 1));
        const float sv = strength * 0.9f;
        const float dv = (1.0f - sv) * 1.9f + 0.1f;
        const float e = -1.0f / (8.0f * dv), centre = 1.0f - 8.0f * e;
        const float kernel[9] = {e, e, e, e, centre, e, e, e, e};
        ASSERT_TRUE(Filter3x3(work, d, kernel));
        if (format == Bgra32f || format == Argb32f) ClampFloatColors(d);
        ASSERT_TRUE(CopyChannel(s, d, AlphaOf(format), AlphaOf(format)));
        EXPECT_EQ(dst.bytes, want.bytes) << format << " " << size.w << "x" << size.h << " at " << strength;
      }
    }
  }
}

TEST(Sharpen, WithoutItsWorkImageFailsAndWritesNothing) {
  TestFrame src(9, 6, Bgra8);
  src.Noise(4);
  TestVideoHost host;
  TestHostAllocator& memory = host.OfferAllocator(1);
  bool result = true;
  TestFrame dst = Render(0.5f, src, &host, &result);
  EXPECT_FALSE(result);
  EXPECT_EQ(dst.bytes, MarkedLike(src).bytes);
  EXPECT_EQ(memory.imageAllocations, 1);
}

}  // namespace
