// The tent filters: worked values, every kernel level against the reference
// tap-by-tap sums, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/KernelFamily.h"
#include "library/image/TentKernels.h"
#include "library/image/TentOps.h"

namespace {

using testimage::FirstDifference;
using testimage::TestImage;

std::vector<int> FilterOneRow(std::vector<uint8_t> row, int n, int anchor, bool alongRows) {
  const int len = static_cast<int>(row.size());
  TestImage src(alongRows ? len : 1, alongRows ? 1 : len, 1, Gray8);
  TestImage dst(alongRows ? len : 1, alongRows ? 1 : len, 1, Gray8);
  for (int i = 0; i < len; ++i) *src.Pixel(alongRows ? i : 0, alongRows ? 0 : i) = row[static_cast<size_t>(i)];
  EXPECT_TRUE(alongRows ? TentFilterRows(src.view, dst.view, n, anchor)
                        : TentFilterColumns(src.view, dst.view, n, anchor));
  std::vector<int> out;
  for (int i = 0; i < len; ++i) out.push_back(*dst.Pixel(alongRows ? i : 0, alongRows ? 0 : i));
  return out;
}

struct Worked {
  int n, anchor;
  std::vector<uint8_t> in;
  std::vector<int> out;
};

// Windows centred for odd n, the edge samples repeated, quotients rounded
// to the nearest integer with ties to even.
TEST(TentFilter, WorkedValues) {
  const Worked cases[] = {
      // (e(x-1) + 2 e(x) + e(x+1)) / 4; x = 0: (10 + 20 + 20) / 4 = 12.5 -> 12.
      {3, 1, {10, 20, 30, 40, 50}, {12, 20, 30, 40, 48}},
      // 1 2 3 2 1 over 9: x = 0 sees 0 0 0 90 90 -> (180 + 90) / 9 = 30.
      {5, 2, {0, 90, 90, 90, 0}, {30, 60, 70, 60, 30}},
      // The even tent 1 1 with anchor 1: (e(y + 1) + e(y)) / 2; 5 / 2 ties to 2, 7 / 2 to 4.
      {2, 1, {2, 3, 4, 4, 9}, {2, 4, 4, 6, 9}},
      // One tap: a copy.
      {1, 0, {7, 0, 255}, {7, 0, 255}},
      // A tent longer than the line: x = 0 sees 0 0 0 0 160 160 160, (3 + 2 + 1) 160 / 16.
      {7, 3, {0, 160}, {60, 100}},
  };
  for (const Worked& c : cases) {
    EXPECT_EQ(FilterOneRow(c.in, c.n, c.anchor, true), c.out) << "rows n=" << c.n;
    EXPECT_EQ(FilterOneRow(c.in, c.n, c.anchor, false), c.out) << "columns n=" << c.n;
  }
}

TEST(TentFilter, WeightSums) {
  // h (h + 1) for even n, h (h + 1) - h for odd n, h = (n + 1) / 2.
  const int64_t sums[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 6}, {5, 9}, {279, 19600}, {577, 83521}};
  for (const auto& s : sums) EXPECT_EQ(TentWeightSum(static_cast<int>(s[0])), s[1]) << s[0];
}

// Every level against the tap-by-tap reference. Float samples on a grid of
// 2^-16 in [0, 1] keep every sum exact in double, so the running sums give
// the reference's floats too; the shapes of the shared list and larger ones
// for the vector paths (32 columns, 32 rows).
struct TentLevels {
  static const KernelFamilyBase& Family() { return g_tent; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    struct Taps {
      int n, anchor;
    };
    const std::vector<kerneltest::Shape> large = {{67, 45, false}, {35, 70, true}, {97, 33, true}, {48, 64, false}};
    for (Taps t :
         {Taps{1, 0}, Taps{2, 1}, Taps{3, 1}, Taps{4, 2}, Taps{5, 0}, Taps{9, 8}, Taps{41, 20}, Taps{120, 60}}) {
      for (bool rows : {true, false}) {
        for (int format : {Gray8, Gray32f}) {
          const std::string what = std::string(rows ? "rows" : "columns") + (format == Gray8 ? " bytes" : " floats") +
                                   " n=" + std::to_string(t.n) + " anchor " + std::to_string(t.anchor);
          auto run = [t, rows, format](const kerneltest::Shape& shape, uint32_t seed) {
            const int bpp = format == Gray8 ? 1 : 4;
            TestImage src(shape.width, shape.height, bpp, format, shape.negativeStride);
            src.FillRandom(seed);
            if (format == Gray32f) {
              for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x) {
                  seed = seed * 1664525u + 1013904223u;
                  *src.FloatPixel(x, y) = static_cast<float>(seed >> 16) / 65536.0f;
                }
            }
            TestImage dst(shape.width, shape.height, bpp, format, !shape.negativeStride);
            EXPECT_TRUE(rows ? TentFilterRows(src.view, dst.view, t.n, t.anchor)
                             : TentFilterColumns(src.view, dst.view, t.n, t.anchor));
            return dst.Bytes();
          };
          cases.push_back({what, run});
          cases.push_back({what + " large", run, 0, large});
        }
      }
    }
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Tent, KernelLevels, TentLevels);

