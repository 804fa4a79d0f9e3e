// Crop Borders: the worked margins, the four styles and their alpha, the
// feathered mask in frames and fields, and the failures that must not leave
// an unbuilt mask as alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "EffectTestSupport.h"
#include "library/effects/BorderCrop.h"

namespace {

constexpr uint32_t kScale = 0, kOverlay = 1, kExtend = 2, kTransparent = 3;

struct CropSettings {
  float horiz, vert, feather;
  uint32_t style;
};

bool RenderCrop(const CropSettings& c, TestFrame& src, TestFrame& dst, const RenderTiming* timing = nullptr,
                TestVideoHost* hostIn = nullptr) {
  TestVideoHost local;
  TestVideoHost& host = hostIn ? *hostIn : local;
  host.SetSlider(0, c.horiz);
  host.SetSlider(1, c.vert);
  host.SetSlider(2, c.feather);
  host.SetRaw(3, {c.style, 0, ParamTypePopup});
  EffectPtr effect(CreateCropBordersEffect());
  return Render(effect.get(), host, src, dst, timing);
}

// A copy of a frame, same rows, every byte a marker.
TestFrame Marked(const TestFrame& f) {
  TestFrame m = f;
  m.Mark();
  return m;
}

// A view of a test frame as the effect sees it.
struct View {
  explicit View(TestFrame& f) {
    record = f.Record();
    image.AttachFrame(&record);
  }
  FrameRecord record;
  CImageBuffer image;
};

// Rows of whole pixels (as AlphaComposite needs) but still padded.
TestFrame Frame(int w, int h, int format) {
  TestFrame f(w, h, format);
  f.stride = (w + 3) * f.bytesPerPixel;
  f.bytes.assign(static_cast<size_t>(f.stride) * h, 0);
  return f;
}

TestFrame Noisy(int w, int h, int format, uint32_t seed, bool opaque = false) {
  TestFrame f = Frame(w, h, format);
  f.Noise(seed);
  if (opaque) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f.Set(x, y, AlphaOf(format), f.IsFloat() ? 1.0 : 255.0);
  }
  return f;
}

bool IsFloatFormat(int format) { return format == Bgra32f || format == Argb32f; }

// The feathered mask as it is described: a four-channel picture of the
// rectangle at full value, blurred, its outer ring repeating the next one,
// channel 0 taken.
TestFrame DescribedMask(int w, int h, bool floatMask, float fr, bool field, const CropRect& r) {
  const int format = floatMask ? Bgra32f : Bgra8;
  const int bpp = floatMask ? 16 : 4;
  CImageBuffer a, b;
  EXPECT_TRUE(a.Allocate(w, h, bpp, format, false, nullptr));
  EXPECT_TRUE(b.Allocate(w, h, bpp, format, false, nullptr));
  EXPECT_TRUE(FillImage(b, 0xFFFFFFFF));
  EXPECT_TRUE(FillImage(a, 0));
  EXPECT_TRUE(CopyRegion(b, a, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0));
  EXPECT_TRUE(BlurImage(a, a, field ? 2 * fr : fr, fr, nullptr));
  EXPECT_TRUE(CopyReplicateBorder(a, a, 1, 1));
  TestFrame mask(w, h, floatMask ? Gray32f : Gray8, floatMask ? 4 : 1);
  View m(mask);
  EXPECT_TRUE(CopyChannel(a, m.image, 0, 0));
  return mask;
}

TestFrame BuiltMask(int w, int h, bool floatMask, float fr, bool field, const CropRect& r) {
  TestFrame mask(w, h, floatMask ? Gray32f : Gray8, floatMask ? 4 : 1);
  mask.Mark();
  View m(mask);
  EXPECT_TRUE(BuildCropMask(&m.image, fr, field, nullptr, r));
  return mask;
}

// The source with each pixel outside the inner rectangle (x0, y0 from the
// corners) repeating its nearest inner pixel, alpha included.
TestFrame Extended(TestFrame& src, int x0, int y0) {
  TestFrame out = Marked(src);
  View s(src), d(out);
  EXPECT_TRUE(CopyReplicateBorder(s.image, d.image, x0, y0));
  return out;
}

