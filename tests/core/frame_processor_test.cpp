#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "image/RandomImage.h"
#include "library/image/ColorOps.h"
#include "library/image/CopyOps.h"
#include "library/core/FrameProcessor.h"
#include "library/image/MixOps.h"

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary();

namespace {

using testimage::TestImage;
using Bytes4 = std::array<uint8_t, 4>;

Bytes4 Px(const TestImage& im, int x, int y) {
  Bytes4 p;
  std::memcpy(p.data(), im.Pixel(x, y), 4);
  return p;
}

FrameRecord Record(const TestImage& im) {
  FrameRecord r{};
  im.view.ToFrame(&r);
  return r;
}

// The same pixels described bottom-up: the last row in memory first, with a
// negative stride.
FrameRecord Reversed(const TestImage& im) {
  FrameRecord r = Record(im);
  r.data += static_cast<ptrdiff_t>(r.height - 1) * r.stride;
  r.stride = -r.stride;
  r.bottomUp = 1;
  return r;
}

class FrameProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override { fp = new FrameProcessor(); }
  void TearDown() override { EXPECT_EQ(fp->Release(), 0u); }
  FrameProcessor* fp = nullptr;
};

TEST(FrameProcessorObject, ComesFromTheLibraryWithOneReference) {
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  IFrameProcessor* fp = library->CreateFrameProcessor();
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fp->AddRef(), 2u);
  EXPECT_EQ(fp->Release(), 1u);

  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(fp->QueryInterface(IID_IFrameProcessor, &out), S_OK);
  EXPECT_EQ(out, fp);
  EXPECT_EQ(fp->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, fp);
  EXPECT_EQ(fp->Release(), 2u);
  EXPECT_EQ(fp->Release(), 1u);
  EXPECT_EQ(fp->QueryInterface(IID_IEffectLibrary, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(fp->QueryInterface(IID_IFrameProcessor, nullptr), E_FAIL);
  fp->ReservedSlot18();  // does nothing
  EXPECT_EQ(fp->Release(), 0u);
  library->Release();
}

TEST_F(FrameProcessorTest, EveryOperationRefusesMissingRecordsAndData) {
  TestImage im(3, 2, 4, Bgra8);
  FrameRecord good = Record(im), noData = good;
  noData.data = nullptr;
  const int order[4] = {0, 1, 2, 3};
  const RECT rect = {0, 0, 1, 1};
  using Op = std::function<bool(FrameRecord*, FrameRecord*)>;
  const std::pair<const char*, Op> ops[] = {
      {"Copy", [&](FrameRecord* a, FrameRecord* b) { return fp->Copy(a, b); }},
      {"Resize", [&](FrameRecord* a, FrameRecord* b) { return fp->Resize(a, b, 1); }},
      {"ReverseChannels", [&](FrameRecord* a, FrameRecord* b) { return fp->ReverseChannels(a, b); }},
      {"ConvertYCbCr422ToBgra",
       [&](FrameRecord* a, FrameRecord* b) { return fp->ConvertYCbCr422ToBgra(a, b, 255, 0); }},
      {"ConvertBgraToYCbCr422", [&](FrameRecord* a, FrameRecord* b) { return fp->ConvertBgraToYCbCr422(a, b, 0); }},
      {"SetChannel", [&](FrameRecord* a, FrameRecord*) { return fp->SetChannel(a, 0, 1); }},
      {"AlphaComposite", [&](FrameRecord* a, FrameRecord* b) { return fp->AlphaComposite(a, b, b, false); }},
      {"AlphaComposite under", [&](FrameRecord* a, FrameRecord* b) { return fp->AlphaComposite(b, b, a, false); }},
      {"SwapChannelsInPlace", [&](FrameRecord* a, FrameRecord*) { return fp->SwapChannelsInPlace(a, order); }},
      {"PremultiplyAlpha", [&](FrameRecord* a, FrameRecord*) { return fp->PremultiplyAlpha(a); }},
      {"ConvertYCbCrToRgb", [&](FrameRecord* a, FrameRecord* b) { return fp->ConvertYCbCrToRgb(a, b); }},
      {"ConvertRgbToYCbCr", [&](FrameRecord* a, FrameRecord* b) { return fp->ConvertRgbToYCbCr(a, b); }},
      {"FlipVertical", [&](FrameRecord* a, FrameRecord*) { return fp->FlipVertical(a); }},
      {"CopyFlipped", [&](FrameRecord* a, FrameRecord* b) { return fp->CopyFlipped(a, b); }},
      {"CopyChannel", [&](FrameRecord* a, FrameRecord* b) { return fp->CopyChannel(a, b, 0, 0); }},
      {"InvertChannel", [&](FrameRecord* a, FrameRecord*) { return fp->InvertChannel(a, 0); }},
      {"ResizeRect", [&](FrameRecord* a, FrameRecord* b) { return fp->ResizeRect(a, &rect, b, 1); }},
  };
  for (const auto& [name, op] : ops) {
    EXPECT_FALSE(op(nullptr, &good)) << name;
    EXPECT_FALSE(op(&noData, &good)) << name;
  }
  for (const auto& [name, op] : ops) {
    if (std::string(name) == "Copy" || std::string(name) == "ReverseChannels" || std::string(name) == "CopyFlipped" ||
        std::string(name) == "Resize" || std::string(name) == "CopyChannel" || std::string(name) == "ResizeRect") {
      EXPECT_FALSE(op(&good, nullptr)) << name;
      EXPECT_FALSE(op(&good, &noData)) << name;
    }
  }
  EXPECT_FALSE(fp->ResizeRect(&good, nullptr, &good, 1));
}

TEST_F(FrameProcessorTest, CopyTakesTheCommonAreaInMemoryOrder) {
  TestImage src(5, 3, 4, Argb8), dst(4, 4, 4, Bgra8);
  src.FillRandom(1);
  FrameRecord s = Reversed(src), d = Record(dst);
  ASSERT_TRUE(fp->Copy(&s, &d));
  // Both are seen top-down in memory order: memory row y goes to memory row y.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(dst, x, y), Px(src, x, y)) << x << "," << y;
  }
  EXPECT_EQ(*dst.Pixel(0, 3), testimage::kMarker);
  EXPECT_TRUE(dst.OutsideUntouched());

  TestImage wide(3, 2, 16, Bgra32f);
  FrameRecord w = Record(wide);
  EXPECT_FALSE(fp->Copy(&w, &d));  // 16-byte pixels seen as four bytes would be overrun
  EXPECT_FALSE(fp->Copy(&s, &w));
}

