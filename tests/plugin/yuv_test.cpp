// Host YUV 4:2:2 frames to BGRA and back: the tables, the stated clamps and
// rounding, fields, strides and odd sizes, and every kernel level against
// the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/YuvRows.h"
#include "host/HostFrame.h"
#include "image/KernelLevelTest.h"
#include "plugin/YuvConvert.h"
#include "plugin/YuvKernels.h"
#include "platform/CpuFeatures.h"
#include "platform/Ref.h"

namespace {

using host::FormatDesc;
using host::HostFrame;
using platform::Ref;

// The formulas as written down, each product in double precision.
int32_t Fixed(double v) { return static_cast<int32_t>(v < 0 ? std::ceil(v * 1048576.0) : std::floor(v * 1048576.0)); }
int32_t Truncated(double v) { return static_cast<int32_t>(v < 0 ? std::ceil(v) : std::floor(v)); }

TEST(YuvTables, EveryEntryFollowsItsFormula) {
  const yuv::ColorTables& t = yuv::Tables();
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(t.yt[i], Fixed(1.164 * (i - 16))) << i;
    ASSERT_EQ(t.rv[i], Fixed(1.596 * (i - 128))) << i;
    ASSERT_EQ(t.gu[i], Fixed(0.391 * (i - 128))) << i;
    ASSERT_EQ(t.gv[i], Fixed(0.813 * (i - 128))) << i;
    ASSERT_EQ(t.bu[i], Fixed(2.018 * (i - 128))) << i;
    ASSERT_EQ(t.yr[i], Fixed(std::min(0.257 * i, 66.0))) << i;
    ASSERT_EQ(t.yg[i], Fixed(std::min(0.504 * i, 128.0))) << i;
    ASSERT_EQ(t.yb[i], Fixed(std::min(0.098 * i, 25.0))) << i;
    ASSERT_EQ(t.alpha8To12[i], Truncated(i * 4096.0 / 255.0)) << i;
  }
  for (int i = 0; i <= 4096; ++i) ASSERT_EQ(t.alpha12To8[i], Truncated(i * 255.0 / 4096.0)) << i;
  for (int c = 0; c < 256; ++c) {
    for (int y = 0; y < 256; ++y) {
      double cb = 128 + 0.495 * (c - 1.164 * (y - 16));
      double cr = 128 + 0.627 * (c - 1.164 * (y - 16));
      ASSERT_EQ(t.cbT[c * 256 + y], Truncated(std::min(std::max(cb, 16.0), 240.0))) << c << "," << y;
      ASSERT_EQ(t.crT[c * 256 + y], Truncated(std::min(std::max(cr, 16.0), 240.0))) << c << "," << y;
    }
  }
  // Values worth seeing by eye.
  EXPECT_EQ(t.yt[235], static_cast<int32_t>(254.916 * 1048576.0));
  EXPECT_EQ(t.yg[253], Fixed(0.504 * 253));
  EXPECT_EQ(t.yg[254], 128 << 20);
  EXPECT_EQ(t.yg[255], 128 << 20);
  EXPECT_EQ(t.alpha12To8[4096], 255);
  EXPECT_EQ(t.alpha12To8[2048], 127);
  EXPECT_EQ(t.alpha8To12[255], 4096);
  EXPECT_EQ(t.cbT[0 * 256 + 235], 16);
  EXPECT_EQ(t.crT[255 * 256 + 16], 240);
}

// The faster levels compute the tables' values; they rely on these checks,
// made when the tables are built.
TEST(YuvTables, ArithmeticFormsReproduceEveryEntry) {
  EXPECT_TRUE(yuv::Tables().fitsExact);
  EXPECT_TRUE(yuv::Tables().toYuvFormsExact);
}