TEST(CropBorders, DeclarationsPresetsAndReads) {
  EffectPtr effect(CreateCropBordersEffect());
  EXPECT_EQ(effect->GetFlags(), 0x3C5u);
  struct Row {
    int type;
    uint32_t value;
    int x, y, width, height;
  } rows[] = {
      {ParamTypeSlider, std::bit_cast<uint32_t>(0.75f), 0, 0, 48, 30},
      {ParamTypeSlider, std::bit_cast<uint32_t>(0.75f), 66, 0, 48, 30},
      {ParamTypeSlider, std::bit_cast<uint32_t>(0.02f), 132, 0, 48, 30},
      {ParamTypePopup, 0, 0, 90, 180, 20},
  };
  for (int i = 0; i < 4; ++i) {
    ParamInfo info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(i, &info));
    EXPECT_EQ(info.defaultValue.type, rows[i].type) << i;
    EXPECT_EQ(info.defaultValue.value, rows[i].value) << i;
    EXPECT_EQ(info.x, rows[i].x) << i;
    EXPECT_EQ(info.y, rows[i].y) << i;
    EXPECT_EQ(info.width, rows[i].width) << i;
    EXPECT_EQ(info.height, rows[i].height) << i;
    if (rows[i].type == ParamTypeSlider) {
      EXPECT_EQ(info.minimum, 0.0f);
      EXPECT_EQ(info.maximum, 100.0f);
      EXPECT_EQ(info.sliderFlag, 1);
    } else {
      EXPECT_EQ(info.itemCount, 4);
      for (int k = 0; k < 4; ++k) EXPECT_GT(std::strlen(info.items[k]), 0u) << k;
    }
  }
  ParamInfo beyond{};
  EXPECT_FALSE(effect->GetParamInfo(4, &beyond));

  // Horiz Crop, Vert Crop, Feather, Crop Style by preset.
  const float sliders[5][3] = {{0.215f, 0.17f, 0.35f}, {1, 1, 0.835f}, {1, 1, 0}, {0, 0.0001f, 0.0001f}, {1, 1, 0}};
  const uint32_t styles[5] = {kScale, kOverlay, kTransparent, kScale, kScale};
  for (int p = 0; p < 5; ++p) {
    ASSERT_NE(effect->GetPresetName(p), nullptr);
    for (int j = 0; j < 3; ++j) {
      PresetValue v{};
      ASSERT_TRUE(effect->GetPresetValue(p, j, &v));
      EXPECT_EQ(v.value, std::bit_cast<uint32_t>(sliders[p][j])) << p << "," << j;
    }
    PresetValue v{};
    ASSERT_TRUE(effect->GetPresetValue(p, 3, &v));
    EXPECT_EQ(v.value, styles[p]) << p;
  }
  EXPECT_EQ(effect->GetPresetName(5), nullptr);
  EXPECT_STREQ(effect->GetPresetName(3), "Reset to None");

  void* tips = nullptr;
  ASSERT_EQ(effect->QueryInterface(IID_IParamToolTip, &tips), S_OK);
  for (int i = 0; i < 4; ++i) EXPECT_NE(static_cast<IParamToolTip*>(tips)->GetToolTip(i), nullptr) << i;
  EXPECT_EQ(static_cast<IParamToolTip*>(tips)->GetToolTip(4), nullptr);
  static_cast<IParamToolTip*>(tips)->Release();

  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame src = Noisy(16, 10, Bgra8, 3), dst = MarkedLike(src);
  ASSERT_TRUE(Render(effect.get(), host, src, dst));
  EXPECT_EQ(host.reads, (std::vector<TestVideoHost::Read>{{0, 2}, {1, 2}, {2, 2}, {3, 1}}));
}

// hc = Horiz Crop x 0.1; x0 = trunc(hc w + 0.5), x1 = trunc((1 - hc) w + 0.5),
// and the same for the rows.
TEST(CropBorders, WorkedMargins) {
  struct Case {
    float horiz, vert;
    int w, h;
    CropRect expected;
  } cases[] = {
      {0.75f, 0.75f, 720, 576, {54, 43, 666, 533}},
      {0.75f, 0.75f, 720, 288, {54, 22, 666, 266}},  // one field of the same material
      {1.0f, 1.0f, 720, 576, {72, 58, 648, 518}},    // 10 % off each side
      {0.0f, 0.0f, 720, 576, {0, 0, 720, 576}},
      {0.0f, 0.0001f, 1920, 1080, {0, 0, 1920, 1080}},
      {3.0f, -1.0f, 100, 50, {10, 0, 90, 50}},  // held to 0..1
      {std::nanf(""), 0.5f, 100, 50, {0, 3, 100, 48}},
  };
  for (const Case& c : cases) {
    const CropRect r = CropRectangle(c.horiz, c.vert, c.w, c.h);
    EXPECT_EQ(r.x0, c.expected.x0) << c.w << "x" << c.h;
    EXPECT_EQ(r.y0, c.expected.y0) << c.w << "x" << c.h;
    EXPECT_EQ(r.x1, c.expected.x1) << c.w << "x" << c.h;
    EXPECT_EQ(r.y1, c.expected.y1) << c.w << "x" << c.h;
  }
}