TEST_F(FrameProcessorTest, ResizeScalesTheWholeFrame) {
  // A uniform frame stays uniform with every interpolation.
  for (int interpolation : {0, 1, 2, 7}) {
    TestImage src(9, 7, 4, Bgra8), dst(4, 3, 4, Bgra8);
    src.FillPixel(Bytes4{10, 20, 30, 40}.data());
    FrameRecord s = Record(src), d = Record(dst);
    ASSERT_TRUE(fp->Resize(&s, &d, interpolation)) << interpolation;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(dst, x, y), (Bytes4{10, 20, 30, 40})) << interpolation;
    }
    EXPECT_TRUE(dst.OutsideUntouched());
  }
  // Interpolation values other than 0, 1 and 2 are linear.
  TestImage src(72, 48, 4, Bgra8), linear(36, 24, 4, Bgra8), other(36, 24, 4, Bgra8);
  src.FillRandom(2);
  FrameRecord s = Record(src), l = Record(linear), o = Record(other);
  ASSERT_TRUE(fp->Resize(&s, &l, 1));
  ASSERT_TRUE(fp->Resize(&s, &o, 7));
  EXPECT_EQ(linear.Bytes(), other.Bytes());
  // Four 8-bit channels only.
  TestImage f(8, 8, 16, Bgra32f), g(4, 4, 16, Bgra32f);
  FrameRecord fr = Record(f), gr = Record(g);
  EXPECT_FALSE(fp->Resize(&fr, &gr, 1));
}

