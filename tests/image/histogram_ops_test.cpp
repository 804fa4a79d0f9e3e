// The histogram operations: counts by ranges on 8-bit and float images,
// what is not counted, what is refused, and every kernel level against the
// reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "RandomImage.h"
#include "library/image/HistogramKernels.h"
#include "library/image/HistogramOps.h"
#include "platform/CpuFeatures.h"

namespace {

using testimage::TestImage;

// Four channels of counters, each prefilled with a marker so that a test
// sees what was written.
struct Counts {
  explicit Counts(int bins, int32_t marker = -7) {
    for (auto& c : channel) c.assign(static_cast<size_t>(bins), marker);
  }
  int32_t* const* Pointers() {
    for (int c = 0; c < 4; ++c) ptr[c] = channel[c].data();
    return ptr;
  }
  std::vector<int32_t> channel[4];
  int32_t* ptr[4];
};

std::vector<int32_t> ByteLevels() {
  std::vector<int32_t> levels(257);
  for (int k = 0; k <= 256; ++k) levels[static_cast<size_t>(k)] = k;
  return levels;
}

TEST(HistogramRange, CountsEachByteChannelByRanges) {
  // 5 x 3, the region the middle 3 x 2; channel c of pixel (x, y) holds
  // 10 c + x + y, and the corners outside the region hold 200.
  TestImage image(5, 3, 4, Bgra8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 4; ++c) image.Pixel(x, y)[c] = static_cast<uint8_t>(10 * c + x + y);
  image.Pixel(0, 0)[0] = 200;
  image.Pixel(4, 2)[0] = 200;

  const std::vector<int32_t> levels = ByteLevels();
  Counts counts(256);
  ASSERT_TRUE(HistogramRange(image.view, {1, 0, 3, 2}, levels.data(), 257, counts.Pointers()));
  for (int c = 0; c < 4; ++c) {
    // x + y over x in 1..3 and y in 0..1: 1 once, 2 twice, 3 twice, 4 once.
    const int base = 10 * c;
    std::vector<int32_t> expected(256, 0);
    expected[static_cast<size_t>(base + 1)] = 1;
    expected[static_cast<size_t>(base + 2)] = 2;
    expected[static_cast<size_t>(base + 3)] = 2;
    expected[static_cast<size_t>(base + 4)] = 1;
    EXPECT_EQ(counts.channel[c], expected) << c;
  }

  // Ranges of other widths gather the same values; 250..255 lie in none.
  const int32_t wide[] = {0, 2, 4, 250};
  Counts folded(3);
  ASSERT_TRUE(HistogramRange(image.view, {0, 0, 5, 3}, wide, 4, folded.Pointers()));
  // Blue over the whole picture: x + y in 0..6 (0 once, 1 twice, 2 to 4
  // three times, 5 twice, 6 once), the corners 0 and 6 turned into 200.
  EXPECT_EQ(folded.channel[0], (std::vector<int32_t>{2, 6, 7}));
}

TEST(HistogramRange, FloatRangesCountBoundariesOnceAndLeaveTheRestOut) {
  const float levels[] = {0.0f, 0.25f, 0.5f, 1.0f};
  const float values[] = {0.0f,  0.25f, 0.2499999f, 0.5f,   0.999999f, 1.0f,
                          -0.0f, -0.1f, 1.5f,       std::numeric_limits<float>::quiet_NaN()};
  TestImage image(10, 1, 16, Argb32f);
  for (int x = 0; x < 10; ++x)
    for (int c = 0; c < 4; ++c) image.FloatPixel(x, 0)[c] = c == 2 ? 0.3f : values[x];
  Counts counts(3);
  ASSERT_TRUE(HistogramRange(image.view, {0, 0, 10, 1}, levels, 4, counts.Pointers()));
  // [0, 0.25): 0, 0.2499999 and -0; [0.25, 0.5): 0.25; [0.5, 1): 0.5 and
  // 0.999999. 1.0 (the top boundary), -0.1, 1.5 and NaN are in no range.
  EXPECT_EQ(counts.channel[0], (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(counts.channel[2], (std::vector<int32_t>{0, 10, 0}));
}

TEST(HistogramRange, ChannelsWithoutCountersAreSkipped) {
  TestImage image(4, 4, 4, Argb8);
  image.FillRandom(3);
  const std::vector<int32_t> levels = ByteLevels();
  Counts counts(256);
  int32_t* some[4] = {nullptr, counts.channel[1].data(), nullptr, counts.channel[3].data()};
  ASSERT_TRUE(HistogramRange(image.view, {0, 0, 4, 4}, levels.data(), 257, some));
  int total = 0;
  for (int32_t v : counts.channel[1]) total += v;
  EXPECT_EQ(total, 16);
  EXPECT_EQ(counts.channel[0], std::vector<int32_t>(256, -7));
  EXPECT_EQ(counts.channel[2], std::vector<int32_t>(256, -7));
}

TEST(HistogramRange, RefusesWhatItCannotCountAndWritesNothing) {
  TestImage bytes(6, 4, 4, Bgra8);
  TestImage floats(6, 4, 16, Bgra32f);
  TestImage gray(6, 4, 1, Gray8);
  bytes.FillRandom(1);
  floats.FillRandom(2);
  const std::vector<int32_t> levels = ByteLevels();
  const float floatLevels[] = {0.0f, 0.5f, 1.0f};
  const int32_t descending[] = {0, 5, 3, 256};
  const float notFinite[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
  CImageBuffer noData;
  noData.Attach(nullptr, 24, 6, 4, 4, Bgra8, false);

  struct Case {
    const char* what;
    bool result;
  };
  Counts c8(256), cf(2);
  const Case cases[] = {
      {"region past the right edge", HistogramRange(bytes.view, {1, 0, 6, 4}, levels.data(), 257, c8.Pointers())},
      {"region past the bottom", HistogramRange(bytes.view, {0, 2, 6, 3}, levels.data(), 257, c8.Pointers())},
      {"negative origin", HistogramRange(bytes.view, {-1, 0, 2, 2}, levels.data(), 257, c8.Pointers())},
      {"empty region", HistogramRange(bytes.view, {0, 0, 0, 4}, levels.data(), 257, c8.Pointers())},
      {"one level", HistogramRange(bytes.view, {0, 0, 6, 4}, levels.data(), 1, c8.Pointers())},
      {"descending levels", HistogramRange(bytes.view, {0, 0, 6, 4}, descending, 4, c8.Pointers())},
      {"levels not finite", HistogramRange(floats.view, {0, 0, 6, 4}, notFinite, 3, cf.Pointers())},
      {"float image, 8-bit form", HistogramRange(floats.view, {0, 0, 6, 4}, levels.data(), 257, c8.Pointers())},
      {"8-bit image, float form", HistogramRange(bytes.view, {0, 0, 6, 4}, floatLevels, 3, cf.Pointers())},
      {"one channel", HistogramRange(gray.view, {0, 0, 6, 4}, levels.data(), 257, c8.Pointers())},
      {"no data", HistogramRange(noData, {0, 0, 6, 4}, levels.data(), 257, c8.Pointers())},
      {"no counters", HistogramRange(bytes.view, {0, 0, 6, 4}, levels.data(), 257, nullptr)},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.result) << c.what;
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(c8.channel[ch], std::vector<int32_t>(256, -7));
    EXPECT_EQ(cf.channel[ch], std::vector<int32_t>(2, -7));
  }
}

// Every level the machine runs gives the reference's counts, on odd sizes,
// padded rows, negative strides and regions off the origin.
TEST(HistogramKernels, EveryLevelCountsAsTheReference) {
  const platform::CpuFeatures features = platform::QueryCpuFeatures();
  const std::vector<int32_t> levels = ByteLevels();
  // Boundaries k / 257 by repeated addition, and a ragged set.
  std::vector<float> even(257), ragged;
  for (int k = 1; k <= 256; ++k) even[static_cast<size_t>(k)] = even[static_cast<size_t>(k) - 1] + 0.00389105058f;
  for (float v = -0.2f; v < 1.2f; v += 0.013f * (1.0f + std::fabs(std::sin(v * 9.0f)))) ragged.push_back(v);

  struct Size {
    int w, h;
    bool negative;
    ImageRegion region;
  };
  const Size sizes[] = {{1, 1, false, {0, 0, 1, 1}},
                        {7, 5, true, {1, 1, 5, 3}},
                        {33, 9, false, {3, 2, 29, 6}},
                        {129, 17, true, {0, 0, 129, 17}}};
  for (const Size& s : sizes) {
    for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
      const bool isFloat = format == Bgra32f || format == Argb32f;
      TestImage image(s.w, s.h, isFloat ? 16 : 4, format, s.negative);
      image.FillRandom(static_cast<uint32_t>(s.w * 31 + format));
      for (const std::vector<float>* f : {&even, &ragged}) {
        const int bins = isFloat ? static_cast<int>(f->size()) - 1 : 256;
        auto run = [&](KernelLevel level) {
          ScopedKernelLevel use(level);
          Counts counts(bins);
          const bool ok = isFloat ? HistogramRange(image.view, s.region, f->data(), bins + 1, counts.Pointers())
                                  : HistogramRange(image.view, s.region, levels.data(), 257, counts.Pointers());
          EXPECT_TRUE(ok);
          return std::vector<std::vector<int32_t>>(counts.channel, counts.channel + 4);
        };
        const auto reference = run(KernelLevel::Reference);
        for (KernelLevel level : kKernelLevels) {
          if (!KernelLevelRuns(level, features) || !g_histogram.Has(level)) continue;
          EXPECT_EQ(run(level), reference) << KernelLevelName(level) << " " << s.w << "x" << s.h << " format "
                                           << format;
        }
        if (!isFloat) break;
      }
    }
  }
}

}  // namespace
