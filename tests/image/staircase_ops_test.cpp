// The staircase scans and the laying of their colours: every level against
// the reference on noise and on pictures full of steps, sizes that leave
// partial strips of lines, padded rows and bottom-up views; and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/KernelFamily.h"
#include "library/image/StaircaseKernels.h"
#include "library/image/StaircaseOps.h"

namespace {

using testimage::TestImage;

enum class Picture { Noise, Blocks, Diagonals, FlatWithSpecks, Ramps, Stripes, Bars };

uint32_t Next(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Blocks: cells of a few colours, a few pixels wide and high, each band of
// cells shifted by a pixel or two (the stairs of an enlarged picture).
// Diagonals: two colours either side of lines of several slopes, lightly
// noisy. Flat: one colour with a few specks, so that the lines keep their
// colour for long stretches. Ramps: colours that drift slowly across and
// down, with now and then a flat band of another colour, so that the colour
// a line ends with depends on the colour it began with, line after line.
// Stripes: every column a colour of its own, lightly noisy down the column,
// so that the row scan steps at nearly every pixel and the column scan
// hardly ever; Bars: the same across (the scans choose their ways apart).
void Paint(TestImage& image, int w, int h, Picture kind, uint32_t seed) {
  uint32_t s = seed * 2654435761u + 7;
  if (kind == Picture::Noise) {
    image.FillRandom(seed);
    return;
  }
  uint32_t palette[4];
  for (uint32_t& c : palette) c = Next(s);
  const int cw = 1 + static_cast<int>(Next(s) % 4), ch = 1 + static_cast<int>(Next(s) % 4);
  const int a = 1 + static_cast<int>(Next(s) % 5), b = 1 + static_cast<int>(Next(s) % 3);
  if (kind == Picture::Stripes || kind == Picture::Bars) {
    std::vector<uint32_t> lines(static_cast<size_t>(kind == Picture::Stripes ? w : h));
    for (uint32_t& c : lines) c = Next(s);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = lines[static_cast<size_t>(kind == Picture::Stripes ? x : y)] ^ (Next(s) & 0x03030303u);
        std::memcpy(image.Pixel(x, y), &v, 4);
      }
    return;
  }
  for (int y = 0; y < h; ++y) {
    const int shift = static_cast<int>((static_cast<uint32_t>(y / ch) * 2654435761u >> 16) % 3);
    for (int x = 0; x < w; ++x) {
      uint32_t v = palette[0];
      if (kind == Picture::Blocks) {
        v = palette[(((x + shift) / cw) * 7 + (y / ch) * 3) % 4];
      } else if (kind == Picture::Diagonals) {
        v = palette[((x * a + y * b) / (a + b + 2)) % 2];
        v ^= Next(s) & 0x07070707u;
      } else if (kind == Picture::Ramps) {
        v = 0;
        for (int c = 0; c < 4; ++c) {
          const int step = 1 + static_cast<int>((palette[1] >> (8 * c)) % 3);
          v |= static_cast<uint32_t>(((x + 2 * y) * step / 3 + static_cast<int>(palette[2] >> (8 * c))) & 0xFF)
               << (8 * c);
        }
        if ((x / 7 + y / 5) % 11 == 0) v = palette[3];
      } else if (Next(s) % 50 == 0) {
        v = Next(s);
      }
      std::memcpy(image.Pixel(x, y), &v, 4);
    }
  }
}

const std::vector<kerneltest::Shape> kScanShapes = {{8, 7, false},   {9, 10, true},   {17, 17, false},  {26, 11, true},
                                                    {67, 45, false}, {131, 29, true}, {203, 37, false}, {40, 200, true},
                                                    {10, 9, false},  {12, 300, false}, {130, 131, true},
                                                    {131, 9, false}, {9, 140, true},   {317, 161, false},
                                                    {165, 300, true}};

// The usual shapes, and rows long enough for several stretches of chunks.
std::vector<kerneltest::Shape> ApplyShapes() {
  std::vector<kerneltest::Shape> shapes = kerneltest::kShapes;
  shapes.push_back({300, 5, false});
  shapes.push_back({777, 4, true});
  return shapes;
}
const std::vector<kerneltest::Shape> kApplyShapes = ApplyShapes();

struct Setting {
  int threshold;
  bool soften;
};

struct StaircaseLevels {
  static const KernelFamilyBase& Family() { return g_staircase; }
  static std::vector<kerneltest::LevelCase> Cases() {
    std::vector<kerneltest::LevelCase> cases;
    const Setting settings[] = {{100, false}, {100, true}, {0, true}, {30, false}, {180, true}, {255, true}};
    for (int format : {Bgra8, Argb8})
      for (Picture kind :
           {Picture::Noise, Picture::Blocks, Picture::Diagonals, Picture::FlatWithSpecks, Picture::Ramps,
            Picture::Stripes, Picture::Bars})
        for (const Setting& setting : settings) {
          const std::string what = "scan format " + std::to_string(format) + " picture " +
                                   std::to_string(static_cast<int>(kind)) + " threshold " +
                                   std::to_string(setting.threshold) + (setting.soften ? " soften" : "");
          cases.push_back(
              {what,
               [=](const kerneltest::Shape& shape, uint32_t seed) {
                 TestImage src(shape.width, shape.height, 4, format, shape.negativeStride);
                 Paint(src, shape.width, shape.height, kind, seed);
                 TestImage marks(shape.width, shape.height, 1, Gray8, !shape.negativeStride);
                 std::vector<uint8_t> scratch(static_cast<size_t>(StaircaseScratchSize(shape.width, shape.height)));
                 EXPECT_TRUE(FindStaircases8(src.view, marks.view, scratch.data(), static_cast<int64_t>(scratch.size()),
                                             setting.soften, setting.threshold));
                 std::vector<uint8_t> bytes = marks.Bytes();
                 bytes.insert(bytes.end(), src.Bytes().begin(), src.Bytes().end());
                 return bytes;
               },
               0, kScanShapes});
        }
    for (int format : {Bgra8, Argb8})
      for (bool show : {false, true})
        cases.push_back({"apply format " + std::to_string(format) + (show ? " magenta" : " smoothed"),
                         [=](const kerneltest::Shape& shape, uint32_t seed) {
                           TestImage src(shape.width, shape.height, 4, format, shape.negativeStride);
                           src.FillRandom(seed);
                           TestImage marks(shape.width, shape.height, 1, Gray8);
                           uint32_t s = seed;
                           for (int y = 0; y < shape.height; ++y)
                             for (int x = 0; x < shape.width; ++x) {
                               const uint32_t r = Next(s);
                               // Rows marked densely and sparsely, marks of any non-zero value.
                               const uint32_t every = y % 2 ? 3 : 64;
                               *marks.Pixel(x, y) = (r >> 8) % every == 0 ? static_cast<uint8_t>(r | 1) : 0;
                             }
                           TestImage dst(shape.width, shape.height, 4, format, !shape.negativeStride);
                           EXPECT_TRUE(LayStaircaseColours8(src.view, marks.view, show, dst.view));
                           return dst.Bytes();
                         },
                         0, kApplyShapes});
    return cases;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Staircase, KernelLevels, StaircaseLevels);

TEST(Staircase, Refusals) {
  TestImage src(9, 9, 4, Bgra8), marks(9, 9, 1, Gray8), floats(9, 9, 16, Bgra32f), dst(9, 9, 4, Argb8);
  std::vector<uint8_t> scratch(static_cast<size_t>(StaircaseScratchSize(9, 9)));
  const int64_t bytes = static_cast<int64_t>(scratch.size());
  EXPECT_FALSE(FindStaircases8(floats.view, marks.view, scratch.data(), bytes, false, 100));
  EXPECT_FALSE(FindStaircases8(src.view, src.view, scratch.data(), bytes, false, 100));  // marks of one byte
  EXPECT_FALSE(FindStaircases8(src.view, marks.view, nullptr, bytes, false, 100));
  EXPECT_FALSE(FindStaircases8(src.view, marks.view, scratch.data(), bytes - 1, false, 100));
  EXPECT_FALSE(LayStaircaseColours8(src.view, marks.view, false, dst.view));  // layouts differ
  EXPECT_FALSE(LayStaircaseColours8(floats.view, marks.view, false, floats.view));
  EXPECT_TRUE(src.OutsideUntouched() && marks.OutsideUntouched() && dst.OutsideUntouched());
}

}  // namespace