TEST_F(FrameProcessorTest, ResizeHalvesWithEachInterpolation) {
  // A 4 x 1 ramp halved: nearest takes pixels 1 and 3 (centres at 1.0 and
  // 3.0 land on them), linear averages each pair (centres at 0.5 and 2.5).
  TestImage src(4, 1, 4, Bgra8), half(2, 1, 4, Bgra8);
  const uint8_t ramp[4] = {0, 100, 200, 250};
  for (int x = 0; x < 4; ++x) {
    uint8_t px[4] = {ramp[x], ramp[x], ramp[x], 255};
    std::memcpy(src.Pixel(x, 0), px, 4);
  }
  FrameRecord s = Record(src), d = Record(half);
  struct Case {
    int interpolation;
    uint8_t first, second;
  } cases[] = {{0, 100, 250}, {1, 50, 225}, {7, 50, 225}};
  for (const Case& c : cases) {
    ASSERT_TRUE(fp->Resize(&s, &d, c.interpolation));
    EXPECT_EQ(Px(half, 0, 0), (Bytes4{c.first, c.first, c.first, 255})) << c.interpolation;
    EXPECT_EQ(Px(half, 1, 0), (Bytes4{c.second, c.second, c.second, 255})) << c.interpolation;
  }
  // Doubling linearly keeps the edges and blends a quarter in between.
  TestImage two(2, 1, 4, Bgra8), four(4, 1, 4, Bgra8);
  const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {200, 200, 200, 200};
  std::memcpy(two.Pixel(0, 0), black, 4);
  std::memcpy(two.Pixel(1, 0), white, 4);
  FrameRecord t = Record(two), f = Record(four);
  ASSERT_TRUE(fp->Resize(&t, &f, 1));
  EXPECT_EQ(Px(four, 0, 0)[0], 0);
  EXPECT_EQ(Px(four, 1, 0)[0], 50);
  EXPECT_EQ(Px(four, 2, 0)[0], 150);
  EXPECT_EQ(Px(four, 3, 0)[0], 200);
}

TEST_F(FrameProcessorTest, ChannelOperationsReachTheLibrary) {
  TestImage im(3, 2, 4, Bgra8), orig(3, 2, 4, Bgra8), other(3, 2, 4, Argb8);
  im.FillRandom(3);
  orig.FillRandom(3);
  FrameRecord r = Record(im), o = Record(other);
  const Bytes4 p = Px(orig, 2, 1);

  ASSERT_TRUE(fp->ReverseChannels(&r, &o));
  EXPECT_EQ(Px(other, 2, 1), (Bytes4{p[3], p[2], p[1], p[0]}));
  ASSERT_TRUE(fp->SetChannel(&r, 3, 9));
  EXPECT_EQ(Px(im, 2, 1), (Bytes4{p[0], p[1], p[2], 9}));
  const int order[4] = {2, 1, 0, 3};
  ASSERT_TRUE(fp->SwapChannelsInPlace(&r, order));
  EXPECT_EQ(Px(im, 2, 1), (Bytes4{p[2], p[1], p[0], 9}));
  ASSERT_TRUE(fp->InvertChannel(&r, 0));
  EXPECT_EQ(Px(im, 2, 1), (Bytes4{uint8_t(255 - p[2]), p[1], p[0], 9}));
  ASSERT_TRUE(fp->CopyChannel(&r, &o, 1, 0));
  EXPECT_EQ(other.Pixel(2, 1)[0], p[1]);
  EXPECT_FALSE(fp->CopyChannel(&r, &o, 4, 0));
  EXPECT_FALSE(fp->InvertChannel(&r, 5));

  TestImage pre(1, 1, 4, Bgra8);
  pre.FillPixel(Bytes4{255, 128, 0, 128}.data());
  FrameRecord pr = Record(pre);
  ASSERT_TRUE(fp->PremultiplyAlpha(&pr));
  EXPECT_EQ(Px(pre, 0, 0), (Bytes4{128, 64, 0, 128}));
  EXPECT_TRUE(im.OutsideUntouched() && other.OutsideUntouched());
}

TEST_F(FrameProcessorTest, AlphaCompositeLaysTheResultOverTheBackgroundInPlace) {
  TestImage d(4, 3, 4, Bgra8), b(4, 3, 4, Bgra8);
  b.FillPixel(Bytes4{50, 60, 70, 255}.data());
  FrameRecord dr = Record(d), br = Record(b);
  d.FillPixel(Bytes4{1, 2, 3, 255}.data());
  ASSERT_TRUE(fp->AlphaComposite(&dr, &dr, &br, false));
  EXPECT_EQ(Px(d, 3, 2), (Bytes4{1, 2, 3, 255}));  // opaque: its own colours
  d.FillPixel(Bytes4{1, 2, 3, 0}.data());
  ASSERT_TRUE(fp->AlphaComposite(&dr, &dr, &br, false));
  EXPECT_EQ(Px(d, 3, 2), (Bytes4{50, 60, 70, 255}));  // transparent: the background
  EXPECT_TRUE(d.OutsideUntouched());
}

