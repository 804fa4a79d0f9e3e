#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KernelLevelTest.h"
#include "RandomImage.h"
#include "library/image/CopyKernels.h"
#include "library/image/CopyOps.h"
#include "platform/CpuFeatures.h"

namespace {

using testimage::TestImage;
using Bytes4 = std::array<uint8_t, 4>;
using Floats4 = std::array<float, 4>;

Bytes4 Px(const TestImage& im, int x, int y) {
  Bytes4 p;
  std::memcpy(p.data(), im.Pixel(x, y), 4);
  return p;
}
void SetPx(TestImage& im, int x, int y, Bytes4 p) { std::memcpy(im.Pixel(x, y), p.data(), 4); }
Floats4 Fx(const TestImage& im, int x, int y) {
  Floats4 p;
  std::memcpy(p.data(), im.Pixel(x, y), 16);
  return p;
}
void SetFx(TestImage& im, int x, int y, Floats4 p) { std::memcpy(im.Pixel(x, y), p.data(), 16); }

constexpr Bytes4 kMarked = {testimage::kMarker, testimage::kMarker, testimage::kMarker, testimage::kMarker};

// Bytes of a float's bit pattern, for comparing floats exactly.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// ---------------------------------------------------------------------------
// Copies

TEST(CopyImage, CopiesTheCommonAreaOfEachLayout) {
  struct Case {
    int format, bpp;
  } cases[] = {{Bgra8, 4}, {Argb8, 4}, {Bgra32f, 16}, {Argb32f, 16}, {Gray32f, 4}, {Gray8, 1}};
  for (const Case& c : cases) {
    TestImage src(5, 3, c.bpp, c.format);
    src.FillRandom(1);
    TestImage dst(7, 2, c.bpp, c.format);
    ASSERT_TRUE(CopyImage(src.view, dst.view)) << c.format;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 7; ++x) {
        if (x < 5) {
          EXPECT_EQ(std::memcmp(dst.Pixel(x, y), src.Pixel(x, y), c.bpp), 0) << c.format << " " << x << "," << y;
        } else {
          EXPECT_EQ(*dst.Pixel(x, y), testimage::kMarker) << c.format << ": outside the common area";
        }
      }
    }
    EXPECT_TRUE(dst.OutsideUntouched());
  }
}

TEST(CopyImage, RefusesWithoutWritingWhenTheLayoutsDoNotFit) {
  struct Case {
    int srcFormat, srcBpp, dstFormat, dstBpp;
  } cases[] = {
      {Gray8, 1, Bgra8, 4},     // one byte per pixel into four: nothing could be copied
      {Bgra32f, 16, Bgra8, 4},  // 16-byte pixels into 4-byte rows would overrun
      {Bgra8, 4, Gray8, 1},
      {Bgra8, 16, Bgra32f, 16},  // format and pixel size disagree
  };
  for (const Case& c : cases) {
    TestImage src(3, 2, c.srcBpp, c.srcFormat);
    src.FillRandom(2);
    TestImage dst(3, 2, c.dstBpp, c.dstFormat);
    const auto before = dst.Bytes();
    EXPECT_FALSE(CopyImage(src.view, dst.view)) << c.srcFormat << "->" << c.dstBpp;
    EXPECT_EQ(dst.Bytes(), before);
  }
  TestImage empty(0, 0, 4, Bgra8), dst(2, 2, 4, Bgra8);
  EXPECT_FALSE(CopyImage(empty.view, dst.view));
}

TEST(CopyRegion, PlacesTheCutRectangle) {
  struct Case {
    int srcX, srcY, width, height, dstX, dstY;
    int w, h;  // copied size
  } cases[] = {
      {0, 0, 5, 3, 0, 0, 5, 3},   {1, 1, 2, 2, 3, 0, 2, 2}, {3, 1, 10, 10, 0, 0, 2, 2},
      {0, 0, 10, 10, 4, 2, 2, 2}, {4, 2, 1, 1, 5, 3, 1, 1},
  };
  for (const Case& c : cases) {
    TestImage src(5, 3, 4, Bgra8);
    src.FillRandom(3);
    TestImage dst(6, 4, 4, Bgra8);
    ASSERT_TRUE(CopyRegion(src.view, dst.view, c.srcX, c.srcY, c.width, c.height, c.dstX, c.dstY)) << c.srcX;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= c.dstX && x < c.dstX + c.w && y >= c.dstY && y < c.dstY + c.h;
        if (inside) {
          EXPECT_EQ(Px(dst, x, y), Px(src, x - c.dstX + c.srcX, y - c.dstY + c.srcY)) << x << "," << y;
        } else {
          EXPECT_EQ(Px(dst, x, y), kMarked) << x << "," << y;
        }
      }
    }
    EXPECT_TRUE(dst.OutsideUntouched());
  }
}

TEST(CopyRegion, CopiesEveryLayoutAndRefusesBadPlacements) {
  for (auto [format, bpp] : {std::pair{Bgra32f, 16}, std::pair{Gray32f, 4}, std::pair{Gray8, 1}, std::pair{Argb8, 4}}) {
    TestImage src(4, 3, bpp, format);
    src.FillRandom(4);
    TestImage dst(4, 3, bpp, format);
    ASSERT_TRUE(CopyRegion(src.view, dst.view, 1, 1, 2, 2, 0, 0));
    EXPECT_EQ(std::memcmp(dst.Pixel(1, 1), src.Pixel(2, 2), bpp), 0);
    EXPECT_TRUE(dst.OutsideUntouched());
  }
  struct Bad {
    int srcX, srcY, width, height, dstX, dstY;
  } bad[] = {
      {4, 0, 1, 1, 0, 0},   // srcX at the width
      {0, 3, 1, 1, 0, 0},   // srcY at the height
      {0, 0, 0, 1, 0, 0},   // empty
      {-1, 0, 2, 2, 0, 0},  // negative offsets would read before the image
      {0, -1, 2, 2, 0, 0}, {0, 0, 2, 2, -1, 0}, {0, 0, 2, 2, 0, -2},
  };
  TestImage src(4, 3, 4, Bgra8);
  src.FillRandom(5);
  TestImage dst(4, 3, 4, Bgra8);
  const auto before = dst.Bytes();
  for (const Bad& b : bad) {
    EXPECT_FALSE(CopyRegion(src.view, dst.view, b.srcX, b.srcY, b.width, b.height, b.dstX, b.dstY)) << b.srcX;
  }
  TestImage wide(4, 3, 16, Bgra32f);
  EXPECT_FALSE(CopyRegion(src.view, wide.view, 0, 0, 2, 2, 0, 0));  // bytes per pixel differ
  EXPECT_EQ(dst.Bytes(), before);
}

