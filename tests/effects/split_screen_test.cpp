#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "EffectTestSupport.h"
#include "library/effects/SplitScreen.h"

namespace {

struct SplitSettings {
  float cx = 0.5f, cy = 0.5f, angle = 0.0f, sx = 0.5f, sy = 0.5f, crop = 0.0f;
  uint32_t lock = 0;
  float lineWidth = 0.0f;
  COLORREF color = 0x0000FF;
  float feather = 0.4f;
};

void Apply(TestVideoHost& host, const SplitSettings& s) {
  host.SetRaw(0, {std::bit_cast<uint32_t>(s.cx), std::bit_cast<uint32_t>(s.cy), ParamTypePoint});
  host.SetSlider(1, s.angle);
  host.SetRaw(2, {std::bit_cast<uint32_t>(s.sx), std::bit_cast<uint32_t>(s.sy), ParamTypePoint});
  host.SetSlider(3, s.crop);
  host.SetRaw(4, {s.lock, 0, ParamTypeCheckbox});
  host.SetSlider(5, s.lineWidth);
  host.SetColor(6, s.color);
  host.SetSlider(7, s.feather);
}

TestFrame Opaque(int w, int h, int format, uint32_t seed = 1) {
  TestFrame f(w, h, format);
  f.Noise(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.Set(x, y, AlphaOf(format), f.IsFloat() ? 1.0 : 255.0);
  return f;
}

TestFrame RenderSplit(const SplitSettings& s, TestFrame& src, bool* ok = nullptr,
                      const RenderTiming* timing = nullptr) {
  TestVideoHost host;
  Apply(host, s);
  TestFrame dst = MarkedLike(src);
  const bool done = Render(EffectPtr(CreateSplitScreenEffect()).get(), host, src, dst, timing);
  if (ok) *ok = done;
  EXPECT_TRUE(ok || done);
  return dst;
}

int PresetIndex(IVideoEffect* effect, const char* name) {
  for (int i = 0; effect->GetPresetName(i); ++i)
    if (std::strcmp(effect->GetPresetName(i), name) == 0) return i;
  return -1;
}

TEST(SplitScreen, DeclarationsAndReadOrder) {
  struct Row {
    int type;
    uint32_t value, value2;
    int x, y, width, height;
  } rows[] = {
      {ParamTypePoint, std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.5f), 0, 0, 180, 30},
      {ParamTypeSlider, 0, 0, 198, 0, 48, 30},
      {ParamTypePoint, std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.5f), 0, 90, 180, 30},
      {ParamTypeSlider, 0, 0, 198, 90, 48, 30},
      {ParamTypeCheckbox, 0, 0, 0, 180, 180, 0},
      {ParamTypeSlider, 0, 0, 0, 210, 48, 30},
      {ParamTypeColor, 0x0000FF, 0, 66, 210, 48, 30},
      {ParamTypeSlider, std::bit_cast<uint32_t>(0.4f), 0, 132, 210, 48, 30},
  };
  EffectPtr effect(CreateSplitScreenEffect());
  EXPECT_EQ(effect->GetFlags(), 0x3C5u);
  for (int i = 0; i < 8; ++i) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(i, &info));
    EXPECT_EQ(info.defaultValue.type, rows[i].type) << i;
    EXPECT_EQ(info.defaultValue.value, rows[i].value) << i;
    EXPECT_EQ(info.defaultValue.value2, rows[i].value2) << i;
    EXPECT_EQ(info.x, rows[i].x) << i;
    EXPECT_EQ(info.y, rows[i].y) << i;
    EXPECT_EQ(info.width, rows[i].width) << i;
    EXPECT_EQ(info.height, rows[i].height) << i;
    if (rows[i].type == ParamTypeSlider) {
      EXPECT_EQ(info.sliderFlag, 1) << i;
    }
  }
  ParamInfo info;
  std::memset(&info, 0x5A, sizeof(info));
  EXPECT_FALSE(effect->GetParamInfo(8, &info));
  for (size_t b = 0; b < sizeof(info); ++b) ASSERT_EQ(reinterpret_cast<uint8_t*>(&info)[b], 0) << b;

  TestVideoHost host;
  Apply(host, {});
  TestFrame src = Opaque(8, 6, Bgra8), dst = MarkedLike(src);
  ASSERT_TRUE(Render(effect.get(), host, src, dst));
  const std::vector<TestVideoHost::Read> order = {{5, 2}, {6, 3}, {7, 2}, {1, 2}, {0, 0}, {3, 2}, {4, 4}, {2, 0}};
  EXPECT_EQ(host.reads, order);
}

