#include "YuvConvert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "YuvKernels.h"
#include "platform/CpuFeatures.h"

namespace yuv {
namespace {

constexpr double kFixedOne = 1 << kFixedShift;

ColorTables g_tables;
std::once_flag g_tablesOnce;
std::atomic<int> g_buildCount{0};

int32_t Trunc(double v) { return static_cast<int32_t>(std::trunc(v)); }

void BuildYuvToRgbTables(ColorTables& t) {
  for (int i = 0; i < 256; ++i) {
    t.yt[i] = Trunc(1.164 * (i - 16) * kFixedOne);
    t.rv[i] = Trunc(1.596 * (i - 128) * kFixedOne);
    t.gu[i] = Trunc(0.391 * (i - 128) * kFixedOne);
    t.gv[i] = Trunc(0.813 * (i - 128) * kFixedOne);
    t.bu[i] = Trunc(2.018 * (i - 128) * kFixedOne);
  }
  for (int i = 0; i <= 4096; ++i) t.alpha12To8[i] = Trunc(i * 255.0 / 4096.0);
}

void BuildRgbToYuvTables(ColorTables& t) {
  for (int i = 0; i < 256; ++i) {
    t.alpha8To12[i] = Trunc(i * 4096.0 / 255.0);
    t.yr[i] = Trunc(std::min(0.257 * i, 66.0) * kFixedOne);
    t.yg[i] = Trunc(std::min(0.504 * i, 128.0) * kFixedOne);
    t.yb[i] = Trunc(std::min(0.098 * i, 25.0) * kFixedOne);
  }
  for (int c = 0; c < 256; ++c) {
    for (int y = 0; y < 256; ++y) {
      double luma = 1.164 * (y - 16);
      t.cbT[c * 256 + y] = Trunc(std::clamp(128 + 0.495 * (c - luma), 16.0, 240.0));
      t.crT[c * 256 + y] = Trunc(std::clamp(128 + 0.627 * (c - luma), 16.0, 240.0));
    }
  }
}

int32_t FitValue(const LinearFit& f, int32_t n) { return n * f.whole + ((n * f.fraction) >> 16); }

// The fit of value(0..maxN) (value(0) must be 0) with the smallest fraction
// for which min(fit(n), cap) reproduces every value; false when there is none.
template <typename Value>
bool FindFit(Value value, int maxN, int32_t cap, LinearFit* fit) {
  if (value(0) != 0) return false;
  int64_t whole = value(1);
  int64_t lo = 0;
  int64_t hi = 65535;
  for (int n = 1; n <= maxN; ++n) {
    int64_t v = value(n);
    if (v >= cap) {
      // A capped entry only needs the fit to reach the cap.
      int64_t missing = cap - n * whole;
      if (missing > 0) lo = std::max(lo, (missing * 65536 + n - 1) / n);
      continue;
    }
    int64_t rest = v - n * whole;
    if (rest < 0) return false;
    // rest <= n * fraction / 2^16 < rest + 1
    lo = std::max(lo, (rest * 65536 + n - 1) / n);
    hi = std::min(hi, ((rest + 1) * 65536 + n - 1) / n - 1);
  }
  if (lo > hi) return false;
  fit->whole = static_cast<int32_t>(whole);
  fit->fraction = static_cast<int32_t>(lo);
  for (int n = 0; n <= maxN; ++n) {
    if (std::min(FitValue(*fit, n), cap) != value(n)) return false;
  }
  return true;
}

// A table symmetric around 128: t[128 + m] = fit(m), t[128 - m] = -fit(m).
bool FitSigned(const int32_t* table, LinearFit* fit) {
  auto value = [table](int m) { return m == 128 ? -table[0] : table[128 + m]; };
  if (!FindFit(value, 128, std::numeric_limits<int32_t>::max(), fit)) return false;
  for (int m = 1; m <= 128; ++m) {
    if (table[128 - m] != -FitValue(*fit, m)) return false;
  }
  return true;
}

// The arithmetic kernels also rely on the alpha tables being the plain
// integer scalings.
bool AlphaTablesArePlainScalings(const ColorTables& t) {
  for (int a = 0; a <= 4096; ++a) {
    if (t.alpha12To8[a] != (a * 255) >> 12) return false;
  }
  return true;
}

uint16_t High(uint32_t a, uint32_t m) { return static_cast<uint16_t>(((a & 0xFFFF) * m) >> 16); }

// The luma entries are the exact truncations (the proof of the luma form
// rests on it), and the chroma and alpha forms give every entry.
bool ToYuvFormsMatch(const ColorTables& t) {
  for (int64_t i = 0; i < 256; ++i) {
    const int64_t one = int64_t{1} << kFixedShift;
    if (t.yr[i] != 257 * one * i / 1000 || t.yb[i] != 98 * one * i / 1000) return false;
    if (t.yg[i] != (i >= 254 ? 128 * one : 504 * one * i / 1000)) return false;
    if (t.alpha8To12[i] != 16 * i + High(static_cast<uint32_t>(i), kAlphaTo12Part)) return false;
  }
  for (int k = 0; k <= 235 - 16; ++k) {
    const uint16_t wCb = static_cast<uint16_t>(kCbLumaWhole * k + High(k, kCbLumaPart));
    const uint16_t wCr = static_cast<uint16_t>(kCrLumaWhole * k + High(k, kCrLumaPart));
    const int qkCb = High(wCb >> 3, kCbLumaQuotient);
    const int qkCr = High(k, kCrLumaQuotient);
    const int upCb = static_cast<uint16_t>(wCb + (k != 0) - kCbUnit * qkCb);
    const int upCr = static_cast<uint16_t>(wCr + (k != 0) - kCrUnit * qkCr);
    for (int c = 0; c < 256; ++c) {
      const int qCb = High(c, kCbQuotient), qCr = High(c, kCrQuotient);
      const int fCb = static_cast<uint16_t>(kCbRemainderOf * c - kCbUnit * qCb);
      const int fCr = static_cast<uint16_t>(kCrRemainderOf * c - kCrUnit * qCr);
      const int cb = std::clamp(128 + qCb - qkCb - (fCb < upCb ? 1 : 0), 16, 240);
      const int cr = std::clamp(128 + qCr - qkCr - (fCr < upCr ? 1 : 0), 16, 240);
      if (t.cbT[c * 256 + k + 16] != cb || t.crT[c * 256 + k + 16] != cr) return false;
    }
  }
  return true;
}

void FindFits(ColorTables& t) {
  bool ok = true;
  // Luma meets only 16..235 after its clamp.
  ok &= FindFit([&t](int n) { return t.yt[16 + n]; }, 235 - 16, std::numeric_limits<int32_t>::max(), &t.ytFit);
  ok &= FitSigned(t.rv, &t.rvFit);
  ok &= FitSigned(t.gu, &t.guFit);
  ok &= FitSigned(t.gv, &t.gvFit);
  ok &= FitSigned(t.bu, &t.buFit);
  ok &= FindFit([&t](int n) { return t.yr[n]; }, 255, t.yr[255], &t.yrFit);
  ok &= FindFit([&t](int n) { return t.yg[n]; }, 255, t.yg[255], &t.ygFit);
  ok &= FindFit([&t](int n) { return t.yb[n]; }, 255, t.yb[255], &t.ybFit);
  ok &= AlphaTablesArePlainScalings(t);
  t.fitsExact = ok;
  t.toYuvFormsExact = ToYuvFormsMatch(t);
}

void BuildOnce() {
  BuildYuvToRgbTables(g_tables);
  BuildRgbToYuvTables(g_tables);
  FindFits(g_tables);
  g_buildCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

KernelFamily<YuvKernels> g_yuv LUMA_KERNEL_FAMILY_INIT{"yuv", {&kYuvReference, nullptr, &kYuvAvx2}};

const ColorTables& Tables() {
  std::call_once(g_tablesOnce, BuildOnce);
  return g_tables;
}

int TableBuildCount() { return g_buildCount.load(std::memory_order_relaxed); }

}  // namespace yuv

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

namespace {

// The shared walk of the four converters: rows and pairs both records hold.
struct Walk {
  int pairs = 0;
  int rows = 0;
};

bool HasPicture(const FrameRecord* r) { return r && r->data && r->width > 0 && r->height > 0; }

// |stride| holds at least `bytes`.
bool RowFits(const FrameRecord* r, int64_t bytes) { return std::llabs(static_cast<int64_t>(r->stride)) >= bytes; }

bool PlanWalk(const FrameRecord* bgra, const FrameRecord* yuv, const FrameRecord* alpha, Walk* walk) {
  if (!HasPicture(bgra) || !HasPicture(yuv)) return false;
  if (bgra->bytesPerPixel != 4 || yuv->bytesPerPixel != 2) return false;
  if (alpha && !HasPicture(alpha)) return false;
  walk->pairs = std::min(bgra->width, yuv->width) / 2;
  walk->rows = std::min(bgra->height, yuv->height);
  if (alpha) walk->rows = std::min(walk->rows, alpha->height);
  int64_t pairs = walk->pairs;
  if (!RowFits(bgra, pairs * 8) || !RowFits(yuv, pairs * 4)) return false;
  if (alpha && (std::min(alpha->width, bgra->width) / 2 < walk->pairs || !RowFits(alpha, pairs * 4))) return false;
  return true;
}

template <typename T>
T* RowOf(T* data, int32_t stride, int row) {
  return data + static_cast<ptrdiff_t>(stride) * row;
}

}  // namespace

void InitColorTables() { yuv::Tables(); }

void BindPluginKernels() { BindKernelFamilies(BestKernelLevel(platform::QueryCpuFeatures())); }

FrameRecord GetHostFrameRecord(IHvpVideoFrame* frame) {
  FrameRecord r{};
  if (!frame) return r;
  int32_t bits = frame->GetBitsPerPixel();
  r.data = frame->GetPixels();
  r.width = frame->GetWidth();
  r.height = frame->GetHeight();
  int64_t tight = static_cast<int64_t>(r.width) * bits / 8;
  int32_t given = frame->GetStride();
  if (given > 0) {
    r.stride = given;
  } else if (tight > 0 && tight <= std::numeric_limits<int32_t>::max()) {
    r.stride = static_cast<int32_t>(tight);
  }
  r.bytesPerPixel = bits / 8;
  return r;
}

FrameRecord GetHostAlphaRecord(IHvpVideoFrame* frame) {
  FrameRecord r{};
  if (!frame) return r;
  uint8_t* alpha = frame->GetAlpha();
  int32_t width = frame->GetWidth();
  int32_t height = frame->GetHeight();
  if (!alpha || width <= 0 || height <= 0) return r;
  uint32_t stride = frame->GetAlphaSize() / static_cast<uint32_t>(height);
  if (stride == 0 || stride > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return r;
  r.data = alpha;
  r.width = width;
  r.height = height;
  r.stride = static_cast<int32_t>(stride);
  r.bytesPerPixel = static_cast<int32_t>(stride / static_cast<uint32_t>(width));
  return r;
}

void SelectFieldView(FrameRecord* record, int fieldIndex, int fieldMode) {
  if (!record || fieldMode != kFieldModeInterleaved || (fieldIndex != 0 && fieldIndex != 1)) return;
  int64_t doubled = static_cast<int64_t>(record->stride) * 2;
  if (doubled > std::numeric_limits<int32_t>::max() || doubled < std::numeric_limits<int32_t>::min()) {
    record->data = nullptr;  // no field of such a frame can be walked
    return;
  }
  if (fieldIndex == 0) {
    record->height = (record->height + 1) / 2;
  } else {
    record->height /= 2;
    // A field without rows keeps its start; nothing reads it.
    if (record->data && record->height > 0) record->data += record->stride;
  }
  record->stride = static_cast<int32_t>(doubled);
}

bool ConvertYuv422ToRgba(const FrameRecord* yuvRecord, FrameRecord* bgra) {
  Walk w;
  if (!PlanWalk(bgra, yuvRecord, nullptr, &w)) return false;
  const yuv::ColorTables& t = yuv::Tables();
  const yuv::YuvKernels& k = yuv::g_yuv();
  for (int r = 0; r < w.rows; ++r) {
    k.toBgra(t, RowOf(yuvRecord->data, yuvRecord->stride, r), RowOf(bgra->data, bgra->stride, r), w.pairs);
  }
  return true;
}

bool ConvertYuv422AlphaToRgba(const FrameRecord* yuvRecord, const FrameRecord* alpha, FrameRecord* bgra) {
  Walk w;
  if (!alpha || !PlanWalk(bgra, yuvRecord, alpha, &w)) return false;
  const yuv::ColorTables& t = yuv::Tables();
  const yuv::YuvKernels& k = yuv::g_yuv();
  for (int r = 0; r < w.rows; ++r) {
    k.toBgraAlpha(t, RowOf(yuvRecord->data, yuvRecord->stride, r), RowOf(alpha->data, alpha->stride, r),
                  RowOf(bgra->data, bgra->stride, r), w.pairs);
  }
  return true;
}

bool ConvertRgbaToYuv422(const FrameRecord* bgra, FrameRecord* yuvRecord) {
  Walk w;
  if (!PlanWalk(bgra, yuvRecord, nullptr, &w)) return false;
  const yuv::ColorTables& t = yuv::Tables();
  const yuv::YuvKernels& k = yuv::g_yuv();
  for (int r = 0; r < w.rows; ++r) {
    k.toYuv(t, RowOf(bgra->data, bgra->stride, r), RowOf(yuvRecord->data, yuvRecord->stride, r), w.pairs);
  }
  return true;
}

bool ConvertRgbaToYuv422Alpha(const FrameRecord* bgra, FrameRecord* yuvRecord, FrameRecord* alpha) {
  Walk w;
  if (!alpha || !PlanWalk(bgra, yuvRecord, alpha, &w)) return false;
  const yuv::ColorTables& t = yuv::Tables();
  const yuv::YuvKernels& k = yuv::g_yuv();
  for (int r = 0; r < w.rows; ++r) {
    k.toYuvAlpha(t, RowOf(bgra->data, bgra->stride, r), RowOf(yuvRecord->data, yuvRecord->stride, r),
                 RowOf(alpha->data, alpha->stride, r), w.pairs);
  }
  return true;
}

bool ReadHostFrameToRgba(IHvpVideoFrame* hostFrame, IHvpVideoFrame* workFrame, int fieldIndex, int fieldMode) {
  FrameRecord source = GetHostFrameRecord(hostFrame);
  FrameRecord target = GetHostFrameRecord(workFrame);
  FrameRecord alpha = GetHostAlphaRecord(hostFrame);
  SelectFieldView(&source, fieldIndex, fieldMode);
  SelectFieldView(&target, fieldIndex, fieldMode);
  SelectFieldView(&alpha, fieldIndex, fieldMode);
  if (alpha.data) return ConvertYuv422AlphaToRgba(&source, &alpha, &target);
  return ConvertYuv422ToRgba(&source, &target);
}

bool WriteRgbaToHostFrame(IHvpVideoFrame* hostFrame, IHvpVideoFrame* workFrame, int fieldIndex, int fieldMode) {
  FrameRecord target = GetHostFrameRecord(hostFrame);
  FrameRecord source = GetHostFrameRecord(workFrame);
  FrameRecord alpha = GetHostAlphaRecord(hostFrame);
  SelectFieldView(&target, fieldIndex, fieldMode);
  SelectFieldView(&source, fieldIndex, fieldMode);
  SelectFieldView(&alpha, fieldIndex, fieldMode);
  if (alpha.data) return ConvertRgbaToYuv422Alpha(&source, &target, &alpha);
  return ConvertRgbaToYuv422(&source, &target);
}

namespace {

// Records of the odd last column of both frames, one field when asked;
// false when there is none to convert.
struct OddColumn {
  FrameRecord yuv{}, alpha{}, bgra{};
  int32_t x = 0;  // the column
  int rows = 0;
};

bool PlanOddColumn(IHvpVideoFrame* hostFrame, IHvpVideoFrame* workFrame, int fieldIndex, int fieldMode,
                   OddColumn* c) {
  c->yuv = GetHostFrameRecord(hostFrame);
  c->bgra = GetHostFrameRecord(workFrame);
  c->alpha = GetHostAlphaRecord(hostFrame);
  SelectFieldView(&c->yuv, fieldIndex, fieldMode);
  SelectFieldView(&c->bgra, fieldIndex, fieldMode);
  SelectFieldView(&c->alpha, fieldIndex, fieldMode);
  if (!HasPicture(&c->yuv) || !HasPicture(&c->bgra) || c->yuv.bytesPerPixel != 2 || c->bgra.bytesPerPixel != 4) {
    return false;
  }
  // Only a host frame of odd width whose last pixel the working frame holds.
  if (c->yuv.width % 2 == 0 || c->bgra.width < c->yuv.width) return false;
  c->x = c->yuv.width - 1;
  const int64_t pairs = static_cast<int64_t>(c->x) / 2 + 1;
  if (!RowFits(&c->yuv, pairs * 4) || !RowFits(&c->bgra, (static_cast<int64_t>(c->x) + 1) * 4)) return false;
  c->rows = std::min(c->yuv.height, c->bgra.height);
  if (c->alpha.data) {
    if (c->alpha.bytesPerPixel < 2 || !RowFits(&c->alpha, (static_cast<int64_t>(c->x) + 1) * 2)) return false;
    c->rows = std::min(c->rows, c->alpha.height);
  }
  return true;
}

}  // namespace

bool ReadOddLastColumn(IHvpVideoFrame* hostFrame, IHvpVideoFrame* workFrame, int fieldIndex, int fieldMode) {
  OddColumn c;
  if (!PlanOddColumn(hostFrame, workFrame, fieldIndex, fieldMode, &c)) return true;
  for (int r = 0; r < c.rows; ++r) {
    const uint8_t* half = RowOf(c.yuv.data, c.yuv.stride, r) + c.x / 2 * 4;
    uint8_t pair[4] = {half[0], half[1], half[0], half[3]};
    uint8_t alpha[4] = {};
    if (c.alpha.data) {
      const uint8_t* a = RowOf(c.alpha.data, c.alpha.stride, r) + static_cast<ptrdiff_t>(c.x) * 2;
      alpha[0] = alpha[2] = a[0];
      alpha[1] = alpha[3] = a[1];
    }
    uint8_t bgra[8];
    FrameRecord in{pair, 2, 1, 4, 2, 0, 0, 0, 0};
    FrameRecord inAlpha{alpha, 2, 1, 4, 2, 0, 0, 0, 0};
    FrameRecord out{bgra, 2, 1, 8, 4, 0, 0, Bgra8, 0};
    if (!(c.alpha.data ? ConvertYuv422AlphaToRgba(&in, &inAlpha, &out) : ConvertYuv422ToRgba(&in, &out))) return false;
    std::memcpy(RowOf(c.bgra.data, c.bgra.stride, r) + static_cast<ptrdiff_t>(c.x) * 4, bgra, 4);
  }
  return true;
}