TEST(CopyRegion, MovesRowsDownInsideOneImage) {
  TestImage im(3, 5, 4, Bgra8);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 3; ++x) SetPx(im, x, y, {uint8_t(y), uint8_t(x), 0, 0});
  }
  ASSERT_TRUE(CopyRegion(im.view, im.view, 0, 0, 3, 4, 0, 1));
  for (int y = 1; y < 5; ++y) EXPECT_EQ(Px(im, 2, y), (Bytes4{uint8_t(y - 1), 2, 0, 0})) << y;
}

// ---------------------------------------------------------------------------
// Channels

TEST(CopyChannel, CopiesBetweenFourAndOneChannels) {
  // 8-bit
  {
    TestImage bgra(3, 2, 4, Bgra8), gray(3, 2, 1, Gray8), other(3, 2, 4, Argb8);
    bgra.FillRandom(6);
    ASSERT_TRUE(CopyChannel(bgra.view, gray.view, 2, 0));
    EXPECT_EQ(*gray.Pixel(1, 1), bgra.Pixel(1, 1)[2]);
    gray.FillRandom(7);
    const Bytes4 keep = Px(bgra, 2, 0);
    ASSERT_TRUE(CopyChannel(gray.view, bgra.view, 0, 1));
    EXPECT_EQ(Px(bgra, 2, 0), (Bytes4{keep[0], *gray.Pixel(2, 0), keep[2], keep[3]}));
    other.FillRandom(8);
    const Bytes4 before = Px(other, 0, 1);
    ASSERT_TRUE(CopyChannel(bgra.view, other.view, 3, 0));
    EXPECT_EQ(Px(other, 0, 1), (Bytes4{bgra.Pixel(0, 1)[3], before[1], before[2], before[3]}));
    EXPECT_TRUE(gray.OutsideUntouched() && bgra.OutsideUntouched() && other.OutsideUntouched());
  }
  // float
  {
    TestImage f4(3, 2, 16, Bgra32f), f1(3, 2, 4, Gray32f), g4(3, 2, 16, Argb32f);
    f4.FillRandom(9);
    ASSERT_TRUE(CopyChannel(f4.view, f1.view, 1, 0));
    EXPECT_EQ(Bits(*f1.FloatPixel(2, 1)), Bits(f4.FloatPixel(2, 1)[1]));
    f1.FillRandom(10);
    ASSERT_TRUE(CopyChannel(f1.view, f4.view, 0, 3));
    EXPECT_EQ(Bits(f4.FloatPixel(0, 0)[3]), Bits(*f1.FloatPixel(0, 0)));
    g4.FillRandom(11);
    ASSERT_TRUE(CopyChannel(f4.view, g4.view, 3, 0));
    EXPECT_EQ(Bits(g4.FloatPixel(1, 1)[0]), Bits(f4.FloatPixel(1, 1)[3]));
  }
}

TEST(CopyChannel, RefusesWithoutWriting) {
  struct Case {
    const char* what;
    int srcFormat, srcBpp, dstFormat, dstBpp, srcChannel, dstChannel;
  } cases[] = {
      {"one to one", Gray8, 1, Gray8, 1, 0, 0},
      {"float one to one", Gray32f, 4, Gray32f, 4, 0, 0},
      {"source channel 4", Bgra8, 4, Gray8, 1, 4, 0},
      {"negative source channel", Bgra8, 4, Bgra8, 4, -1, 0},
      {"destination channel 4", Gray8, 1, Bgra8, 4, 0, 4},
      {"float destination channel 7", Bgra32f, 16, Bgra32f, 16, 0, 7},
      {"8-bit into float", Bgra8, 4, Bgra32f, 16, 3, 3},
      {"float into 8-bit", Bgra32f, 16, Bgra8, 4, 3, 3},
      {"8-bit into a Gray32f", Bgra8, 4, Gray32f, 4, 3, 0},
      {"format and size disagree", Bgra32f, 4, Gray32f, 4, 0, 0},
  };
  for (const Case& c : cases) {
    TestImage src(3, 2, c.srcBpp, c.srcFormat), dst(3, 2, c.dstBpp, c.dstFormat);
    src.FillRandom(12);
    dst.FillRandom(13);
    const auto before = dst.Bytes();
    EXPECT_FALSE(CopyChannel(src.view, dst.view, c.srcChannel, c.dstChannel)) << c.what;
    EXPECT_EQ(dst.Bytes(), before) << c.what;
  }
}

TEST(CopyChannelAt, PlacesTheChannelAtAnOffsetCutToTheDestination) {
  // 4 -> 1: source pixel (i, j) lands on (x + i, y + j)
  TestImage src(3, 2, 4, Bgra8), gray(5, 4, 1, Gray8);
  src.FillRandom(14);
  ASSERT_TRUE(CopyChannelAt(src.view, gray.view, 1, 2, 1));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 2 && y >= 1 && y < 3;
      EXPECT_EQ(*gray.Pixel(x, y), inside ? src.Pixel(x - 2, y - 1)[1] : testimage::kMarker) << x << "," << y;
    }
  }
  EXPECT_TRUE(gray.OutsideUntouched());

  // The offset carries the rectangle past the right and bottom edges: cut.
  TestImage small(3, 2, 1, Gray8);
  small.FillRandom(15);
  TestImage big(4, 3, 4, Bgra8);
  ASSERT_TRUE(CopyChannelAt(small.view, big.view, 3, 2, 2));
  EXPECT_EQ(big.Pixel(2, 2)[3], *small.Pixel(0, 0));
  EXPECT_EQ(big.Pixel(3, 2)[3], *small.Pixel(1, 0));
  EXPECT_EQ(big.Pixel(3, 2)[0], testimage::kMarker);
  EXPECT_TRUE(big.OutsideUntouched());

  // Float 1 -> 4.
  TestImage f1(2, 2, 4, Gray32f), f4(3, 3, 16, Argb32f);
  f1.FillRandom(16);
  ASSERT_TRUE(CopyChannelAt(f1.view, f4.view, 0, 1, 1));
  EXPECT_EQ(Bits(f4.FloatPixel(2, 2)[0]), Bits(*f1.FloatPixel(1, 1)));
  EXPECT_TRUE(f4.OutsideUntouched());
}