TEST(YuvTables, BuiltOnceWhileThreadsConvert) {
  // Several renders at once on a fresh process: one build, and every thread
  // sees complete tables.
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int n = 0; n < 8; ++n) {
    threads.emplace_back([n, &ok] {
      uint8_t yuvPair[4] = {235, 128, 235, 128};
      uint8_t bgra[8] = {};
      FrameRecord src{yuvPair, 2, 1, 4, 2, 0, 0, 0, 0};
      FrameRecord dst{bgra, 2, 1, 8, 4, 0, 0, 0, 0};
      InitColorTables();
      bool converted = ConvertYuv422ToRgba(&src, &dst);
      ok[static_cast<size_t>(n)] = converted && bgra[0] == 255 && bgra[1] == 255 && bgra[2] == 255 && bgra[3] == 255;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int n = 0; n < 8; ++n) EXPECT_TRUE(ok[static_cast<size_t>(n)]) << n;
  EXPECT_EQ(yuv::TableBuildCount(), 1);
}

// One pair through the active kernels.
std::vector<uint8_t> ToBgra(std::vector<uint8_t> pair, const std::vector<uint16_t>* alpha = nullptr) {
  std::vector<uint8_t> out(8, 0xEE);
  FrameRecord src{pair.data(), 2, 1, 4, 2, 0, 0, 0, 0};
  FrameRecord dst{out.data(), 2, 1, 8, 4, 0, 0, 0, 0};
  if (alpha) {
    std::vector<uint16_t> a = *alpha;
    FrameRecord plane{reinterpret_cast<uint8_t*>(a.data()), 2, 1, 4, 2, 0, 0, 0, 0};
    EXPECT_TRUE(ConvertYuv422AlphaToRgba(&src, &plane, &dst));
  } else {
    EXPECT_TRUE(ConvertYuv422ToRgba(&src, &dst));
  }
  return out;
}

TEST(YuvToBgra, ClampsAndRounding) {
  const yuv::ColorTables& t = yuv::Tables();
  auto expect = [&t](int y, int cb, int cr) {
    int yc = std::min(std::max(y, 16), 235);
    auto byte = [](int64_t v) { return static_cast<uint8_t>(std::min<int64_t>(std::max<int64_t>(v, 0), 255)); };
    int64_t base = t.yt[yc];
    return std::vector<uint8_t>{byte((base + t.bu[cb] + (1 << 19)) >> 20),
                                byte((base - t.gu[cb] - t.gv[cr] + (1 << 19)) >> 20),
                                byte((base + t.rv[cr] + (1 << 19)) >> 20)};
  };
  struct Case {
    int y, cb, cr;
    int b, g, r;  // -1: as the formula gives
  };
  const Case cases[] = {
      {16, 128, 128, 0, 0, 0},       {235, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0},
      {255, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128}, {235, 255, 255, 255, 102, 255},
      {16, 0, 0, 0, 154, 0},          {81, 90, 240, -1, -1, -1},      {200, 17, 3, -1, -1, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px = ToBgra({static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.cb), static_cast<uint8_t>(c.y),
                                      static_cast<uint8_t>(c.cr)});
    std::vector<uint8_t> want = expect(c.y, c.cb, c.cr);
    if (c.b >= 0) want = {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r)};
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(px[4 * p + 0], want[0]) << c.y << "," << c.cb << "," << c.cr;
      EXPECT_EQ(px[4 * p + 1], want[1]) << c.y << "," << c.cb << "," << c.cr;
      EXPECT_EQ(px[4 * p + 2], want[2]) << c.y << "," << c.cb << "," << c.cr;
      EXPECT_EQ(px[4 * p + 3], 255);
    }
  }
  // The two pixels of a pair keep their own luma.
  std::vector<uint8_t> px = ToBgra({16, 128, 235, 128});
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[4], 255);
}

TEST(YuvToBgra, AlphaScaling) {
  struct Case {
    uint16_t a;
    uint8_t gray, alpha;
  };
  // Y 235 is white; a sample above 4096 gives opaque black instead.
  const Case cases[] = {{4096, 255, 255}, {2048, 255, 127}, {0, 255, 0}, {1, 255, 0},
                        {17, 255, 1},     {4097, 0, 255},   {65535, 0, 255}};
  for (const Case& c : cases) {
    std::vector<uint16_t> alpha = {c.a, 4096};
    std::vector<uint8_t> px = ToBgra({235, 128, 235, 128}, &alpha);
    EXPECT_EQ(px[0], c.gray) << c.a;
    EXPECT_EQ(px[1], c.gray) << c.a;
    EXPECT_EQ(px[2], c.gray) << c.a;
    EXPECT_EQ(px[3], c.alpha) << c.a;
    EXPECT_EQ(px[7], 255) << c.a;
  }
}

std::vector<uint8_t> ToYuv(std::vector<uint8_t> bgra, std::vector<uint16_t>* alpha = nullptr) {
  std::vector<uint8_t> out(4, 0xEE);
  FrameRecord src{bgra.data(), 2, 1, 8, 4, 0, 0, 0, 0};
  FrameRecord dst{out.data(), 2, 1, 4, 2, 0, 0, 0, 0};
  if (alpha) {
    FrameRecord plane{reinterpret_cast<uint8_t*>(alpha->data()), 2, 1, 4, 2, 0, 0, 0, 0};
    EXPECT_TRUE(ConvertRgbaToYuv422Alpha(&src, &dst, &plane));
  } else {
    EXPECT_TRUE(ConvertRgbaToYuv422(&src, &dst));
  }
  return out;
}

