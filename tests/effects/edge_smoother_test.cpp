#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "library/effects/Jagless.h"
#include "library/image/KernelFamily.h"
#include "platform/CpuFeatures.h"

namespace {

struct Settings {
  float strength = 0.605f;
  uint32_t show = 0, soften = 0;  // check-box words; on when the lowest byte is not 0
};

bool RenderEdges(const Settings& s, TestFrame& src, TestFrame& dst, TestVideoHost* hostIn = nullptr) {
  TestVideoHost local;
  TestVideoHost& host = hostIn ? *hostIn : local;
  host.SetSlider(0, s.strength);
  host.SetRaw(1, {s.show, 0, ParamTypeCheckbox});
  host.SetRaw(2, {s.soften, 0, ParamTypeCheckbox});
  EffectPtr effect(CreateEdgeSmootherEffect());
  return Render(effect.get(), host, src, dst);
}

// A diagonal edge: black above row e(x) = x + 2 of each column, white from it on.
TestFrame Diagonal(int w, int h, int format = Bgra8) {
  TestFrame f(w, h, format);
  const double white = f.IsFloat() ? 1.0 : 255.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) f.Set(x, y, c, c == AlphaOf(format) ? white * 0.5 : (y < x + 2 ? 0.0 : white));
  return f;
}

// '#' where a pixel came out magenta.
std::vector<std::string> Magenta(const TestFrame& f) {
  const double full = f.IsFloat() ? 1.0 : 255.0;
  const bool argb = f.format == Argb8 || f.format == Argb32f;
  const int r = argb ? 1 : 2, g = argb ? 2 : 1, b = argb ? 3 : 0;
  std::vector<std::string> rows;
  for (int y = 0; y < f.height; ++y) {
    std::string row;
    for (int x = 0; x < f.width; ++x) {
      const bool m = f.Get(x, y, r) == full && f.Get(x, y, b) == full && f.Get(x, y, g) == 0;
      row += m ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(EdgeSmoother, DeclarationsClearTheRecordFirst) {
  EffectPtr effect(CreateEdgeSmootherEffect());
  struct Want {
    int type, x, y, width, height;
  };
  const Want want[] = {
      {ParamTypeSlider, 0, 0, 48, 30}, {ParamTypeCheckbox, 66, 0, 130, 10}, {ParamTypeCheckbox, 66, 30, 130, 10}};
  for (int i = 0; i < 3; ++i) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(i, &info));
    EXPECT_EQ(info.defaultValue.type, want[i].type);
    EXPECT_EQ(info.x, want[i].x);
    EXPECT_EQ(info.y, want[i].y);
    EXPECT_EQ(info.width, want[i].width);
    EXPECT_EQ(info.height, want[i].height);
    EXPECT_EQ(info.padding[0], 0);
  }
  ParamInfo beyond;
  std::memset(&beyond, 0x5A, sizeof(beyond));
  EXPECT_FALSE(effect->GetParamInfo(3, &beyond));
  const ParamInfo zero{};
  EXPECT_EQ(std::memcmp(&beyond, &zero, sizeof(zero)), 0);
}

TEST(EdgeSmoother, ReadsShowStrengthSoften) {
  TestVideoHost host;
  TestFrame src = Diagonal(8, 9);
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(RenderEdges(Settings{}, src, dst, &host));
  const std::vector<TestVideoHost::Read> want = {{1, 4}, {0, 2}, {2, 4}};
  EXPECT_EQ(host.reads, want);
}

// A one-pixel stair per column: the column scan replaces the pixel above
// and the pixel below each step of the centre column (six columns, so the
// row scan does not run).
TEST(EdgeSmoother, StaircaseOfADiagonalEdgeIsReplaced) {
  const std::vector<std::string> want = {
      "......",  //
      "......",  //
      ".#....",  //
      ".##...",  //
      "..##..",  //
      "...##.",  //
      "....#.",  //
      "......",  //
      "......",  //
      "......",
  };
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src = Diagonal(6, 10, format);
    TestFrame shown = MarkedLike(src);
    ASSERT_TRUE(RenderEdges(Settings{0.605f, 1, 0}, src, shown));
    EXPECT_EQ(Magenta(shown), want) << format;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(shown.Get(x, y, AlphaOf(format)), src.Get(x, y, AlphaOf(format)));
  }
}