TEST(CopyChannelAt, RefusesBadArgumentsWithoutWriting) {
  TestImage src(3, 2, 4, Bgra8), gray(5, 4, 1, Gray8), bgra(5, 4, 4, Bgra8);
  src.FillRandom(17);
  const auto before = gray.Bytes();
  EXPECT_FALSE(CopyChannelAt(src.view, gray.view, 4, 0, 0));
  EXPECT_FALSE(CopyChannelAt(src.view, gray.view, -1, 0, 0));
  EXPECT_FALSE(CopyChannelAt(src.view, gray.view, 0, -1, 0));
  EXPECT_FALSE(CopyChannelAt(src.view, gray.view, 0, 0, -1));
  EXPECT_FALSE(CopyChannelAt(src.view, gray.view, 0, 5, 0));  // nothing left inside
  EXPECT_EQ(gray.Bytes(), before);
  EXPECT_FALSE(CopyChannelAt(src.view, bgra.view, 0, 0, 0));  // 4 -> 4 is not this operation's
}

TEST(SetChannel, WritesOneChannelOfEveryPixel) {
  TestImage bgra(3, 2, 4, Bgra8);
  bgra.FillRandom(18);
  const Bytes4 before = Px(bgra, 1, 1);
  ASSERT_TRUE(SetChannel(bgra.view, 3, 7));
  EXPECT_EQ(Px(bgra, 1, 1), (Bytes4{before[0], before[1], before[2], 7}));
  EXPECT_TRUE(bgra.OutsideUntouched());

  TestImage argbf(3, 2, 16, Argb32f);
  argbf.FillRandom(19);
  ASSERT_TRUE(SetChannel(argbf.view, 0, 128));
  EXPECT_FLOAT_EQ(argbf.FloatPixel(2, 1)[0], 0.50196081f);
  EXPECT_EQ(Bits(argbf.FloatPixel(0, 0)[0]), Bits(128.0f * (1.0f / 255.0f)));

  TestImage gray(3, 2, 1, Gray8);
  EXPECT_FALSE(SetChannel(gray.view, 0, 1));
  EXPECT_FALSE(SetChannel(bgra.view, 4, 1));
  EXPECT_FALSE(SetChannel(bgra.view, -1, 1));
}

TEST(InvertChannel, InvertsOneChannelAndNothingBeyondTheRow) {
  struct Case {
    int format, bpp, channel;
  } cases[] = {{Bgra8, 4, 1}, {Argb8, 4, 0}, {Gray8, 1, 0}, {Bgra32f, 16, 2}, {Argb32f, 16, 3}, {Gray32f, 4, 0}};
  for (const Case& c : cases) {
    TestImage im(3, 2, c.bpp, c.format), orig(3, 2, c.bpp, c.format);
    im.FillRandom(20);
    orig.FillRandom(20);
    ASSERT_TRUE(InvertChannel(im.view, c.channel)) << c.format;
    const bool isFloat = c.bpp == 16 || c.format == Gray32f;
    const int channels = (c.bpp == 1 || c.format == Gray32f) ? 1 : 4;
    for (int ch = 0; ch < channels; ++ch) {
      const bool inverted = channels == 1 || ch == c.channel;
      if (isFloat) {
        float v = orig.FloatPixel(2, 1)[ch];
        EXPECT_EQ(Bits(im.FloatPixel(2, 1)[ch]), Bits(inverted ? 1.0f - v : v)) << c.format << " ch " << ch;
      } else {
        uint8_t v = orig.Pixel(2, 1)[ch];
        EXPECT_EQ(im.Pixel(2, 1)[ch], inverted ? 255 - v : v) << c.format << " ch " << ch;
      }
    }
    // The padding after each row may be a neighbouring picture's pixels.
    EXPECT_TRUE(im.OutsideUntouched()) << c.format;
  }
}

TEST(InvertChannel, RefusesChannelsOutsideThePixel) {
  for (auto [format, bpp] : {std::pair{Bgra8, 4}, std::pair{Bgra32f, 16}}) {
    TestImage im(3, 2, bpp, format);
    im.FillRandom(21);
    const auto before = im.Bytes();
    EXPECT_FALSE(InvertChannel(im.view, 4));
    EXPECT_FALSE(InvertChannel(im.view, -1));
    EXPECT_EQ(im.Bytes(), before);
  }
  TestImage odd(3, 2, 3, Bgra8);
  EXPECT_FALSE(InvertChannel(odd.view, 0));
}

TEST(InvertImage, InvertsEveryChannelIncludingAlpha) {
  TestImage src(3, 2, 4, Bgra8), dst(4, 1, 4, Bgra8);
  SetPx(src, 0, 0, {0, 10, 200, 255});
  ASSERT_TRUE(InvertImage(src.view, dst.view));
  EXPECT_EQ(Px(dst, 0, 0), (Bytes4{255, 245, 55, 0}));
  EXPECT_EQ(Px(dst, 3, 0), kMarked);
  EXPECT_TRUE(dst.OutsideUntouched());

  TestImage fs(2, 1, 16, Argb32f), fd(2, 1, 16, Argb32f);
  SetFx(fs, 1, 0, {1.0f, 0.25f, -0.5f, 0.0f});
  ASSERT_TRUE(InvertImage(fs.view, fd.view));
  EXPECT_EQ(Fx(fd, 1, 0), (Floats4{0.0f, 0.75f, 1.5f, 1.0f}));

  TestImage g(2, 1, 1, Gray8), gd(2, 1, 1, Gray8);
  *g.Pixel(1, 0) = 3;
  ASSERT_TRUE(InvertImage(g.view, gd.view));
  EXPECT_EQ(*gd.Pixel(1, 0), 252);

  // A one-byte source into four-byte pixels would read past its rows.
  TestImage wide(2, 1, 4, Bgra8);
  const auto before = wide.Bytes();
  EXPECT_FALSE(InvertImage(g.view, wide.view));
  EXPECT_EQ(wide.Bytes(), before);
}