TEST(BgraToYuv, StatedValuesAndChromaFromTheFirstPixel) {
  EXPECT_EQ(ToYuv({255, 255, 255, 255, 255, 255, 255, 255}), (std::vector<uint8_t>{235, 128, 235, 128}));
  EXPECT_EQ(ToYuv({0, 0, 0, 255, 0, 0, 0, 255}), (std::vector<uint8_t>{16, 128, 16, 128}));

  const yuv::ColorTables& t = yuv::Tables();
  auto luma = [&t](int b, int g, int r) { return ((t.yr[r] + t.yg[g] + t.yb[b] + (1 << 19)) >> 20) + 16; };
  // Pure red then pure blue: chroma from the red pixel only.
  std::vector<uint8_t> yuv = ToYuv({0, 0, 255, 255, 255, 0, 0, 255});
  int yRed = luma(0, 0, 255);
  EXPECT_EQ(yuv[0], yRed);
  EXPECT_EQ(yuv[1], t.cbT[0 * 256 + yRed]);
  EXPECT_EQ(yuv[2], luma(255, 0, 0));
  EXPECT_EQ(yuv[3], t.crT[255 * 256 + yRed]);
  // Changing the second pixel's colour changes only Y1.
  std::vector<uint8_t> other = ToYuv({0, 0, 255, 255, 0, 255, 0, 255});
  EXPECT_EQ(other[1], yuv[1]);
  EXPECT_EQ(other[3], yuv[3]);
  EXPECT_NE(other[2], yuv[2]);
  EXPECT_EQ(yRed, 82);
  EXPECT_EQ(yuv[3], 239);

  // Alpha goes to the plane scaled to 0..4096; the picture ignores it.
  std::vector<uint16_t> alpha = {7, 7};
  std::vector<uint8_t> withAlpha = ToYuv({255, 255, 255, 255, 255, 255, 255, 128}, &alpha);
  EXPECT_EQ(withAlpha, (std::vector<uint8_t>{235, 128, 235, 128}));
  EXPECT_EQ(alpha[0], 4096);
  EXPECT_EQ(alpha[1], 2056);
}

TEST(FieldView, InterleavedFieldsOfOddHeight) {
  uint8_t base[8] = {};
  FrameRecord frame{base, 720, 487, 1440, 2, 0, 0, 0, 0};
  struct Case {
    int field, mode;
    int rows, offset, stride;
  };
  const Case cases[] = {{0, 2, 244, 0, 2880}, {1, 2, 243, 1440, 2880}, {2, 2, 487, 0, 1440},
                        {0, 1, 487, 0, 1440}, {1, 1, 487, 0, 1440},    {1, 0, 487, 0, 1440}};
  for (const Case& c : cases) {
    FrameRecord r = frame;
    SelectFieldView(&r, c.field, c.mode);
    EXPECT_EQ(r.height, c.rows) << c.field << "/" << c.mode;
    EXPECT_EQ(r.data - base, c.offset) << c.field << "/" << c.mode;
    EXPECT_EQ(r.stride, c.stride) << c.field << "/" << c.mode;
  }
  // The second field of a one-row frame has no rows and is refused.
  FrameRecord one{base, 2, 1, 4, 2, 0, 0, 0, 0};
  SelectFieldView(&one, 1, 2);
  EXPECT_EQ(one.height, 0);
  uint8_t out[8];
  FrameRecord dst{out, 2, 1, 8, 4, 0, 0, 0, 0};
  EXPECT_FALSE(ConvertYuv422ToRgba(&one, &dst));
}

// A YUV frame whose row r holds luma 20 + r, and a working frame full of a
// marker, both made by the stand-in host.
struct Frames {
  Ref<HostFrame> yuv;
  Ref<HostFrame> bgra;
};

Frames MakeFrames(int width, int height, int yuvAlign, int bgraAlign, bool alpha = false) {
  FormatDesc y;
  y.width = width;
  y.height = height;
  y.alpha = alpha;
  FormatDesc b = y;
  b.bits = kBgraBits;
  b.alpha = false;
  Frames f{Ref<HostFrame>(HostFrame::Create(y, 1, yuvAlign)), Ref<HostFrame>(HostFrame::Create(b, 1, bgraAlign))};
  for (int r = 0; r < height; ++r) {
    uint8_t* row = f.yuv->Row(r);
    for (int p = 0; p < (width + 1) / 2; ++p) {
      row[4 * p] = row[4 * p + 2] = static_cast<uint8_t>(20 + r);
      row[4 * p + 1] = row[4 * p + 3] = 128;
    }
  }
  std::fill(f.bgra->Pixels().begin(), f.bgra->Pixels().end(), 0xEE);
  return f;
}

