#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "library/image/KernelSupport.h"
#include "library/image/PixelFacts.h"

namespace {

// Every code 0..8 (2, 5 and 8 name no format) and codes outside them.
TEST(PixelFacts, AnswerForEveryFormatCode) {
  const struct {
    int format;
    bool known, isFloat;
    int channels, bytes, alpha;
    bool alphaFirst;
  } rows[] = {
      {Bgra8, true, false, 4, 4, 3, false},     {Argb8, true, false, 4, 4, 0, true},
      {2, false, false, 0, 0, 3, false},        {Bgra32f, true, true, 4, 16, 3, false},
      {Argb32f, true, true, 4, 16, 0, true},    {5, false, false, 0, 0, 3, false},
      {Gray8, true, false, 1, 1, 3, false},     {Gray32f, true, true, 1, 4, 3, false},
      {8, false, false, 0, 0, 3, false},        {-1, false, false, 0, 0, 3, false},
      {0x7FFFFFFF, false, false, 0, 0, 3, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(IsKnownFormat(r.format), r.known) << r.format;
    EXPECT_EQ(IsFloatFormat(r.format), r.isFloat) << r.format;
    EXPECT_EQ(ChannelsOf(r.format), r.channels) << r.format;
    EXPECT_EQ(BytesPerPixelOf(r.format), r.bytes) << r.format;
    EXPECT_EQ(AlphaChannelOf(r.format), r.alpha) << r.format;
    EXPECT_EQ(IsAlphaFirst(r.format), r.alphaFirst) << r.format;
    EXPECT_EQ(IsFourChannel8(r.format), r.channels == 4 && !r.isFloat) << r.format;
    EXPECT_EQ(IsFourChannelFloat(r.format), r.channels == 4 && r.isFloat) << r.format;
    EXPECT_EQ(IsOneChannel(r.format), r.channels == 1) << r.format;
    // The operations' layout checks go by the same answer and the pixel size.
    CImageBuffer im;
    im.format = r.format;
    im.bytesPerPixel = r.bytes;
    EXPECT_EQ(kernels::IsByte4(im), r.channels == 4 && !r.isFloat) << r.format;
    EXPECT_EQ(kernels::IsFloat4(im), r.channels == 4 && r.isFloat) << r.format;
    EXPECT_EQ(kernels::IsGray32f(im), r.format == Gray32f) << r.format;
  }
  // A view whose pixel size does not fit its format is not of that layout.
  CImageBuffer odd;
  odd.format = Bgra32f;
  odd.bytesPerPixel = 4;
  EXPECT_FALSE(kernels::IsFloat4(odd));
  odd.format = Bgra8;
  odd.bytesPerPixel = 16;
  EXPECT_FALSE(kernels::IsByte4(odd));
}

TEST(PixelFacts, RolesAndOrdersAgree) {
  for (int format : {Bgra8, Bgra32f}) {
    const ChannelRoles r = RolesOf(format);
    EXPECT_EQ((std::array{r.b, r.g, r.r, r.a}), (std::array{BgraOrder::B, BgraOrder::G, BgraOrder::R, BgraOrder::A}));
  }
  for (int format : {Argb8, Argb32f}) {
    const ChannelRoles r = RolesOf(format);
    EXPECT_EQ((std::array{r.b, r.g, r.r, r.a}), (std::array{ArgbOrder::B, ArgbOrder::G, ArgbOrder::R, ArgbOrder::A}));
  }
  EXPECT_EQ(BgraOrder::FirstColor, 0);
  EXPECT_EQ(ArgbOrder::FirstColor, 1);
}

TEST(PixelFacts, ClampsAndConversions) {
  const struct {
    int64_t in;
    uint8_t out;
  } bytes[] = {{-1000000000000, 0}, {-1, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {1000000000000, 255}};
  for (const auto& b : bytes) EXPECT_EQ(ClampByte(b.in), b.out) << b.in;

  EXPECT_EQ(ClampFloat(-0.5f), 0.0f);
  EXPECT_EQ(ClampFloat(0.25f), 0.25f);
  EXPECT_EQ(ClampFloat(1.5f), 1.0f);
  EXPECT_EQ(ClampFloat(NAN), 0.0f);
  EXPECT_EQ(ClampFloat(NAN, -2.0f, 2.0f), -2.0f);
  EXPECT_EQ(ClampFloat(INFINITY, -2.0f, 2.0f), 2.0f);

  // byte(f): clamp, times 255, plus 0.5, truncated.
  const struct {
    float in;
    uint8_t out;
  } floats[] = {{-0.2f, 0}, {0.5f, 128}, {1.0f, 255}, {1.7f, 255}, {NAN, 0}, {-INFINITY, 0}, {INFINITY, 255},
                {0.49999f / 255.0f, 0}, {0.5f / 255.0f, 1}, {254.5f / 255.0f, 255}};
  for (const auto& f : floats) EXPECT_EQ(FloatToByte(f.in), f.out) << f.in;
  EXPECT_EQ(ByteToFloat(255), 1.0f);
  EXPECT_EQ(ByteToFloat(0), 0.0f);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(FloatToByte(ByteToFloat(static_cast<uint8_t>(v))), v);

  for (uint32_t p = 0; p < 65535; ++p) ASSERT_EQ(Div255Approx(p), p / 255) << p;
}

}  // namespace