// Replaced pixels take the 3 x 3 Gaussian of the unmodified source (edges
// repeated), not of pixels the filter already changed; all others keep the
// source.
TEST(EdgeSmoother, ReplacementsComeFromTheSmoothedSource) {
  TestFrame src = Diagonal(6, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 6; ++x) src.Set(x, y, 1, (x * 37 + y * 11) % 60);  // green varies inside the tolerance
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(RenderEdges(Settings{}, src, dst));
  const int k[3] = {1, 2, 1};
  const std::vector<std::string> stair = {"......", "......", ".#....", ".##...", "..##..",
                                          "...##.", "....#.", "......", "......", "......"};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i)
            sum += k[i + 1] * k[j + 1] * static_cast<int>(src.Get(std::clamp(x + i, 0, 5), std::clamp(y + j, 0, 9), c));
        const double want =
            stair[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? (sum + 8) >> 4 : src.Get(x, y, c);
        ASSERT_EQ(dst.Get(x, y, c), want) << x << "," << y << " channel " << c;
      }
}

// A pixel-perfect vertical edge is no staircase; softening straight lines
// replaces the column beside it.
TEST(EdgeSmoother, StraightEdgesOnlyWhenSoftened) {
  TestFrame src(10, 8, Bgra8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 4; ++c) src.Set(x, y, c, c == 3 ? 255 : (x < 5 ? 20 : 230));
  TestFrame plain = MarkedLike(src), soft = MarkedLike(src);
  ASSERT_TRUE(RenderEdges(Settings{0.605f, 1, 0}, src, plain));
  EXPECT_TRUE(plain.SamePixels(src));
  ASSERT_TRUE(RenderEdges(Settings{0.605f, 1, 1}, src, soft));
  const std::vector<std::string> rows = Magenta(soft);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(rows[static_cast<size_t>(y)], "....#.....") << y;
}

TEST(EdgeSmoother, StrengthSetsTheTolerance) {
  // Steps of 30 between the two sides: a step for tolerances below 30 only.
  TestFrame src = Diagonal(6, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c) src.Set(x, y, c, src.Get(x, y, c) > 0 ? 130 : 100);
  struct Case {
    float strength;
    bool changes;
  };
  // T = trunc((1 - s) 255): 0.9 -> 25, 0.8 -> 51, 0 -> 255 (every pixel matches), 1 -> 0.
  for (Case c : {Case{0.9f, true}, Case{0.8f, false}, Case{0.0f, false}, Case{1.0f, true}}) {
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderEdges(Settings{c.strength, 1, 1}, src, dst));
    EXPECT_EQ(!dst.SamePixels(src), c.changes) << c.strength;
  }
}

// Pictures lower than 7 and narrower than 7 skip both scans.
TEST(EdgeSmoother, SmallPicturesComeOutAsCopies) {
  for (auto [w, h] : {std::pair{6, 6}, std::pair{2, 30}, std::pair{30, 2}}) {
    TestFrame src(w, h, Bgra8);
    src.Noise(static_cast<uint32_t>(w * h));
    TestFrame dst = MarkedLike(src);
    ASSERT_TRUE(RenderEdges(Settings{1.0f, 1, 1}, src, dst));
    EXPECT_TRUE(dst.SamePixels(src)) << w << "x" << h;
  }
}