uint8_t GrayOf(int luma) {
  const yuv::ColorTables& t = yuv::Tables();
  return static_cast<uint8_t>((t.yt[std::min(std::max(luma, 16), 235)] + (1 << 19)) >> 20);
}

// The luma a gray working pixel converts back to.
int LumaOfGray(uint8_t gray) {
  const yuv::ColorTables& t = yuv::Tables();
  return ((t.yr[gray] + t.yg[gray] + t.yb[gray] + (1 << 19)) >> 20) + 16;
}

TEST(HostFrames, OddWidthAndPaddedRowsFollowEachFramesStride) {
  struct Case {
    int width, height, yuvAlign, bgraAlign;
  };
  const Case cases[] = {{721, 3, 1, 1}, {721, 4, 64, 32}, {5, 3, 16, 1}, {8, 2, 1, 64}, {1, 2, 1, 1}};
  for (const Case& c : cases) {
    Frames f = MakeFrames(c.width, c.height, c.yuvAlign, c.bgraAlign);
    ASSERT_TRUE(f.yuv && f.bgra);
    ASSERT_TRUE(ReadHostFrameToRgba(f.yuv.Get(), f.bgra.Get(), 0, 1)) << c.width;
    int pairs = c.width / 2;
    for (int r = 0; r < c.height; ++r) {
      const uint8_t* row = f.bgra->Row(r);
      for (int x = 0; x < 2 * pairs; ++x) {
        ASSERT_EQ(row[4 * x], GrayOf(20 + r)) << c.width << " row " << r << " x " << x;
        ASSERT_EQ(row[4 * x + 3], 255);
      }
      // An odd last column is left as it was.
      if (c.width % 2) {
        ASSERT_EQ(row[4 * (c.width - 1)], 0xEE) << c.width << " row " << r;
      }
    }
    // And back: every row lands on its own row.
    std::fill(f.yuv->Pixels().begin(), f.yuv->Pixels().end(), 0);
    ASSERT_TRUE(WriteRgbaToHostFrame(f.yuv.Get(), f.bgra.Get(), 0, 1));
    for (int r = 0; r < c.height; ++r) {
      for (int p = 0; p < pairs; ++p) {
        ASSERT_EQ(f.yuv->Row(r)[4 * p], LumaOfGray(GrayOf(20 + r))) << c.width << " row " << r;
      }
    }
  }
}

// The render path reads an odd last column from its own half pair (its Y0,
// Cb and Cr), one field at a time; even widths and rows too short for the
// half pair are left alone.
TEST(HostFrames, OddLastColumnIsReadFromItsHalfPair) {
  struct Case {
    int width, height, field, fieldMode, reportedStride;
    bool alpha, converted;
  };
  const Case cases[] = {
      {5, 3, 0, 1, 0, true, true},  {1, 2, 0, 1, 0, false, true}, {7, 5, 1, 2, 0, true, true},
      {6, 3, 0, 1, 0, true, false}, {5, 3, 0, 1, 10, true, false},  // 10 bytes hold no half pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " field " + std::to_string(c.field));
    Frames f = MakeFrames(c.width, c.height, 1, 1, c.alpha);
    ASSERT_TRUE(f.yuv && f.bgra);
    for (int r = 0; r < c.height; ++r) {
      // Y1 of the last pair stands for no pixel: it must not be read.
      f.yuv->Row(r)[(c.width - 1) / 2 * 4 + 2] = 235;
      if (c.alpha) f.yuv->AlphaRow(r)[c.width - 1] = 2048;
    }
    if (c.reportedStride) f.yuv->SetReportedStride(c.reportedStride);
    ASSERT_TRUE(ReadOddLastColumn(f.yuv.Get(), f.bgra.Get(), c.field, c.fieldMode));
    for (int r = 0; r < c.height; ++r) {
      const uint8_t* pixel = f.bgra->Row(r) + 4 * (c.width - 1);
      const bool inField = c.fieldMode != 2 || r % 2 == c.field;
      if (c.converted && inField) {
        EXPECT_EQ(pixel[0], GrayOf(20 + r)) << r;
        EXPECT_EQ(pixel[1], GrayOf(20 + r)) << r;
        EXPECT_EQ(pixel[3], c.alpha ? 127 : 255) << r;
      } else {
        EXPECT_EQ(pixel[0], 0xEE) << r;
        EXPECT_EQ(pixel[3], 0xEE) << r;
      }
      // The columns before it are the pair converters' work.
      if (c.width > 1) {
        EXPECT_EQ(f.bgra->Row(r)[0], 0xEE) << r;
      }
    }
  }
}