TEST(FillImage, WritesTheColourInEachChannelOrder) {
  const uint32_t colour = 0x80FF0010;  // A 128, R 255, G 0, B 16
  TestImage bgra(3, 2, 4, Bgra8), argb(3, 2, 4, Argb8), gray(3, 2, 1, Gray8);
  ASSERT_TRUE(FillImage(bgra.view, colour));
  ASSERT_TRUE(FillImage(argb.view, colour));
  ASSERT_TRUE(FillImage(gray.view, colour));
  EXPECT_EQ(Px(bgra, 2, 1), (Bytes4{16, 0, 255, 128}));
  EXPECT_EQ(Px(argb, 2, 1), (Bytes4{128, 255, 0, 16}));
  EXPECT_EQ(*gray.Pixel(2, 1), 16);

  TestImage argbf(3, 2, 16, Argb32f), bgraf(3, 2, 16, Bgra32f), grayf(3, 2, 4, Gray32f);
  ASSERT_TRUE(FillImage(argbf.view, 0x80FF0000));
  ASSERT_TRUE(FillImage(bgraf.view, colour));
  ASSERT_TRUE(FillImage(grayf.view, colour));
  const float f128 = 128.0f * (1.0f / 255.0f), f16 = 16.0f * (1.0f / 255.0f);
  EXPECT_NEAR(argbf.FloatPixel(1, 1)[0], 0.50196, 1e-5);
  EXPECT_EQ(Fx(argbf, 1, 1), (Floats4{f128, 1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Fx(bgraf, 0, 0), (Floats4{f16, 0.0f, 1.0f, f128}));
  EXPECT_EQ(*grayf.FloatPixel(2, 1), f16);
  for (TestImage* im : {&bgra, &argb, &gray, &argbf, &bgraf, &grayf}) EXPECT_TRUE(im->OutsideUntouched());

  TestImage odd(2, 2, 3, Bgra8), mixed(2, 2, 16, Bgra8);
  EXPECT_FALSE(FillImage(odd.view, colour));
  EXPECT_FALSE(FillImage(mixed.view, colour));
}

// ---------------------------------------------------------------------------
// Channel order

TEST(ReverseChannels, ReversesIntoAnotherImageAndInPlace) {
  TestImage src(3, 2, 4, Bgra8), dst(2, 2, 4, Argb8);
  SetPx(src, 1, 1, {1, 2, 3, 4});
  ASSERT_TRUE(ReverseChannels(src.view, dst.view));
  EXPECT_EQ(Px(dst, 1, 1), (Bytes4{4, 3, 2, 1}));
  EXPECT_TRUE(dst.OutsideUntouched());

  // In place: the whole image, every pixel.
  TestImage im(5, 3, 4, Bgra8), orig(5, 3, 4, Bgra8);
  im.FillRandom(22);
  orig.FillRandom(22);
  ASSERT_TRUE(ReverseChannels(im.view, im.view));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      Bytes4 o = Px(orig, x, y);
      EXPECT_EQ(Px(im, x, y), (Bytes4{o[3], o[2], o[1], o[0]}));
    }
  }

  TestImage fs(2, 1, 16, Bgra32f), fd(2, 1, 16, Argb32f);
  SetFx(fs, 0, 0, {0.1f, 0.2f, 0.3f, 0.4f});
  ASSERT_TRUE(ReverseChannels(fs.view, fd.view));
  EXPECT_EQ(Fx(fd, 0, 0), (Floats4{0.4f, 0.3f, 0.2f, 0.1f}));
  ASSERT_TRUE(ReverseChannels(fd.view, fd.view));
  EXPECT_EQ(Fx(fd, 0, 0), (Floats4{0.1f, 0.2f, 0.3f, 0.4f}));

  TestImage gray(2, 1, 1, Gray8), narrow(2, 1, 4, Bgra8);
  EXPECT_FALSE(ReverseChannels(gray.view, gray.view));
  EXPECT_FALSE(ReverseChannels(fs.view, narrow.view));  // float pixels into 4-byte rows
  CImageBuffer none;
  EXPECT_FALSE(ReverseChannels(none, dst.view));
}