// Stored presets keep their words: "Reset to None" from the lock on, and
// "Revolving Door Wipe"'s lock of 0x3F800000, whose low byte is 0 (off).
TEST(SplitScreen, PresetsAsStored) {
  EffectPtr effect(CreateSplitScreenEffect());
  int count = 0;
  while (effect->GetPresetName(count)) ++count;
  EXPECT_EQ(count, 30);
  struct Row {
    const char* name;
    uint32_t words[8];
    uint32_t centreY, shiftY;
  } rows[] = {
      {"Reset to None",
       {std::bit_cast<uint32_t>(0.5f), 0, std::bit_cast<uint32_t>(0.5f), 0, 0x3EC00000, 0x00C0C0C0, 0x3ECCCCCD,
        std::bit_cast<uint32_t>(1.0f)},
       std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.5f)},
      {"Revolving Door Wipe",
       {0, 0, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(0.5f), 0x3F800000, std::bit_cast<uint32_t>(0.18f),
        0x000080, std::bit_cast<uint32_t>(0.0101f)},
       std::bit_cast<uint32_t>(1.0f), 0},
      {"Red Laser",
       {std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.1251f), std::bit_cast<uint32_t>(0.39995f), 0, 1,
        std::bit_cast<uint32_t>(0.2001f), 0x0000FF, std::bit_cast<uint32_t>(0.2501f)},
       std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.49995f)},
      {"Left Half",
       {std::bit_cast<uint32_t>(0.5f), 0, std::bit_cast<uint32_t>(0.5f), 0, 0, 0, 0xC0C0C0,
        std::bit_cast<uint32_t>(0.26000002f)},
       std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.5f)},
  };
  for (const Row& r : rows) {
    const int preset = PresetIndex(effect.get(), r.name);
    ASSERT_GE(preset, 0) << r.name;
    for (int j = 0; j < 8; ++j) {
      PresetValue v{};
      ASSERT_TRUE(effect->GetPresetValue(preset, j, &v));
      EXPECT_EQ(v.value, r.words[j]) << r.name << " " << j;
    }
    PresetValue centre{}, shift{};
    effect->GetPresetValue(preset, 0, &centre);
    effect->GetPresetValue(preset, 2, &shift);
    EXPECT_EQ(centre.value2, r.centreY) << r.name;
    EXPECT_EQ(shift.value2, r.shiftY) << r.name;
  }

  // "Reset to None" as stored renders: its line width (the bits 0x00C0C0C0,
  // a speck) draws no line, so the colour is the source's, and Feather 1
  // softens the split over a quarter of the short side.
  {
    const int reset = PresetIndex(effect.get(), "Reset to None");
    TestVideoHost host;
    for (int j = 0; j < 8; ++j) {
      PresetValue v{};
      ASSERT_TRUE(effect->GetPresetValue(reset, j, &v));
      ParamInfo info{};
      ASSERT_TRUE(effect->GetParamInfo(j, &info));
      host.SetRaw(j, {v.value, v.value2, info.defaultValue.type});
    }
    TestFrame src = Opaque(160, 120, Bgra8), dst = MarkedLike(src);
    ASSERT_TRUE(Render(effect.get(), host, src, dst));
    int soft = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.Get(x, y, c), src.Get(x, y, c));
        soft += y == 60 && dst.Get(x, y, 3) > 0 && dst.Get(x, y, 3) < 255;
      }
    EXPECT_GE(soft, 28);  // n = 30 columns on the way down
  }

  // The lock word's low byte decides: 0x3F800000 renders as off.
  TestFrame src = Opaque(64, 48, Bgra8);
  SplitSettings s;
  s.cx = 0.8f, s.crop = 0.2f;
  s.lock = 0x3F800000;
  const TestFrame asStored = RenderSplit(s, src);
  s.lock = 0;
  EXPECT_TRUE(RenderSplit(s, src).SamePixels(asStored));
  s.lock = 1;
  EXPECT_FALSE(RenderSplit(s, src).SamePixels(asStored));
}