TEST(HostFrames, FieldsOfAnOddHeightFrame) {
  for (int field = 0; field < 2; ++field) {
    Frames f = MakeFrames(6, 5, 8, 1);
    ASSERT_TRUE(ReadHostFrameToRgba(f.yuv.Get(), f.bgra.Get(), field, 2));
    for (int r = 0; r < 5; ++r) {
      uint8_t want = r % 2 == field ? GrayOf(20 + r) : 0xEE;
      for (int x = 0; x < 6; ++x) ASSERT_EQ(f.bgra->Row(r)[4 * x], want) << "field " << field << " row " << r;
    }
    // Writing one field back touches only its rows.
    std::fill(f.yuv->Pixels().begin(), f.yuv->Pixels().end(), 7);
    ASSERT_TRUE(WriteRgbaToHostFrame(f.yuv.Get(), f.bgra.Get(), field, 2));
    for (int r = 0; r < 5; ++r) {
      int want = r % 2 == field ? LumaOfGray(GrayOf(20 + r)) : 7;
      ASSERT_EQ(f.yuv->Row(r)[0], want) << "field " << field << " row " << r;
    }
  }
}

TEST(HostFrames, AlphaPlaneIsUsedWhenPresent) {
  Frames f = MakeFrames(4, 2, 1, 1, true);
  ASSERT_TRUE(f.yuv->HasAlpha());
  uint16_t samples[] = {0, 1024, 4096, 5000};
  for (int r = 0; r < 2; ++r) std::memcpy(f.yuv->AlphaRow(r), samples, sizeof samples);
  ASSERT_TRUE(ReadHostFrameToRgba(f.yuv.Get(), f.bgra.Get(), 0, 1));
  const uint8_t want[] = {0, 63, 255, 255};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(f.bgra->Row(1)[4 * x + 3], want[x]) << x;
  EXPECT_EQ(f.bgra->Row(1)[4 * 3], 0);  // 5000: black

  for (int x = 0; x < 4; ++x) f.bgra->Row(0)[4 * x + 3] = static_cast<uint8_t>(x * 85);
  ASSERT_TRUE(WriteRgbaToHostFrame(f.yuv.Get(), f.bgra.Get(), 0, 1));
  const uint16_t back[] = {0, 1365, 2730, 4096};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(f.yuv->AlphaRow(0)[x], back[x]) << x;
}

TEST(HostFrames, RecordsOfTheHostFrame) {
  Frames f = MakeFrames(7, 3, 32, 1, true);
  FrameRecord r = GetHostFrameRecord(f.yuv.Get());
  EXPECT_EQ(r.data, f.yuv->GetPixels());
  EXPECT_EQ(r.width, 7);
  EXPECT_EQ(r.height, 3);
  EXPECT_EQ(r.stride, 32);
  EXPECT_EQ(r.bytesPerPixel, 2);
  EXPECT_EQ(r.format, 0);
  EXPECT_EQ(r.bottomUp, 0);
  // A host that gives no stride: width x bits / 8.
  f.yuv->SetReportedStride(0);
  EXPECT_EQ(GetHostFrameRecord(f.yuv.Get()).stride, 14);
  FrameRecord a = GetHostAlphaRecord(f.yuv.Get());
  EXPECT_EQ(a.stride, 14);
  EXPECT_EQ(a.bytesPerPixel, 2);
  EXPECT_EQ(GetHostAlphaRecord(f.bgra.Get()).data, nullptr);
  EXPECT_EQ(GetHostFrameRecord(nullptr).data, nullptr);
}

