#include "LineCompositing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "library/image/MixOps.h"
#include "library/image/PixelFacts.h"

namespace {

// ---------------------------------------------------------------------------
// Opaque composite
// ---------------------------------------------------------------------------

struct Rows {
  const uint8_t* fg;
  const uint8_t* bg;
  uint8_t* dst;
  int width, height;
};

Rows CommonRows(const FrameRecord& fg, const FrameRecord& bg, const FrameRecord& dst) {
  return {fg.data, bg.data, dst.data, std::min({fg.width, bg.width, dst.width}),
          std::min({fg.height, bg.height, dst.height})};
}

template <class Order>
bool CompositeOpaque8(const FrameRecord& fg, const FrameRecord& bg, const FrameRecord& dst) {
  const Rows r = CommonRows(fg, bg, dst);
  for (int y = 0; y < r.height; ++y) {
    const uint8_t* f = r.fg + static_cast<ptrdiff_t>(y) * fg.stride;
    const uint8_t* b = r.bg + static_cast<ptrdiff_t>(y) * bg.stride;
    uint8_t* d = r.dst + static_cast<ptrdiff_t>(y) * dst.stride;
    for (int x = 0; x < r.width; ++x, f += 4, b += 4, d += 4) {
      const uint32_t a = f[Order::A];
      uint8_t out[4];
      for (int c = Order::FirstColor; c < Order::FirstColor + 3; ++c) {
        const uint32_t v = (f[c] * a + b[c] * (255 - a)) >> 8;
        out[c] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
      }
      out[Order::A] = 255;
      std::memcpy(d, out, 4);
    }
  }
  return true;
}

template <class Order>
bool CompositeOpaqueFloat(const FrameRecord& fg, const FrameRecord& bg, const FrameRecord& dst) {
  const Rows r = CommonRows(fg, bg, dst);
  for (int y = 0; y < r.height; ++y) {
    const auto* f = reinterpret_cast<const float*>(r.fg + static_cast<ptrdiff_t>(y) * fg.stride);
    const auto* b = reinterpret_cast<const float*>(r.bg + static_cast<ptrdiff_t>(y) * bg.stride);
    auto* d = reinterpret_cast<float*>(r.dst + static_cast<ptrdiff_t>(y) * dst.stride);
    for (int x = 0; x < r.width; ++x, f += 4, b += 4, d += 4) {
      const float a = f[Order::A];
      float out[4];
      // fg a + bg (1 - a), taken from the nearer end so that it is exact
      // at both ends and where the layers agree.
      for (int c = Order::FirstColor; c < Order::FirstColor + 3; ++c) {
        const float v = a < 0.5f ? b[c] + (f[c] - b[c]) * a : f[c] + (b[c] - f[c]) * (1.0f - a);
        out[c] = std::min(v, 1.0f);
      }
      out[Order::A] = 1.0f;
      std::memcpy(d, out, sizeof(out));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Strip placement
// ---------------------------------------------------------------------------

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Truncation towards zero, kept inside the int range.
int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  v = std::trunc(v);
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
int32_t ClampToInt(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// angle - 360 q, q being the angle truncated to an integer and divided by
// 360 with the quotient truncated; negative angles stay negative.
double ReduceAngle(float angle) {
  const double a = angle;
  const double q = std::trunc(std::trunc(a) / 360.0);
  return a - 360.0 * q;
}

}  // namespace

bool CompositeOpaqueBgra8(const FrameRecord& fg, const FrameRecord& bg, const FrameRecord& dst) {
  return CompositeOpaque8<BgraOrder>(fg, bg, dst);
}
bool CompositeOpaqueArgb8(const FrameRecord& fg, const FrameRecord& bg, const FrameRecord& dst) {
  return CompositeOpaque8<ArgbOrder>(fg, bg, dst);
}
bool CompositeOpaqueBgra32f(const FrameRecord& fg, const FrameRecord& bg, const FrameRecord& dst) {
  return CompositeOpaqueFloat<BgraOrder>(fg, bg, dst);
}
bool CompositeOpaqueArgb32f(const FrameRecord& fg, const FrameRecord& bg, const FrameRecord& dst) {
  return CompositeOpaqueFloat<ArgbOrder>(fg, bg, dst);
}

bool CompositeOpaque(const FrameRecord* foreground, const FrameRecord* background, const FrameRecord* destination) {
  if (!foreground || !background || !destination) return false;
  if (!foreground->data || !background->data || !destination->data) return false;
  switch (foreground->format) {
    case Bgra8:
      return CompositeOpaqueBgra8(*foreground, *background, *destination);
    case Argb8:
      return CompositeOpaqueArgb8(*foreground, *background, *destination);
    case Bgra32f:
      return CompositeOpaqueBgra32f(*foreground, *background, *destination);
    case Argb32f:
      return CompositeOpaqueArgb32f(*foreground, *background, *destination);
    default: {
      FrameRecord out = *destination;
      return AlphaCompositeFrames(foreground, background, &out, false);
    }
  }
}

bool CompositeOpaqueFrames(CImageBuffer* destination, const CImageBuffer* foreground, const CImageBuffer* background) {
  if (!destination || !foreground || !background) return false;
  FrameRecord d{}, f{}, b{};
  destination->ToFrame(&d);
  foreground->ToFrame(&f);
  background->ToFrame(&b);
  return CompositeOpaque(&f, &b, &d);
}

bool IntersectQuadrantBorder(const StripPoint* distances, StripPoint* out, float angle) {
  if (!out || !distances || !std::isfinite(angle)) return false;
  const int64_t d0 = distances->x, d1 = distances->y;
  const double b = angle;
  if (b == 0.0) {
    *out = {distances->x, 0};
  } else if (b == 90.0) {
    *out = {0, distances->y};
  } else if (b > 0.0 && b <= 45.0) {
    const double rad = b * kRadiansPerDegree;
    const double t = std::trunc(static_cast<double>(d1) / std::cos(rad) * std::sin(rad));
    const double dd0 = static_cast<double>(d0);
    if (t > dd0) {
      *out = {0, TruncToInt((t - dd0) * std::cos(rad) / std::sin(rad))};
    } else if (t < dd0) {
      *out = {TruncToInt(dd0 - t), 0};
    } else {
      *out = {0, 0};
    }
  } else if (b > 45.0 && b < 90.0) {
    const double rad = b * kRadiansPerDegree;
    const double t = std::trunc(static_cast<double>(d0) / std::sin(rad) * std::cos(rad));
    const double dd1 = static_cast<double>(d1);
    if (t > dd1) {
      *out = {TruncToInt((t - dd1) / std::cos(rad) * std::sin(rad)), 0};
    } else {
      *out = {0, TruncToInt(dd1 - t)};
    }
  } else {
    *out = {0, 0};
  }
  return true;
}

bool FindBorderPoint(const StripSize* frame, const StripPoint* from, StripPoint* out, float angle) {
  if (!frame || !from || !out || !std::isfinite(angle)) return false;
  const int64_t w = frame->width, h = frame->height, px = from->x, py = from->y;
  const double r = ReduceAngle(angle);
  StripPoint t{};
  if (r >= 0.0 && r <= 90.0) {
    const StripPoint d{ClampToInt(px), ClampToInt(py)};
    IntersectQuadrantBorder(&d, out, static_cast<float>(r));
  } else if (r > 90.0 && r <= 180.0) {
    const StripPoint d{ClampToInt(h - py), ClampToInt(px)};
    IntersectQuadrantBorder(&d, &t, static_cast<float>(r - 90.0));
    *out = {t.y, ClampToInt(h - t.x)};
  } else if (r > 180.0 && r <= 270.0) {
    const StripPoint d{ClampToInt(w - px), ClampToInt(h - py)};
    IntersectQuadrantBorder(&d, &t, static_cast<float>(r - 180.0));
    *out = {ClampToInt(w - t.x), ClampToInt(h - t.y)};
  } else if (r > 270.0 && r < 360.0) {
    const StripPoint d{ClampToInt(py), ClampToInt(w - px)};
    IntersectQuadrantBorder(&d, &t, static_cast<float>(r - 270.0));
    *out = {ClampToInt(w - t.y), t.x};
  } else {
    *out = {0, 0};
  }
  return true;
}

bool StripShiftFromTopEdge(const StripPoint* point, int frameWidth, int stripWidth, double* r1, double* r2,
                           float angle) {
  if (!point || !r1 || !r2 || !std::isfinite(angle)) return false;
  const double a = ReduceAngle(angle);
  const double x = point->x, wd = frameWidth, halfWd = frameWidth >> 1;
  const double hn = stripWidth >> 1;
  if (a < 90.0) {
    const double cosA = std::sin((90.0 - a) * kRadiansPerDegree);
    *r1 = x - hn / cosA;
    if (*r1 >= 0.0) return true;
    const double t = std::trunc(-*r1);
    if (t <= halfWd) return true;
    // Slides the strip's start along the strip towards the frame; the
    // centre line stays where it was.
    const double u = t < wd ? t - halfWd : t - wd;
    *r1 += u * std::sin(a * kRadiansPerDegree);
    *r2 += u * cosA;
    return true;
  }
  // In use 270 <= a < 360, and 90 at a corner.
  const double b = (a - 270.0) * kRadiansPerDegree;
  if (a == 270.0 || a == 90.0) {
    // The strip lies along the edge: its start at the frame's far end, the
    // centre line on the edge (the formula below at its limit, whose sine is 0).
    *r1 = wd;
    *r2 = a == 270.0 ? -hn : hn;
    return true;
  }
  const double t = std::trunc(hn / std::sin(b));
  const double q = (wd - x + t) * std::cos(b);
  *r1 = (x - t) + q * std::cos(b);
  *r2 = -(q * std::sin(b));
  return true;
}

bool StripShiftFromBorderPoint(const StripSize* frame, const StripPoint* borderPoint, double* xShift, double* yShift,
                               float angle, int stripWidth) {
  if (!frame || !borderPoint || !xShift || !yShift || !std::isfinite(angle)) return false;
  const int64_t w = frame->width, h = frame->height, bx = borderPoint->x, by = borderPoint->y;
  const double r = ReduceAngle(angle);
  double r1 = 0.0, r2 = 0.0;
  *xShift = 0.0;
  *yShift = 0.0;
  if (by == 0) {
    const StripPoint p{ClampToInt(bx), 0};
    StripShiftFromTopEdge(&p, ClampToInt(w), stripWidth, &r1, &r2, static_cast<float>(r));
    *xShift = r1, *yShift = r2;
  } else if (bx == 0) {
    const StripPoint p{ClampToInt(h - by), 0};
    StripShiftFromTopEdge(&p, ClampToInt(h), stripWidth, &r1, &r2, static_cast<float>(r + 270.0));
    *xShift = r2, *yShift = static_cast<double>(h) - r1;
  } else if (bx == w) {
    const StripPoint p{ClampToInt(by), 0};
    StripShiftFromTopEdge(&p, ClampToInt(h), stripWidth, &r1, &r2, static_cast<float>(r + 90.0));
    *xShift = static_cast<double>(w) - r2, *yShift = r1;
  } else if (by == h) {
    const StripPoint p{ClampToInt(w - bx), 0};
    StripShiftFromTopEdge(&p, ClampToInt(w), stripWidth, &r1, &r2, static_cast<float>(r + 180.0));
    *xShift = static_cast<double>(w) - r1, *yShift = static_cast<double>(h) - r2;
  } else {
    return false;
  }
  return true;
}

bool ComputeStripShift(const StripPoint* centre, const StripSize* frame, double* xShift, double* yShift, float angle,
                       int stripWidth) {
  if (!centre || !frame || !xShift || !yShift || !std::isfinite(angle)) return false;
  const int64_t e = frame->width >> 3;
  const StripSize enlarged{ClampToInt(frame->width + e), ClampToInt(frame->height + e)};
  StripPoint point{ClampToInt(centre->x + e), ClampToInt(centre->y + e)};
  if (centre->x == frame->width && centre->y == frame->height) point.x -= 1;  // the far corner
  StripPoint border{};
  FindBorderPoint(&enlarged, &point, &border, angle);
  double xs = 0.0, ys = 0.0;
  StripShiftFromBorderPoint(&enlarged, &border, &xs, &ys, angle, stripWidth);
  *xShift = xs - static_cast<double>(e);
  *yShift = ys - static_cast<double>(e);
  return true;
}

// ---------------------------------------------------------------------------
// Split Screen's rows
// ---------------------------------------------------------------------------

bool BuildEdgeRamp32f(float* dst, int n) {
  if (!dst) return false;
  if (n < 1) return true;
  std::fill(dst, dst + n, 0.0f);
  const float s = 7.0f / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const double v = i * static_cast<double>(s);
    dst[i] = static_cast<float>(std::exp(-0.1 * v * v));
  }
  return true;
}

bool BuildEdgeRamp8u(uint8_t* dst, int n) {
  if (!dst) return false;
  if (n < 1) return true;
  std::fill(dst, dst + n, uint8_t{0});
  const float s = 7.0f / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const double v = i * static_cast<double>(s);
    dst[i] = static_cast<uint8_t>(255.0 * std::exp(-0.1 * v * v));
  }
  return true;
}

bool BuildLinearRamp32f(float* dst, int length) {
  if (!dst) return false;
  if (length < 1) return true;
  std::fill(dst, dst + length, 0.0f);
  long double f = 1.0L;
  const long double step = 1.0L / length;
  for (int i = 0; i < length; ++i) {
    dst[i] = static_cast<float>(f);
    f -= step;
    if (f <= 0.0L) break;
  }
  return true;
}

bool BuildLinearRamp8u(uint8_t* dst, int length) {
  if (!dst) return false;
  if (length < 1) return true;
  std::fill(dst, dst + length, uint8_t{0});
  long double f = 255.0L;
  const long double step = 255.0L / length;
  for (int i = 0; i < length; ++i) {
    dst[i] = static_cast<uint8_t>(f);
    f -= step;
    if (f <= 0.0L) break;
  }
  return true;
}

namespace {

// The profile's layout: with a line at least as wide as its soft edges a
// plateau of full value between them, else the two edges meeting in a peak
// below full value.
template <class T, class Scale>
bool BuildLineProfile(T* dst, const T* ramp, int n, int m, T full, Scale scale) {
  if (!ramp) return false;
  if (m < 1) return true;
  if (!dst) return false;
  const int hn = n >> 1, hm = m >> 1;
  int count, start, forwardAt;
  if (hm >= hn) {
    std::fill(dst, dst + m + n, full);
    count = n, start = 0, forwardAt = m;
  } else {
    count = hn + hm, start = n - hn - hm, forwardAt = hn + hm;
  }
  for (int i = 0; i < count; ++i) dst[i] = scale(ramp[n - 1 - i]);
  for (int i = start; i < n; ++i) dst[forwardAt + i - start] = scale(ramp[i]);
  return true;
}

}  // namespace

bool BuildLineProfile32f(float* dst, const float* ramp, int n, int m, float k) {
  if (k == 1.0f) return BuildLineProfile(dst, ramp, n, m, 1.0f, [](float v) { return v; });
  return BuildLineProfile(dst, ramp, n, m, 1.0f, [k](float v) { return v * k; });
}

bool BuildLineProfile8u(uint8_t* dst, const uint8_t* ramp, int n, int m, float k) {
  const int K = TruncToInt(static_cast<double>(k) * 256.0);
  if (K == 256) return BuildLineProfile(dst, ramp, n, m, uint8_t{255}, [](uint8_t v) { return v; });
  return BuildLineProfile(dst, ramp, n, m, uint8_t{255},
                          [K](uint8_t v) { return ClampByte((static_cast<int64_t>(v) * K) >> 8); });
}

namespace {

void AttachRow(CImageBuffer* row, void* data, int length, int sampleBytes, int format) {
  row->Attach(data, length * sampleBytes, length, 1, sampleBytes, format, false);
}

// The soft-edge ramp, then P, U, V and X of L samples each.
template <class T>
struct SplitScratch {
  SplitScratch(void* scratch, int n, int length) {
    ramp = static_cast<T*>(scratch);
    profile = ramp + n;
    fade = profile + length;
    weight = fade + length;
    mask = weight + length;
  }
  T *ramp, *profile, *fade, *weight, *mask;
};

}  // namespace

bool BuildSplitRows32f(CImageBuffer* weightRow, CImageBuffer* maskRow, int lineWidth, int softEdge, float lineAlpha,
                       void* scratch) {
  if (!weightRow || !maskRow || !scratch || lineWidth < 0 || softEdge < 0) return false;
  const int n = softEdge, m = lineWidth, length = m + n;
  SplitScratch<float> s(scratch, n, length);
  BuildEdgeRamp32f(s.ramp, n);
  std::fill(s.profile, s.profile + length, 0.0f);
  BuildLineProfile32f(s.profile, s.ramp, n, m, lineAlpha);
  std::fill(s.fade, s.fade + 3 * static_cast<ptrdiff_t>(length), 0.0f);
  BuildLinearRamp32f(s.fade, length);
  for (int i = 0; i < length; ++i) {
    // The line laid over the fade, and the line's share of that.
    const float x = 1.0f - (1.0f - s.fade[i]) * (1.0f - s.profile[i]);
    s.mask[i] = x;
    s.weight[i] = x != 0.0f ? s.profile[i] / x : 0.0f;
  }
  AttachRow(weightRow, s.weight, length, 4, Gray32f);
  AttachRow(maskRow, s.mask, length, 4, Gray32f);
  return true;
}

bool BuildSplitRows8u(CImageBuffer* weightRow, CImageBuffer* maskRow, int lineWidth, int softEdge, float lineAlpha,
                      void* scratch) {
  if (!weightRow || !maskRow || !scratch || lineWidth < 0 || softEdge < 0) return false;
  const int n = softEdge, m = lineWidth, length = m + n;
  SplitScratch<uint8_t> s(scratch, n, length);
  BuildEdgeRamp8u(s.ramp, n);
  std::fill(s.profile, s.profile + length, uint8_t{0});
  BuildLineProfile8u(s.profile, s.ramp, n, m, lineAlpha);
  std::fill(s.fade, s.fade + 3 * static_cast<ptrdiff_t>(length), uint8_t{0});
  BuildLinearRamp8u(s.fade, length);
  constexpr float kStep = 0.0039215679f;  // just below 1/255
  for (int i = 0; i < length; ++i) {
    const float p = s.profile[i] * kStep, u = s.fade[i] * kStep;
    const float x = 1.0f - (1.0f - u) * (1.0f - p);
    s.mask[i] = static_cast<uint8_t>(TruncToInt(255.0f * x + 0.5f));
    s.weight[i] = x != 0.0f ? static_cast<uint8_t>(TruncToInt(255.0f * p / x + 0.5f)) : uint8_t{0};
  }
  AttachRow(weightRow, s.weight, length, 1, Gray8);
  AttachRow(maskRow, s.mask, length, 1, Gray8);
  return true;
}

bool BuildSplitRows(int pixelFormat, CImageBuffer* weightRow, CImageBuffer* maskRow, int lineWidth, int softEdge,
                    float lineAlpha, void* scratch) {
  if (!weightRow) return false;
  switch (pixelFormat) {
    case Bgra8:
    case Argb8:
      return BuildSplitRows8u(weightRow, maskRow, lineWidth, softEdge, lineAlpha, scratch);
    case Bgra32f:
    case Argb32f:
      return BuildSplitRows32f(weightRow, maskRow, lineWidth, softEdge, lineAlpha, scratch);
    default:
      return false;
  }
}

bool CopyRowToAlpha(CImageBuffer* image, const CImageBuffer* row) {
  if (!image || !row || !image->data || !row->data) return false;
  const bool isFloat = IsFourChannelFloat(image->format);
  if (!isFloat && !IsFourChannel8(image->format)) return false;
  if (row->format != (isFloat ? Gray32f : Gray8) || row->width != image->width) return false;
  if (image->bytesPerPixel != (isFloat ? 16 : 4) || row->bytesPerPixel != (isFloat ? 4 : 1)) return false;
  const int a = AlphaChannelOf(image->format);
  for (int y = 0; y < image->height; ++y) {
    uint8_t* p = image->data + static_cast<ptrdiff_t>(y) * image->stride;
    if (isFloat) {
      const auto* r = reinterpret_cast<const float*>(row->data);
      auto* q = reinterpret_cast<float*>(p);
      for (int x = 0; x < row->width; ++x) q[4 * x + a] = r[x];
    } else {
      for (int x = 0; x < row->width; ++x) p[4 * x + a] = row->data[x];
    }
  }
  return true;
}

bool FillMaskRows(CImageBuffer* mask, const CImageBuffer* row) {
  if (!mask || !row || !mask->data || !row->data) return false;
  if (mask->format != Gray8 && mask->format != Gray32f) return false;
  const int sample = mask->format == Gray8 ? 1 : 4;
  if (mask->bytesPerPixel != sample || row->bytesPerPixel != sample) return false;
  std::memset(mask->data, 0, static_cast<size_t>(mask->stride) * mask->height);
  const size_t bytes = static_cast<size_t>(std::min(mask->width, row->width)) * sample;
  for (int y = 0; y < mask->height; ++y) std::memcpy(mask->data + static_cast<ptrdiff_t>(y) * mask->stride, row->data, bytes);
  return true;
}
