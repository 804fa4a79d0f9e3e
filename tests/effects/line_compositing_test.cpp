// The helpers Split Screen and Gradient Tint share: the opaque composite, the
// strip placement and Split Screen's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "TestFrames.h"
#include "library/effects/LineCompositing.h"
#include "library/effects/SplitScreen.h"

namespace {

// ---------------------------------------------------------------------------
// Opaque composite

TEST(CompositeOpaque, EightBitShiftsRightByEight) {
  struct Case {
    int fg, alpha, bg, expect;
  } cases[] = {
      {255, 255, 0, 254},  // the foreground's colour times 255 >> 8
      {0, 0, 255, 254},    // the background's likewise
      {200, 128, 100, 149},  // (200 x 128 + 100 x 127) >> 8
      {255, 0, 0, 0},
  };
  for (int format : {Bgra8, Argb8}) {
    const int a = AlphaOf(format), colour = format == Bgra8 ? 0 : 1;
    for (const Case& c : cases) {
      TestFrame fg(3, 2, format), bg(4, 2, format), dst(3, 3, format);
      fg.Fill({double(c.fg), double(c.fg), double(c.fg), double(c.fg)});
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) fg.Set(x, y, a, c.alpha);
      bg.Fill({double(c.bg), double(c.bg), double(c.bg), double(c.bg)});
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) bg.Set(x, y, a, 7);
      dst.Mark();
      FrameRecord f = fg.Record(), b = bg.Record(), d = dst.Record();
      ASSERT_TRUE(CompositeOpaque(&f, &b, &d));
      for (int k = 0; k < 3; ++k) EXPECT_EQ(dst.Get(2, 1, colour + k), c.expect) << format << " " << c.fg;
      EXPECT_EQ(dst.Get(2, 1, a), 255);   // the background's alpha is not read
      EXPECT_EQ(dst.Get(0, 2, a), 0xA5);  // outside the common area
    }
  }
}

TEST(CompositeOpaque, FloatLimitsAtOneAndIsOpaque) {
  for (int format : {Bgra32f, Argb32f}) {
    const int a = AlphaOf(format), colour = format == Bgra32f ? 0 : 1;
    TestFrame fg(2, 2, format), bg(2, 2, format), dst(2, 2, format);
    fg.Fill({255, 255, 255, 255});
    bg.Fill({255, 255, 255, 0});
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) fg.Set(x, y, a, 0.5);
    fg.Set(1, 1, colour, 0.8), bg.Set(1, 1, colour, 0.4);
    FrameRecord f = fg.Record(), b = bg.Record(), d = dst.Record();
    ASSERT_TRUE(CompositeOpaque(&f, &b, &d));
    EXPECT_FLOAT_EQ(dst.Get(0, 0, colour), 1.0f);
    EXPECT_FLOAT_EQ(dst.Get(1, 1, colour), 0.6f);
    EXPECT_EQ(dst.Get(0, 0, a), 1.0);
  }
  FrameRecord none{};
  EXPECT_FALSE(CompositeOpaque(nullptr, &none, &none));
  EXPECT_FALSE(CompositeOpaque(&none, &none, &none));
}

// ---------------------------------------------------------------------------
// Strip placement

