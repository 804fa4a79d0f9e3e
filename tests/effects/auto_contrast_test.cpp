// Auto Contrast: the black and white points from the histograms of the
// frame's centre, the levels mapping and vibrance, flat frames, and which
// pairs of formats it takes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ColourTestSupport.h"
#include "library/effects/Levelwise.h"

namespace {

using namespace colourtest;

enum { kIntensity = 0, kVibrance = 1 };

EffectPtr NewAutoContrast() { return EffectPtr(CreateAutoContrastEffect()); }

struct Run {
  int count;
  int r, g, b;
};

// A 20 x 20 picture whose centre (the region from (1, 1), 18 x 18 = 324
// pixels) holds the runs in row order; the border is black on the left
// and top and white on the right and bottom, and must not count.
TestFrame Centre(int format, std::initializer_list<Run> runs) {
  TestFrame f(20, 20, format);
  const double unit = IsFloatFormat(format) ? 1.0 / 255 : 1.0;
  const ChannelRoles k = RolesOf(format);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const double edge = (x == 0 || y == 0) ? 0 : 255;
      for (int c : {k.r, k.g, k.b}) f.Set(x, y, c, edge * unit);
      f.Set(x, y, k.a, 200 * unit);
    }
  int i = 0;
  for (const Run& run : runs) {
    for (int n = 0; n < run.count; ++n, ++i) {
      const int x = 1 + i % 18, y = 1 + i / 18;
      f.Set(x, y, k.r, run.r * unit);
      f.Set(x, y, k.g, run.g * unit);
      f.Set(x, y, k.b, run.b * unit);
    }
  }
  EXPECT_EQ(i, 324);
  return f;
}

void View(TestFrame& f, CImageBuffer& view) {
  FrameRecord r = f.Record();
  EXPECT_TRUE(view.AttachFrame(&r));
}

struct LevelsCase {
  const char* what;
  std::initializer_list<Run> runs;
  float intensity;
  int black, white;              // 8-bit
  float floatBlack, floatWhite;  // float: the bins found, limited, over 255
};

// T = trunc(0.14 x intensity x the fullest bin); black is the first bin at
// which a running total from below passes T, white the last from above;
// then limited by 255 x intensity and 256 - 128 x intensity.
TEST(AutoContrast, LevelsAndThresholds) {
  const LevelsCase cases[] = {
      // M = 160, T = 22: 20 dark outliers stay below the threshold.
      {"outliers ignored", {{20, 10, 10, 10}, {160, 100, 100, 100}, {144, 200, 200, 200}}, 1.0f, 100, 200,
       100.0f / 255, 201.0f / 255},
      // 24 of them pass it.
      {"outliers counted", {{24, 10, 10, 10}, {160, 100, 100, 100}, {140, 200, 200, 200}}, 1.0f, 10, 200,
       10.0f / 255, 201.0f / 255},
      // Half the intensity, T = 11; the white point is at least 192.
      {"half intensity", {{20, 10, 10, 10}, {160, 100, 100, 100}, {144, 200, 200, 200}}, 0.5f, 10, 200,
       10.0f / 255, 201.0f / 255},
      // Intensity 0: T = 0, black 0 and white 256 whatever the picture.
      {"intensity 0", {{20, 10, 10, 10}, {304, 100, 100, 100}}, 0.0f, 0, 256, 0.0f, 1.0f},
      // A uniform picture at 0.5: the limits 127.5 and 192 decide.
      {"limits at half", {{324, 150, 150, 150}}, 0.5f, 127, 192, 127.5f / 255, 0.75f},
      // The channels count together: red gives the black point, green the
      // white one (T = trunc(0.14 x 324) = 45).
      {"channels together", {{324, 50, 220, 130}}, 1.0f, 50, 220, 50.0f / 255, 221.0f / 255},
  };
  for (const LevelsCase& c : cases) {
    for (int format : {Bgra8, Argb8}) {
      TestFrame f = Centre(format, c.runs);
      CImageBuffer view;
      View(f, view);
      int black = -1, white = -1;
      ASSERT_TRUE(FindLevels8(view, 1, 1, &black, &white, c.intensity, 18, 18)) << c.what;
      EXPECT_EQ(black, c.black) << c.what << " format " << format;
      EXPECT_EQ(white, c.white) << c.what << " format " << format;
    }
    for (int format : {Bgra32f, Argb32f}) {
      TestFrame f = Centre(format, c.runs);
      CImageBuffer view;
      View(f, view);
      float black = -1, white = -1;
      ASSERT_TRUE(FindLevels32f(view, 1, 1, &black, &white, c.intensity, 18, 18)) << c.what;
      // Bin k of the float histogram holds k / 257 .. (k + 1) / 257.
      EXPECT_FLOAT_EQ(black, c.floatBlack) << c.what << " format " << format;
      EXPECT_FLOAT_EQ(white, c.floatWhite) << c.what << " format " << format;
    }
  }
}