// 720 x 576 at the defaults: Extend repeats the edge of the kept rectangle,
// Transparent keeps its colour and cuts hard (a feather radius of 1.728
// blurs by one tap) to alpha 0 in the margins; a 288-line field keeps its
// margins at rows 22 and 266, its vertical radius of 0.864 blurring nothing.
TEST(CropBorders, DefaultsOnPalFramesAndFields) {
  const RenderTiming field = FieldTiming(1);
  struct Case {
    int h;
    const RenderTiming* timing;
    int x0, y0, x1, y1;
  } cases[] = {{576, nullptr, 54, 43, 666, 533}, {288, &field, 54, 22, 666, 266}};
  for (const Case& c : cases) {
    TestFrame src = Noisy(720, c.h, Bgra8, 5, true);
    TestFrame extended = MarkedLike(src), transparent = MarkedLike(src);
    ASSERT_TRUE(RenderCrop({0.75f, 0.75f, 0.02f, kExtend}, src, extended, c.timing));
    ASSERT_TRUE(RenderCrop({0.75f, 0.75f, 0.02f, kTransparent}, src, transparent, c.timing));
    EXPECT_TRUE(extended.SamePixels(Extended(src, c.x0, c.y0)));
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < 720; x += (y % 7 == 0 ? 1 : 13)) {
        const bool kept = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(transparent.Pixel(x, y)[3], kept ? 255 : 0) << x << "," << y << " of " << c.h;
        ASSERT_EQ(std::memcmp(transparent.Pixel(x, y), extended.Pixel(x, y), 3), 0) << x << "," << y;
      }
    }
  }
}

// The byte mask is built in one channel; it must equal channel 0 of the
// four-channel construction, and the float mask the float one.
TEST(CropBorders, MaskEqualsTheDescribedConstruction) {
  struct Case {
    int w, h;
    CropRect r;
    float fr;
    bool field;
  } cases[] = {
      {40, 30, {4, 3, 36, 27}, 3.5f, false}, {40, 30, {4, 3, 36, 27}, 3.5f, true},
      {33, 21, {2, 2, 31, 19}, 9.9f, false}, {33, 21, {0, 0, 33, 21}, 6.0f, true},
      {57, 35, {5, 4, 52, 31}, 0.9f, false}, {57, 35, {5, 4, 52, 31}, 0.9f, true},
      {64, 36, {6, 4, 58, 32}, 150.0f, false},
  };
  for (const Case& c : cases) {
    for (bool floatMask : {false, true}) {
      TestFrame built = BuiltMask(c.w, c.h, floatMask, c.fr, c.field, c.r);
      TestFrame described = DescribedMask(c.w, c.h, floatMask, c.fr, c.field, c.r);
      EXPECT_TRUE(built.SamePixels(described)) << c.w << "x" << c.h << " fr " << c.fr << " field " << c.field
                                               << " float " << floatMask;
    }
  }
  // A field blurs twice as far across as down.
  const CropRect r{6, 5, 34, 25};
  TestFrame fieldMask = BuiltMask(40, 30, false, 4.0f, true, r);
  TestFrame wide = DescribedMask(40, 30, false, 4.0f, true, r);
  EXPECT_TRUE(fieldMask.SamePixels(wide));
  int rampAcross = 0, rampDown = 0;
  for (int x = 0; x < 20; ++x) rampAcross += fieldMask.Pixel(x, 15)[0] != 0 && fieldMask.Pixel(x, 15)[0] != 255;
  for (int y = 0; y < 15; ++y) rampDown += fieldMask.Pixel(20, y)[0] != 0 && fieldMask.Pixel(20, y)[0] != 255;
  EXPECT_GT(rampAcross, rampDown);
}