TEST(SwapChannelsInPlace, RearrangesByTheOrder) {
  struct Case {
    int order[4];
    Bytes4 expect;
  } cases[] = {
      {{3, 2, 1, 0}, {40, 30, 20, 10}}, {{2, 1, 0, 3}, {30, 20, 10, 40}}, {{0, 0, 0, 0}, {10, 10, 10, 10}},
      {{1, 2, 3, 0}, {20, 30, 40, 10}}, {{0, 1, 2, 3}, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    TestImage im(3, 2, 4, Argb8);
    im.FillPixel(Bytes4{10, 20, 30, 40}.data());
    ASSERT_TRUE(SwapChannelsInPlace(im.view, c.order));
    EXPECT_EQ(Px(im, 2, 1), c.expect) << c.order[0] << c.order[1] << c.order[2] << c.order[3];
    EXPECT_TRUE(im.OutsideUntouched());
  }
  TestImage im(3, 2, 4, Bgra8), f(3, 2, 16, Bgra32f);
  const int bad[4] = {0, 1, 4, 3}, negative[4] = {-1, 1, 2, 3}, plain[4] = {0, 1, 2, 3};
  EXPECT_FALSE(SwapChannelsInPlace(im.view, bad));
  EXPECT_FALSE(SwapChannelsInPlace(im.view, negative));
  EXPECT_FALSE(SwapChannelsInPlace(im.view, nullptr));
  EXPECT_FALSE(SwapChannelsInPlace(f.view, plain));
}

// ---------------------------------------------------------------------------
// Format conversions

TEST(ConvertPixelFormat, ConvertsEachPairOfTheTable) {
  const Bytes4 bytes = {0, 128, 255, 51};
  const float k = 1.0f / 255.0f;
  struct ToFloat {
    int from, to;
    Floats4 expect;
  } toFloat[] = {
      {Bgra8, Bgra32f, {0.0f, 128 * k, 1.0f, 51 * k}},
      {Argb8, Argb32f, {0.0f, 128 * k, 1.0f, 51 * k}},
      {Bgra8, Argb32f, {51 * k, 1.0f, 128 * k, 0.0f}},
  };
  for (const ToFloat& c : toFloat) {
    TestImage src(3, 2, 4, c.from), dst(3, 2, 16, c.to);
    src.FillPixel(bytes.data());
    ASSERT_TRUE(ConvertPixelFormat(src.view, dst.view)) << c.from << "->" << c.to;
    EXPECT_EQ(Fx(dst, 2, 1), c.expect) << c.from << "->" << c.to;
    EXPECT_EQ(dst.FloatPixel(0, 0)[2] == 1.0f || dst.FloatPixel(0, 0)[1] == 1.0f, true);
    EXPECT_TRUE(dst.OutsideUntouched());
  }

  const Floats4 floats = {-0.2f, 0.5f, 1.0f, 1.7f};
  struct ToByte {
    int from, to;
    Bytes4 expect;
  } toByte[] = {
      {Bgra32f, Bgra8, {0, 128, 255, 255}},
      {Argb32f, Argb8, {0, 128, 255, 255}},
      {Argb32f, Bgra8, {255, 255, 128, 0}},
  };
  for (const ToByte& c : toByte) {
    TestImage src(3, 2, 16, c.from), dst(3, 2, 4, c.to);
    src.FillPixel(floats.data());
    ASSERT_TRUE(ConvertPixelFormat(src.view, dst.view)) << c.from << "->" << c.to;
    EXPECT_EQ(Px(dst, 1, 1), c.expect) << c.from << "->" << c.to;
    EXPECT_TRUE(dst.OutsideUntouched());
  }

  // Same-depth pairs reverse the channels.
  TestImage b(2, 1, 4, Bgra8), a(2, 1, 4, Argb8);
  b.FillPixel(bytes.data());
  ASSERT_TRUE(ConvertPixelFormat(b.view, a.view));
  EXPECT_EQ(Px(a, 1, 0), (Bytes4{51, 255, 128, 0}));
  TestImage fb(2, 1, 16, Bgra32f), fa(2, 1, 16, Argb32f);
  fb.FillPixel(floats.data());
  ASSERT_TRUE(ConvertPixelFormat(fb.view, fa.view));
  EXPECT_EQ(Fx(fa, 0, 0), (Floats4{1.7f, 1.0f, 0.5f, -0.2f}));
}

TEST(ConvertPixelFormat, RoundsHalfUpAndClampsFloats) {
  struct Case {
    float in;
    uint8_t out;
  } cases[] = {{0.5f, 128},        {1.0f, 255},        {-0.01f, 0}, {2.0f, 255},     {127.5f / 255.0f, 128},
               {0.2f / 255.0f, 0}, {0.5f / 255.0f, 1}, {NAN, 0},    {INFINITY, 255}, {-INFINITY, 0}};
  for (const Case& c : cases) {
    TestImage src(1, 1, 16, Bgra32f), dst(1, 1, 4, Bgra8);
    const Floats4 p = {c.in, c.in, c.in, c.in};
    src.FillPixel(p.data());
    ASSERT_TRUE(ConvertPixelFormat(src.view, dst.view));
    EXPECT_EQ(Px(dst, 0, 0), (Bytes4{c.out, c.out, c.out, c.out})) << c.in;
  }
}

TEST(ConvertPixelFormat, RefusesOtherPairsAndMismatchedLayouts) {
  struct Case {
    int from, fromBpp, to, toBpp;
  } cases[] = {
      {Argb8, 4, Bgra32f, 16}, {Bgra32f, 16, Argb8, 4},  // outside the table
      {Bgra8, 4, Bgra8, 4},    {Gray8, 1, Gray32f, 4},
      {Bgra8, 4, Gray8, 1},    {Bgra8, 4, Bgra32f, 4},  // float destination with 4-byte pixels would be overrun
      {Bgra32f, 4, Bgra8, 4},
  };
  for (const Case& c : cases) {
    TestImage src(2, 2, c.fromBpp, c.from), dst(2, 2, c.toBpp, c.to);
    src.FillRandom(23);
    const auto before = dst.Bytes();
    EXPECT_FALSE(ConvertPixelFormat(src.view, dst.view)) << c.from << "->" << c.to;
    EXPECT_EQ(dst.Bytes(), before);
  }
}

TEST(ConvertBgraToRgb, DropsAlphaAndReordersAndBack) {
  TestImage bgra(3, 2, 4, Bgra8), rgb(3, 2, 3, Bgra8), back(4, 2, 4, Bgra8);
  SetPx(bgra, 2, 1, {10, 20, 30, 40});
  ASSERT_TRUE(ConvertBgraToRgb(bgra.view, rgb.view));
  const uint8_t* p = rgb.Pixel(2, 1);
  EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), (std::array<uint8_t, 3>{30, 20, 10}));
  ASSERT_TRUE(ConvertRgbToBgra(rgb.view, back.view, 99));
  EXPECT_EQ(Px(back, 2, 1), (Bytes4{10, 20, 30, 99}));
  EXPECT_EQ(Px(back, 3, 1), kMarked);
  EXPECT_TRUE(rgb.OutsideUntouched() && back.OutsideUntouched());

  // Three- and four-byte pixels must be where the conversion expects them.
  const auto before = back.Bytes();
  EXPECT_FALSE(ConvertRgbToBgra(bgra.view, back.view, 0));
  EXPECT_FALSE(ConvertBgraToRgb(bgra.view, back.view));
  EXPECT_FALSE(ConvertRgbToBgra(rgb.view, rgb.view, 0));
  EXPECT_EQ(back.Bytes(), before);
  CImageBuffer none;
  EXPECT_FALSE(ConvertBgraToRgb(none, rgb.view));
}

// ---------------------------------------------------------------------------
// Borders and clamping

TEST(CopyReplicateBorder, InPlaceRepeatsTheInnerPixels) {
  TestImage im(4, 4, 4, Bgra8);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) SetPx(im, x, y, {uint8_t(x), uint8_t(y), 7, 7});
  }
  ASSERT_TRUE(CopyReplicateBorder(im.view, im.view, 1, 1));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint8_t ix = static_cast<uint8_t>(std::clamp(x, 1, 2)), iy = static_cast<uint8_t>(std::clamp(y, 1, 2));
      EXPECT_EQ(Px(im, x, y), (Bytes4{ix, iy, 7, 7})) << x << "," << y;
    }
  }
  EXPECT_TRUE(im.OutsideUntouched());
}

TEST(CopyReplicateBorder, SurroundsTheWholeSourceInALargerImage) {
  struct Case {
    int format, bpp;
  } cases[] = {{Bgra8, 4}, {Gray8, 1}, {Bgra32f, 16}, {Gray32f, 4}};
  for (const Case& c : cases) {
    TestImage src(3, 2, c.bpp, c.format), dst(7, 5, c.bpp, c.format);
    src.FillRandom(24);
    ASSERT_TRUE(CopyReplicateBorder(src.view, dst.view, 2, 1)) << c.format;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        const int sx = std::clamp(x - 2, 0, 2), sy = std::clamp(y - 1, 0, 1);
        EXPECT_EQ(std::memcmp(dst.Pixel(x, y), src.Pixel(sx, sy), c.bpp), 0) << c.format << " " << x << "," << y;
      }
    }
    EXPECT_TRUE(dst.OutsideUntouched());
  }
  // Same size, other buffer: the inner rectangle of the source fills it all.
  TestImage src(4, 3, 4, Bgra8), dst(4, 3, 4, Bgra8);
  src.FillRandom(25);
  ASSERT_TRUE(CopyReplicateBorder(src.view, dst.view, 1, 1));
  EXPECT_EQ(Px(dst, 0, 0), Px(src, 1, 1));
  EXPECT_EQ(Px(dst, 3, 2), Px(src, 2, 1));
}