TEST(StripPlacement, WorkedShiftsAndBorderPoints) {
  const StripPoint centre{360, 288};
  const StripSize frame{720, 576};
  struct Shift {
    float angle;
    double x, y;
  } shifts[] = {{0, 350, -90}, {90, -90, 298}, {180, 370, 576}, {270, 720, 278}};
  for (const Shift& s : shifts) {
    double xs = 1e9, ys = 1e9;
    ASSERT_TRUE(ComputeStripShift(&centre, &frame, &xs, &ys, s.angle, 20));
    EXPECT_EQ(xs, s.x) << s.angle;
    EXPECT_EQ(ys, s.y) << s.angle;
  }
  const StripSize enlarged{810, 666};
  const StripPoint from{450, 378};
  struct Border {
    float angle;
    int x, y;
  } borders[] = {{0, 450, 0}, {90, 0, 378}, {180, 450, 666}, {270, 810, 378}, {-10, 0, 0}, {360, 450, 0}};
  for (const Border& b : borders) {
    StripPoint out{-1, -1};
    ASSERT_TRUE(FindBorderPoint(&enlarged, &from, &out, b.angle));
    EXPECT_EQ(out.x, b.x) << b.angle;
    EXPECT_EQ(out.y, b.y) << b.angle;
  }
  struct Quadrant {
    StripPoint d;
    float angle;
    int x, y;
  } quadrants[] = {
      {{100, 50}, 30, 72, 0},  // t = trunc(50 tan 30) = 28 < 100
      {{10, 50}, 30, 0, 31},   // t = 28 > 10: trunc(18 / tan 30)
      {{10, 50}, 0, 10, 0},  {{10, 50}, 90, 0, 50}, {{10, 50}, 60, 0, 45},  // t = trunc(10 / tan 60) = 5
      {{10, 50}, 91, 0, 0},
  };
  for (const Quadrant& q : quadrants) {
    StripPoint out{-1, -1};
    ASSERT_TRUE(IntersectQuadrantBorder(&q.d, &out, q.angle));
    EXPECT_EQ(out.x, q.x) << q.angle;
    EXPECT_EQ(out.y, q.y) << q.angle;
  }
}

// How far the turned strip's centre column passes from a point, and where
// along the strip (in rows from its start) it passes it.
struct Pass {
  double distance, along;
};
Pass CentreLinePass(double xs, double ys, double angle, int stripWidth, double px, double py) {
  const double rad = angle * M_PI / 180.0, c = std::cos(rad), s = std::sin(rad);
  const double hn = stripWidth >> 1;
  // Strip point (hn, t) lands at (hn c + t s + xs, -hn s + t c + ys).
  const double x0 = hn * c + xs, y0 = -hn * s + ys;
  const double dx = px - x0, dy = py - y0;
  return {std::fabs(dx * c - dy * s), dx * s + dy * c};
}

// The shift puts the strip's centre column through the centre for any
// centre and angle. The placement truncates
// three times on the way (the ray's run within its quadrant, the border
// point, the strip's start along the edge), each worth up to a pixel across
// the line, so the column passes within two and a half pixels (over three
// million random placements the farthest was 2.07 and 93 % were within one);
// at the quarter turns nothing is truncated and it passes exactly.
TEST(StripPlacement, TurnedCentreColumnPassesThroughTheCentre) {
  std::mt19937 rng(119);
  for (int trial = 0; trial < 4000; ++trial) {
    const int w = 16 + static_cast<int>(rng() % 1900), h = 16 + static_cast<int>(rng() % 1100);
    const StripSize frame{w, h};
    const StripPoint centre{static_cast<int>(rng() % (w + 1)), static_cast<int>(rng() % (h + 1))};
    const bool quarter = trial % 10 == 0;
    const float angle = quarter ? 90.0f * static_cast<float>(rng() % 4)
                                : std::uniform_real_distribution<float>(0.0f, 360.0f)(rng);
    // Strips as wide as the effects make them: at most 1.5 times the short
    // side (Gradient Tint's widest band).
    const int strip = static_cast<int>(rng() % (3 * std::min(w, h) / 2 + 1));
    double xs = 0, ys = 0;
    ASSERT_TRUE(ComputeStripShift(&centre, &frame, &xs, &ys, angle, strip));
    const Pass p = CentreLinePass(xs, ys, angle, strip, centre.x, centre.y);
    ASSERT_LE(p.distance, quarter ? 1e-9 : 2.5)
        << w << "x" << h << " at " << centre.x << "," << centre.y << " angle " << angle;
    // Strips up to half the short side (all of Split Screen's) start before
    // the centre; wider bands near a corner may start a few pixels past it.
    const double diagonal = std::sqrt(2.0) * std::max(w, h);
    if (strip <= std::min(w, h) / 2) {
      ASSERT_GE(p.along, -1.0) << angle << " strip " << strip;
    }
    ASSERT_LE(p.along, 2.0 * diagonal) << angle;
  }
}

