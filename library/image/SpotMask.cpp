#include "SpotMask.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>

KernelFamily<SpotMaskKernels> g_spotMask LUMA_KERNEL_FAMILY_INIT{
    "spotmask", {&kSpotMaskReference, &kSpotMaskSse41, &kSpotMaskAvx2}};

namespace {

// The band's curve: 2.71828 raised to -(((dist + f/2) k 1.1)^2) with
// k = 2 / (1.5 f); at dist = f it has fallen to about a byte value of 2.
constexpr long double kBandBase = 2.71828L;
constexpr long double kBandScale = 1.1L;

long double BandSlope(long double feather) { return 2.0L / (1.5L * feather); }

}  // namespace

SpotShape MakeSpotShape(int32_t a, int32_t b, float feather) {
  SpotShape shape;
  shape.feather = feather == feather ? feather : 0.0f;  // NaN: a hard edge
  shape.a = a;
  shape.b = b;
  shape.aa = static_cast<int64_t>(a) * a;
  shape.bb = static_cast<int64_t>(b) * b;
  return shape;
}

long double GetShapeDistance(const SpotShape& shape, float u, float v) {
  const long double lv = v;
  if (shape.aa == 0) {
    // The ellipse squeezed to its v axis: only points on it keep a finite
    // distance.
    if (u == 0.0f) return std::fabs(lv) - shape.b;
    return std::numeric_limits<long double>::infinity();
  }
  const long double lu = u;
  return std::sqrt(static_cast<long double>(shape.bb) * lu * lu / static_cast<long double>(shape.aa) + lv * lv) -
         shape.b;
}

long double SpotMaskValue(const SpotShape& shape, float u, float v) {
  const long double dist = GetShapeDistance(shape, u, v);
  const long double f = shape.feather;
  if (dist >= f) return 0.0L;
  if (dist <= -f * 0.5L) return 1.0L;
  const long double k = f > 0.0L ? BandSlope(f) : 0.0L;
  const long double z = (dist + f * 0.5L) * k * kBandScale;
  const long double g = std::pow(kBandBase, -(z * z));
  return g == g ? g : 0.0L;  // an infinite feather leaves no band
}

