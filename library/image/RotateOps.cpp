#include "RotateOps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KernelFamily.h"
#include "PixelFacts.h"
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

}  // namespace

bool RotateImage(const CImageBuffer& src, CImageBuffer& dst, double angle, double xShift, double yShift,
                 uint32_t interpolation) {
  if (!src.data || !dst.data || src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1) return false;
  if (src.width > kMaxSide || src.height > kMaxSide) return false;
  if (!std::isfinite(angle) || !std::isfinite(xShift) || !std::isfinite(yShift)) return false;
  const uint32_t mode = interpolation & ~kInterSmoothEdge;
  if (mode != kInterLinear && mode != kInterCubic) return false;

  bool isFloat;
  int channels;
  if (IsFourChannel8(src.format) && src.bytesPerPixel == 4) {
    isFloat = false, channels = 4;
  } else if (IsFourChannelFloat(src.format) && src.bytesPerPixel == 16) {
    isFloat = true, channels = 4;
  } else if (src.format == Gray32f && src.bytesPerPixel == 4) {
    isFloat = true, channels = 1;
  } else if (src.bytesPerPixel == 1) {
    isFloat = false, channels = 1;
  } else {
    return false;
  }
  if (dst.bytesPerPixel != src.bytesPerPixel) return false;

  double c, s;
  CosSin(angle, &c, &s);
  const RotateRowKernel kernel = PickKernel(g_rotate(), mode == kInterCubic, isFloat, channels);
  const RotateSource source{src.data, src.stride, src.width, src.height};
  // Near an upright turn a destination row walks along the source's rows;
  // nearer a quarter turn it walks down its columns, a new cache line at
  // every pixel, so the destination is then done in tiles whose source
  // pixels stay in the cache.
  const bool steep = std::fabs(s) > std::fabs(c);
  const int tileRows = steep ? 16 : dst.height;
  const int tileColumns = steep ? 64 : dst.width;
  for (int top = 0; top < dst.height; top += tileRows)
    for (int left = 0; left < dst.width; left += tileColumns)
      for (int y = top; y < std::min(dst.height, top + tileRows); ++y) {
        const int right = std::min(dst.width, left + tileColumns);
        // Each row cut to the pixels whose point comes near the source; the
        // kernel decides each of them.
        RotateRowSpan(src, dst, source, kernel, c, s, xShift, yShift, interpolation, y, left, right);
      }
  return true;
}