// Overlay: the extended source with the mask as alpha laid over the
// stretched picture made opaque, then the source's alpha; per format.
TEST(CropBorders, OverlayIsTheDescribedComposite) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    for (auto [feather, field] : {std::pair{0.3f, false}, std::pair{0.3f, true}, std::pair{0.0f, false}}) {
      SCOPED_TRACE(std::to_string(format) + " feather " + std::to_string(feather) + " field " + std::to_string(field));
      const int w = 47, h = 32;
      TestFrame src = Noisy(w, h, format, 11);
      TestFrame dst = MarkedLike(src);  // rows padded by a part of a pixel
      const RenderTiming timing = field ? FieldTiming(2) : ProgressiveTiming();
      ASSERT_TRUE(RenderCrop({0.9f, 0.8f, feather, kOverlay}, src, dst, &timing));

      const CropRect r = CropRectangle(0.9f, 0.8f, w, h);
      const float fr = feather * h * 0.15f;
      const int a = AlphaOf(format);
      TestFrame expected = Extended(src, r.x0, r.y0);
      TestFrame zoom = Marked(src);
      TestFrame mask = BuiltMask(w, h, IsFloatFormat(format), fr, field, r);
      View s(src), e(expected), z(zoom), m(mask);
      ASSERT_TRUE(ResizeRegion(s.image, z.image, r.x0, r.y0, r.x1, r.y1, 0, 0, w, h));
      if (IsFloatFormat(format)) {
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) zoom.Set(x, y, c, std::clamp(zoom.Get(x, y, c), 0.0, 1.0));
      }
      ASSERT_TRUE(CopyChannel(m.image, e.image, 0, a));
      ASSERT_TRUE(SetChannel(z.image, a, 255));
      ASSERT_TRUE(AlphaComposite(e.image, e.image, z.image, false));
      ASSERT_TRUE(CopyChannel(s.image, e.image, a, a));
      EXPECT_TRUE(dst.SamePixels(expected));
      EXPECT_TRUE(dst.PaddingIs(0xA5));
    }
  }
}

// A destination larger than the source takes the same steps on images of
// their own (the extension then repeats the whole source around it).
TEST(CropBorders, OverlayOnALargerDestination) {
  TestFrame src = Noisy(30, 20, Bgra8, 13);
  TestFrame dst = Frame(36, 26, Bgra8);
  dst.Mark();
  ASSERT_TRUE(RenderCrop({1.0f, 1.0f, 0.5f, kOverlay}, src, dst));
  const CropRect r = CropRectangle(1.0f, 1.0f, 30, 20);
  TestFrame expected = Marked(dst), zoom = Marked(src);
  TestFrame mask = BuiltMask(30, 20, false, 0.5f * 20 * 0.15f, false, r);
  View s(src), e(expected), z(zoom), m(mask);
  ASSERT_TRUE(ResizeRegion(s.image, z.image, r.x0, r.y0, r.x1, r.y1, 0, 0, 30, 20));
  ASSERT_TRUE(CopyReplicateBorder(s.image, e.image, r.x0, r.y0));
  ASSERT_TRUE(CopyChannel(m.image, e.image, 0, 3));
  ASSERT_TRUE(SetChannel(z.image, 3, 255));
  ASSERT_TRUE(AlphaComposite(e.image, e.image, z.image, false));
  ASSERT_TRUE(CopyChannel(s.image, e.image, 3, 3));
  EXPECT_TRUE(dst.SamePixels(expected));
}

// Scale stretches the kept rectangle, alpha included; with nothing cut
// ("Reset to None") it gives the source back; float results are held to 0..1.
TEST(CropBorders, ScaleStretchesTheKeptRectangle) {
  TestFrame src = Noisy(50, 30, Bgra8, 21);
  TestFrame dst = MarkedLike(src), expected = MarkedLike(src);
  ASSERT_TRUE(RenderCrop({0.6f, 0.9f, 0.5f, kScale}, src, dst));
  const CropRect r = CropRectangle(0.6f, 0.9f, 50, 30);
  {
    View s(src), e(expected);
    ASSERT_TRUE(ResizeRegion(s.image, e.image, r.x0, r.y0, r.x1, r.y1, 0, 0, 50, 30));
  }
  EXPECT_TRUE(dst.SamePixels(expected));

  TestFrame same = MarkedLike(src);
  ASSERT_TRUE(RenderCrop({0.0f, 0.0001f, 0.0001f, kScale}, src, same));
  EXPECT_TRUE(same.SamePixels(src));

  TestFrame bright(40, 24, Bgra32f);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 4; ++c) bright.Set(x, y, c, ((x + y) % 3) ? 1.4 : -0.3);
  TestFrame out = MarkedLike(bright);
  ASSERT_TRUE(RenderCrop({1.0f, 1.0f, 0.0f, kScale}, bright, out));
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 4; ++c) {
        ASSERT_GE(out.Get(x, y, c), 0.0) << x << "," << y;
        ASSERT_LE(out.Get(x, y, c), 1.0) << x << "," << y;
      }
}