// Defaults on 720 x 576: no line, n = trunc(144 x 0.4) = 57; the strip
// starts at x = 359 - 28 = 331; alpha 255 before it, falling linearly over
// the columns 331 .. 387, 0 from 388 on, on every row; the colour is the
// source's.
TEST(SplitScreen, DefaultAlphaRamp) {
  TestFrame src = Opaque(720, 576, Bgra8);
  const TestFrame dst = RenderSplit({}, src);
  for (int y = 0; y < 576; ++y) {
    for (int x = 0; x < 720; ++x) {
      int expect = x < 331 ? 255 : 0;
      if (x >= 331 && x < 388) {
        // 255 less 255 / 57 per column, carried at extended precision.
        long double f = 255.0L;
        for (int i = 331; i < x; ++i) f -= 255.0L / 57;
        expect = static_cast<int>(f);
      }
      ASSERT_EQ(dst.Get(x, y, 3), expect) << x << "," << y;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.Get(x, y, c), src.Get(x, y, c)) << x << "," << y;
    }
  }
}

// Which side is kept: angle 0 the low columns, 0.5 the high ones; a quarter
// turn keeps the rows before the middle on a frame flagged bottom-up and the
// rows after it otherwise.
TEST(SplitScreen, SidesAndOrientation) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    const int a = AlphaOf(format);
    const double full = format == Bgra32f || format == Argb32f ? 1.0 : 255.0;
    TestFrame src = Opaque(160, 120, format);
    SplitSettings s;
    s.angle = 0.5f;
    TestFrame right = RenderSplit(s, src);
    EXPECT_EQ(right.Get(0, 60, a), 0.0) << format;
    EXPECT_EQ(right.Get(159, 60, a), full) << format;
    s.angle = 0.25f;
    for (uint8_t bottomUp : {uint8_t{1}, uint8_t{0}}) {
      src.bottomUp = bottomUp;
      TestFrame dst = RenderSplit(s, src);
      EXPECT_EQ(dst.Get(80, 0, a), bottomUp ? full : 0.0) << format;
      EXPECT_EQ(dst.Get(80, 119, a), bottomUp ? 0.0 : full) << format;
    }
  }
}

// A bottom-up frame gives the vertical mirror of the top-down one: the
// colour exactly, the split within the placement's couple of pixels.
TEST(SplitScreen, BottomUpMirrorsTopDown) {
  for (float angle : {0.1f, 0.3f, 0.62f, 0.9f}) {
    TestFrame top = Opaque(200, 150, Bgra8, 5);
    TestFrame bottom = top.Flipped();
    SplitSettings s;
    s.angle = angle, s.cx = 0.4f, s.cy = 0.35f, s.feather = 0.5f;
    const TestFrame a = RenderSplit(s, top).Flipped();
    const TestFrame b = RenderSplit(s, bottom);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(a.Get(x, y, c), b.Get(x, y, c));
        // The alpha within three pixels of the mirrored place.
        double lo = 255, hi = 0;
        for (int j = std::max(0, y - 3); j <= std::min(149, y + 3); ++j)
          for (int i = std::max(0, x - 3); i <= std::min(199, x + 3); ++i) {
            lo = std::min(lo, a.Get(i, j, 3));
            hi = std::max(hi, a.Get(i, j, 3));
          }
        ASSERT_GE(b.Get(x, y, 3), lo) << angle << " " << x << "," << y;
        ASSERT_LE(b.Get(x, y, 3), hi) << angle << " " << x << "," << y;
      }
  }
}

// Line Width 0.2001, Feather 0.2501, red, on 720 x 576: m = 28, n = 36,
// L = 64, the strip from 359 - 32 = 327. The line's centre (column 327 + 31)
// has weight 247 and alpha 248: red over the picture, not fully opaque.
// With a line the picture goes through the 8-bit composite, which darkens
// it by a step (128 -> 127).
TEST(SplitScreen, RedLaserLine) {
  TestFrame src(720, 576, Bgra8);
  src.Fill({128, 128, 128, 255});
  SplitSettings s;
  s.lineWidth = 0.2001f, s.feather = 0.2501f, s.color = 0x0000FF;
  const TestFrame dst = RenderSplit(s, src);
  for (int y : {0, 300, 575}) {
    EXPECT_EQ(dst.Get(358, y, 3), 248);
    EXPECT_EQ(dst.Get(358, y, 2), (255 * 247 + 128 * 8) >> 8);
    EXPECT_EQ(dst.Get(358, y, 1), (128 * 8) >> 8);
    EXPECT_EQ(dst.Get(100, y, 2), 127);
    EXPECT_EQ(dst.Get(100, y, 3), 255);
    EXPECT_EQ(dst.Get(400, y, 3), 0);
  }
}