// The lowest byte of a check box decides: the presets' 0x3F000600 is off,
// 0x3F000601 on.
TEST(EdgeSmoother, CheckBoxesReadTheirLowestByte) {
  TestFrame src = Diagonal(6, 10);
  TestFrame off = MarkedLike(src), on = MarkedLike(src), word = MarkedLike(src);
  ASSERT_TRUE(RenderEdges(Settings{0.605f, 0x3F000600, 0}, src, off));
  ASSERT_TRUE(RenderEdges(Settings{0.605f, 1, 0}, src, on));
  ASSERT_TRUE(RenderEdges(Settings{0.605f, 0x3F000601, 0}, src, word));
  EXPECT_FALSE(off.SamePixels(on));
  EXPECT_TRUE(word.SamePixels(on));
}

TEST(EdgeSmoother, ClassifyStepBlock) {
  TestFrame f = Diagonal(6, 10);
  CImageBuffer view;
  FrameRecord r = f.Record();
  view.AttachFrame(&r);
  uint8_t lines[3][6];
  const StepReference8 ref{{0, 0, 0}, {255, 255, 255}, 100};
  // Columns 0-2 over rows 0-5 (the block of centre (1, 3)).
  ASSERT_TRUE(ClassifyStepBlock8u(view, lines, &ref, true, 0));
  const uint8_t want[3][6] = {{0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}};
  EXPECT_EQ(std::memcmp(lines, want, sizeof(want)), 0);
  // Rows 3-5 over columns 0-5 from (0, 3): row 3 is white up to column 1.
  ASSERT_TRUE(ClassifyStepBlock8u(view, lines, &ref, false, 3 * f.stride));
  EXPECT_EQ(lines[0][0], 1);  // (0, 3) white against black
  EXPECT_EQ(lines[0][2], 0);  // (2, 3) black
  EXPECT_EQ(lines[0][3], 1);  // (3, 3) black against white
  EXPECT_FALSE(ClassifyStepBlock8u(view, nullptr, &ref, true, 0));
  EXPECT_FALSE(ClassifyStepBlock8u(view, lines, nullptr, true, 0));
}