// Every angle and centre, corners of tiny frames included, gives finite
// shifts; the strip lying along an edge (turned angles of 90 and 270, whose
// sine is 0) too.
TEST(StripPlacement, EveryAngleAndCentreGivesAFiniteShift) {
  const StripSize frames[] = {{1, 1}, {2, 3}, {7, 5}, {8, 8}, {720, 576}};
  for (const StripSize& frame : frames) {
    for (int cx : {0, frame.width / 2, frame.width})
      for (int cy : {0, frame.height / 2, frame.height}) {
        const StripPoint centre{cx, cy};
        for (int step = 0; step <= 1440; ++step) {
          for (float angle : {step * 0.25f, 89.9999f, 270.0001f, 359.999f}) {
            for (int strip : {0, 1, 57}) {
              double xs = NAN, ys = NAN;
              ASSERT_TRUE(ComputeStripShift(&centre, &frame, &xs, &ys, angle, strip));
              ASSERT_TRUE(std::isfinite(xs) && std::isfinite(ys))
                  << frame.width << "x" << frame.height << " " << cx << "," << cy << " angle " << angle;
            }
          }
        }
      }
  }
  // The two edge-on cases reach the top-edge placement with a turned angle of
  // 270 (centre (0, 0) at 270 on a frame too narrow for a border: border
  // point (w, 0)) and of 90 (centre (0, h) at 180: border point (0, h)); the
  // centre line still passes through the centre.
  const StripSize small{6, 4};
  for (auto [centre, angle] : {std::pair{StripPoint{0, 0}, 270.0f}, std::pair{StripPoint{0, 4}, 180.0f}}) {
    double xs = NAN, ys = NAN;
    ASSERT_TRUE(ComputeStripShift(&centre, &small, &xs, &ys, angle, 9));
    ASSERT_TRUE(std::isfinite(xs) && std::isfinite(ys));
    EXPECT_LE(CentreLinePass(xs, ys, angle, 9, centre.x, centre.y).distance, 1e-9) << angle;
  }
  for (float turned : {90.0f, 270.0f}) {
    const StripPoint p{3, 0};
    double r1 = 0, r2 = 0;
    ASSERT_TRUE(StripShiftFromTopEdge(&p, 6, 9, &r1, &r2, turned));
    EXPECT_EQ(r1, 6.0);
    EXPECT_EQ(r2, turned == 270.0f ? -4.0 : 4.0);
  }
  // Angles that are not numbers are refused with nothing written.
  const StripPoint centre{3, 2};
  double xs = 5, ys = 5;
  EXPECT_FALSE(ComputeStripShift(&centre, &small, &xs, &ys, NAN, 9));
  EXPECT_EQ(xs, 5);
  EXPECT_FALSE(ComputeStripShift(nullptr, &small, &xs, &ys, 0, 9));
}

TEST(StripPlacement, PointOnNoEdgeGivesFalseAndNoShift) {
  const StripSize frame{100, 80};
  const StripPoint inside{40, 30};
  double xs = 7, ys = 7;
  EXPECT_FALSE(StripShiftFromBorderPoint(&frame, &inside, &xs, &ys, 10.0f, 20));
  EXPECT_EQ(xs, 0);
  EXPECT_EQ(ys, 0);
}

// ---------------------------------------------------------------------------
// Split Screen's rows