TEST(CopyReplicateBorder, RefusesRegionsThatDoNotFit) {
  struct Case {
    const char* what;
    int sw, sh, sbpp, sformat, dw, dh, dbpp, bx, by;
    bool same;
  } cases[] = {
      {"inner region empty", 4, 4, 4, Bgra8, 4, 4, 4, 2, 1, true},
      {"float inner region empty", 3, 3, 16, Bgra32f, 3, 3, 16, 1, 2, true},
      {"destination too small for region and margin", 3, 3, 4, Bgra8, 4, 6, 4, 2, 0, false},
      {"negative border", 4, 4, 4, Bgra8, 4, 4, 4, -1, 0, true},
      {"float sizes differ", 3, 3, 16, Bgra32f, 5, 5, 4, 1, 1, false},
      {"8-bit into one byte", 3, 3, 4, Bgra8, 5, 5, 1, 1, 1, false},
      {"three-byte pixels", 3, 3, 3, Bgra8, 5, 5, 3, 1, 1, false},
  };
  for (const Case& c : cases) {
    TestImage src(c.sw, c.sh, c.sbpp, c.sformat), dst(c.dw, c.dh, c.dbpp, c.sformat);
    src.FillRandom(26);
    TestImage& target = c.same ? src : dst;
    const auto before = target.Bytes();
    EXPECT_FALSE(CopyReplicateBorder(src.view, target.view, c.bx, c.by)) << c.what;
    EXPECT_EQ(target.Bytes(), before) << c.what;
  }
}

TEST(ClampFloatImage, ClampsEveryChannelOfBgra32f) {
  TestImage im(2, 2, 16, Bgra32f);
  im.FillPixel(Floats4{-0.5f, 0.25f, 1.0f, 1.3f}.data());
  ASSERT_TRUE(ClampFloatImage(im.view));
  EXPECT_EQ(Fx(im, 1, 1), (Floats4{0.0f, 0.25f, 1.0f, 1.0f}));
  EXPECT_TRUE(im.OutsideUntouched());
  TestImage argb(2, 2, 16, Argb32f), gray(2, 2, 4, Gray32f);
  EXPECT_FALSE(ClampFloatImage(argb.view));
  EXPECT_FALSE(ClampFloatImage(gray.view));
}

// ---------------------------------------------------------------------------
// Every level against the reference

struct CopyLevels {
  static const KernelFamilyBase& Family() { return kernels::g_copy; }
  static std::vector<kerneltest::LevelCase> Cases();
};

std::vector<kerneltest::LevelCase> CopyLevels::Cases() {
  std::vector<kerneltest::LevelCase> cases;
  // A source of one layout (bottom-up when the shape says so) and a
  // destination of another (the other way up), both random; the result is
  // the destination's bytes, then the source's.
  auto unary = [&](std::string what, int sf, int sb, int df, int db,
                   std::function<bool(CImageBuffer&, CImageBuffer&)> run) {
    cases.push_back({what, [=](const kerneltest::Shape& s, uint32_t seed) {
                       TestImage src(s.width, s.height, sb, sf, s.negativeStride),
                           dst(s.width, s.height, db, df, !s.negativeStride);
                       src.FillRandom(seed);
                       dst.FillRandom(seed + 1);
                       EXPECT_TRUE(run(src.view, dst.view)) << what;
                       std::vector<uint8_t> out = dst.Bytes();
                       out.insert(out.end(), src.Bytes().begin(), src.Bytes().end());
                       return out;
                     }});
  };
  for (int ch = 0; ch < 4; ++ch) {
    // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict
    // inside the standard library for "literal" + std::string.
    std::string c = " ";
    c += std::to_string(ch);
    unary("extract byte" + c, Bgra8, 4, Gray8, 1, [=](auto& a, auto& b) { return CopyChannel(a, b, ch, 0); });
    unary("insert byte" + c, Gray8, 1, Bgra8, 4, [=](auto& a, auto& b) { return CopyChannel(a, b, 0, ch); });
    unary("move byte" + c, Bgra8, 4, Argb8, 4, [=](auto& a, auto& b) { return CopyChannel(a, b, ch, 3 - ch); });
    unary("extract float" + c, Bgra32f, 16, Gray32f, 4, [=](auto& a, auto& b) { return CopyChannel(a, b, ch, 0); });
    unary("insert float" + c, Gray32f, 4, Argb32f, 16, [=](auto& a, auto& b) { return CopyChannel(a, b, 0, ch); });
    unary("move float" + c, Bgra32f, 16, Bgra32f, 16,
          [=](auto& a, auto& b) { return CopyChannel(a, b, ch, (ch + 1) % 4); });
    unary("set byte" + c, Bgra8, 4, Bgra8, 4, [=](auto& a, auto&) { return SetChannel(a, ch, 77); });
    unary("set float" + c, Bgra32f, 16, Bgra8, 4, [=](auto& a, auto&) { return SetChannel(a, ch, 77); });
    unary("invert byte channel" + c, Argb8, 4, Bgra8, 4, [=](auto& a, auto&) { return InvertChannel(a, ch); });
    unary("invert float channel" + c, Argb32f, 16, Bgra8, 4, [=](auto& a, auto&) { return InvertChannel(a, ch); });
  }
  unary("invert gray", Gray8, 1, Gray8, 1, [](auto& a, auto&) { return InvertChannel(a, 0); });
  unary("invert gray float", Gray32f, 4, Gray32f, 4, [](auto& a, auto&) { return InvertChannel(a, 0); });
  unary("invert image", Bgra8, 4, Bgra8, 4, [](auto& a, auto& b) { return InvertImage(a, b); });
  unary("invert float image", Bgra32f, 16, Bgra32f, 16, [](auto& a, auto& b) { return InvertImage(a, b); });
  unary("fill", Argb8, 4, Bgra8, 4,
        [](auto& a, auto& b) { return FillImage(a, 0x12345678) && FillImage(b, 0x9ABCDEF0); });
  unary("reverse", Bgra8, 4, Argb8, 4, [](auto& a, auto& b) { return ReverseChannels(a, b); });
  unary("reverse in place", Bgra8, 4, Argb8, 4, [](auto& a, auto&) { return ReverseChannels(a, a); });
  unary("reverse float", Argb32f, 16, Bgra32f, 16, [](auto& a, auto& b) { return ReverseChannels(a, b); });
  for (const auto& order : {std::array{2, 1, 0, 3}, std::array{3, 3, 0, 1}, std::array{1, 2, 3, 0}}) {
    unary("swap", Bgra8, 4, Bgra8, 4, [=](auto& a, auto&) { return SwapChannelsInPlace(a, order.data()); });
  }
  unary("to float", Bgra8, 4, Bgra32f, 16, [](auto& a, auto& b) { return ConvertPixelFormat(a, b); });
  unary("to float reversed", Bgra8, 4, Argb32f, 16, [](auto& a, auto& b) { return ConvertPixelFormat(a, b); });
  unary("to byte", Argb32f, 16, Argb8, 4, [](auto& a, auto& b) { return ConvertPixelFormat(a, b); });
  unary("to byte reversed", Argb32f, 16, Bgra8, 4, [](auto& a, auto& b) { return ConvertPixelFormat(a, b); });
  unary("bgra to rgb", Bgra8, 4, Bgra8, 3, [](auto& a, auto& b) { return ConvertBgraToRgb(a, b); });
  unary("rgb to bgra", Bgra8, 3, Bgra8, 4, [](auto& a, auto& b) { return ConvertRgbToBgra(a, b, 201); });
  unary("clamp", Bgra32f, 16, Bgra8, 4, [](auto& a, auto&) { return ClampFloatImage(a); });
  unary("copy", Bgra8, 4, Bgra8, 4, [](auto& a, auto& b) { return CopyImage(a, b); });
  // Border replication with margins that leave odd inner widths.
  for (auto border : {std::pair{1, 1}, std::pair{3, 2}, std::pair{9, 1}}) {
    const int bx = border.first, by = border.second;
    cases.push_back({"replicate border " + std::to_string(bx) + " " + std::to_string(by),
                     [=](const kerneltest::Shape&, uint32_t seed) {
                       TestImage src(23, 7, 4, Bgra8, true), dst(23 + 2 * bx + 3, 7 + 2 * by, 4, Bgra8);
                       src.FillRandom(seed);
                       EXPECT_TRUE(CopyReplicateBorder(src.view, dst.view, bx, by));
                       return dst.Bytes();
                     },
                     0,
                     {{23, 7, true}}});
  }
  return cases;
}