// The scans as the steps state them, classifying every block in full,
// against the effect on pictures with edges and noise.
TEST(EdgeSmoother, ScansAgainstThePlainSteps) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const int w = 12 + static_cast<int>(seed % 5), h = 10 + static_cast<int>(seed % 7);
    TestFrame src(w, h, seed % 2 ? Bgra8 : Argb8);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          s = s * 1664525u + 1013904223u;
          const int edge = (x * 2 + y * static_cast<int>(seed % 3 + 1)) / 3 % 5 < 2 ? 40 : 200;
          src.Set(x, y, c, std::clamp(edge + static_cast<int>(s >> 27) * 4 - 60, 0, 255));
        }
    const bool soften = seed % 3 == 0;
    const int threshold = 60 + static_cast<int>(seed * 17 % 90);
    const float strength = 1.0f - (static_cast<float>(threshold) + 0.5f) / 255.0f;
    TestFrame got = MarkedLike(src);
    ASSERT_TRUE(RenderEdges(Settings{strength, 1, soften ? 1u : 0u}, src, got));

    // The plain steps, with '#' for each replaced pixel.
    CImageBuffer view;
    FrameRecord rec = src.Record();
    view.AttachFrame(&rec);
    const int R = src.format == Argb8 ? 1 : 2, G = src.format == Argb8 ? 2 : 1, B = src.format == Argb8 ? 3 : 0;
    auto colour = [&](int x, int y) {
      return std::vector<int>{static_cast<int>(src.Get(x, y, R)), static_cast<int>(src.Get(x, y, G)),
                              static_cast<int>(src.Get(x, y, B))};
    };
    auto matches = [&](const std::vector<int>& a, const std::vector<int>& b) {
      for (int c = 0; c < 3; ++c)
        if (std::abs(a[static_cast<size_t>(c)] - b[static_cast<size_t>(c)]) > threshold) return false;
      return true;
    };
    auto far = [&](const std::vector<int>& a, const std::vector<int>& b) {
      for (int c = 0; c < 3; ++c)
        if (std::abs(a[static_cast<size_t>(c)] - b[static_cast<size_t>(c)]) <= threshold) return false;
      return true;
    };
    auto count = [](const uint8_t l[3][6], int first, int step) {
      int best = 0;
      for (int n : {0, 2}) {
        int k = 0;
        for (int j = first; k < 3 && l[1][j] == 0 && l[n][j] == 1; j += step) ++k;
        best = std::max(best, k);
      }
      return best;
    };
    std::vector<std::string> want(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
    auto mark = [&](int x, int y) { want[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#'; };
    std::vector<int> ref = {0, 0, 0};
    for (int x = 1; x <= w - 2; ++x) {
      for (int y = 3; y <= h - 4;) {
        const std::vector<int> p = colour(x, y);
        if (matches(p, ref)) {
          ++y;
          continue;
        }
        const StepReference8 r{
            {static_cast<uint8_t>(ref[0]), static_cast<uint8_t>(ref[1]), static_cast<uint8_t>(ref[2])},
            {static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[2])},
            threshold};
        uint8_t lines[3][6];
        ASSERT_TRUE(ClassifyStepBlock8u(view, lines, &r, true, (y - 3) * src.stride + (x - 1) * 4));
        const int back = count(lines, 2, -1), fwd = count(lines, 3, 1);
        if (back > 0 && fwd > 0) {
          for (int i = 1; i <= back; ++i) mark(x, y - i);
          for (int i = 0; i < fwd; ++i) mark(x, y + i);
          ref = colour(x, y + fwd - 1);
          y += fwd + 1;
          continue;
        }
        if (soften && !matches(colour(x - 1, y), ref) && !far(colour(x - 1, y - 1), ref) &&
            !matches(colour(x + 1, y), ref) && !far(colour(x + 1, y - 1), ref)) {
          mark(x - 1, y - 1), mark(x, y - 1), mark(x + 1, y - 1);
        }
        ref = p;
        ++y;
      }
    }
    for (int y = 1; y <= h - 2; ++y) {
      for (int x = 3; x <= w - 4;) {
        const std::vector<int> p = colour(x, y);
        if (matches(p, ref)) {
          ++x;
          continue;
        }
        const StepReference8 r{
            {static_cast<uint8_t>(ref[0]), static_cast<uint8_t>(ref[1]), static_cast<uint8_t>(ref[2])},
            {static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[2])},
            threshold};
        uint8_t lines[3][6];
        ASSERT_TRUE(ClassifyStepBlock8u(view, lines, &r, false, (y - 1) * src.stride + (x - 3) * 4));
        const int back = count(lines, 2, -1), fwd = count(lines, 3, 1);
        if (back > 0 && fwd > 0) {
          for (int i = 1; i <= back; ++i) mark(x - i, y);
          for (int i = 0; i < fwd; ++i) mark(x + i, y);
          ref = colour(x + fwd - 1, y);
          x += fwd + 1;
          continue;
        }
        if (soften && !matches(colour(x, y - 1), ref) && !far(colour(x - 1, y - 1), ref) &&
            !matches(colour(x, y + 1), ref) && !far(colour(x - 1, y + 1), ref)) {
          mark(x - 1, y - 1), mark(x - 1, y), mark(x - 1, y + 1);
        }
        ref = p;
        ++x;
      }
    }
    // Magenta where replaced; everything else, and alpha, the source's.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool replaced = want[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#';
        const bool magenta = got.Get(x, y, R) == 255 && got.Get(x, y, G) == 0 && got.Get(x, y, B) == 255;
        const bool same = got.Get(x, y, R) == src.Get(x, y, R) && got.Get(x, y, G) == src.Get(x, y, G) &&
                          got.Get(x, y, B) == src.Get(x, y, B);
        ASSERT_TRUE(replaced ? magenta : same) << "seed " << seed << " at " << x << "," << y;
        ASSERT_EQ(got.Get(x, y, AlphaOf(src.format)), src.Get(x, y, AlphaOf(src.format)));
      }
  }
}

