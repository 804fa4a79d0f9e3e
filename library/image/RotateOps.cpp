#include "RotateOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "KernelFamily.h"
#include "PixelFacts.h"
#include "PlaneKernels.h"
#include "RotateKernels.h"

KernelFamily<RotateKernels> g_rotate LUMA_KERNEL_FAMILY_INIT{"rotate", {&kRotateReference, nullptr, &kRotateAvx2}};

namespace {

// Grid positions of the 8-bit kernels are ints of 1/128 pixel.
constexpr int kMaxSide = 1 << 23;


// Cosine and sine of an angle in degrees, exact at the quarter turns so that
// upright strips stay upright.
void CosSin(double angle, double* c, double* s) {
  double a = std::fmod(angle, 360.0);
  if (a < 0.0) a += 360.0;
  if (a == 0.0) {
    *c = 1.0, *s = 0.0;
  } else if (a == 90.0) {
    *c = 0.0, *s = 1.0;
  } else if (a == 180.0) {
    *c = -1.0, *s = 0.0;
  } else if (a == 270.0) {
    *c = 0.0, *s = -1.0;
  } else {
    const double rad = a * std::numbers::pi / 180.0;
    *c = std::cos(rad);
    *s = std::sin(rad);
  }
}

// Narrows [lo, hi) to the X with low < b + X k < high.
void NarrowSpan(double b, double k, double low, double high, double* lo, double* hi) {
  if (k == 0.0) {
    if (!(b > low && b < high)) *hi = *lo;
    return;
  }
  double t0 = (low - b) / k, t1 = (high - b) / k;
  if (t0 > t1) std::swap(t0, t1);
  *lo = std::max(*lo, t0);
  *hi = std::min(*hi, t1);
}

RotateRowKernel PickKernel(const RotateKernels& k, bool cubic, bool isFloat, int channels) {
  if (cubic) {
    if (isFloat) return channels == 4 ? k.cubic32fC4 : k.cubic32fC1;
    return channels == 4 ? k.cubic8C4 : k.cubic8C1;
  }
  if (isFloat) return channels == 4 ? k.linear32fC4 : k.linear32fC1;
  return channels == 4 ? k.linear8C4 : k.linear8C1;
}

// Pixels [left, right) of destination row y.
void RotateRowSpan(const CImageBuffer& src, const CImageBuffer& dst, const RotateSource& source,
                   RotateRowKernel kernel, double c, double s, double xShift, double yShift, uint32_t interpolation,
                   int y, int left, int right) {
  // Source point of pixel (X, y): ((X - xShift) c - (y - yShift) s, (X - xShift) s + (y - yShift) c).
  const double v = y - yShift;
  RotateRow row{dst.data + static_cast<ptrdiff_t>(y) * dst.stride, 0, 0, -xShift * c - v * s, -xShift * s + v * c,
                c, s, (interpolation & kInterSmoothEdge) != 0};
  double lo = left, hi = right;
  NarrowSpan(row.bx, c, -2.0, src.width + 1.0, &lo, &hi);
  NarrowSpan(row.by, s, -2.0, src.height + 1.0, &lo, &hi);
  if (!(lo < hi)) return;
  row.x0 = static_cast<int>(std::max(static_cast<double>(left), std::floor(lo) - 1.0));
  row.x1 = static_cast<int>(std::min(static_cast<double>(right), std::ceil(hi) + 1.0));
  if (row.x0 < row.x1) kernel(source, row);
}

// The layout RotateImage serves, by the source; false for any other.
bool RotateLayout(const CImageBuffer& src, const CImageBuffer& dst, bool* isFloat, int* channels) {
  if (IsFourChannel8(src.format) && src.bytesPerPixel == 4) {
    *isFloat = false, *channels = 4;
  } else if (IsFourChannelFloat(src.format) && src.bytesPerPixel == 16) {
    *isFloat = true, *channels = 4;
  } else if (src.format == Gray32f && src.bytesPerPixel == 4) {
    *isFloat = true, *channels = 1;
  } else if (src.bytesPerPixel == 1) {
    *isFloat = false, *channels = 1;
  } else {
    return false;
  }
  return dst.bytesPerPixel == src.bytesPerPixel;
}

bool ValidRotation(const CImageBuffer& src, const CImageBuffer& dst, double angle, double xShift, double yShift,
                   uint32_t interpolation, bool* isFloat, int* channels) {
  if (!src.data || !dst.data || src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1) return false;
  if (src.width > kMaxSide || src.height > kMaxSide) return false;
  if (!std::isfinite(angle) || !std::isfinite(xShift) || !std::isfinite(yShift)) return false;
  const uint32_t mode = interpolation & ~kInterSmoothEdge;
  if (mode != kInterLinear && mode != kInterCubic) return false;
  return RotateLayout(src, dst, isFloat, channels);
}

// Tiles of the destination: near a quarter turn a destination row walks
// down the source's columns, a new cache line at every pixel, so the
// destination is then done in tiles whose source pixels stay in the cache.
struct Tiles {
  int rows, columns;
};
Tiles TilesFor(const CImageBuffer& dst, bool steep) {
  return steep ? Tiles{16, 64} : Tiles{dst.height, dst.width};
}

void Resample(const CImageBuffer& src, CImageBuffer& dst, double angle, double xShift, double yShift,
              uint32_t interpolation, bool isFloat, int channels) {
  double c, s;
  CosSin(angle, &c, &s);
  const uint32_t mode = interpolation & ~kInterSmoothEdge;
  const RotateRowKernel kernel = PickKernel(g_rotate(), mode == kInterCubic, isFloat, channels);
  const RotateSource source{src.data, src.stride, src.width, src.height};
  const Tiles tiles = TilesFor(dst, std::fabs(s) > std::fabs(c));
  for (int top = 0; top < dst.height; top += tiles.rows)
    for (int left = 0; left < dst.width; left += tiles.columns)
      for (int y = top; y < std::min(dst.height, top + tiles.rows); ++y) {
        const int right = std::min(dst.width, left + tiles.columns);
        // Each row cut to the pixels whose point comes near the source; the
        // kernel decides each of them.
        RotateRowSpan(src, dst, source, kernel, c, s, xShift, yShift, interpolation, y, left, right);
      }
}

// Quarter turns by whole-pixel shifts.
//
// Every destination point then lies on a source pixel centre, where both
// 8-bit interpolations give that pixel itself (the weights are 1 and 0) and
// the smoothed edge covers the source's pixels in full and nothing beyond
// them: the turn is a copy of the pixels the source reaches. Float pixels
// keep the resampling, whose zero weights carry a neighbour's infinity or
// NaN into the result.
constexpr double kMaxWholeShift = 1 << 30;

bool IsWholeShift(double v) { return std::fabs(v) <= kMaxWholeShift && v == std::floor(v); }

// The whole cosine and sine of a quarter turn; false for other angles.
bool QuarterTurn(double angle, int* c, int* s) {
  double dc, ds;
  CosSin(angle, &dc, &ds);
  if (std::fabs(dc) + std::fabs(ds) != 1.0) return false;
  *c = static_cast<int>(dc), *s = static_cast<int>(ds);
  return true;
}

// Narrows [lo, hi) to the X with 0 <= b + k X < n, k being -1, 0 or 1.
void NarrowWhole(int64_t b, int k, int64_t n, int64_t* lo, int64_t* hi) {
  if (k == 0) {
    if (b < 0 || b >= n) *hi = *lo;
  } else if (k > 0) {
    *lo = std::max(*lo, -b), *hi = std::min(*hi, n - b);
  } else {
    *lo = std::max(*lo, b - n + 1), *hi = std::min(*hi, b + 1);
  }
}

// Whether two images share memory: the copy reads each source pixel once,
// the resampling of an image into itself reads pixels it has written.
bool Overlap(const CImageBuffer& a, const CImageBuffer& b) {
  const uintptr_t a0 = reinterpret_cast<uintptr_t>(a.data), b0 = reinterpret_cast<uintptr_t>(b.data);
  const uintptr_t aEnd = a0 + static_cast<uintptr_t>(a.height) * static_cast<uintptr_t>(a.stride);
  const uintptr_t bEnd = b0 + static_cast<uintptr_t>(b.height) * static_cast<uintptr_t>(b.stride);
  return a0 < bEnd && b0 < aEnd;
}

// n pixels from `from` on, `step` source bytes apart, to `to`.
void CopyTurnedRun(const uint8_t* from, ptrdiff_t step, uint8_t* to, int64_t n, int bpp) {
  const size_t bytes = static_cast<size_t>(bpp);
  if (step == bpp) {
    std::memcpy(to, from, static_cast<size_t>(n) * bytes);
  } else if (step == -1 && bpp == 1) {
    g_plane().reverseRow8(from - (n - 1), to, static_cast<int>(n));
  } else if (bpp == 1) {
    for (int64_t i = 0; i < n; ++i, from += step) to[i] = *from;
  } else {
    for (int64_t i = 0; i < n; ++i, from += step) std::memcpy(to + i * 4, from, 4);
  }
}

void TurnByQuarters(const CImageBuffer& src, CImageBuffer& dst, int c, int s, int64_t xShift, int64_t yShift) {
  const int bpp = src.bytesPerPixel;
  // Source point of pixel (X, y): ((X - xShift) c - (y - yShift) s, (X - xShift) s + (y - yShift) c).
  const ptrdiff_t step = static_cast<ptrdiff_t>(s) * src.stride + static_cast<ptrdiff_t>(c) * bpp;
  const Tiles tiles = TilesFor(dst, s != 0);
  for (int top = 0; top < dst.height; top += tiles.rows)
    for (int left = 0; left < dst.width; left += tiles.columns)
      for (int y = top; y < std::min(dst.height, top + tiles.rows); ++y) {
        const int64_t v = y - yShift;
        const int64_t bx = -xShift * c - v * s, by = -xShift * s + v * c;
        int64_t lo = left, hi = std::min(dst.width, left + tiles.columns);
        NarrowWhole(bx, c, src.width, &lo, &hi);
        NarrowWhole(by, s, src.height, &lo, &hi);
        if (lo >= hi) continue;
        const uint8_t* from = src.data + (by + lo * s) * src.stride + (bx + lo * c) * bpp;
        CopyTurnedRun(from, step, dst.data + static_cast<ptrdiff_t>(y) * dst.stride + lo * bpp, hi - lo, bpp);
      }
}

}  // namespace

bool RotateImage(const CImageBuffer& src, CImageBuffer& dst, double angle, double xShift, double yShift,
                 uint32_t interpolation) {
  bool isFloat;
  int channels;
  if (!ValidRotation(src, dst, angle, xShift, yShift, interpolation, &isFloat, &channels)) return false;
  int c, s;
  if (!isFloat && QuarterTurn(angle, &c, &s) && IsWholeShift(xShift) && IsWholeShift(yShift) && !Overlap(src, dst)) {
    TurnByQuarters(src, dst, c, s, static_cast<int64_t>(xShift), static_cast<int64_t>(yShift));
  } else {
    Resample(src, dst, angle, xShift, yShift, interpolation, isFloat, channels);
  }
  return true;
}

bool RotateImageResampled(const CImageBuffer& src, CImageBuffer& dst, double angle, double xShift, double yShift,
                          uint32_t interpolation) {
  bool isFloat;
  int channels;
  if (!ValidRotation(src, dst, angle, xShift, yShift, interpolation, &isFloat, &channels)) return false;
  Resample(src, dst, angle, xShift, yShift, interpolation, isFloat, channels);
  return true;
}