INSTANTIATE_TYPED_TEST_SUITE_P(Copy, KernelLevels, CopyLevels);

// The copy tables of every fast level this processor runs.
std::vector<const kernels::CopyKernels*> FastCopyTables() {
  std::vector<const kernels::CopyKernels*> tables;
  for (KernelLevel level : kerneltest::FastLevels(kernels::g_copy)) tables.push_back(kernels::g_copy.At(level));
  return tables;
}

// The streaming stores start at the first aligned address: every start
// offset and a spread of lengths, with and without streaming.
TEST(CopyKernelLevels, StreamingRowsMatchTheReferenceAtEveryAlignment) {
  const kernels::CopyKernels& ref = kernels::kCopyReference;
  std::vector<uint8_t> src(4096), expect(4096 + 64), got(4096 + 64);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  std::vector<float> fsrc(1024);
  for (size_t i = 0; i < fsrc.size(); ++i) fsrc[i] = static_cast<float>(i % 300) / 256.0f - 0.1f;
  alignas(64) std::array<float, 1100> fexpect, fgot;
  for (const kernels::CopyKernels* set : FastCopyTables()) {
    for (bool stream : {false, true}) {
      for (size_t offset = 0; offset < 36; ++offset) {
        for (size_t count : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{127}, size_t{129},
                             size_t{1000}, size_t{4000}}) {
          std::fill(expect.begin(), expect.end(), 0x5A);
          std::fill(got.begin(), got.end(), 0x5A);
          ref.copyBytes(src.data(), expect.data() + offset, count, false);
          set->copyBytes(src.data(), got.data() + offset, count, stream);
          ASSERT_EQ(testimage::FirstDifference(got, expect), -1) << " copy " << offset << " " << count << " " << stream;
          ref.invertBytes(src.data() + 1, expect.data() + offset, static_cast<int>(count), false);
          set->invertBytes(src.data() + 1, got.data() + offset, static_cast<int>(count), stream);
          ASSERT_EQ(testimage::FirstDifference(got, expect), -1) << " invert " << offset << " " << count << " " << stream;
          // In place.
          set->invertBytes(got.data() + offset, got.data() + offset, static_cast<int>(count), stream);
          ref.invertBytes(expect.data() + offset, expect.data() + offset, static_cast<int>(count), false);
          ASSERT_EQ(testimage::FirstDifference(got, expect), -1) << " invert in place " << offset << " " << count;
          const int pixels = static_cast<int>(count / 4);
          ref.bgraToRgb(src.data(), expect.data() + offset, pixels, false);
          set->bgraToRgb(src.data(), got.data() + offset, pixels, stream);
          ASSERT_EQ(testimage::FirstDifference(got, expect), -1) << " bgra to rgb " << offset << " " << pixels << " " << stream;
        }
      }
      // Pixel conversions at float offsets of 0..8 floats and byte offsets of 0..8 pixels.
      for (int offset = 0; offset < 9; ++offset) {
        for (int width : {0, 1, 2, 3, 7, 8, 9, 33, 200}) {
          for (bool reversed : {false, true}) {
            auto toFloatRef = reversed ? ref.byteToFloatReversed : ref.byteToFloat;
            auto toFloat = reversed ? set->byteToFloatReversed : set->byteToFloat;
            fexpect.fill(-7.0f);
            fgot.fill(-7.0f);
            toFloatRef(src.data(), fexpect.data() + offset, width, false);
            toFloat(src.data(), fgot.data() + offset, width, stream);
            ASSERT_EQ(std::memcmp(fgot.data(), fexpect.data(), sizeof(fgot)), 0)
                << " to float " << offset << " " << width << " " << reversed << " " << stream;
            auto toByteRef = reversed ? ref.floatToByteReversed : ref.floatToByte;
            auto toByte = reversed ? set->floatToByteReversed : set->floatToByte;
            std::fill(expect.begin(), expect.end(), 0x5A);
            std::fill(got.begin(), got.end(), 0x5A);
            toByteRef(fsrc.data(), expect.data() + 4 * offset, width, false);
            toByte(fsrc.data(), got.data() + 4 * offset, width, stream);
            ASSERT_EQ(testimage::FirstDifference(got, expect), -1) << " to byte " << offset << " " << width << " " << reversed;
          }
        }
      }
    }
  }
}