// Pure white lies above the float histogram's last boundary: a white float
// frame has an empty histogram, and no black or white point.
TEST(AutoContrast, FloatWhiteIsNotCounted) {
  TestFrame f(10, 10, Bgra32f);
  Paint(f, 1.0, 1.0, 1.0, 1.0);
  CImageBuffer view;
      View(f, view);
  float black = -1, white = -1;
  ASSERT_TRUE(FindLevels32f(view, 0, 0, &black, &white, 1.0f, 10, 10));
  EXPECT_EQ(black, 0.0f);
  EXPECT_EQ(white, 0.0f);
}

struct Map8Case {
  const char* what;
  int black, white;
  float vibrance;
  int r, g, b;
  int er, eg, eb;
};

// c1 = ((c - black) x trunc(65280 / (white - black))) >> 8, unclamped;
// then d = ((c1 - mean) x trunc(|V - 0.5| x 1024)) >> 10 added (V above
// 0.5) or taken away, and clamped.
TEST(AutoContrast, LevelMappingAndVibrance8Bit) {
  const Map8Case cases[] = {
      // scale 544.
      {"stretch", 60, 180, 0.5f, 60, 120, 180, 0, 127, 255},
      {"beyond the points", 60, 180, 0.5f, 30, 200, 61, 0, 255, 2},
      // Intensity 0's points: scale 255, at most one step darker.
      {"intensity 0", 0, 256, 0.5f, 255, 128, 1, 254, 127, 0},
      // scale 256 keeps the levels; half the distance to the mean 120 is
      // added or taken away.
      {"vibrance 1", 0, 255, 1.0f, 200, 100, 60, 240, 90, 30},
      {"vibrance 0", 0, 255, 0.0f, 200, 100, 60, 160, 110, 90},
      // c1 = -26, -13, 25: the mean -14 / 3 truncates to -4, not -5.
      {"mean toward zero", 100, 200, 1.0f, 90, 95, 110, 0, 0, 39},
      {"mean toward zero, less", 100, 200, 0.0f, 90, 95, 110, 0, 0, 11},
  };
  for (const Map8Case& c : cases) {
    for (int format : {Bgra8, Argb8}) {
      const ChannelRoles k = RolesOf(format);
      TestFrame src(2, 1, format), dst(2, 1, format);
      Paint(src, c.r, c.g, c.b, 9);
      dst.Mark(0x5C);
      CImageBuffer s, d;
      View(src, s);
      View(dst, d);
      ASSERT_TRUE(ApplyLevels8(s, d, c.vibrance, c.black, c.white)) << c.what;
      EXPECT_EQ(dst.Get(1, 0, k.r), c.er) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(1, 0, k.g), c.eg) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(1, 0, k.b), c.eb) << c.what << " format " << format;
      EXPECT_EQ(dst.Get(1, 0, k.a), 0x5C) << "the alpha is not written here";
    }
  }
}

