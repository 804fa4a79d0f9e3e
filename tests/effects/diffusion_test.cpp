#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "EffectTestSupport.h"
#include "library/effects/DiffusionFilter.h"
#include "library/image/ImageOps.h"
#include "library/image/ScaleOps.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

struct Settings {
  COLORREF colour = kWhite;
  float blur = 0.485f, glow = 0.87f, ambience = 0.65f, dim = 0.0f;
};

bool RenderDiffusion(const Settings& s, TestFrame& src, TestFrame& dst, const RenderTiming& timing,
                     TestVideoHost* hostIn = nullptr) {
  TestVideoHost local;
  TestVideoHost& host = hostIn ? *hostIn : local;
  host.SetColor(0, s.colour);
  host.SetSlider(1, s.blur);
  host.SetSlider(2, s.glow);
  host.SetSlider(3, s.ambience);
  host.SetSlider(4, s.dim);
  EffectPtr effect(CreateDiffusionEffect());
  return Render(effect.get(), host, src, dst, &timing);
}

void ViewOf(TestFrame& f, CImageBuffer& v) {
  FrameRecord r = f.Record();
  v.AttachFrame(&r);
}

// The Bgra8 road as the steps state it, built from the library's own
// border copy and row and column filters over bordered images.
TestFrame StatedDiffusion(TestFrame& src, const Settings& s, bool field) {
  const int w = src.width, h = src.height;
  TestFrame out = MarkedLike(src);
  CImageBuffer sv, dv;
  ViewOf(src, sv);
  ViewOf(out, dv);
  const float keep = 1.0f - 0.5f * s.dim;
  const float factors[4] = {keep, keep, keep, keep};
  EXPECT_TRUE(MultiplyByColor(sv, dv, factors));
  CImageBuffer mask, bordered;
  EXPECT_TRUE(mask.Allocate(w, h, 1, Gray8, false, nullptr));
  EXPECT_TRUE(BuildGlowMask(mask, dv, s.ambience, s.glow));
  const int k = static_cast<int>(static_cast<double>(static_cast<float>(w) * s.blur) * 0.3) | 1;
  const int r = k >> 1;
  EXPECT_TRUE(bordered.Allocate(w + k, h + k, 1, Gray8, false, nullptr));
  std::vector<int32_t> kernel(static_cast<size_t>(k));
  int divisor = BuildTriangleKernelInt(k, kernel.data());
  if (k > 1) {
    EXPECT_TRUE(CopyReplicateBorder(mask, bordered, r, r));
    EXPECT_TRUE(FilterRow(bordered, mask, kernel.data(), k, r, r, divisor));
  }
  const int kv = field ? k / 2 : k, rv = kv >> 1;
  if (kv > 1) {
    divisor = BuildTriangleKernelInt(kv, kernel.data());
    EXPECT_TRUE(CopyReplicateBorder(mask, bordered, rv, rv));
    EXPECT_TRUE(FilterColumn(bordered, mask, kernel.data(), kv, rv, rv, divisor));
  }
  EXPECT_TRUE(MultiplyConstScaled(mask, static_cast<uint8_t>(static_cast<int>(s.glow * 255.0f) & 0xFF), 8));
  const int tint[3] = {static_cast<int>((s.colour >> 16 & 0xFF) >> 6), static_cast<int>((s.colour >> 8 & 0xFF) >> 6),
                       static_cast<int>((s.colour & 0xFF) >> 6)};  // B, G, R channels
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int m = mask.data[y * mask.stride + x];
      for (int c = 0; c < 3; ++c)
        out.Set(x, y, c, std::min<int>(static_cast<int>(out.Get(x, y, c)) + m * tint[c], 255));
      out.Set(x, y, 3, src.Get(x, y, 3));
    }
  return out;
}