// Pictures for the fast scans: noise, where almost every pixel starts a
// step; blocks of a few colours shifted band by band, the stairs of an
// enlarged picture; two colours either side of slanted lines; and one
// colour with specks, where the lines keep their colour for long runs.
TestFrame StairPicture(int w, int h, int format, int kind, uint32_t seed) {
  TestFrame f(w, h, format);
  uint32_t s = seed * 2654435761u + 3;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  uint32_t palette[4];
  for (uint32_t& c : palette) c = next();
  const int cw = 1 + static_cast<int>(next() % 4), ch = 1 + static_cast<int>(next() % 4);
  const int a = 1 + static_cast<int>(next() % 5), b = 1 + static_cast<int>(next() % 3);
  const double scale = f.IsFloat() ? 255.0 : 1.0;
  for (int y = 0; y < h; ++y) {
    const int shift = static_cast<int>((static_cast<uint32_t>(y / ch) * 2654435761u >> 16) % 3);
    for (int x = 0; x < w; ++x) {
      uint32_t v = next();
      if (kind == 1) v = palette[(((x + shift) / cw) * 7 + (y / ch) * 3) % 4];
      if (kind == 2) v = palette[((x * a + y * b) / (a + b + 2)) % 2] ^ (next() & 0x07070707u);
      if (kind == 3 && next() % 50 != 0) v = palette[0];
      for (int c = 0; c < 4; ++c) f.Set(x, y, c, ((v >> (8 * c)) & 0xFF) / scale);
    }
  }
  return f;
}

// Every kernel level the processor runs gives the reference's frame, byte
// for byte, in every format the effect serves, on frames of odd sizes with
// padded rows, top-down and bottom-up (a view with a negative stride).
TEST(EdgeSmoother, EveryKernelLevelRendersTheReferenceFrame) {
  const platform::CpuFeatures cpu = platform::QueryCpuFeatures();
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{37, 23}, {61, 45}, {203, 19}, {11, 70}, {300, 140}};
  const Settings settings[] = {{0.605f, 0, 0}, {0.605f, 1, 1}, {1.0f, 0, 1}, {0.85f, 1, 0}};
  uint32_t seed = 0;
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f})
    for (int kind = 0; kind < 4; ++kind)
      for (const Size& size : sizes)
        for (const Settings& setting : settings) {
          TestFrame src = StairPicture(size.w, size.h, format, kind, ++seed);
          const bool reversed = seed % 2 == 0;
          auto render = [&](KernelLevel level) {
            ScopedKernelLevel bound(level);
            TestFrame dst = MarkedLike(src);
            TestVideoHost host;
            host.SetSlider(0, setting.strength);
            host.SetRaw(1, {setting.show, 0, ParamTypeCheckbox});
            host.SetRaw(2, {setting.soften, 0, ParamTypeCheckbox});
            EffectPtr effect(CreateEdgeSmootherEffect());
            FrameRecord s = reversed ? src.ReversedRecord() : src.Record();
            FrameRecord d = reversed ? dst.ReversedRecord() : dst.Record();
            static const RenderTiming timing = ProgressiveTiming();
            EXPECT_TRUE(effect->Process(&host, &s, nullptr, &d, &timing));
            return dst.bytes;
          };
          const std::vector<uint8_t> want = render(KernelLevel::Reference);
          for (KernelLevel level : kKernelLevels) {
            if (level == KernelLevel::Reference || !KernelLevelRuns(level, cpu)) continue;
            ASSERT_EQ(render(level), want) << "format " << format << " picture " << kind << " " << size.w << "x"
                                           << size.h << (reversed ? " bottom-up" : "") << " strength "
                                           << setting.strength << " at " << KernelLevelName(level);
          }
        }
}

}  // namespace