// The thresholds seen through the effect: 0.0001 draws no line (the colour
// is the source's own), 0.001 draws a faint one-pixel line (the picture goes
// through the composite).
TEST(SplitScreen, LineThresholdsInTheRender) {
  TestFrame src = Opaque(720, 576, Bgra8);
  SplitSettings s;
  s.lineWidth = 0.0001f;
  const TestFrame none = RenderSplit(s, src);
  s.lineWidth = 0.001f;
  const TestFrame faint = RenderSplit(s, src);
  int changed = 0;
  for (int y = 0; y < 576; y += 7)
    for (int x = 0; x < 720; x += 3) {
      ASSERT_EQ(none.Get(x, y, 0), src.Get(x, y, 0));
      changed += faint.Get(x, y, 0) != src.Get(x, y, 0);
    }
  EXPECT_GT(changed, 1000);
}

// Crop 1 (zoom 5) with the lock on and the centre at (0.75, 0.5): the
// picture enlarged five times about its middle, its middle moved to 0.75 of
// the width; a shift past the frame is held at 0.99 of it.
TEST(SplitScreen, CropZoomsAboutTheLockedCentre) {
  TestFrame src(200, 100, Bgra8);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      src.Set(x, y, 0, x);
      src.Set(x, y, 1, y);
      src.Set(x, y, 3, 255);
    }
  SplitSettings s;
  s.crop = 1.0f, s.lock = 1, s.cx = 0.75f, s.angle = 0.5f;
  const TestFrame dst = RenderSplit(s, src);
  EXPECT_EQ(dst.Get(150, 50, 0), 100);  // the middle column
  EXPECT_EQ(dst.Get(155, 50, 0), 101);  // five times wider
  EXPECT_EQ(dst.Get(150, 50, 1), 50);
  s = SplitSettings{};
  s.lock = 1, s.cx = 1.0f, s.sx = 1.0f, s.angle = 0.5f;
  // dx = 0.5 + 0.5 is held at 0.99: the picture starts at x = 198.
  const TestFrame held = RenderSplit(s, src);
  EXPECT_EQ(held.Get(197, 50, 3), 0);
  EXPECT_EQ(held.Get(198, 50, 0), 0);
  EXPECT_EQ(held.Get(199, 50, 0), 1);
  EXPECT_GT(held.Get(199, 50, 3), 0);
  // Where the picture does not reach, the frame is transparent black.
  EXPECT_EQ(held.Get(10, 50, 0), 0);
}

// A field of 720 x 288 is worked at 720 x 576 with both rows of each pair
// from the field; the output is rows 0, 2, 4, ... of that.
TEST(SplitScreen, FieldsWorkAtFrameHeight) {
  TestFrame field = Opaque(720, 288, Bgra8, 9);
  TestFrame doubled(720, 576, Bgra8);
  for (int y = 0; y < 576; ++y) std::memcpy(doubled.Pixel(0, y), field.Pixel(0, y / 2), 720 * 4);
  SplitSettings s;
  s.angle = 0.2f, s.lineWidth = 0.1f, s.crop = 0.1f, s.cx = 0.3f;
  const RenderTiming fieldTiming = FieldTiming(1, false);  // fieldOrder alone decides
  const TestFrame out = RenderSplit(s, field, nullptr, &fieldTiming);
  const TestFrame whole = RenderSplit(s, doubled);
  for (int y = 0; y < 288; ++y) ASSERT_EQ(std::memcmp(out.Pixel(0, y), whole.Pixel(0, 2 * y), 720 * 4), 0) << y;
}

TEST(SplitScreen, FullTurnIsJustShortOfIt) {
  TestFrame src = Opaque(120, 90, Bgra8);
  float angle = 359.999f / 360.0f;
  while (angle * 360.0f < 359.999f) angle = std::nextafter(angle, 1.0f);
  while (angle * 360.0f > 359.999f) angle = std::nextafter(angle, 0.0f);
  ASSERT_EQ(angle * 360.0f, 359.999f);
  SplitSettings s;
  s.angle = 1.0f, s.cy = 0.3f, s.lineWidth = 0.05f;
  const TestFrame full = RenderSplit(s, src);
  s.angle = angle;
  EXPECT_TRUE(RenderSplit(s, src).SamePixels(full));
}