// A frame that answers whatever a test sets, for what the host never makes.
class OddFrame final : public IHvpVideoFrame {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT FrameSlot3() override { return E_NOTIMPL; }
  int32_t GetBitsPerPixel() override { return bits; }
  HRESULT FrameSlot5() override { return E_NOTIMPL; }
  HRESULT FrameSlot6() override { return E_NOTIMPL; }
  HRESULT FrameSlot7() override { return E_NOTIMPL; }
  HRESULT FrameSlot8() override { return E_NOTIMPL; }
  HRESULT FrameSlot9() override { return E_NOTIMPL; }
  HRESULT FrameSlot10() override { return E_NOTIMPL; }
  HRESULT FrameSlot11() override { return E_NOTIMPL; }
  HRESULT FrameSlot12() override { return E_NOTIMPL; }
  HRESULT FrameSlot13() override { return E_NOTIMPL; }
  HRESULT FrameSlot14() override { return E_NOTIMPL; }
  HRESULT FrameSlot15() override { return E_NOTIMPL; }
  HRESULT FrameSlot16() override { return E_NOTIMPL; }
  HRESULT FrameSlot17() override { return E_NOTIMPL; }
  int32_t GetStride() override { return stride; }
  HRESULT FrameSlot19() override { return E_NOTIMPL; }
  int32_t GetHeight() override { return height; }
  int32_t GetWidth() override { return width; }
  uint8_t* GetPixels() override { return pixels; }
  uint8_t* GetAlpha() override { return alpha; }
  int32_t IsAccessible() override { return 1; }
  uint32_t GetAlphaSize() override { return alphaSize; }
  HRESULT GetFormat(IHvpFormat** out) override {
    *out = nullptr;
    return E_FAIL;
  }

  int32_t bits = 16, stride = 0, width = 0, height = 0;
  uint8_t* pixels = nullptr;
  uint8_t* alpha = nullptr;
  uint32_t alphaSize = 0;
};

TEST(HostFrames, FramesWithoutPictureAreRefused) {
  uint8_t storage[64] = {};
  struct Case {
    const char* name;
    int32_t width, height;
  };
  const Case cases[] = {{"no width", 0, 4}, {"no height", 4, 0}, {"negative", -4, 4}, {"both zero", 0, 0}};
  for (const Case& c : cases) {
    OddFrame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.pixels = storage;
    frame.alpha = storage;
    frame.alphaSize = 64;
    // No division by a zero size, no alpha plane.
    FrameRecord a = GetHostAlphaRecord(&frame);
    EXPECT_EQ(a.data, nullptr) << c.name;
    OddFrame work;
    work.bits = 32;
    work.width = 4;
    work.height = 4;
    work.pixels = storage;
    EXPECT_FALSE(ReadHostFrameToRgba(&frame, &work, 0, 1)) << c.name;
    EXPECT_FALSE(WriteRgbaToHostFrame(&frame, &work, 0, 1)) << c.name;
    EXPECT_FALSE(ReadHostFrameToRgba(&work, &frame, 0, 1)) << c.name;
  }
  for (uint8_t b : storage) ASSERT_EQ(b, 0);
}

TEST(HostFrames, BadRecordsAreRefusedUntouched) {
  std::vector<uint8_t> yuvBytes(64, 0x50), bgraBytes(128, 0xEE);
  FrameRecord yuvGood{yuvBytes.data(), 4, 4, 8, 2, 0, 0, 0, 0};
  FrameRecord bgraGood{bgraBytes.data(), 4, 4, 16, 4, 0, 0, 0, 0};
  struct Case {
    const char* name;
    FrameRecord yuv, bgra;
  };
  FrameRecord shortStride = yuvGood;
  shortStride.stride = 6;
  FrameRecord wrongDepth = bgraGood;
  wrongDepth.bytesPerPixel = 16;
  FrameRecord noData = bgraGood;
  noData.data = nullptr;
  FrameRecord zeroWide = yuvGood;
  zeroWide.width = 0;
  const Case cases[] = {{"short yuv stride", shortStride, bgraGood},
                        {"float working frame", yuvGood, wrongDepth},
                        {"no data", yuvGood, noData},
                        {"zero width", zeroWide, bgraGood}};
  for (const Case& c : cases) {
    FrameRecord y = c.yuv, b = c.bgra;
    EXPECT_FALSE(ConvertYuv422ToRgba(&y, &b)) << c.name;
    EXPECT_FALSE(ConvertRgbaToYuv422(&b, &y)) << c.name;
  }
  EXPECT_FALSE(ConvertYuv422ToRgba(nullptr, &bgraGood));
  EXPECT_FALSE(ConvertYuv422AlphaToRgba(&yuvGood, nullptr, &bgraGood));
  EXPECT_EQ(yuvBytes, std::vector<uint8_t>(64, 0x50));
  EXPECT_EQ(bgraBytes, std::vector<uint8_t>(128, 0xEE));
}