TEST(Diffusion, DeclarationsClearTheRecordFirst) {
  EffectPtr effect(CreateDiffusionEffect());
  const int xs[] = {0, 66, 132, 198, 264};
  for (int i = 0; i < 5; ++i) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(i, &info));
    EXPECT_EQ(info.x, xs[i]);
    EXPECT_EQ(info.y, 0);
    EXPECT_EQ(info.width, 48);
    EXPECT_EQ(info.height, 30);
    EXPECT_EQ(info.padding[0], 0);  // cleared, not left as passed
    if (i == 0) {
      EXPECT_EQ(info.defaultValue.type, ParamTypeColor);
      EXPECT_EQ(info.defaultValue.value, kWhite);
    } else {
      EXPECT_EQ(info.defaultValue.type, ParamTypeSlider);
      EXPECT_EQ(info.sliderFlag, 1);
      EXPECT_EQ(info.maximum, 100.0f);
    }
  }
  ParamInfo beyond;
  std::memset(&beyond, 0x5A, sizeof(beyond));
  EXPECT_FALSE(effect->GetParamInfo(5, &beyond));
  const ParamInfo zero{};
  EXPECT_EQ(std::memcmp(&beyond, &zero, sizeof(zero)), 0);
}

TEST(Diffusion, KernelLengths) {
  struct Case {
    int width;
    float blur;
    bool field;
    DiffusionKernelSizes want;
  };
  const Case cases[] = {
      {1920, 0.485f, false, {279, 139, 279, 139}},  // 279.36
      {1920, 1.0f, false, {577, 288, 577, 288}},    // 576 made odd
      {1920, 0.0f, false, {1, 0, 1, 0}},
      {720, 0.485f, true, {105, 52, 52, 26}},  // 104.76 -> 104 | 1; the field's kv may be even
      {20, 0.75f, true, {5, 2, 2, 1}},         // 4.5 -> 4 | 1; kv = 2 with anchor 1
      {20, 0.5f, true, {3, 1, 1, 0}},          // kv = 1: no vertical pass
  };
  for (const Case& c : cases) {
    const DiffusionKernelSizes s = DiffusionKernelSizesFor(c.width, c.blur, c.field);
    EXPECT_EQ(s.k, c.want.k) << c.width << " " << c.blur;
    EXPECT_EQ(s.r, c.want.r);
    EXPECT_EQ(s.kv, c.want.kv);
    EXPECT_EQ(s.rv, c.want.rv);
  }
}

TEST(Diffusion, TentKernelImages) {
  CImageBuffer ints, floats;
  ASSERT_TRUE(ints.Allocate(9, 1, 4, Gray8, false, nullptr));
  ASSERT_TRUE(floats.Allocate(7, 1, 4, Gray32f, false, nullptr));
  EXPECT_EQ(BuildTentKernel(ints, 5), 9);
  const int32_t* e = reinterpret_cast<const int32_t*>(ints.data);
  EXPECT_EQ(std::vector<int32_t>(e, e + 5), (std::vector<int32_t>{1, 2, 3, 2, 1}));
  EXPECT_EQ(BuildTentKernel(ints, 4), 6);
  EXPECT_EQ(std::vector<int32_t>(e, e + 4), (std::vector<int32_t>{1, 2, 2, 1}));
  EXPECT_EQ(BuildTentKernel(floats, 3), 4);
  const float* f = reinterpret_cast<const float*>(floats.data);
  EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{0.25f, 0.5f, 0.25f}));
  EXPECT_EQ(BuildTentKernel(ints, 0), 0);
  EXPECT_EQ(BuildTentKernel(floats, 8), -2);
  CImageBuffer none;
  EXPECT_EQ(BuildTentKernel(none, 3), -1);
}

