// A soak through every plug-in module in the stand-in host: random
// settings (built-in presets, values inside and at the edges of their
// ranges, keyframes), frame sizes from 1 x 1 to 4096 x 2160, fields,
// previews, keyers over backgrounds at random opacities and the cross-frame
// effects over short clips. Every destination starts with a marker; every
// output must be written whole, keep its effect's alpha rule and not depend
// on what the host's working frames held before.
//
// CI runs a fixed seed and a bounded count. By hand:
//   LUMASET_SOAK_SEED=7 LUMASET_SOAK_COUNT=20000 soak_tests --gtest_filter=Soak.RandomCases
// and one case alone with LUMASET_SOAK_FIRST=<case> LUMASET_SOAK_COUNT=1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SoakSupport.h"

namespace {

using namespace soak;

constexpr uint64_t kDefaultSeed = 20261227;
constexpr uint64_t kDefaultCount = 400;

uint64_t FromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtoull(text, nullptr, 0);
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ThePack().Ok(&error)) << error;
  }
  static void TearDownTestSuite() {}
};

TEST_F(Soak, RandomCases) {
  const uint64_t seed = FromEnvironment("LUMASET_SOAK_SEED", kDefaultSeed);
  const uint64_t count = FromEnvironment("LUMASET_SOAK_COUNT", kDefaultCount);
  const uint64_t first = FromEnvironment("LUMASET_SOAK_FIRST", 0);
  const auto start = std::chrono::steady_clock::now();
  int failures = 0;
  double slowest = 0.0;
  uint64_t slowestCase = first;
  std::string slowestText;
  for (uint64_t i = first; i < first + count; ++i) {
    const SoakCase c = Generate(ThePack(), seed, i);
    const auto caseStart = std::chrono::steady_clock::now();
    const std::string failure = ThePack().Run(c);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - caseStart).count();
    if (took > slowest) {
      slowest = took;
      slowestCase = i;
      slowestText = Describe(c);
    }
    if (failure.empty()) continue;
    ADD_FAILURE() << "seed " << seed << " case " << i << ": " << Describe(c) << "\n  " << failure
                  << "\n  alone: LUMASET_SOAK_SEED=" << seed << " LUMASET_SOAK_FIRST=" << i
                  << " LUMASET_SOAK_COUNT=1 soak_tests --gtest_filter=Soak.RandomCases";
    if (++failures >= 10) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("soak: seed %llu, cases %llu..%llu, %.1f s (slowest: case %llu, %.2f s: %s)\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(first + count - 1), seconds, static_cast<unsigned long long>(slowestCase),
              slowest, slowestText.c_str());
}

}  // namespace

// Cases the soak once failed, each at the smallest input that showed it.
namespace {

SoakCase Row(int id, int32_t width, int32_t height) {
  SoakCase c;
  c.effectId = id;
  c.width = width;
  c.height = height;
  return c;
}

TEST_F(Soak, CasesThatOnceFailed) {
  struct Failed {
    const char* what;
    SoakCase c;
  };
  SoakCase refusedField = Row(116, 20, 20);
  refusedField.fieldCount = 2;
  SoakCase tall = Row(118, 2, 2160);
  tall.clipLength = 4;
  tall.frames = 3;
  tall.pictureKind = kStripes;
  const Failed cases[] = {
      // A keyer refusing a frame below its smallest size handed back the
      // host's working frame as it came.
      {"Image Mapper below 16 x 16", Row(116, 2, 2)},
      {"Image Mapper, fields of 10 rows", refusedField},
      // The working frame's odd last column was never converted, and the
      // sharpening read it into the column beside it.
      {"Sharpen at an odd width", Row(106, 3, 1)},
      // The motion analysis of a frame 2 wide took 640 x 691200 grey
      // images and their corner work images: 11 GB for this clip.
      {"Rolling Shutter on a frame 2 x 2160", tall},
  };
  for (const Failed& f : cases) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(ThePack().Run(f.c), "") << Describe(f.c);
  }
}

}  // namespace