TEST_F(FrameProcessorTest, FourTwoTwoConversionsGoThroughTheWorkImage) {
  // Through the processor, the same as the two library steps by hand.
  TestImage bgra(6, 3, 4, Bgra8), packed(6, 3, 2, Bgra8), viaFp(6, 3, 2, Bgra8), rgb(6, 3, 3, Bgra8);
  bgra.FillRandom(4);
  ASSERT_TRUE(ConvertBgraToRgb(bgra.view, rgb.view));
  ASSERT_TRUE(ConvertRgbToYCbCr422(rgb.view, packed.view));
  FrameRecord s = Record(bgra), p = Record(viaFp);
  ASSERT_TRUE(fp->ConvertBgraToYCbCr422(&s, &p, 0));
  EXPECT_EQ(viaFp.Bytes(), packed.Bytes());

  TestImage back(6, 3, 4, Bgra8), backFp(6, 3, 4, Bgra8);
  ASSERT_TRUE(ConvertYCbCr422ToRgb(packed.view, rgb.view));
  ASSERT_TRUE(ConvertRgbToBgra(rgb.view, back.view, 77));
  FrameRecord b = Record(backFp);
  ASSERT_TRUE(fp->ConvertYCbCr422ToBgra(&p, &b, 77, 0));
  EXPECT_EQ(backFp.Bytes(), back.Bytes());
  EXPECT_EQ(backFp.Pixel(5, 2)[3], 77);
}

TEST_F(FrameProcessorTest, WorkImageGrowsAndIsKept) {
  {
    TestImage big(1920, 1080, 2, Bgra8, false, 0), out(1920, 1080, 4, Bgra8, false, 0);
    FrameRecord s = Record(big), d = Record(out);
    ASSERT_TRUE(fp->ConvertYCbCr422ToBgra(&s, &d, 255, 0));
  }
  EXPECT_EQ(fp->WorkImage().width, 1920);
  EXPECT_EQ(fp->WorkImage().height, 1080);
  EXPECT_EQ(fp->WorkImage().bytesPerPixel, 3);
  const uint8_t* kept = fp->WorkImage().data;

  // A smaller frame reuses it; the destination beyond the small source keeps
  // its pixels instead of receiving what the big frame left in the work image.
  TestImage small(720, 480, 2, Bgra8), out(800, 500, 4, Bgra8);
  small.FillRandom(5);
  FrameRecord s = Record(small), d = Record(out);
  ASSERT_TRUE(fp->ConvertYCbCr422ToBgra(&s, &d, 255, 0));
  EXPECT_EQ(fp->WorkImage().data, kept);
  EXPECT_EQ(fp->WorkImage().width, 1920);
  EXPECT_EQ(Px(out, 719, 479)[3], 255);
  EXPECT_EQ(*out.Pixel(720, 0), testimage::kMarker);
  EXPECT_EQ(*out.Pixel(0, 480), testimage::kMarker);
  EXPECT_TRUE(out.OutsideUntouched());

  // Wider but lower: allocated again at the new source's size.
  TestImage wide(2000, 10, 4, Bgra8), packed(2000, 10, 2, Bgra8);
  FrameRecord w = Record(wide), pk = Record(packed);
  ASSERT_TRUE(fp->ConvertBgraToYCbCr422(&w, &pk, 0));
  EXPECT_EQ(fp->WorkImage().width, 2000);
  EXPECT_EQ(fp->WorkImage().height, 10);
}

TEST_F(FrameProcessorTest, FloatYCbCrConversionsReachTheLibrary) {
  TestImage rgb(3, 2, 16, Argb32f), ycc(3, 2, 16, Argb32f), expect(3, 2, 16, Argb32f), back(3, 2, 16, Argb32f),
      expectBack(3, 2, 16, Argb32f);
  rgb.FillRandom(6);
  ASSERT_TRUE(ConvertRgbToYCbCr(rgb.view, expect.view));
  ASSERT_TRUE(ConvertYCbCrToRgb(expect.view, expectBack.view));
  FrameRecord r = Record(rgb), y = Record(ycc), b = Record(back);
  ASSERT_TRUE(fp->ConvertRgbToYCbCr(&r, &y));
  ASSERT_TRUE(fp->ConvertYCbCrToRgb(&y, &b));
  EXPECT_EQ(ycc.Bytes(), expect.Bytes());
  EXPECT_EQ(back.Bytes(), expectBack.Bytes());
}