// The mapping as stated, on noise, for ranges wide and narrow (narrow ones
// stretch far past 0..255) and vibrance either way.
TEST(AutoContrast, LevelMappingAsStated) {
  TestFrame src(300, 4, Bgra8);
  src.Noise(31);
  const int points[][2] = {{0, 255}, {0, 256}, {30, 220}, {100, 200}, {127, 192}, {100, 101}, {250, 254}, {7, 7}};
  for (const auto& p : points) {
    for (float vibrance : {0.0f, 0.2f, 0.5001f, 0.51f, 0.7551f, 1.0f}) {
      TestFrame dst(300, 4, Bgra8);
      CImageBuffer s, d;
      View(src, s);
      View(dst, d);
      ASSERT_TRUE(ApplyLevels8(s, d, vibrance, p[0], p[1]));
      const int black = p[0], white = p[1];
      const int scale = white > black ? 65280 / (white - black) : 0;
      const int kv = static_cast<int>(std::fabs(vibrance - 0.5f) * 1024.0f);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 300; ++x) {
          int c1[3];
          for (int c = 0; c < 3; ++c) {
            const int v = static_cast<int>(src.Get(x, y, c));
            c1[c] = scale ? ((v - black) * scale) >> 8 : v;
          }
          const int mean = (c1[0] + c1[1] + c1[2]) / 3;
          for (int c = 0; c < 3; ++c) {
            const int delta = ((c1[c] - mean) * kv) >> 10;
            const int expected = std::clamp(vibrance > 0.5f ? c1[c] + delta : c1[c] - delta, 0, 255);
            ASSERT_EQ(dst.Get(x, y, c), expected)
                << black << ".." << white << " vibrance " << vibrance << " at " << x << "," << y;
          }
        }
    }
  }
}

TEST(AutoContrast, LevelMappingAndVibranceFloat) {
  for (int format : {Bgra32f, Argb32f}) {
    const ChannelRoles k = RolesOf(format);
    TestFrame src(1, 1, format), dst(1, 1, format);
    Paint(src, 0.4, 0.3, 0.5, 0.25);
    CImageBuffer s, d;
      View(src, s);
      View(dst, d);
    // (c - 0.2) x 2.5 = 0.5, 0.25, 0.75; mean 1.5 x 0.33333; half the
    // distance from it added.
    ASSERT_TRUE(ApplyLevels32f(s, d, 1.0f, 0.2f, 0.6f));
    const double mean = 1.5 * 0.33333;
    EXPECT_NEAR(dst.Get(0, 0, k.r), 0.5 + (0.5 - mean) * 0.5, 1e-6);
    EXPECT_NEAR(dst.Get(0, 0, k.g), 0.25 + (0.25 - mean) * 0.5, 1e-6);
    EXPECT_NEAR(dst.Get(0, 0, k.b), 0.75 + (0.75 - mean) * 0.5, 1e-6);
    // Clamped to 0..1.
    ASSERT_TRUE(ApplyLevels32f(s, d, 0.5f, 0.35f, 0.45f));
    EXPECT_NEAR(dst.Get(0, 0, k.r), 0.5, 1e-5);
    EXPECT_EQ(dst.Get(0, 0, k.g), 0.0);  // -0.5
    EXPECT_EQ(dst.Get(0, 0, k.b), 1.0);  // 1.5
  }
}

// Black and white points that meet (a uniform frame at full intensity, a
// white title card, a white float frame with its empty histogram) leave
// the levels alone rather than divide by zero.
TEST(AutoContrast, FlatFramesKeepTheirLevels) {
  struct Case {
    int format;
    double value;  // 8-bit units
  };
  const Case cases[] = {{Bgra8, 255}, {Bgra8, 128}, {Argb8, 200}, {Bgra32f, 255}, {Argb32f, 204}};
  for (const Case& c : cases) {
    TestFrame src(16, 9, c.format);
    const double v = IsFloatFormat(c.format) ? c.value / 255 : c.value;
    Paint(src, v, v, v, IsFloatFormat(c.format) ? 0.5 : 128);
    for (float vibrance : {0.5001f, 1.0f}) {
      TestVideoHost host;
      LoadSliders(NewAutoContrast().get(), host, {{kIntensity, 1.0f}, {kVibrance, vibrance}});
      TestFrame dst = MarkedLike(src);
      ASSERT_TRUE(Render(NewAutoContrast().get(), host, src, dst)) << c.value;
      // Float vibrance still works on the grey's mean, taken as 0.33333 of
      // the sum: a few millionths.
      for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
          for (int ch = 0; ch < 4; ++ch)
            ASSERT_NEAR(dst.Get(x, y, ch), src.Get(x, y, ch), IsFloatFormat(c.format) ? 1e-5 : 0.0)
                << "format " << c.format << " value " << c.value;
    }
  }
}