namespace {

double Margin(double bound) { return kSpotBandMargin * (std::fabs(bound) + 1.0); }

// Largest n with q <= byteBound[n], or -1 when q lies within the margin of
// either bound next to it.
int SortedByte(const SpotBand& band, double q) {
  int lo = 0, hi = 255;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (q <= band.byteBound[mid]) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  if (lo > 0 && std::fabs(q - band.byteBound[lo]) <= Margin(band.byteBound[lo])) return -1;
  if (lo < 255 && std::fabs(q - band.byteBound[lo + 1]) <= Margin(band.byteBound[lo + 1])) return -1;
  return lo;
}

// A float at or below v (above v when up), for bounds of the single
// precision test that must not be crossed by its rounding.
float FloatBeyond(double v, bool up) {
  float f = static_cast<float>(v);
  return std::nextafter(f, up ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
}

// Single-precision q errs by under 3e-7 of itself.
constexpr double kFloatSlack = 1e-6;

}  // namespace

void PrepareSpotBand(const SpotShape& shape, float cosAngle, float sinAngle, SpotBand* band) {
  *band = SpotBand{};
  const long double f = shape.feather;
  if (shape.aa <= 0 || !std::isfinite(f)) return;
  const long double b = shape.b;
  const long double ratio = static_cast<long double>(shape.bb) / static_cast<long double>(shape.aa);
  band->axisRatio = static_cast<double>(ratio);

  // dist = sqrt(q) - b: outside where sqrt(q) >= f + b, inside where
  // sqrt(q) <= b - f/2. -1 stands for "no such q" (q is never negative).
  const long double outRadius = f + b;
  const long double inRadius = b - f * 0.5L;
  const double qOut = outRadius > 0.0L ? static_cast<double>(outRadius * outRadius) : -1.0;
  const double qIn = inRadius >= 0.0L ? static_cast<double>(inRadius * inRadius) : -1.0;
  band->outsideFrom = qOut < 0.0 ? -1.0 : qOut + Margin(qOut);
  band->insideTo = qIn < 0.0 ? -1.0 : qIn - Margin(qIn);
  band->axisRatioF = static_cast<float>(band->axisRatio);
  band->outsideFromF = qOut < 0.0 ? -1.0f : FloatBeyond(band->outsideFrom * (1.0 + kFloatSlack) + 1e-30, true);
  band->insideToF = band->insideTo < 0.0 ? -1.0f : FloatBeyond(band->insideTo * (1.0 - kFloatSlack), false);

  band->byteBound[0] = std::numeric_limits<double>::infinity();
  const long double logBase = std::log(kBandBase);
  for (int n = 1; n < 256; ++n) {
    // Byte >= n where the curve is >= n / 255, that is where dist <= t.
    double bound = qIn;
    if (f > 0.0L) {
      const long double t = std::sqrt(std::log(255.0L / n) / logBase) / (BandSlope(f) * kBandScale) - f * 0.5L;
      const long double r = t + b;
      if (t >= f) {
        bound = qOut;
      } else if (r >= 0.0L) {
        bound = static_cast<double>(r * r);
        if (bound < qIn) bound = qIn;
        if (qOut >= 0.0 && bound > qOut) bound = qOut;
      }
    }
    if (qOut < 0.0) bound = -1.0;
    band->byteBound[n] = bound;
  }

  // Bins over the band, each sure of its byte unless a bound lies near it.
  const double start = band->insideTo > 0.0 ? band->insideTo : 0.0;
  if (band->outsideFrom > start) {
    band->binStart = start;
    band->binScale = kSpotBandBins / (band->outsideFrom - start);
    for (int i = 0; i < kSpotBandBins; ++i) {
      const int lo = SortedByte(*band, start + i / band->binScale);
      const int hi = SortedByte(*band, start + (i + 1) / band->binScale);
      band->binByte[i] = static_cast<int16_t>(lo >= 0 && lo == hi ? lo : -1);
    }
  }

  // A box around everything that is not 0: the rotated outer ellipse with
  // two pixels to spare, far more than the rounding of the rotation.
  if (qOut < 0.0) {
    band->bounded = true;
    band->extentX = band->extentY = -1;
  } else if (shape.bb > 0) {
    const double c = cosAngle, s = sinAngle, norm = c * c + s * s;
    const double aOut2 = qOut / band->axisRatio, bOut2 = qOut;
    const double x = std::sqrt(aOut2 * c * c + bOut2 * s * s) / norm;
    const double y = std::sqrt(aOut2 * s * s + bOut2 * c * c) / norm;
    if (norm > 0.5 && x < 1e12 && y < 1e12) {
      band->bounded = true;
      band->extentX = static_cast<int64_t>(std::ceil(x * (1.0 + kFloatSlack) + 2.0));
      band->extentY = static_cast<int64_t>(std::ceil(y * (1.0 + kFloatSlack) + 2.0));
    }
  }
  band->sortable = true;
}

bool FillSpotMaskRows(CImageBuffer& mask, const SpotShape& shape, const SpotPlacement& placement) {
  if (!mask.data || mask.width < 1 || mask.height < 1 || placement.rowStep < 1) return false;
  const bool isByte = mask.format == Gray8 && mask.bytesPerPixel == 1;
  const bool isFloat = mask.format == Gray32f && mask.bytesPerPixel == 4;
  if (!isByte && !isFloat) return false;

  // Some kilobytes of bounds and bins: on the heap rather than the stack.
  std::unique_ptr<SpotBand> band(new (std::nothrow) SpotBand);
  if (!band) return false;
  PrepareSpotBand(shape, placement.cosAngle, placement.sinAngle, band.get());
  const SpotMaskKernels& kernels = g_spotMask();
  SpotMaskRow row{&shape, band.get(), placement.cosAngle, placement.sinAngle, placement.centerX, 0, mask.width};
  for (int64_t y = placement.firstRow < 0 ? 0 : placement.firstRow; y < placement.frameHeight;
       y += placement.rowStep) {
    const int64_t maskRow = y / placement.rowStep;
    if (maskRow >= mask.height) break;
    row.dy = y - placement.centerY;
    uint8_t* out = mask.data + static_cast<ptrdiff_t>(maskRow) * mask.stride;
    if (isByte) {
      kernels.row8(row, out);
    } else {
      kernels.row32f(row, reinterpret_cast<float*>(out));
    }
  }
  return true;
}