// On any floats the running sums differ from the tap-by-tap ones only by
// the rounding of double sums: at most one unit in the last place, or
// 1e-12 next to 0.
TEST(TentFilter, FloatsOfAnyValueStayWithinTheBound) {
  for (KernelLevel level : kerneltest::FastLevels(g_tent)) {
    for (bool rows : {true, false}) {
      TestImage src(53, 47, 4, Gray32f), ref(53, 47, 4, Gray32f), out(53, 47, 4, Gray32f);
      src.FillRandom(rows ? 3 : 4);  // -0.25 .. 1.25
      {
        ScopedKernelLevel scoped(KernelLevel::Reference);
        ASSERT_TRUE(rows ? TentFilterRows(src.view, ref.view, 31, 15) : TentFilterColumns(src.view, ref.view, 31, 15));
      }
      ScopedKernelLevel scoped(level);
      ASSERT_TRUE(rows ? TentFilterRows(src.view, out.view, 31, 15) : TentFilterColumns(src.view, out.view, 31, 15));
      for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 53; ++x) {
          const float a = *out.FloatPixel(x, y), b = *ref.FloatPixel(x, y);
          const float ulp = std::nextafter(std::fabs(b), INFINITY) - std::fabs(b);
          ASSERT_LE(std::fabs(a - b), std::fmax(ulp, 1e-12f)) << KernelLevelName(level) << " at " << x << "," << y;
        }
    }
  }
}

// A long tent on a picture of one value keeps the value; the 8-bit sums of
// the longest tent stay exact.
TEST(TentFilter, UniformStaysUniform) {
  for (int n : {2, 577, kMaxTentTaps}) {
    TestImage src(23, 15, 1, Gray8), dst(23, 15, 1, Gray8);
    const uint8_t v = 255;
    src.FillPixel(&v);
    ASSERT_TRUE(TentFilterRows(src.view, dst.view, n, n / 2));
    ASSERT_TRUE(TentFilterColumns(dst.view, src.view, n, n / 2));
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 23; ++x) ASSERT_EQ(*src.Pixel(x, y), 255) << n;
  }
}

TEST(TentFilter, Refusals) {
  TestImage a(8, 6, 1, Gray8), b(8, 6, 1, Gray8), f(8, 6, 4, Gray32f), four(8, 6, 4, Bgra8);
  a.FillRandom(3);
  const std::vector<uint8_t> before = b.Bytes();
  EXPECT_FALSE(TentFilterRows(a.view, b.view, 0, 0));
  EXPECT_FALSE(TentFilterRows(a.view, b.view, kMaxTentTaps + 1, 0));
  EXPECT_FALSE(TentFilterRows(a.view, b.view, 3, 3));
  EXPECT_FALSE(TentFilterColumns(a.view, b.view, 3, -1));
  EXPECT_FALSE(TentFilterRows(a.view, f.view, 3, 1));        // depths differ
  EXPECT_FALSE(TentFilterRows(four.view, four.view, 3, 1));  // not one channel
  EXPECT_FALSE(TentFilterRows(a.view, a.view, 3, 1));        // in place
  EXPECT_EQ(FirstDifference(b.Bytes(), before), -1);
  CImageBuffer empty;
  EXPECT_FALSE(TentFilterColumns(empty, b.view, 3, 1));
}

}  // namespace
