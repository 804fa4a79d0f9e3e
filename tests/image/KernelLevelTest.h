// The one test every kernel family runs: each instruction-set level this
// processor runs, and the family has code for, against the family's
// reference, on fresh random images of odd sizes, padded rows and negative
// strides. Byte for byte, or for float output within a stated ulp bound
// where a level sums in another order.
//
// A family joins from its own test file (any test program; include this
// header as "image/KernelLevelTest.h"):
//
//   struct FooLevels {
//     static const KernelFamilyBase& Family() { return g_foo; }
//     // One case per operation (or kernel) and parameter set. `run` builds
//     // its own images for the shape, fills them from the seed, runs the
//     // operation and returns every byte it wants compared: destination and
//     // sources with their padding and guards (RandomImage.h's TestImage
//     // keeps a marker there).
//     static std::vector<kerneltest::LevelCase> Cases();
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Foo, KernelLevels, FooLevels);
//
// Every case runs on every shape of kerneltest::kShapes unless it lists
// shapes of its own. The levels are switched with ScopedKernelLevel, which
// binds every family of the program at once; a case may therefore call any
// operation.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/image/KernelFamily.h"

namespace kerneltest {

struct Shape {
  int width, height;
  bool negativeStride;
};

// Odd widths around the vector sizes (4, 8, 16 and 32 pixels) and a long row,
// with every other shape bottom-up.
inline const std::vector<Shape> kShapes = {{1, 1, false},  {3, 2, true},  {7, 3, false},  {9, 2, true},
                                           {17, 2, true},  {17, 3, false}, {33, 3, false}, {67, 2, true},
                                           {131, 3, true}};

struct LevelCase {
  std::string what;
  // Images for `shape` filled from `seed`; returns the bytes to compare.
  std::function<std::vector<uint8_t>(const Shape& shape, uint32_t seed)> run;
  // 0: byte for byte. Otherwise the output is read as floats, each within
  // this many units in the last place of the reference's (NaN matching NaN).
  int floatUlps = 0;
  std::vector<Shape> shapes = {};  // empty: kShapes
};

// The levels above the reference that this processor runs and `family` has
// code of its own for.
inline std::vector<KernelLevel> FastLevels(const KernelFamilyBase& family) {
  const platform::CpuFeatures features = platform::QueryCpuFeatures();
  std::vector<KernelLevel> levels;
  for (KernelLevel level : kKernelLevels) {
    if (level != KernelLevel::Reference && KernelLevelRuns(level, features) && family.Has(level))
      levels.push_back(level);
  }
  return levels;
}

// Distance of two floats in units in the last place; identical bit patterns
// and two NaNs are 0 apart.
inline int64_t UlpDistance(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  auto ordered = [](float v) {
    int32_t i;
    std::memcpy(&i, &v, 4);
    return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// Empty when `got` matches `expected` under the case's rule, else where and
// how it first differs.
inline std::string Mismatch(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected, int floatUlps) {
  if (got.size() != expected.size())
    return "size " + std::to_string(got.size()) + " instead of " + std::to_string(expected.size());
  if (floatUlps == 0) {
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != expected[i])
        return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " +
               std::to_string(expected[i]);
    }
    return {};
  }
  if (got.size() % 4 != 0) return "float output of " + std::to_string(got.size()) + " bytes";
  for (size_t i = 0; i < got.size(); i += 4) {
    float a, b;
    std::memcpy(&a, got.data() + i, 4);
    std::memcpy(&b, expected.data() + i, 4);
    if (UlpDistance(a, b) > floatUlps)
      return "float " + std::to_string(i / 4) + ": " + std::to_string(a) + " instead of " + std::to_string(b);
  }
  return {};
}

inline std::string ShapeName(const Shape& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + (s.negativeStride ? " bottom-up" : "");
}

}  // namespace kerneltest

template <class Levels>
class KernelLevels : public ::testing::Test {};
TYPED_TEST_SUITE_P(KernelLevels);

TYPED_TEST_P(KernelLevels, EveryLevelMatchesTheReference) {
  const KernelFamilyBase& family = TypeParam::Family();
  const std::vector<KernelLevel> levels = kerneltest::FastLevels(family);
  if (levels.empty()) GTEST_SKIP() << family.Name() << ": this processor runs no level above the reference";
  const std::vector<kerneltest::LevelCase> cases = TypeParam::Cases();
  ASSERT_FALSE(cases.empty()) << family.Name();
  uint32_t seed = 1;
  for (const kerneltest::LevelCase& c : cases) {
    for (const kerneltest::Shape& shape : c.shapes.empty() ? kerneltest::kShapes : c.shapes) {
      ++seed;
      std::vector<uint8_t> expected;
      {
        ScopedKernelLevel reference(KernelLevel::Reference);
        expected = c.run(shape, seed);
      }
      for (KernelLevel level : levels) {
        ScopedKernelLevel bound(level);
        EXPECT_EQ(kerneltest::Mismatch(c.run(shape, seed), expected, c.floatUlps), "")
            << family.Name() << " " << c.what << " " << kerneltest::ShapeName(shape) << " at "
            << KernelLevelName(level);
      }
    }
  }
}

REGISTER_TYPED_TEST_SUITE_P(KernelLevels, EveryLevelMatchesTheReference);