// NaN, infinities and the clamp edges give the same bytes in every level.
TEST(CopyKernelLevels, SpecialFloatsMatchTheReference) {
  const float specials[] = {NAN,   -NAN,          INFINITY,          -INFINITY,       0.0f,
                            -0.0f, 1.0f,          1.0000001f,        -1e-9f,          3e9f,
                            -3e9f, 0.5f / 255.0f, 0.49999f / 255.0f, 254.5f / 255.0f, 1e-40f};
  std::vector<float> row;
  for (int i = 0; i < 6; ++i) row.insert(row.end(), std::begin(specials), std::end(specials));
  const int count = static_cast<int>(row.size()) / 4 * 4;
  std::vector<float> clampExpect(row.begin(), row.begin() + count);
  std::vector<uint8_t> byteExpect(count);
  kernels::kCopyReference.clampFloats(clampExpect.data(), count);
  kernels::kCopyReference.floatToByte(row.data(), byteExpect.data(), count / 4, false);
  for (const kernels::CopyKernels* set : FastCopyTables()) {
    std::vector<float> clamped(row.begin(), row.begin() + count);
    std::vector<uint8_t> bytes(count);
    set->clampFloats(clamped.data(), count);
    set->floatToByte(row.data(), bytes.data(), count / 4, false);
    EXPECT_EQ(std::memcmp(clamped.data(), clampExpect.data(), count * sizeof(float)), 0);
    EXPECT_EQ(bytes, byteExpect);
  }
}

// Frames large enough for the operations to choose streaming stores at the
// 4 MiB threshold these sizes were chosen for.
TEST(CopyKernelLevels, LargeFramesMatchTheReference) {
  kernels::ScopedStreamingThreshold streamFrom(size_t{4} << 20);
  const int w = 1400, h = 1030;  // over 4 MiB even as three-byte pixels
  auto run = [&] {
    TestImage src(w, h, 4, Bgra8, true, 4), copy(w, h, 4, Bgra8, false, 0), inverted(w, h, 4, Bgra8),
        floats(w, h, 16, Bgra32f), back(w, h, 4, Bgra8), border(w, h, 4, Bgra8), filled(w, h, 4, Argb8),
        rgb(w, h, 3, Bgra8, false, 1);
    src.FillRandom(77);
    EXPECT_TRUE(CopyImage(src.view, copy.view));
    EXPECT_TRUE(InvertImage(src.view, inverted.view));
    EXPECT_TRUE(ConvertPixelFormat(src.view, floats.view));
    EXPECT_TRUE(ConvertPixelFormat(floats.view, back.view));
    EXPECT_TRUE(CopyReplicateBorder(src.view, border.view, 5, 3));
    EXPECT_TRUE(FillImage(filled.view, 0x12345678));
    EXPECT_TRUE(ConvertBgraToRgb(src.view, rgb.view));
    EXPECT_EQ(std::memcmp(back.Pixel(0, 0), src.Pixel(0, 0), 4), 0);  // byte -> float -> byte is exact
    std::vector<uint8_t> out;
    for (TestImage* im : {&copy, &inverted, &floats, &back, &border, &filled, &rgb}) {
      EXPECT_TRUE(im->OutsideUntouched());
      out.insert(out.end(), im->Bytes().begin(), im->Bytes().end());
    }
    return out;
  };
  std::vector<uint8_t> expected;
  {
    ScopedKernelLevel reference(KernelLevel::Reference);
    expected = run();
  }
  for (KernelLevel level : kerneltest::FastLevels(kernels::g_copy)) {
    ScopedKernelLevel bound(level);
    EXPECT_EQ(testimage::FirstDifference(run(), expected), -1) << KernelLevelName(level);
  }
}

TEST(CopyKernelBinding, ChoosesTheWidestSetTheProcessorRuns) {
  const KernelLevel saved = kernels::g_copy.Bound();
  platform::CpuFeatures none;
  kernels::g_copy.Bind(BestKernelLevel(none));
  EXPECT_EQ(std::string(KernelLevelName(kernels::g_copy.Bound())), "reference");
  EXPECT_EQ(&kernels::g_copy(), &kernels::kCopyReference);
  platform::CpuFeatures sse;
  sse.queried = sse.sse2 = sse.sse3 = sse.ssse3 = true;
  kernels::g_copy.Bind(BestKernelLevel(sse));
  EXPECT_EQ(std::string(KernelLevelName(kernels::g_copy.Bound())), "reference");
  sse.sse41 = true;
  kernels::g_copy.Bind(BestKernelLevel(sse));
  EXPECT_EQ(std::string(KernelLevelName(kernels::g_copy.Bound())), "sse4.1");
  EXPECT_EQ(&kernels::g_copy(), &kernels::kCopySse41);
  sse.avx2 = true;
  kernels::g_copy.Bind(BestKernelLevel(sse));
  EXPECT_EQ(std::string(KernelLevelName(kernels::g_copy.Bound())), "avx2");
  EXPECT_EQ(&kernels::g_copy(), &kernels::kCopyAvx2);
  kernels::g_copy.Bind(saved);
}

// The destination size from which the copies stream follows the cache.
TEST(StreamingThreshold, IsHalfTheLastLevelCacheOrFourMebibytes) {
  EXPECT_EQ(kernels::StreamingThresholdFor(size_t{32} << 20), size_t{16} << 20);
  EXPECT_EQ(kernels::StreamingThresholdFor(size_t{8} << 20), size_t{4} << 20);
  EXPECT_EQ(kernels::StreamingThresholdFor(0), size_t{4} << 20);  // the size could not be read
  EXPECT_EQ(kernels::StreamingThresholdBytes(), kernels::StreamingThresholdFor(platform::LastLevelCacheBytes()));
  {
    kernels::ScopedStreamingThreshold forced(1234);
    EXPECT_EQ(kernels::StreamingThresholdBytes(), 1234u);
  }
  EXPECT_EQ(kernels::StreamingThresholdBytes(), kernels::StreamingThresholdFor(platform::LastLevelCacheBytes()));
}

TEST(StreamingThreshold, ReadsCacheSizesAsTheKernelWritesThem) {
  const struct {
    const char* text;
    size_t bytes;
  } cases[] = {{"32768K", size_t{32} << 20}, {"512K\n", size_t{512} << 10}, {"8M", size_t{8} << 20},
               {"1G", size_t{1} << 30},       {"4096", 4096},                {"", 0},
               {"K", 0},                      {"12Q", 0},                    {"-1K", 0},
               {"99999999999999999999K", 0}};
  for (const auto& c : cases) EXPECT_EQ(platform::ParseCacheSize(c.text), c.bytes) << c.text;
}

}  // namespace