// The central region decides the points: what lies in the 5 % border does
// not, and the mapping then covers the whole frame.
TEST(AutoContrast, TheBorderIsNotAnalysedButMapped) {
  TestFrame src = Centre(Bgra8, {{20, 10, 10, 10}, {160, 100, 100, 100}, {144, 200, 200, 200}});
  TestVideoHost host;
  LoadSliders(NewAutoContrast().get(), host, {{kIntensity, 1.0f}, {kVibrance, 0.5f}});
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(Render(NewAutoContrast().get(), host, src, dst));
  // Black 100, white 200, scale 652: 100 -> 0, 200 -> (100 x 652) >> 8 =
  // 254, and the border's 0 and 255 beyond the range.
  EXPECT_EQ(dst.Get(1 + 30 % 18, 1 + 30 / 18, 0), 0);
  EXPECT_EQ(dst.Get(18, 18, 0), 254);
  EXPECT_EQ(dst.Get(0, 5, 0), 0);
  EXPECT_EQ(dst.Get(19, 5, 0), 255);
  EXPECT_EQ(dst.Get(1, 1, 0), 0);  // the outlier 10
  EXPECT_EQ(dst.Get(0, 5, 3), 200);
}

// The 8-bit path when the source is Bgra8 or the destination Argb8, the
// float path otherwise; each image is read in its own channel order, and a
// pair whose depths the path does not fit is refused untouched.
TEST(AutoContrast, FormatPairs) {
  struct Pair {
    int src, dst;
    bool taken;
  };
  const Pair pairs[] = {
      {Bgra8, Bgra8, true},     {Bgra8, Argb8, true},       {Argb8, Argb8, true},
      {Argb8, Bgra8, false},    // the float path on 8-bit pixels
      {Bgra8, Bgra32f, false},  {Bgra32f, Argb8, false},    {Argb32f, Argb8, false},
      {Bgra32f, Bgra32f, true}, {Bgra32f, Argb32f, true},   {Argb32f, Bgra32f, true},
      {Argb32f, Argb32f, true},
  };
  for (const Pair& p : pairs) {
    TestFrame src(12, 8, p.src);
    src.Noise(9);
    // The same colours in the source's own order, for the expected result.
    TestFrame dst(12, 8, p.dst);
    dst.Mark(0x5A);
    const TestFrame before = dst;
    TestVideoHost host;
    LoadSliders(NewAutoContrast().get(), host, {{kIntensity, 1.0f}, {kVibrance, 0.8f}});
    const bool result = Render(NewAutoContrast().get(), host, src, dst);
    EXPECT_EQ(result, p.taken) << p.src << " -> " << p.dst;
    if (!p.taken) {
      EXPECT_EQ(dst.bytes, before.bytes) << p.src << " -> " << p.dst;
      continue;
    }
    TestFrame same = MarkedLike(src);
    ASSERT_TRUE(Render(NewAutoContrast().get(), host, src, same));
    const ChannelRoles a = RolesOf(p.src), b = RolesOf(p.dst);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        ASSERT_EQ(dst.Get(x, y, b.r), same.Get(x, y, a.r)) << p.src << " -> " << p.dst;
        ASSERT_EQ(dst.Get(x, y, b.g), same.Get(x, y, a.g));
        ASSERT_EQ(dst.Get(x, y, b.b), same.Get(x, y, a.b));
        ASSERT_EQ(dst.Get(x, y, b.a), src.Get(x, y, a.a));
      }
  }
}

// A frame narrower or lower than 2 pixels has no centre to analyse.
TEST(AutoContrast, FramesWithoutACentreFail) {
  for (auto [w, h] : {std::pair{1, 6}, std::pair{6, 1}}) {
    TestFrame src(w, h, Bgra8);
    src.Noise(1);
    TestVideoHost host;
    LoadDefaults(NewAutoContrast().get(), host);
    TestFrame dst = MarkedLike(src);
    const TestFrame before = dst;
    EXPECT_FALSE(Render(NewAutoContrast().get(), host, src, dst)) << w << "x" << h;
    EXPECT_EQ(dst.bytes, before.bytes);
  }
  TestFrame src(2, 2, Bgra8);
  src.Noise(1);
  TestVideoHost host;
  LoadDefaults(NewAutoContrast().get(), host);
  TestFrame dst = MarkedLike(src);
  EXPECT_TRUE(Render(NewAutoContrast().get(), host, src, dst));
}

}  // namespace
