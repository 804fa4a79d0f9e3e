#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "library/effects/FacePixelator.h"
#include "library/image/ImageOps.h"

namespace {

struct Settings {
  float cx = 0.511628f, cy = 0.465116f;
  float width = 0.41f, height = 0.615f, block = 0.505f;
};

void Configure(TestVideoHost& host, const Settings& s) {
  host.SetRaw(0, {std::bit_cast<uint32_t>(s.cx), std::bit_cast<uint32_t>(s.cy), ParamTypePoint});
  host.SetSlider(1, s.width);
  host.SetSlider(2, s.height);
  host.SetSlider(3, s.block);
}

bool RenderPixelator(const Settings& s, TestFrame& src, TestFrame& dst, const RenderTiming& timing,
                     IVideoHost* hostIn = nullptr) {
  TestVideoHost local;
  Configure(local, s);
  EffectPtr effect(CreatePixelatorEffect());
  FrameRecord sr = src.Record(), dr = dst.Record();
  return effect->Process(hostIn ? hostIn : &local, &sr, nullptr, &dr, &timing);
}

std::vector<std::string> MaskRows(const CImageBuffer& m) {
  std::vector<std::string> rows;
  for (int y = 0; y < m.height; ++y) {
    std::string r;
    for (int x = 0; x < m.width; ++x) r += m.data[y * m.stride + x] ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

// rx = 3, ry = 2 round (4, 3): the four end points, the first region
// (1, 2), (2, 2), (3, 1), the second (3, 0), mirrored into the quadrants.
TEST(Pixelator, MidpointEllipseAndItsFill) {
  CImageBuffer mask;
  ASSERT_TRUE(mask.Allocate(9, 7, 1, Gray8, false, nullptr));
  ASSERT_TRUE(FillImage(mask, 0));
  DrawOvalOutline(mask, 4, 3, 3, 2);
  EXPECT_EQ(MaskRows(mask), (std::vector<std::string>{".........", "..#####..", ".#.....#.", ".#.....#.", ".#.....#.",
                                                      "..#####..", "........."}));
  ASSERT_TRUE(FillOval(mask, 4, 3));
  EXPECT_EQ(MaskRows(mask), (std::vector<std::string>{".........", "..#####..", ".#######.", ".#######.", ".#######.",
                                                      "..#####..", "........."}));
  // Cut by the left edge: the parts inside the frame only, and the fill
  // stays within them.
  ASSERT_TRUE(FillImage(mask, 0));
  DrawOvalOutline(mask, 1, 3, 3, 2);
  ASSERT_TRUE(FillOval(mask, 1, 3));
  EXPECT_EQ(MaskRows(mask), (std::vector<std::string>{".........", "####.....", "#####....", "#####....", "#####....",
                                                      "####.....", "........."}));
  // No width and no height: the centre pixel alone, the fill changes nothing.
  ASSERT_TRUE(FillImage(mask, 0));
  DrawOvalOutline(mask, 4, 3, 0, 0);
  ASSERT_TRUE(FillOval(mask, 4, 3));
  EXPECT_EQ(MaskRows(mask), (std::vector<std::string>{".........", ".........", ".........", "....#....", ".........",
                                                      ".........", "........."}));
  // A seed outside the mask does nothing.
  EXPECT_TRUE(FillOval(mask, 9, 0));
}

// "Max" on a full-HD frame: rx = 1248 and ry = 702, where 2 rx^2 ry passes
// 2^31. The outline must close: the fill stays inside the ellipse.
TEST(Pixelator, LargestOvalClosesAtFullHd) {
  const int w = 1920, h = 1080;
  const int px = static_cast<int>((0.01 + 0.98 * 0.4883721f) * w);
  const int py = static_cast<int>((0.01 + 0.98 * 0.4651163f) * h);
  const int rx = static_cast<int>(0.5 * w * 1.3), ry = static_cast<int>(0.5 * h * 1.3);
  ASSERT_EQ(rx, 1248);
  ASSERT_EQ(ry, 702);
  for (int format : {Gray8, Gray32f}) {
    CImageBuffer mask;
    ASSERT_TRUE(mask.Allocate(w, h, format == Gray8 ? 1 : 4, format, false, nullptr));
    ASSERT_TRUE(FillImage(mask, 0));
    DrawOvalOutline(mask, px, py, rx, ry);
    ASSERT_TRUE(FillOval(mask, px, py));
    auto on = [&](int x, int y) {
      const uint8_t* p = mask.data + static_cast<ptrdiff_t>(y) * mask.stride + x * mask.bytesPerPixel;
      return format == Gray8 ? *p != 0 : *reinterpret_cast<const float*>(p) != 0.0f;
    };
    for (int y = 0; y < h; y += 7) {
      for (int x = 0; x < w; x += 5) {
        const double ux = (x - px) / static_cast<double>(rx), uy = (y - py) / static_cast<double>(ry);
        const double r = ux * ux + uy * uy;
        if (r > 1.01) {
          ASSERT_FALSE(on(x, y)) << x << "," << y;
        }
        if (r < 0.99) {
          ASSERT_TRUE(on(x, y)) << x << "," << y;
        }
      }
    }
    EXPECT_FALSE(on(0, 0));
    EXPECT_FALSE(on(w - 1, h - 1));
  }
}

// The feathering of the oval gives BlurImage's bytes, in and beside the
// two outer rows and columns it repeats.
TEST(Pixelator, SoftenedMaskIsTheLibrarysBlur) {
  struct Case {
    int w, h, f;
  };
  for (const Case& c :
       {Case{64, 40, 8}, Case{33, 70, 9}, Case{200, 120, 151}, Case{5, 5, 3}, Case{4, 9, 2}, Case{17, 6, 1}}) {
    TestFrame noise(c.w, c.h, Gray8);
    noise.Noise(static_cast<uint32_t>(c.w + c.f));
    CImageBuffer mask, blurred;
    ASSERT_TRUE(mask.Allocate(c.w, c.h, 1, Gray8, false, nullptr));
    ASSERT_TRUE(blurred.Allocate(c.w, c.h, 1, Gray8, false, nullptr));
    for (int y = 0; y < c.h; ++y) {
      std::memcpy(mask.data + y * mask.stride, noise.Pixel(0, y), static_cast<size_t>(c.w));
      std::memcpy(blurred.data + y * blurred.stride, noise.Pixel(0, y), static_cast<size_t>(c.w));
    }
    ASSERT_TRUE(BlurImage(blurred, blurred, static_cast<float>(c.f), static_cast<float>(c.f), nullptr));
    ASSERT_TRUE(SoftenOvalMask(mask, c.f, nullptr));
    for (int y = 0; y < c.h; ++y)
      ASSERT_EQ(std::memcmp(mask.data + y * mask.stride, blurred.data + y * blurred.stride, static_cast<size_t>(c.w)),
                0)
          << c.w << "x" << c.h << " f=" << c.f << " row " << y;
  }
}

TEST(Pixelator, BlockSizes) {
  struct Case {
    int height;
    float block;  // 0.5 x Block Size
    bool field;
    int bw, bh;
  };
  const Case cases[] = {
      {1080, 0.2525f, false, 81, 81},  // the default: trunc(1080 x 0.2525 x 0.3)
      {540, 0.2525f, true, 81, 40},    // a field sizes from twice its height, half as high
      {1080, 0.0f, false, 2, 2},       // the smallest blocks
      {540, 0.0f, true, 2, 1},        {1080, 0.5f, false, 162, 162},
      {20, 0.2f, false, 2, 2},  // trunc(1.2) = 1, held at 2
  };
  for (const Case& c : cases) {
    const MosaicBlocks g = MosaicBlocksFor(1920, c.height, c.block, c.field, 0, 0, 0, 0);
    EXPECT_EQ(g.bw, c.bw) << c.height << " " << c.block;
    EXPECT_EQ(g.bh, c.bh) << c.height << " " << c.block;
  }
  // Covered blocks: x from max(cx - ex, 0) to cx + ex, one block beyond.
  const MosaicBlocks g = MosaicBlocksFor(100, 50, 0.2f, false, 40, 30, 15, 100);  // 3 x 3 blocks
  EXPECT_EQ(g.bw, 3);
  EXPECT_EQ(g.bx0, 25 / 3);
  EXPECT_EQ(g.bx1, 55 / 3 + 1);
  EXPECT_EQ(g.by0, 0);
  EXPECT_EQ(g.by1, 17);  // ceil(50 / 3)
}

// 2 x 2 blocks over a 5 x 3 picture: the right column's blocks average one
// column; the bottom blocks count the last row twice.
TEST(Pixelator, PartialBlocksAtTheEdges) {
  TestFrame src(5, 3, Bgra8);
  const int grey[3][5] = {{10, 20, 30, 40, 50}, {11, 21, 31, 41, 51}, {100, 101, 102, 103, 104}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 4; ++c) src.Set(x, y, c, grey[y][x] + c);
  TestFrame mosaic = MarkedLike(src);
  CImageBuffer s, m;
  FrameRecord sr = src.Record(), mr = mosaic.Record();
  s.AttachFrame(&sr);
  m.AttachFrame(&mr);
  ASSERT_TRUE(MosaicRegion(s, m, 0.0f, false, 2, 1, 10, 10));
  EXPECT_EQ(mosaic.Get(0, 0, 0), (10 + 20 + 11 + 21) / 4);
  EXPECT_EQ(mosaic.Get(4, 1, 0), (50 + 51) / 2);
  EXPECT_EQ(mosaic.Get(1, 2, 0), (100 + 101) * 2 / 4);
  EXPECT_EQ(mosaic.Get(4, 2, 2), 104 + 2);
  EXPECT_EQ(mosaic.Get(3, 2, 3), 0xA5);  // alpha is not written
}

// The middle of a large oval is the block average; far outside, the source.
TEST(Pixelator, RenderedBlocksInsideAndSourceOutside) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestFrame src(64, 48, format);
    src.Noise(9);
    TestFrame dst = MarkedLike(src);
    Settings s;
    s.cx = 0.5f, s.cy = 0.5f, s.width = 0.5f, s.height = 0.5f, s.block = 0.5f;
    ASSERT_TRUE(RenderPixelator(s, src, dst, ProgressiveTiming())) << format;
    const int bw = static_cast<int>(48 * 0.25f * 0.3);  // 3
    const int x = 31, y = 24, left = x / bw * bw, top = y / bw * bw;
    const int r = format == Argb8 || format == Argb32f ? 1 : 2;
    double sum = 0;
    for (int j = 0; j < bw; ++j)
      for (int i = 0; i < bw; ++i) sum += src.Get(left + i, top + j, r);
    const double average = src.IsFloat() ? sum / 9 : static_cast<int>(sum) / 9;
    EXPECT_NEAR(dst.Get(x, y, r), average, src.IsFloat() ? 1e-6 : 0.0) << format;
    EXPECT_EQ(dst.Get(0, 0, r), src.Get(0, 0, r)) << format;
    EXPECT_EQ(dst.Get(63, 47, r), src.Get(63, 47, r)) << format;
    EXPECT_EQ(dst.Get(x, y, AlphaOf(format)), src.Get(x, y, AlphaOf(format)));
  }
}

// A frame that is not bottom-up mirrors the centre's y: y = 0.3 on a
// top-down frame places the oval where 0.7 does on a bottom-up one.
TEST(Pixelator, OrientationMirrorsTheCentre) {
  TestFrame topDown(40, 30, Bgra8);
  topDown.Noise(4);
  TestFrame bottomUp = topDown;
  bottomUp.bottomUp = 1;
  TestFrame a = MarkedLike(topDown), b = MarkedLike(bottomUp), c = MarkedLike(bottomUp);
  Settings s;
  s.cy = 0.3f;
  ASSERT_TRUE(RenderPixelator(s, topDown, a, ProgressiveTiming()));
  ASSERT_TRUE(RenderPixelator(s, bottomUp, c, ProgressiveTiming()));
  s.cy = 0.7f;
  ASSERT_TRUE(RenderPixelator(s, bottomUp, b, ProgressiveTiming()));
  EXPECT_TRUE(a.SamePixels(b));
  EXPECT_FALSE(a.SamePixels(c));
}

// Offers image memory prefilled with a chosen byte, so that a pixel the
// effect never made shows up as that byte.
class PrefilledHost final : public IVideoHost, public IHostAllocator {
 public:
  PrefilledHost(const Settings& s, uint8_t fill) : fill_(fill) { Configure(values, s); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IHostAllocator) {
      *out = static_cast<IHostAllocator*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  bool GetValue(int param, ParamValue* out, int type) override { return values.GetValue(param, out, type); }
  bool SetValue(int, const ParamValue*, bool) override { return false; }
  uint8_t* GetFrame(const RenderTiming*, FrameRecord*) override { return nullptr; }
  bool ReleaseFrame(uint8_t*, FrameRecord*) override { return false; }
  void Command(HostCommand*) override {}
  HostInfo* GetHostInfo(HostInfo* out) override { return out; }
  bool Alloc(void** out, int size) override {
    *out = AlignedAlloc(size);
    if (*out) std::memset(*out, fill_, static_cast<size_t>(size));
    return *out != nullptr;
  }
  void Free(void* data) override { AlignedFree(data); }
  bool AllocImage(void** out, int width, int height, int bpp, int* strideOut) override {
    *strideOut = (width * bpp + 31) & ~31;
    return Alloc(out, *strideOut * height);
  }
  void FreeImage(void* data) override { AlignedFree(data); }

  TestVideoHost values;

 private:
  uint8_t fill_;
};

// A short field: the feathering blur repeats row 5 into rows 6 and 7, but
// the blocks (2 x 1 in a field) reach row 6 only. Row 7 used to take the
// mosaic image's unwritten memory; now such pixels keep the source.
TEST(Pixelator, NoUnwrittenMosaicPixelReachesTheOutput) {
  Settings s;
  s.cx = 0.5f, s.cy = 0.3f;  // mirrored to 0.7: py = 5 of 8 rows
  s.width = 0.0f, s.height = 0.0f, s.block = 0.0f;
  for (int format : {Bgra8, Bgra32f}) {
    TestFrame src(40, 8, format);
    src.Noise(12);
    TestFrame a = MarkedLike(src), b = MarkedLike(src);
    PrefilledHost low(s, 0x11), high(s, 0xEE);
    ASSERT_TRUE(RenderPixelator(s, src, a, FieldTiming(1), &low));
    ASSERT_TRUE(RenderPixelator(s, src, b, FieldTiming(1), &high));
    EXPECT_TRUE(a.SamePixels(b)) << format;
    const int px = static_cast<int>((0.01 + 0.98 * 0.5f) * 40);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a.Get(px, 7, c), src.Get(px, 7, c)) << format;
    EXPECT_FALSE(a.SamePixels(src)) << "the oval's own pixels are blocks";
  }
}

// Work images that cannot be had fail the render and leave the destination
// as it was.
TEST(Pixelator, FailedStepsLeaveTheDestinationAndFail) {
  for (int failFrom = 1; failFrom <= 4; ++failFrom) {
    TestVideoHost host;
    Configure(host, Settings{});
    TestHostAllocator& memory = host.OfferAllocator(failFrom);
    TestFrame src(30, 20, Bgra8);
    src.Noise(3);
    TestFrame dst = MarkedLike(src);
    const TestFrame before = dst;
    const bool ok = RenderPixelator(Settings{}, src, dst, ProgressiveTiming(), &host);
    if (memory.imageAllocations >= failFrom) {
      EXPECT_FALSE(ok) << failFrom;
      EXPECT_EQ(dst.bytes, before.bytes) << failFrom;
    } else {
      EXPECT_TRUE(ok) << failFrom;
    }
    EXPECT_EQ(memory.liveImages, 0);
  }
}

}  // namespace