TEST(SplitRows, LineProfiles) {
  float ramp[10];
  ASSERT_TRUE(BuildEdgeRamp32f(ramp, 4));
  EXPECT_FLOAT_EQ(ramp[0], 1.0f);
  EXPECT_NEAR(ramp[3], std::exp(-0.1 * (3 * 1.75) * (3 * 1.75)), 1e-6);
  // Wide line: rising edge, a plateau of six, falling edge.
  float wide[14];
  ASSERT_TRUE(BuildLineProfile32f(wide, ramp, 4, 10, 1.0f));
  const float expectWide[14] = {ramp[3], ramp[2], ramp[1], ramp[0], 1, 1, 1, 1, 1, 1, ramp[0], ramp[1], ramp[2], ramp[3]};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(wide[i], expectWide[i]) << i;
  // Narrow line: the edges meet in a peak of ramp[4], below full value; the
  // samples past 12 keep what was there.
  ASSERT_TRUE(BuildEdgeRamp32f(ramp, 10));
  float narrow[12];
  std::fill(narrow, narrow + 12, -1.0f);
  ASSERT_TRUE(BuildLineProfile32f(narrow, ramp, 10, 2, 1.0f));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(narrow[i], ramp[9 - i]) << i;
    EXPECT_EQ(narrow[6 + i], ramp[4 + i]) << i;
  }
  EXPECT_LT(narrow[5], 1.0f);
  // 8-bit strength: K = trunc(k x 256), (v x K) >> 8.
  uint8_t r8[4], p8[8];
  ASSERT_TRUE(BuildEdgeRamp8u(r8, 4));
  EXPECT_EQ(r8[0], 255);
  EXPECT_EQ(r8[3], static_cast<int>(255 * std::exp(-0.1 * 5.25 * 5.25)));
  ASSERT_TRUE(BuildLineProfile8u(p8, r8, 4, 4, 0.5f));
  EXPECT_EQ(p8[3], 127);  // 255 x 128 >> 8
  EXPECT_EQ(p8[0], (r8[3] * 128) >> 8);
  // m below 1 writes nothing; a null ramp fails.
  p8[0] = 9;
  EXPECT_TRUE(BuildLineProfile8u(p8, r8, 4, 0, 1.0f));
  EXPECT_EQ(p8[0], 9);
  EXPECT_FALSE(BuildLineProfile8u(p8, nullptr, 4, 3, 1.0f));
  // The linear ramps: 255 - i x 255 / L truncated, 1 - i / L.
  uint8_t lin8[4];
  float linf[4];
  ASSERT_TRUE(BuildLinearRamp8u(lin8, 4));
  ASSERT_TRUE(BuildLinearRamp32f(linf, 4));
  const int expect8[4] = {255, 191, 127, 63};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lin8[i], expect8[i]);
    EXPECT_FLOAT_EQ(linf[i], 1.0f - i / 4.0f);
  }
}

// Line Width 0.2001 and Feather 0.2501 on a 576-row frame: m = 28, n = 36.
// Half the line (14) is narrower than half the edge (18), so the profile
// has no plateau: its centre is 248 in the mask and 247 in the weight, not
// fully opaque.
TEST(SplitRows, RedLaserLineHasNoPlateau) {
  const SplitLineMeasures line = MeasureSplitLine(576, 0.2001f, 0.2501f);
  EXPECT_EQ(line.lineWidth, 28);
  EXPECT_EQ(line.softEdge, 36);
  EXPECT_EQ(line.strength, 1.0f);
  EXPECT_TRUE(line.drawLine);
  std::vector<uint8_t> scratch8(36 + 4 * 64, 0xA5);
  CImageBuffer weight, mask;
  ASSERT_TRUE(BuildSplitRows(Bgra8, &weight, &mask, 28, 36, 1.0f, scratch8.data()));
  ASSERT_EQ(mask.width, 64);
  ASSERT_EQ(mask.format, Gray8);
  EXPECT_EQ(mask.data[0], 255);
  EXPECT_EQ(mask.data[31], 248);
  EXPECT_EQ(weight.data[31], 247);
  int peak = 0;
  for (int i = 8; i < 64; ++i) peak = std::max(peak, int{mask.data[i]});
  EXPECT_LT(peak, 255);
  std::vector<float> scratchF(36 + 4 * 64, -1.0f);
  ASSERT_TRUE(BuildSplitRows(Argb32f, &weight, &mask, 28, 36, 1.0f, scratchF.data()));
  const float* x = reinterpret_cast<const float*>(mask.data);
  const float* v = reinterpret_cast<const float*>(weight.data);
  EXPECT_EQ(x[0], 1.0f);
  for (int i = 8; i < 64; ++i) EXPECT_LT(x[i], 1.0f) << i;
  // The line's share times the mask is the line itself.
  for (int i = 0; i < 64; ++i) EXPECT_LE(v[i], 1.0f) << i;
}