// Transparent: alpha = source alpha x mask, so a source that is transparent
// stays transparent inside the rectangle; the colour is the extended source.
TEST(CropBorders, TransparentMultipliesTheSourceAlpha) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    SCOPED_TRACE(format);
    const int w = 44, h = 30, a = AlphaOf(format);
    TestFrame src = Noisy(w, h, format, 31);
    for (int x = 0; x < w; ++x) src.Set(x, h / 2, a, 0.0);  // one transparent row
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderCrop({0.8f, 0.8f, 0.4f, kTransparent}, src, dst));
    const CropRect r = CropRectangle(0.8f, 0.8f, w, h);
    TestFrame mask = BuiltMask(w, h, IsFloatFormat(format), 0.4f * h * 0.15f, false, r);
    TestFrame extended = Extended(src, r.x0, r.y0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double sa = src.Get(x, y, a), m = mask.Get(x, y, 0);
        double expected;
        if (src.IsFloat()) {
          expected = static_cast<float>(sa) * static_cast<float>(m);
        } else if (format == Bgra8) {
          const uint32_t p = static_cast<uint32_t>(sa * m);
          expected = (p + 1 + (p >> 8)) >> 8;
        } else {
          expected = std::floor(sa * m / 255.0);
        }
        ASSERT_EQ(dst.Get(x, y, a), expected) << x << "," << y;
        if (y == h / 2) {
          ASSERT_EQ(dst.Get(x, y, a), 0.0);
        }
        for (int c = 0; c < 4; ++c) {
          if (c != a) {
            ASSERT_EQ(dst.Get(x, y, c), extended.Get(x, y, c)) << x << "," << y;
          }
        }
      }
    }
    // Full inside, none in the margins' outer parts, a ramp between.
    EXPECT_EQ(mask.Get(w / 2, 5, 0), src.IsFloat() ? 1.0 : 255.0);
    EXPECT_EQ(mask.Get(0, 0, 0), 0.0);
  }
}

// A mask whose memory cannot be had fails the render and never becomes
// alpha: the destination is left as it was.
TEST(CropBorders, UnbuiltMaskFailsAndLeavesTheDestination) {
  for (uint32_t style : {kOverlay, kTransparent}) {
    for (int failFrom : {1, 2, 3, 4}) {
      SCOPED_TRACE("style " + std::to_string(style) + " allocation " + std::to_string(failFrom));
      TestFrame src = Noisy(36, 24, Bgra8, 41);
      TestFrame dst = MarkedLike(src);
      const TestFrame before = dst;
      TestVideoHost host;
      TestHostAllocator& allocator = host.OfferAllocator(failFrom);
      EXPECT_FALSE(RenderCrop({1.0f, 1.0f, 0.5f, style}, src, dst, nullptr, &host));
      EXPECT_EQ(allocator.liveImages, 0);
      EXPECT_EQ(dst.bytes, before.bytes);
    }
  }
}

// A null timing is refused where the fields are read: nothing is written.
TEST(CropBorders, RefusalsWriteNothing) {
  TestFrame src = Noisy(20, 12, Bgra8, 51);
  for (uint32_t style : {kScale, kOverlay, kExtend, kTransparent, 4u, 0xFFFFFFFFu}) {
    TestFrame dst = MarkedLike(src);
    TestVideoHost host;
    host.SetSlider(0, 0.5f);
    host.SetSlider(1, 0.5f);
    host.SetSlider(2, 0.1f);
    host.SetRaw(3, {style, 0, ParamTypePopup});
    EffectPtr effect(CreateCropBordersEffect());
    FrameRecord s = src.Record(), d = dst.Record();
    EXPECT_FALSE(effect->Process(&host, &s, nullptr, &d, nullptr)) << style;
    EXPECT_TRUE(dst.SamePixels(MarkedLike(src))) << style;
    if (style > kTransparent) {
      EXPECT_FALSE(RenderCrop({0.5f, 0.5f, 0.1f, style}, src, dst)) << style;
      EXPECT_TRUE(dst.SamePixels(MarkedLike(src))) << style;
    }
  }
  TestFrame dst = MarkedLike(src);
  TestFrame other(20, 12, Argb8);
  EXPECT_FALSE(RenderCrop({0.5f, 0.5f, 0.1f, kExtend}, src, other));
  EffectPtr effect(CreateCropBordersEffect());
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  FrameRecord s = src.Record(), d = dst.Record();
  const RenderTiming timing = ProgressiveTiming();
  EXPECT_FALSE(effect->Process(&host, nullptr, nullptr, &d, &timing));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, nullptr, &timing));
  EXPECT_FALSE(effect->Process(nullptr, &s, nullptr, &d, &timing));
  EXPECT_TRUE(dst.SamePixels(MarkedLike(src)));
}

}  // namespace