TEST(SplitScreen, RefusalsLeaveTheDestinationUntouched) {
  EffectPtr effect(CreateSplitScreenEffect());
  TestVideoHost host;
  Apply(host, {});
  TestFrame src = Opaque(16, 12, Bgra8), dst = MarkedLike(src);
  FrameRecord s = src.Record(), d = dst.Record();
  const RenderTiming timing = ProgressiveTiming();
  EXPECT_FALSE(effect->Process(nullptr, &s, nullptr, &d, &timing));
  EXPECT_FALSE(effect->Process(&host, nullptr, nullptr, &d, &timing));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, nullptr, &timing));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, &d, nullptr));
  TestFrame other(16, 12, Bgra32f);
  other.Mark();
  FrameRecord o = other.Record();
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, &o, &timing));
  TestFrame gray(16, 12, Gray8), grayDst(16, 12, Gray8);
  grayDst.Mark();
  FrameRecord g = gray.Record(), gd = grayDst.Record();
  EXPECT_FALSE(effect->Process(&host, &g, nullptr, &gd, &timing));
  for (uint8_t b : dst.bytes) ASSERT_EQ(b, 0xA5);
  for (uint8_t b : other.bytes) ASSERT_EQ(b, 0xA5);
  for (uint8_t b : grayDst.bytes) ASSERT_EQ(b, 0xA5);
}

// Every work image comes back whichever allocation fails, and the
// destination is not written before they are all had.
TEST(SplitScreen, FailedAllocationsAreReportedAndReturned) {
  for (int failFrom = 1; failFrom <= 6; ++failFrom) {
    TestVideoHost host;
    Apply(host, SplitSettings{.lineWidth = 0.1f});
    TestHostAllocator& allocator = host.OfferAllocator(failFrom);
    TestFrame src = Opaque(40, 30, Argb8), dst = MarkedLike(src);
    EXPECT_FALSE(Render(EffectPtr(CreateSplitScreenEffect()).get(), host, src, dst)) << failFrom;
    EXPECT_EQ(allocator.liveImages, 0) << failFrom;
    for (uint8_t b : dst.bytes) ASSERT_EQ(b, 0xA5) << failFrom;
  }
}

// The four layouts agree: the two byte orders exactly, float within a step.
TEST(SplitScreen, LayoutsAgree) {
  SplitSettings s;
  s.angle = 0.15f, s.lineWidth = 0.12f, s.color = 0x20C040, s.crop = 0.05f, s.sx = 0.45f;
  TestFrame bgra = Opaque(90, 70, Bgra8, 3);
  TestFrame argb(90, 70, Argb8), bgraF(90, 70, Bgra32f);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 90; ++x)
      for (int c = 0; c < 4; ++c) {
        argb.Set(x, y, 3 - c, bgra.Get(x, y, c));
        bgraF.Set(x, y, c, bgra.Get(x, y, c) / 255.0);
      }
  const TestFrame a = RenderSplit(s, bgra), b = RenderSplit(s, argb), f = RenderSplit(s, bgraF);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 90; ++x)
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(a.Get(x, y, c), b.Get(x, y, 3 - c)) << x << "," << y << " " << c;
        ASSERT_NEAR(a.Get(x, y, c), f.Get(x, y, c) * 255.0, 3.0) << x << "," << y << " " << c;
      }
}

// Frames too small for a line or a soft edge still render.
TEST(SplitScreen, TinyFrames) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}, std::pair{5, 1}, std::pair{1, 7}}) {
    for (int format : {Bgra8, Argb32f}) {
      TestFrame src = Opaque(w, h, format);
      SplitSettings s;
      s.lineWidth = 1.0f, s.feather = 1.0f, s.angle = 0.3f, s.cx = 1.0f, s.cy = 1.0f;
      bool ok = false;
      TestFrame dst = RenderSplit(s, src, &ok);
      EXPECT_TRUE(ok) << w << "x" << h;
      EXPECT_TRUE(dst.PaddingIs(0xA5));
    }
  }
}

}  // namespace