// Every faster level of the family gives the reference's bytes for every
// input.
class FastKernels : public ::testing::TestWithParam<KernelLevel> {
 protected:
  void SetUp() override {
    if (!KernelLevelRuns(GetParam(), platform::QueryCpuFeatures()) || !yuv::g_yuv.Has(GetParam())) {
      GTEST_SKIP() << "no " << KernelLevelName(GetParam()) << " kernels on this processor";
    }
    fast_ = yuv::g_yuv.At(GetParam());
  }
  const yuv::YuvKernels* fast_ = nullptr;
  const yuv::YuvKernels& scalar_ = *yuv::g_yuv.At(KernelLevel::Reference);
  const yuv::ColorTables& t_ = yuv::Tables();
};

INSTANTIATE_TEST_SUITE_P(Levels, FastKernels, ::testing::Values(KernelLevel::Sse41, KernelLevel::Avx2),
                         [](const ::testing::TestParamInfo<KernelLevel>& info) {
                           return info.param == KernelLevel::Sse41 ? std::string("Sse41") : std::string("Avx2");
                         });

TEST_P(FastKernels, EveryLumaAndChromaToBgra) {
  // Row (cb, cr): 128 pairs whose two lumas run through 0..255.
  std::vector<uint8_t> row(128 * 4), a(128 * 8), b(128 * 8);
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      testrows::FillEveryLuma(&row, cb, cr);
      scalar_.toBgra(t_, row.data(), a.data(), 128);
      fast_->toBgra(t_, row.data(), b.data(), 128);
      ASSERT_EQ(a, b) << cb << "," << cr;
    }
  }
}

TEST_P(FastKernels, EveryColourToYuv) {
  // Row (b, g): 128 pairs whose reds run through 0..255.
  std::vector<uint8_t> row(128 * 8), a(128 * 4), b(128 * 4);
  for (int blue = 0; blue < 256; ++blue) {
    for (int green = 0; green < 256; ++green) {
      for (int x = 0; x < 256; ++x) {
        row[4 * x] = static_cast<uint8_t>(blue);
        row[4 * x + 1] = static_cast<uint8_t>(green);
        row[4 * x + 2] = static_cast<uint8_t>(x);
        row[4 * x + 3] = static_cast<uint8_t>(x);
      }
      scalar_.toYuv(t_, row.data(), a.data(), 128);
      fast_->toYuv(t_, row.data(), b.data(), 128);
      ASSERT_EQ(a, b) << blue << "," << green;
    }
  }
}

TEST_P(FastKernels, EveryColourFirstInItsPairToYuv) {
  // As above with the reds one step on, so that the odd reds lead the pairs
  // and every red meets Cr's form.
  std::vector<uint8_t> row(128 * 8), a(128 * 4), b(128 * 4);
  for (int blue = 0; blue < 256; ++blue) {
    for (int green = 0; green < 256; ++green) {
      for (int x = 0; x < 256; ++x) {
        row[4 * x] = static_cast<uint8_t>(blue);
        row[4 * x + 1] = static_cast<uint8_t>(green);
        row[4 * x + 2] = static_cast<uint8_t>(x + 1);
        row[4 * x + 3] = static_cast<uint8_t>(x);
      }
      scalar_.toYuv(t_, row.data(), a.data(), 128);
      fast_->toYuv(t_, row.data(), b.data(), 128);
      ASSERT_EQ(a, b) << blue << "," << green;
    }
  }
}

TEST_P(FastKernels, RandomRowsWithAlphaAndTails) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    int pairs = 1 + static_cast<int>(random() % 37);
    std::vector<uint8_t> yuvRow(static_cast<size_t>(pairs) * 4), bgraRow(static_cast<size_t>(pairs) * 8);
    std::vector<uint16_t> alpha(static_cast<size_t>(pairs) * 2);
    for (uint8_t& v : yuvRow) v = static_cast<uint8_t>(random());
    for (uint8_t& v : bgraRow) v = static_cast<uint8_t>(random());
    for (uint16_t& v : alpha) v = static_cast<uint16_t>(random() % 3 == 0 ? random() : random() % 4097);
    const uint8_t* planeIn = reinterpret_cast<const uint8_t*>(alpha.data());

    std::vector<uint8_t> a(bgraRow.size(), 1), b(bgraRow.size(), 1);
    scalar_.toBgraAlpha(t_, yuvRow.data(), planeIn, a.data(), pairs);
    fast_->toBgraAlpha(t_, yuvRow.data(), planeIn, b.data(), pairs);
    ASSERT_EQ(a, b) << round;

    std::vector<uint8_t> ya(yuvRow.size(), 1), yb(yuvRow.size(), 1);
    std::vector<uint16_t> pa(alpha.size(), 1), pb(alpha.size(), 1);
    scalar_.toYuvAlpha(t_, bgraRow.data(), ya.data(), reinterpret_cast<uint8_t*>(pa.data()), pairs);
    fast_->toYuvAlpha(t_, bgraRow.data(), yb.data(), reinterpret_cast<uint8_t*>(pb.data()), pairs);
    ASSERT_EQ(ya, yb) << round;
    ASSERT_EQ(pa, pb) << round;
  }
}

