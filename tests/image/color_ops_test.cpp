#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "OpsTestImage.h"
#include "library/image/ColorKernels.h"
#include "library/image/ColorOps.h"
#include "library/image/KernelFamily.h"
#include "platform/CpuFeatures.h"

using opstest::RefusingHost;
using opstest::TestImage;

namespace {

// ---- grey ----

struct GrayCase {
  const char* name;
  int format;
  int bpp;
  std::vector<uint8_t> pixel;
  int expected;
};

TEST(ConvertToGray, EightBitLumaPerLayout) {
  const GrayCase cases[] = {
      {"Bgra8 red", Bgra8, 4, {0, 0, 255, 255}, 76},
      {"Bgra8 blue", Bgra8, 4, {255, 0, 0, 255}, 29},
      {"Bgra8 green", Bgra8, 4, {0, 255, 0, 0}, (2404 * 255 + 2048) >> 12},
      {"Bgra8 white", Bgra8, 4, {255, 255, 255, 0}, 255},
      {"Argb8 red", Argb8, 4, {255, 255, 0, 0}, 76},
      {"Argb8 blue", Argb8, 4, {255, 0, 0, 255}, 29},
      {"RGB red", Bgra8, 3, {255, 0, 0}, 76},
      {"RGB blue", Bgra8, 3, {0, 0, 255}, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(3, 2, c.bpp, c.format);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) std::memcpy(src.At(x, y), c.pixel.data(), c.pixel.size());
    TestImage dst(3, 2, 1, Gray8);
    ASSERT_TRUE(ConvertToGray(src.image, dst.image));
    EXPECT_EQ(*dst.At(2, 1), c.expected);
    EXPECT_TRUE(dst.PaddingIntact());
  }
}

TEST(ConvertToGray, FloatLumaPerLayout) {
  TestImage bgra(2, 2, 16, Bgra32f), argb(2, 2, 16, Argb32f);
  bgra.FillF({0.25f, 0.5f, 1.0f, 0.0f});
  argb.FillF({0.0f, 1.0f, 0.5f, 0.25f});
  const float expected = 0.299f * 1.0f + 0.587f * 0.5f + 0.114f * 0.25f;
  for (TestImage* src : {&bgra, &argb}) {
    TestImage dst(2, 2, 4, Gray32f);
    ASSERT_TRUE(ConvertToGray(src->image, dst.image));
    EXPECT_FLOAT_EQ(*dst.AtF(1, 1), expected);
  }
}

TEST(ConvertToGray, RefusesLayoutsThatDoNotFit) {
  struct Case {
    const char* name;
    int srcBpp, srcFormat, dstBpp, dstFormat;
  };
  const Case cases[] = {
      {"one-byte source", 1, Gray8, 1, Gray8},
      {"4-byte source of Gray32f", 4, Gray32f, 1, Gray8},
      {"8-bit source into Gray32f", 4, Bgra8, 4, Gray32f},
      {"float source into Gray8", 16, Bgra32f, 1, Gray8},
      {"float source into 4-byte Bgra8", 16, Bgra32f, 4, Bgra8},
      {"16-byte source of Bgra8", 16, Bgra8, 4, Gray32f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(3, 3, c.srcBpp, c.srcFormat);
    src.FillRandom(1);
    TestImage dst(3, 3, c.dstBpp, c.dstFormat);
    const std::vector<uint8_t> before = dst.Bytes();
    EXPECT_FALSE(ConvertToGray(src.image, dst.image));
    EXPECT_EQ(dst.Bytes(), before);
  }
}

TEST(ConvertToGray, WorksOnTheCommonAreaOnly) {
  TestImage src(4, 2, 4, Bgra8);
  src.Fill({255, 0, 0, 255});
  TestImage dst(2, 3, 1, Gray8);
  ASSERT_TRUE(ConvertToGray(src.image, dst.image));
  EXPECT_EQ(*dst.At(1, 1), 29);
  EXPECT_EQ(*dst.At(0, 2), opstest::kMarker);
  EXPECT_TRUE(dst.PaddingIntact());
}

// ---- float YCbCr ----

TEST(ConvertRgbToYCbCr, WhiteAndBlackInVideoRange) {
  struct Case {
    const char* name;
    float rgb;
    float y, cb, cr;
  };
  const Case cases[] = {
      {"white", 1.0f, 219.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f},
      {"black", 0.0f, 0.0f, 128.0f / 255.0f, 128.0f / 255.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(3, 2, 16, Argb32f), dst(3, 2, 16, Argb32f), back(3, 2, 16, Argb32f);
    src.FillF({0.75f, c.rgb, c.rgb, c.rgb});
    dst.FillF({0.125f, 9.0f, 9.0f, 9.0f});
    back.FillF({0.5f, 9.0f, 9.0f, 9.0f});
    ASSERT_TRUE(ConvertRgbToYCbCr(src.image, dst.image));
    const float* p = dst.AtF(2, 1);
    EXPECT_EQ(p[0], 0.125f) << "the alpha is left alone";
    EXPECT_NEAR(p[1], c.y, 1e-6);
    EXPECT_NEAR(p[2], c.cb, 1e-6);
    EXPECT_NEAR(p[3], c.cr, 1e-6);
    ASSERT_TRUE(ConvertYCbCrToRgb(dst.image, back.image));
    const float* q = back.AtF(2, 1);
    EXPECT_EQ(q[0], 0.5f);
    for (int ch = 1; ch < 4; ++ch) EXPECT_NEAR(q[ch], c.rgb, 1e-5);
  }
}

TEST(ConvertRgbToYCbCr, PrimariesFollowTheWeights) {
  TestImage src(1, 1, 16, Argb32f), dst(1, 1, 16, Argb32f);
  src.FillF({1.0f, 1.0f, 0.0f, 0.0f});  // red
  ASSERT_TRUE(ConvertRgbToYCbCr(src.image, dst.image));
  EXPECT_NEAR(dst.AtF(0, 0)[1], 0.299 * 219.0 / 255.0, 1e-6);
  EXPECT_NEAR(dst.AtF(0, 0)[2], (-0.168736 + 0.5) * 224.0 / 255.0 + 16.0 / 255.0, 1e-6);
  EXPECT_NEAR(dst.AtF(0, 0)[3], (0.5 + 0.5) * 224.0 / 255.0 + 16.0 / 255.0, 1e-6);
}

TEST(ConvertRgbToYCbCr, FalseAndUntouchedUnlessBothAreArgb32fWithPixels) {
  struct Case {
    const char* name;
    int srcFormat, dstFormat, width;
  };
  const Case cases[] = {
      {"Bgra32f source", Bgra32f, Argb32f, 2},
      {"Bgra32f destination", Argb32f, Bgra32f, 2},
      {"empty area", Argb32f, Argb32f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(c.width, 2, 16, c.srcFormat), dst(2, 2, 16, c.dstFormat);
    src.FillRandomFloat(3);
    dst.FillRandomFloat(4);
    const std::vector<uint8_t> before = dst.Bytes();
    EXPECT_FALSE(ConvertRgbToYCbCr(src.image, dst.image));
    EXPECT_FALSE(ConvertYCbCrToRgb(src.image, dst.image));
    EXPECT_EQ(dst.Bytes(), before);
  }
}

// ---- packed 4:2:2 ----

TEST(ConvertRgbToYCbCr422, WorkedPairs) {
  struct Case {
    const char* name;
    uint8_t p0[3], p1[3];
    uint8_t expected[4];
  };
  const Case cases[] = {
      {"black", {0, 0, 0}, {0, 0, 0}, {16, 128, 16, 128}},
      {"white", {255, 255, 255}, {255, 255, 255}, {235, 128, 235, 128}},
      {"red", {255, 0, 0}, {255, 0, 0}, {82, 90, 82, 240}},
      {"blue", {0, 0, 255}, {0, 0, 255}, {41, 240, 41, 110}},
      {"black then white", {0, 0, 0}, {255, 255, 255}, {16, 128, 235, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(2, 1, 3, Bgra8), dst(2, 1, 2, Bgra8);
    std::memcpy(src.At(0, 0), c.p0, 3);
    std::memcpy(src.At(1, 0), c.p1, 3);
    ASSERT_TRUE(ConvertRgbToYCbCr422(src.image, dst.image));
    EXPECT_EQ(std::vector<uint8_t>(dst.At(0, 0), dst.At(0, 0) + 4), std::vector<uint8_t>(c.expected, c.expected + 4));
  }
}

TEST(ConvertYCbCr422ToRgb, WorkedPairsIncludingWhiteAt254) {
  struct Case {
    const char* name;
    uint8_t in[4];
    uint8_t rgb[3];
  };
  const Case cases[] = {
      {"black", {16, 128, 16, 128}, {0, 0, 0}},
      {"white comes back as 254", {235, 128, 235, 128}, {254, 254, 254}},
      {"below black saturates", {0, 128, 0, 128}, {0, 0, 0}},
      {"above white saturates", {255, 128, 255, 128}, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(2, 1, 2, Bgra8), dst(2, 1, 3, Bgra8);
    std::memcpy(src.At(0, 0), c.in, 4);
    ASSERT_TRUE(ConvertYCbCr422ToRgb(src.image, dst.image));
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(std::vector<uint8_t>(dst.At(x, 0), dst.At(x, 0) + 3), std::vector<uint8_t>(c.rgb, c.rgb + 3));
  }
}

TEST(ConvertRgbToYCbCr422, OddWidthLastPixelHasItsOwnCbAndNoCr) {
  for (int width : {1, 3}) {
    SCOPED_TRACE(width);
    TestImage src(width, 2, 3, Bgra8), dst(width, 2, 2, Bgra8);
    src.Fill({255, 0, 0});
    ASSERT_TRUE(ConvertRgbToYCbCr422(src.image, dst.image));
    const uint8_t* last = dst.At(width - 1, 1);
    EXPECT_EQ(last[0], 82);
    EXPECT_EQ(last[1], (-9699 * 255 + 8421376) >> 16);
    EXPECT_TRUE(dst.PaddingIntact()) << "the missing Cr byte is not written";
  }
}

TEST(ConvertYCbCr422ToRgb, OddWidthLastPixelBorrowsCrAndWidthOneIsNeutral) {
  // Width 3: the last pixel takes its own Y, the byte after it as Cb and the
  // Cr of the pair before it.
  TestImage src3(3, 1, 2, Bgra8), dst3(3, 1, 3, Bgra8);
  const uint8_t row[6] = {16, 128, 16, 240, 126, 128};
  std::memcpy(src3.At(0, 0), row, 6);
  ASSERT_TRUE(ConvertYCbCr422ToRgb(src3.image, dst3.image));
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  const int y = 126, cb = 128, cr = 240;
  EXPECT_EQ(dst3.At(2, 0)[0], clamp((76284 * y + 104595 * cr - 14608761) >> 16));
  EXPECT_EQ(dst3.At(2, 0)[1], clamp((76284 * y - 53281 * cr - 25690 * cb + 8887730) >> 16));
  EXPECT_EQ(dst3.At(2, 0)[2], clamp((76284 * y + 132186 * cb - 18140365) >> 16));
  EXPECT_TRUE(dst3.PaddingIntact());

  // Width 1: no pair before it, so no red difference: a grey pixel.
  TestImage src1(1, 1, 2, Bgra8), dst1(1, 1, 3, Bgra8);
  const uint8_t one[2] = {126, 128};
  std::memcpy(src1.At(0, 0), one, 2);
  ASSERT_TRUE(ConvertYCbCr422ToRgb(src1.image, dst1.image));
  const int grey = (76284 * 126 + 104595 * 128 - 14608761) >> 16;
  EXPECT_EQ(dst1.At(0, 0)[0], grey);
  EXPECT_TRUE(dst1.PaddingIntact());
}

TEST(ConvertYCbCr422, RefuseNullImagesAndLayoutsThatDoNotFit) {
  struct Case {
    const char* name;
    int rgbBpp, packedBpp;
  };
  const Case cases[] = {{"4-byte RGB side", 4, 2}, {"1-byte packed side", 3, 1}, {"1-byte RGB side", 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage rgb(4, 2, c.rgbBpp, Bgra8), packed(4, 2, c.packedBpp, Bgra8);
    const std::vector<uint8_t> rgbBefore = rgb.Bytes(), packedBefore = packed.Bytes();
    EXPECT_FALSE(ConvertRgbToYCbCr422(rgb.image, packed.image));
    EXPECT_FALSE(ConvertYCbCr422ToRgb(packed.image, rgb.image));
    EXPECT_EQ(rgb.Bytes(), rgbBefore);
    EXPECT_EQ(packed.Bytes(), packedBefore);
  }
  CImageBuffer empty;
  TestImage packed(2, 1, 2, Bgra8);
  EXPECT_FALSE(ConvertRgbToYCbCr422(empty, packed.image));
  EXPECT_FALSE(ConvertYCbCr422ToRgb(packed.image, empty));
}

// ---- HSV ----

struct HsvCase {
  const char* name;
  float b, g, r;
  float h, s, v;
};

const HsvCase kHsvCases[] = {
    {"blue", 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {"green", 0.0f, 1.0f, 0.0f, 120.0f / 360.0f, 1.0f, 1.0f},
    {"red", 0.0f, 0.0f, 1.0f, 240.0f / 360.0f, 1.0f, 1.0f},
    {"cyan", 1.0f, 1.0f, 0.0f, 60.0f / 360.0f, 1.0f, 1.0f},
    {"magenta", 1.0f, 0.0f, 1.0f, 300.0f / 360.0f, 1.0f, 1.0f},
    {"dark red", 0.0f, 0.0f, 0.5f, 240.0f / 360.0f, 1.0f, 0.5f},
    {"grey", 0.4f, 0.4f, 0.4f, 0.0f, 0.0f, 0.4f},
    {"black", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

TEST(ConvertRgbToHsv, FloatHueCountedFromBlueAndBack) {
  for (int format : {Bgra32f, Argb32f}) {
    for (const auto& c : kHsvCases) {
      SCOPED_TRACE(std::string(c.name) + (format == Bgra32f ? " Bgra32f" : " Argb32f"));
      TestImage src(2, 1, 16, format), hsv(2, 1, 16, format), back(2, 1, 16, format);
      if (format == Bgra32f) {
        src.FillF({c.b, c.g, c.r, 0.25f});
      } else {
        src.FillF({0.25f, c.r, c.g, c.b});
      }
      ASSERT_TRUE(ConvertRgbToHsv(src.image, hsv.image));
      const float* p = hsv.AtF(1, 0);
      EXPECT_NEAR(p[0], c.h, 1e-6);
      EXPECT_NEAR(p[1], c.s, 1e-6);
      EXPECT_NEAR(p[2], c.v, 1e-6);
      EXPECT_EQ(p[3], 0.25f) << "alpha moves to channel 3";
      ASSERT_TRUE(ConvertHsvToRgb(hsv.image, back.image));
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(back.AtF(1, 0)[i], src.AtF(1, 0)[i], 1e-6) << i;
    }
  }
}

TEST(ConvertHsvToRgb, HuesOutsideTheCircleGiveBlack) {
  TestImage hsv(3, 1, 16, Bgra32f), rgb(3, 1, 16, Bgra32f);
  const float px[3][4] = {{-0.2f, 1.0f, 1.0f, 0.5f}, {1.9f, 1.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 0.5f}};
  for (int x = 0; x < 3; ++x) std::memcpy(hsv.AtF(x, 0), px[x], sizeof px[x]);
  ASSERT_TRUE(ConvertHsvToRgb(hsv.image, rgb.image));
  for (int x = 0; x < 2; ++x) {
    EXPECT_EQ(rgb.AtF(x, 0)[0], 0.0f);
    EXPECT_EQ(rgb.AtF(x, 0)[1], 0.0f);
    EXPECT_EQ(rgb.AtF(x, 0)[2], 0.0f);
    EXPECT_EQ(rgb.AtF(x, 0)[3], 0.5f);
  }
  // H = 1 is 360 degrees, wrapped to 0: blue.
  EXPECT_NEAR(rgb.AtF(2, 0)[0], 1.0f, 1e-6);
  EXPECT_NEAR(rgb.AtF(2, 0)[2], 0.0f, 1e-6);
}

TEST(ConvertRgbToHsv, EightBitRoundsForBgraAndTruncatesForArgb) {
  struct Case {
    const char* name;
    int format;
    uint8_t b, g, r, a;
    uint8_t h, s, v;
  };
  const Case cases[] = {
      {"Bgra8 blue", Bgra8, 255, 0, 0, 9, 0, 255, 255},
      {"Bgra8 red", Bgra8, 0, 0, 255, 9, 170, 255, 255},
      {"Bgra8 green", Bgra8, 0, 255, 0, 9, 85, 255, 255},
      {"Bgra8 grey", Bgra8, 77, 77, 77, 9, 0, 0, 77},
      // S is exactly 0.5: 127.5 rounds to 128 and truncates to 127.
      {"Bgra8 pale", Bgra8, 100, 100, 200, 9, 170, 128, 200},
      {"Argb8 pale", Argb8, 100, 100, 200, 9, 170, 127, 200},
      {"Argb8 red", Argb8, 0, 0, 255, 9, 170, 255, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(2, 2, 4, c.format), dst(2, 2, 4, c.format);
    if (c.format == Bgra8) {
      src.Fill({c.b, c.g, c.r, c.a});
    } else {
      src.Fill({c.a, c.r, c.g, c.b});
    }
    ASSERT_TRUE(ConvertRgbToHsv(src.image, dst.image));
    const uint8_t* p = dst.At(1, 1);
    EXPECT_EQ(p[0], c.h);
    EXPECT_EQ(p[1], c.s);
    EXPECT_EQ(p[2], c.v);
    EXPECT_EQ(p[3], c.a);
  }
}

TEST(ConvertHsvToRgb, EightBitRoundTripKeepsPrimariesAndAlpha) {
  for (int format : {Bgra8, Argb8}) {
    SCOPED_TRACE(format);
    TestImage src(3, 1, 4, format), hsv(3, 1, 4, format), back(3, 1, 4, format);
    const uint8_t bgra[3][4] = {{255, 0, 0, 10}, {0, 255, 0, 20}, {0, 0, 255, 30}};
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = src.At(x, 0);
      if (format == Bgra8) {
        std::memcpy(p, bgra[x], 4);
      } else {
        p[0] = bgra[x][3], p[1] = bgra[x][2], p[2] = bgra[x][1], p[3] = bgra[x][0];
      }
    }
    ASSERT_TRUE(ConvertRgbToHsv(src.image, hsv.image));
    ASSERT_TRUE(ConvertHsvToRgb(hsv.image, back.image));
    EXPECT_EQ(back.Bytes(), src.Bytes());
  }
}

TEST(ConvertHsv, RefuseOtherFormatsAndDepthsThatDoNotFit) {
  struct Case {
    const char* name;
    int srcBpp, srcFormat, dstBpp, dstFormat;
  };
  const Case cases[] = {
      {"Gray8", 1, Gray8, 1, Gray8},
      {"Gray32f", 4, Gray32f, 4, Gray32f},
      {"8-bit into a float image", 4, Bgra8, 16, Bgra8},
      {"float into an 8-bit image", 16, Bgra32f, 4, Bgra32f},
      {"Bgra8 format with 16 bytes", 16, Bgra8, 16, Bgra8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(3, 2, c.srcBpp, c.srcFormat), dst(3, 2, c.dstBpp, c.dstFormat);
    src.FillRandom(5);
    const std::vector<uint8_t> before = dst.Bytes();
    EXPECT_FALSE(ConvertRgbToHsv(src.image, dst.image));
    EXPECT_FALSE(ConvertHsvToRgb(src.image, dst.image));
    EXPECT_EQ(dst.Bytes(), before);
  }
}

// ---- brightness and saturation ----

TEST(BuildBrightnessSaturationTwist, WeightsAndOffsets) {
  const float k = 0.9953638f;
  const ColorTwist grey = BuildBrightnessSaturationTwist(Bgra8, 0.75f, 0.0f);
  const float w[3] = {0.3086f, 0.6094f, 0.082f};
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(grey.m[c][j], k * w[j]) << c << j;
    EXPECT_FLOAT_EQ(grey.m[c][3], k * 128.0f);
  }
  const ColorTwist same = BuildBrightnessSaturationTwist(Bgra32f, 0.25f, 0.5f);
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(same.m[c][j], c == j ? k : 0.0f, 1e-5) << c << j;
    EXPECT_FLOAT_EQ(same.m[c][3], k * -0.5f);
  }
  const ColorTwist strong = BuildBrightnessSaturationTwist(Argb8, 0.5f, 1.0f);
  EXPECT_FLOAT_EQ(strong.m[0][0], k * (-2.0f * w[0] + 3.0f));
  EXPECT_FLOAT_EQ(strong.m[0][1], k * (-2.0f * w[1]));
  EXPECT_FLOAT_EQ(strong.m[2][3], 0.0f);
}

// The brightness offset is 2b - 1 for the four-channel float formats and
// 512b - 256 for every other code, Gray32f included.
TEST(BuildBrightnessSaturationTwist, OffsetScaleForEveryFormat) {
  const float k = 0.9953638f;
  struct Case {
    int format;
    float offset;  // at brightness 0.75
  };
  const Case cases[] = {{Bgra8, 128.0f}, {Argb8, 128.0f},   {Bgra32f, 0.5f}, {Argb32f, 0.5f},
                        {Gray8, 128.0f}, {Gray32f, 128.0f}, {2, 128.0f},     {5, 128.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(BuildBrightnessSaturationTwist(c.format, 0.75f, 0.5f).m[1][3], k * c.offset) << c.format;
  }
}

TEST(AdjustBrightnessSaturation, EightBitWorkedValues) {
  struct Case {
    const char* name;
    int format;
    float brightness, saturation;
    uint8_t b, g, r;
    int eb, eg, er;
  };
  const float k = 0.9953638f;
  auto grey = [&](int b, int g, int r, float bright) {
    return static_cast<int>(std::lround(k * (0.3086 * b + 0.6094 * g + 0.082 * r + (512.0 * bright - 256.0))));
  };
  const int g1 = grey(200, 100, 40, 0.5f), g2 = grey(10, 20, 250, 0.6f);
  const Case cases[] = {
      {"Bgra8 white", Bgra8, 0.5f, 0.5f, 255, 255, 255, 254, 254, 254},
      {"Argb8 white", Argb8, 0.5f, 0.5f, 255, 255, 255, 254, 254, 254},
      {"Bgra8 grey of blue-weighted luma", Bgra8, 0.5f, 0.0f, 200, 100, 40, g1, g1, g1},
      {"Argb8 grey of blue-weighted luma", Argb8, 0.6f, 0.0f, 10, 20, 250, g2, g2, g2},
      {"Bgra8 dark", Bgra8, 0.0f, 0.5f, 200, 100, 40, 0, 0, 0},
      {"Bgra8 bright", Bgra8, 1.0f, 0.5f, 200, 100, 40, 255, 255, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage src(3, 2, 4, c.format), dst(3, 2, 4, c.format);
    if (c.format == Bgra8) {
      src.Fill({c.b, c.g, c.r, 77});
    } else {
      src.Fill({77, c.r, c.g, c.b});
    }
    ASSERT_TRUE(AdjustBrightnessSaturation(src.image, dst.image, c.brightness, c.saturation, nullptr));
    const uint8_t* p = dst.At(2, 1);
    if (c.format == Bgra8) {
      EXPECT_EQ(p[0], c.eb);
      EXPECT_EQ(p[1], c.eg);
      EXPECT_EQ(p[2], c.er);
      EXPECT_EQ(p[3], 77);
    } else {
      EXPECT_EQ(p[0], 77);
      EXPECT_EQ(p[1], c.er);
      EXPECT_EQ(p[2], c.eg);
      EXPECT_EQ(p[3], c.eb);
    }
  }
}

TEST(AdjustBrightnessSaturation, FloatColoursClampedAlphaCarriedUnclamped) {
  for (int format : {Bgra32f, Argb32f}) {
    SCOPED_TRACE(format);
    TestImage src(2, 2, 16, format), dst(2, 2, 16, format);
    const int a = format == Bgra32f ? 3 : 0;
    float px[4] = {0.9f, 0.9f, 0.9f, 0.9f};
    px[a] = 1.5f;
    src.FillF({px[0], px[1], px[2], px[3]});
    ASSERT_TRUE(AdjustBrightnessSaturation(src.image, dst.image, 1.0f, 0.5f, nullptr));
    const float* p = dst.AtF(1, 1);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(p[ch], ch == a ? 1.5f : 1.0f) << ch;
    ASSERT_TRUE(AdjustBrightnessSaturation(src.image, dst.image, 0.5f, 0.5f, nullptr));
    for (int ch = 0; ch < 4; ++ch) {
      if (ch != a) {
        EXPECT_NEAR(dst.AtF(0, 0)[ch], 0.9f * 0.9953638f, 1e-5);
      }
    }
  }
}

TEST(AdjustBrightnessSaturation, AlphaFirstImagesNeedNoWorkMemory) {
  // The alpha-first layouts are twisted in place of their channel order, so
  // an allocator that refuses everything changes nothing: every colour
  // channel is processed and the result is true.
  RefusingHost host;
  MemoryAllocator refusing(&host);
  for (int format : {Argb8, Argb32f}) {
    SCOPED_TRACE(format);
    const int bpp = format == Argb8 ? 4 : 16;
    TestImage src(5, 3, bpp, format), want(5, 3, bpp, format), got(5, 3, bpp, format);
    if (bpp == 4) {
      src.FillRandom(21);
    } else {
      src.FillRandomFloat(21);
    }
    ASSERT_TRUE(AdjustBrightnessSaturation(src.image, want.image, 0.7f, 0.2f, nullptr));
    ASSERT_TRUE(AdjustBrightnessSaturation(src.image, got.image, 0.7f, 0.2f, &refusing));
    EXPECT_EQ(got.Bytes(), want.Bytes());
  }
}

TEST(AdjustBrightnessSaturation, OtherFormatsAreCopied) {
  TestImage gray(4, 3, 1, Gray8), grayOut(4, 3, 1, Gray8);
  gray.FillRandom(22);
  EXPECT_TRUE(AdjustBrightnessSaturation(gray.image, grayOut.image, 0.9f, 0.1f, nullptr));
  EXPECT_EQ(grayOut.Bytes(), gray.Bytes());
  TestImage grayF(4, 3, 4, Gray32f), grayFOut(4, 3, 4, Gray32f);
  grayF.FillRandomFloat(23);
  EXPECT_TRUE(AdjustBrightnessSaturation(grayF.image, grayFOut.image, 0.9f, 0.1f, nullptr));
  EXPECT_EQ(grayFOut.Bytes(), grayF.Bytes());
}

TEST(AdjustBrightnessSaturation, RefusesDepthsThatDoNotFit) {
  TestImage src(3, 2, 4, Bgra8), dst(3, 2, 16, Bgra32f);
  src.FillRandom(8);
  const std::vector<uint8_t> before = dst.Bytes();
  EXPECT_FALSE(AdjustBrightnessSaturation(src.image, dst.image, 0.5f, 0.5f, nullptr));
  EXPECT_EQ(dst.Bytes(), before);
}

// ---- fast kernels against the reference ----

struct KernelRun {
  std::string name;
  int srcBpp, srcFormat, dstBpp, dstFormat;
  std::function<bool(const CImageBuffer&, CImageBuffer&)> op;
  bool floatSource;
};

std::vector<KernelRun> AllColorRuns() {
  std::vector<KernelRun> runs;
  auto add = [&](std::string name, int sb, int sf, int db, int df,
                 std::function<bool(const CImageBuffer&, CImageBuffer&)> op, bool floatSource) {
    runs.push_back({std::move(name), sb, sf, db, df, std::move(op), floatSource});
  };
  add("gray Bgra8", 4, Bgra8, 1, Gray8, ConvertToGray, false);
  add("gray Argb8", 4, Argb8, 1, Gray8, ConvertToGray, false);
  add("gray RGB", 3, Bgra8, 1, Gray8, ConvertToGray, false);
  add("gray Bgra32f", 16, Bgra32f, 4, Gray32f, ConvertToGray, true);
  add("gray Argb32f", 16, Argb32f, 4, Gray32f, ConvertToGray, true);
  add("to YCbCr", 16, Argb32f, 16, Argb32f, ConvertRgbToYCbCr, true);
  add("from YCbCr", 16, Argb32f, 16, Argb32f, ConvertYCbCrToRgb, true);
  add("to 422", 3, Bgra8, 2, Bgra8, ConvertRgbToYCbCr422, false);
  add("from 422", 2, Bgra8, 3, Bgra8, ConvertYCbCr422ToRgb, false);
  for (int f : {Bgra8, Argb8}) {
    add("to HSV 8-bit " + std::to_string(f), 4, f, 4, f, ConvertRgbToHsv, false);
    add("from HSV 8-bit " + std::to_string(f), 4, f, 4, f, ConvertHsvToRgb, false);
  }
  for (int f : {Bgra32f, Argb32f}) {
    add("to HSV float " + std::to_string(f), 16, f, 16, f, ConvertRgbToHsv, true);
    add("from HSV float " + std::to_string(f), 16, f, 16, f, ConvertHsvToRgb, true);
  }
  for (int f : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    const int bpp = (f == Bgra8 || f == Argb8) ? 4 : 16;
    for (float sat : {0.0f, 0.5f, 0.8f}) {
      add(
          "twist " + std::to_string(f) + " s" + std::to_string(sat), bpp, f, bpp, f,
          [sat](const CImageBuffer& s, CImageBuffer& d) {
            return AdjustBrightnessSaturation(s, d, 0.6f, sat, nullptr);
          },
          bpp == 16);
    }
  }
  return runs;
}

// Floats in steps of 1/8 (plenty of equal components) spread a little past
// the nominal range.
void FillColourFloats(TestImage& image, uint32_t seed, int width, int height) {
  image.FillRandom(seed);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.At(0, y);
    std::vector<float> values(static_cast<size_t>(width) * 4);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(row[4 * i] % 11) / 8.0f - 0.125f;
    std::memcpy(row, values.data(), values.size() * sizeof(float));
  }
}

// ---- every level against the reference ----

struct ColorLevels {
  static const KernelFamilyBase& Family() { return g_color; }
  static std::vector<kerneltest::LevelCase> Cases();
};

std::vector<kerneltest::LevelCase> ColorLevels::Cases() {
  std::vector<kerneltest::LevelCase> cases;
  // Rows of three, every width around the vector sizes, both ways up; the
  // result is the destination's storage, then whether the operation
  // succeeded.
  std::vector<kerneltest::Shape> shapes;
  for (int width : {1, 2, 3, 7, 9, 10, 11, 17, 33, 40, 67}) {
    shapes.push_back({width, 3, false});
    shapes.push_back({width, 3, true});
  }
  for (const KernelRun& run : AllColorRuns()) {
    cases.push_back({run.name,
                     [run](const kerneltest::Shape& shape, uint32_t seed) {
                       TestImage src(shape.width, shape.height, run.srcBpp, run.srcFormat, shape.negativeStride);
                       if (run.floatSource) {
                         FillColourFloats(src, seed, shape.width, shape.height);
                       } else {
                         src.FillRandom(seed);
                       }
                       TestImage dst(shape.width, shape.height, run.dstBpp, run.dstFormat, shape.negativeStride);
                       dst.FillRandom(99);
                       const bool ok = run.op(src.image, dst.image);
                       EXPECT_TRUE(ok) << run.name;
                       std::vector<uint8_t> out = dst.Bytes();
                       out.push_back(static_cast<uint8_t>(ok));
                       return out;
                     },
                     0, shapes});
  }
  // Every hue byte against a grid of saturations and values, in both
  // directions and both layouts.
  for (int format : {Bgra8, Argb8}) {
    for (bool forward : {false, true}) {
      cases.push_back({std::string(forward ? "to HSV" : "from HSV") + " every hue " + std::to_string(format),
                       [=](const kerneltest::Shape& shape, uint32_t) {
                         TestImage src(shape.width, shape.height, 4, format), dst(shape.width, shape.height, 4, format);
                         for (int y = 0; y < shape.height; ++y)
                           for (int x = 0; x < shape.width; ++x) {
                             uint8_t* p = src.At(x, y);
                             p[0] = static_cast<uint8_t>(x / 16), p[1] = static_cast<uint8_t>(17 * (x % 16)),
                             p[2] = static_cast<uint8_t>(17 * y);
                             p[3] = static_cast<uint8_t>(x + y);
                           }
                         EXPECT_TRUE(forward ? ConvertRgbToHsv(src.image, dst.image)
                                             : ConvertHsvToRgb(src.image, dst.image));
                         return dst.Bytes();
                       },
                       0,
                       {{256 * 16, 16, false}}});
    }
  }
  return cases;
}

INSTANTIATE_TYPED_TEST_SUITE_P(Color, KernelLevels, ColorLevels);

}  // namespace