// The glow levels at the defaults: L = trunc(320 x 0.35) = 112 and
// H = trunc(385 x 0.13 + 321) = 371.
TEST(Diffusion, GlowMaskThresholds) {
  struct Case {
    int sum;
    float ambience, glow;
    int mask;
    bool floatToo;  // float levels are not truncated: 112.0 and 371.05 over 255
  };
  const Case cases[] = {
      {111, 0.65f, 0.87f, 0, true},  {112, 0.65f, 0.87f, 0, false},   {200, 0.65f, 0.87f, 29, true},
      {370, 0.65f, 0.87f, 86, true}, {371, 0.65f, 0.87f, 123, false}, {765, 0.65f, 0.87f, 255, true},
      {100, 1.0f, 0.87f, 33, true},  // ambience 1: L = 0, s / 3 below H
      {600, 0.0f, 0.0f, 93, true},   // L = 320, H = 706: (600 - 320) / 3
      {720, 0.0f, 0.0f, 244, true},  // above H: (2 x 720 - 706) / 3
  };
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    const bool isFloat = format == Bgra32f || format == Argb32f;
    TestFrame image(8, 1, format);
    for (const Case& c : cases) {
      // The sum spread over the three colour channels; alpha stays out of it.
      const int first = format == Argb8 || format == Argb32f ? 1 : 0;
      const int parts[3] = {c.sum / 3, c.sum / 3, c.sum - 2 * (c.sum / 3)};
      for (int i = 0; i < 3; ++i) image.Set(0, 0, first + i, isFloat ? parts[i] / 255.0 : parts[i]);
      image.Set(0, 0, AlphaOf(format), isFloat ? 1.0 : 255);
      CImageBuffer iv, mask, one;
      ViewOf(image, iv);
      one.Attach(iv.data, iv.stride, 1, 1, iv.bytesPerPixel, iv.format, false);
      ASSERT_TRUE(mask.Allocate(1, 1, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8, false, nullptr));
      ASSERT_TRUE(BuildGlowMask(mask, one, c.ambience, c.glow));
      if (isFloat) {
        if (!c.floatToo) continue;
        float m;
        std::memcpy(&m, mask.data, 4);
        EXPECT_NEAR(m * 255.0f, c.mask, 1.0f) << "format " << format << " sum " << c.sum;
      } else {
        EXPECT_EQ(mask.data[0], c.mask) << "format " << format << " sum " << c.sum;
      }
    }
  }
  CImageBuffer image, mask;
  ASSERT_TRUE(image.Allocate(4, 4, 4, Bgra8, false, nullptr));
  ASSERT_TRUE(mask.Allocate(4, 3, 1, Gray8, false, nullptr));
  EXPECT_FALSE(BuildGlowMask(mask, image, 0.5f, 0.5f));  // sizes differ
  CImageBuffer floatMask;
  ASSERT_TRUE(floatMask.Allocate(4, 4, 4, Gray32f, false, nullptr));
  EXPECT_FALSE(BuildGlowMask(floatMask, image, 0.5f, 0.5f));  // depth differs
}

TEST(Diffusion, TintedGlowUsesTwoBitsOfEachColourByte) {
  TestFrame image(2, 1, Bgra8);
  image.Fill({10, 20, 30, 77});
  CImageBuffer iv, mask;
  ViewOf(image, iv);
  ASSERT_TRUE(mask.Allocate(2, 1, 1, Gray8, false, nullptr));
  mask.data[0] = 40;
  mask.data[1] = 100;
  // Red 101 -> 1, green 0 -> 0, blue 202 -> 3.
  ASSERT_TRUE(AddTintedGlow(iv, mask, 101 | (0 << 8) | (202u << 16)));
  EXPECT_EQ(image.Get(0, 0, 0), 10 + 3 * 40);
  EXPECT_EQ(image.Get(0, 0, 1), 20);
  EXPECT_EQ(image.Get(0, 0, 2), 30 + 40);
  EXPECT_EQ(image.Get(0, 0, 3), 77);
  EXPECT_EQ(image.Get(1, 0, 0), 255);  // 10 + 300, limited
  EXPECT_EQ(image.Get(1, 0, 2), 130);
}