// A picture with its own storage: padded rows, marker bytes around it, and a
// record that may walk it bottom-up.
class RecordImage {
 public:
  RecordImage(int width, int height, int bytesPerPixel, bool negativeStride)
      : stride_(width * bytesPerPixel + 3 * bytesPerPixel),
        bytes_(static_cast<size_t>(stride_) * static_cast<size_t>(height) + 2 * kGuard, 0xA5) {
    uint8_t* first = bytes_.data() + kGuard;
    record = FrameRecord{first, width, height, stride_, bytesPerPixel, 0, 0, 0, 0};
    if (negativeStride) {
      record.data = first + static_cast<ptrdiff_t>(height - 1) * stride_;
      record.stride = -stride_;
    }
  }
  // Random picture bytes; alpha samples of 0..4096 with some above.
  void FillRandom(uint32_t seed, bool alphaSamples) {
    std::mt19937 random(seed);
    for (int y = 0; y < record.height; ++y) {
      uint8_t* row = record.data + static_cast<ptrdiff_t>(y) * record.stride;
      for (int x = 0; x < record.width; ++x) {
        uint8_t* px = row + x * record.bytesPerPixel;
        if (alphaSamples) {
          const uint16_t a = static_cast<uint16_t>(random() % 5 == 0 ? random() : random() % 4097);
          std::memcpy(px, &a, 2);
        } else {
          for (int b = 0; b < record.bytesPerPixel; ++b) px[b] = static_cast<uint8_t>(random());
        }
      }
    }
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  FrameRecord record{};

 private:
  static constexpr size_t kGuard = 64;
  int32_t stride_;
  std::vector<uint8_t> bytes_;
};

struct YuvLevels {
  static const KernelFamilyBase& Family() { return yuv::g_yuv; }
  static std::vector<kerneltest::LevelCase> Cases() {
    // The host frame bottom-up when the shape says so, the working frame the
    // other way; the result is every byte the destinations hold.
    auto toBgra = [](bool withAlpha) {
      return [withAlpha](const kerneltest::Shape& s, uint32_t seed) {
        RecordImage yuvImage(s.width, s.height, 2, s.negativeStride), alpha(s.width, s.height, 2, s.negativeStride),
            bgra(s.width, s.height, 4, !s.negativeStride);
        yuvImage.FillRandom(seed, false);
        alpha.FillRandom(seed + 1, true);
        bgra.FillRandom(seed + 2, false);
        EXPECT_TRUE(withAlpha ? ConvertYuv422AlphaToRgba(&yuvImage.record, &alpha.record, &bgra.record)
                              : ConvertYuv422ToRgba(&yuvImage.record, &bgra.record));
        return bgra.Bytes();
      };
    };
    auto toYuv = [](bool withAlpha) {
      return [withAlpha](const kerneltest::Shape& s, uint32_t seed) {
        RecordImage bgra(s.width, s.height, 4, s.negativeStride), yuvImage(s.width, s.height, 2, !s.negativeStride),
            alpha(s.width, s.height, 2, !s.negativeStride);
        bgra.FillRandom(seed, false);
        yuvImage.FillRandom(seed + 1, false);
        alpha.FillRandom(seed + 2, false);
        EXPECT_TRUE(withAlpha ? ConvertRgbaToYuv422Alpha(&bgra.record, &yuvImage.record, &alpha.record)
                              : ConvertRgbaToYuv422(&bgra.record, &yuvImage.record));
        std::vector<uint8_t> out = yuvImage.Bytes();
        out.insert(out.end(), alpha.Bytes().begin(), alpha.Bytes().end());
        return out;
      };
    };
    return {{"yuv422 to bgra", toBgra(false)},
            {"yuv422 with alpha to bgra", toBgra(true)},
            {"bgra to yuv422", toYuv(false)},
            {"bgra to yuv422 with alpha", toYuv(true)}};
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Yuv, KernelLevels, YuvLevels);

}  // namespace