// The line thresholds: a line narrower than 3 % of a quarter of the short
// side is drawn at a strength of its share of that, down to 1 %; below that
// no line is drawn. A frame too small for a quarter of its short side to be
// a pixel draws none, without dividing by zero.
TEST(SplitRows, LineThresholds) {
  struct Case {
    int shortSide;
    float lineWidth, feather;
    int m, n;
    float k;
    bool drawn;
  } cases[] = {
      {576, 0.2001f, 0.2501f, 28, 36, 1.0f, true},
      {576, 0.001f, 0.4f, 1, 57, 0.144f / 4.32f, true},  // m 0 -> 1
      {576, 0.0001f, 0.4f, 0, 57, 0.0f, false},
      {576, 0.0f, 0.4f, 0, 57, 0.0f, false},
      {576, 0.03f, 0.0f, 4, 2, 1.0f, true},   // r = 4.32 / 4.32; even width: n at least 2
      {576, 0.025f, 0.0f, 3, 1, 3.6f / 4.32f, true},  // the share is the strength; odd width: n 1
      {576, 0.035f, 0.0f, 5, 1, 1.0f, true},          // above the threshold; n raised all the same
      {100, 0.02f, 0.0f, 1, 1, 0.5f / 0.75f, true},
      {3, 1.0f, 1.0f, 0, 0, 0.0f, false},
      {0, 1.0f, 1.0f, 0, 0, 0.0f, false},
  };
  for (const Case& c : cases) {
    const SplitLineMeasures line = MeasureSplitLine(c.shortSide, c.lineWidth, c.feather);
    EXPECT_EQ(line.lineWidth, c.m) << c.shortSide << " " << c.lineWidth;
    EXPECT_EQ(line.softEdge, c.n) << c.shortSide << " " << c.lineWidth;
    EXPECT_EQ(line.drawLine, c.drawn) << c.shortSide << " " << c.lineWidth;
    if (c.drawn) {
      EXPECT_NEAR(line.strength, c.k, 1e-5) << c.lineWidth;
    }
  }
}

TEST(SplitRows, EmptyRowsLeaveTheMaskClearAndRowsMustFit) {
  float scratch[4] = {7, 7, 7, 7};
  CImageBuffer weight, mask;
  ASSERT_TRUE(BuildSplitRows32f(&weight, &mask, 0, 0, 1.0f, scratch));
  EXPECT_EQ(mask.width, 0);
  std::vector<float> plane(5 * 3, 9.0f);
  CImageBuffer m;
  m.Attach(plane.data(), 5 * 4, 5, 3, 4, Gray32f, false);
  ASSERT_TRUE(FillMaskRows(&m, &mask));
  for (float v : plane) EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(BuildSplitRows(Gray8, &weight, &mask, 1, 1, 1.0f, scratch));
  EXPECT_FALSE(BuildSplitRows(Bgra8, nullptr, &mask, 1, 1, 1.0f, scratch));
  EXPECT_FALSE(BuildSplitRows(Bgra8, &weight, &mask, -1, 1, 1.0f, scratch));

  // A row of the wrong sample type or width is refused.
  std::vector<float> image(3 * 2 * 4, 0.5f);
  CImageBuffer f4;
  f4.Attach(image.data(), 3 * 16, 3, 2, 16, Bgra32f, false);
  uint8_t bytes[3] = {1, 2, 3};
  CImageBuffer row8;
  row8.Attach(bytes, 3, 3, 1, 1, Gray8, false);
  EXPECT_FALSE(CopyRowToAlpha(&f4, &row8));
  float floats[3] = {0.1f, 0.2f, 0.3f};
  CImageBuffer rowF;
  rowF.Attach(floats, 12, 3, 1, 4, Gray32f, false);
  ASSERT_TRUE(CopyRowToAlpha(&f4, &rowF));
  EXPECT_EQ(image[4 * 2 + 3], 0.3f);
  EXPECT_EQ(image[4 * 3 + 3 + 4], 0.2f);  // row 1, pixel 1
  EXPECT_EQ(image[4 * 2], 0.5f);          // colour untouched
  rowF.width = 2;
  EXPECT_FALSE(CopyRowToAlpha(&f4, &rowF));
}

}  // namespace