TEST_F(FrameProcessorTest, FlipVerticalSwapsRowsAndNothingElse) {
  for (int height : {1, 2, 3, 4, 5}) {
    for (bool bottomUp : {false, true}) {
      TestImage im(5, height, 4, Bgra8), orig(5, height, 4, Bgra8);
      im.FillRandom(7);
      orig.FillRandom(7);
      FrameRecord r = bottomUp ? Reversed(im) : Record(im);
      ASSERT_TRUE(fp->FlipVertical(&r)) << height;
      for (int y = 0; y < height; ++y) {
        EXPECT_EQ(std::memcmp(im.Pixel(0, y), orig.Pixel(0, height - 1 - y), 20), 0) << height << " row " << y;
      }
      EXPECT_TRUE(im.OutsideUntouched()) << height;
    }
  }
  TestImage im(5, 3, 4, Bgra8);
  FrameRecord bad = Record(im);
  bad.bytesPerPixel = 0;
  EXPECT_FALSE(fp->FlipVertical(&bad));
  bad = Record(im);
  bad.width = 100;  // rows would overlap
  EXPECT_FALSE(fp->FlipVertical(&bad));
}

TEST_F(FrameProcessorTest, CopyFlippedPutsTheFirstRowLast) {
  TestImage src(5, 4, 4, Bgra8), dst(3, 3, 4, Bgra8);
  src.FillRandom(8);
  FrameRecord s = Record(src), d = Record(dst);
  ASSERT_TRUE(fp->CopyFlipped(&s, &d));
  // Three rows (the smaller height), three pixels (the smaller row).
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(dst.Pixel(0, 2 - i), src.Pixel(0, i), 12), 0) << i;
  EXPECT_TRUE(dst.OutsideUntouched());

  // A record walked upwards by its negative stride.
  TestImage up(3, 3, 4, Bgra8);
  FrameRecord u = Reversed(up);
  ASSERT_TRUE(fp->CopyFlipped(&s, &u));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(up.Pixel(0, i), src.Pixel(0, i), 12), 0) << i;
  EXPECT_TRUE(up.OutsideUntouched());
}

TEST_F(FrameProcessorTest, ResizeRectCopiesAtScaleOneAndClipsToTheSource) {
  struct Case {
    RECT rect;
    int dstW, dstH;
    int fromX, fromY;  // source pixel that lands on destination (0, 0) at scale 1
  } cases[] = {
      {{10, 10, 109, 59}, 50, 25, 10, 10},  // wider than the destination: cut to its size
      {{-5, -5, 9, 9}, 10, 10, 0, 0},       // reaches outside: clipped
      {{110, 70, 200, 200}, 10, 10, 110, 70},
  };
  for (int interpolation : {0, 1, 2}) {
    for (const Case& c : cases) {
      TestImage src(120, 80, 4, Bgra8), dst(c.dstW, c.dstH, 4, Bgra8);
      src.FillRandom(9);
      FrameRecord s = Record(src), d = Record(dst);
      ASSERT_TRUE(fp->ResizeRect(&s, &c.rect, &d, interpolation)) << c.rect.left;
      for (int y = 0; y < c.dstH; ++y) {
        ASSERT_EQ(std::memcmp(dst.Pixel(0, y), src.Pixel(c.fromX, c.fromY + y), 4 * c.dstW), 0)
            << c.rect.left << " row " << y << " interpolation " << interpolation;
      }
      EXPECT_TRUE(dst.OutsideUntouched());
    }
  }
  TestImage fsrc(20, 20, 16, Bgra32f), fdst(5, 5, 16, Bgra32f);
  fsrc.FillRandom(10);
  FrameRecord fs = Record(fsrc), fd = Record(fdst);
  const RECT r = {3, 4, 7, 8};
  ASSERT_TRUE(fp->ResizeRect(&fs, &r, &fd, 1));
  EXPECT_EQ(std::memcmp(fdst.Pixel(0, 0), fsrc.Pixel(3, 4), 16 * 5), 0);

  TestImage src(20, 20, 4, Bgra8), dst(5, 5, 4, Bgra8), gray(20, 20, 1, Gray8);
  FrameRecord s = Record(src), d = Record(dst), g = Record(gray);
  const RECT outside = {30, 30, 40, 40}, inverted = {10, 10, 5, 5};
  EXPECT_FALSE(fp->ResizeRect(&s, &outside, &d, 1));
  EXPECT_FALSE(fp->ResizeRect(&s, &inverted, &d, 1));
  EXPECT_FALSE(fp->ResizeRect(&g, &r, &d, 1));
}

}  // namespace