// Process against the steps as stated, through bordered images and the
// library's row and column filters: kernel lengths, the field rule (any
// field order but 3, the validity bit not consulted), the even field
// kernel, the glow strength and the tint.
TEST(Diffusion, RenderFollowsTheStatedSteps) {
  struct Case {
    int w, h;
    Settings s;
    RenderTiming timing;
    bool field;
  };
  Settings purple{101 | (202u << 16), 0.9f, 0.98f, 0.99f, 0.75f};
  Settings soft{kWhite, 0.75f, 0.6f, 0.8f, 0.2f};
  Settings wide{0x0080FF, 0.485f, 0.87f, 0.65f, 0.0f};
  const Case cases[] = {
      {40, 30, wide, ProgressiveTiming(), false},  {40, 30, wide, FieldTiming(2), true},
      {20, 17, soft, FieldTiming(1, false), true},  // k = 5, kv = 2
      {20, 17, soft, ProgressiveTiming(), false},  {53, 21, purple, FieldTiming(1), true},
      {7, 5, purple, ProgressiveTiming(), false},
  };
  for (const Case& c : cases) {
    TestFrame src(c.w, c.h, Bgra8);
    src.Noise(static_cast<uint32_t>(c.w * c.h));
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderDiffusion(c.s, src, dst, c.timing)) << c.w;
    TestFrame want = StatedDiffusion(src, c.s, c.field);
    EXPECT_TRUE(dst.SamePixels(want)) << c.w << "x" << c.h << " field " << c.field;
  }
}

TEST(Diffusion, ReadsBlurGlowColorAmbienceDim) {
  TestVideoHost host;
  TestFrame src(6, 4, Bgra8);
  src.Noise(1);
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(RenderDiffusion(Settings{}, src, dst, ProgressiveTiming(), &host));
  const std::vector<TestVideoHost::Read> want = {{1, 2}, {2, 2}, {0, 3}, {3, 2}, {4, 2}};
  EXPECT_EQ(host.reads, want);
}

// All sliders 0 and white: no dimming, a one-tap blur and no glow.
TEST(Diffusion, ResetToNoneGivesTheSourceBack) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src(23, 11, format);
    src.Noise(4);
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderDiffusion(Settings{kWhite, 0.0f, 0.0f, 0.0f, 0.0f}, src, dst, ProgressiveTiming()));
    EXPECT_TRUE(dst.SamePixels(src)) << format;
  }
}

// A white glow on a white-hot picture: every colour channel saturates, the
// alpha is the source's.
TEST(Diffusion, BrightPictureSaturates) {
  for (int format : {Bgra8, Bgra32f}) {
    TestFrame src(16, 9, format);
    src.Fill({250, 250, 250, 40});
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderDiffusion(Settings{}, src, dst, ProgressiveTiming()));
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(dst.Get(8, 4, c), format == Bgra8 ? 255.0 : 1.0);
    EXPECT_DOUBLE_EQ(dst.Get(8, 4, 3), src.Get(8, 4, 3));
  }
}

// The effect used to test no argument; a null host, source, destination or
// timing now fails with nothing written.
TEST(Diffusion, NullArgumentsFailAndWriteNothing) {
  EffectPtr effect(CreateDiffusionEffect());
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame src(8, 6, Bgra8);
  src.Noise(2);
  TestFrame dst = MarkedLike(src);
  const std::vector<uint8_t> before = dst.bytes;
  FrameRecord s = src.Record(), d = dst.Record();
  const RenderTiming t = ProgressiveTiming();
  EXPECT_FALSE(effect->Process(nullptr, &s, nullptr, &d, &t));
  EXPECT_FALSE(effect->Process(&host, nullptr, nullptr, &d, &t));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, nullptr, &t));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, &d, nullptr));
  EXPECT_EQ(dst.bytes, before);
}

// Allocations that fail end the render with false; every work image goes
// back to the host.
TEST(Diffusion, FailedWorkImagesAreReported) {
  for (int failFrom = 1; failFrom <= 3; ++failFrom) {
    TestVideoHost host;
    TestHostAllocator& memory = host.OfferAllocator(failFrom);
    TestFrame src(30, 12, Bgra8);
    src.Noise(3);
    TestFrame dst = MarkedLike(src);
    EXPECT_FALSE(RenderDiffusion(Settings{}, src, dst, ProgressiveTiming(), &host)) << failFrom;
    EXPECT_EQ(memory.liveImages, 0);
  }
}

}  // namespace
