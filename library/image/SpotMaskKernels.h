// Row kernels of the spot mask (SpotMask.h), one table per instruction-set
// level. The reference (SpotMaskKernelsReference.cpp) evaluates every pixel
// in extended precision; the SSE4.1 and AVX2 tables (SpotMaskKernelsSse41.cpp,
// SpotMaskKernelsAvx2.cpp) sort most pixels by their squared distance
// against bounds that carry a safety margin and evaluate exactly only the
// pixels within that margin of a bound, so they match it byte for byte.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

// The ellipse: semi-axis a along the rotated u axis, b along v, in pixels,
// and the width of the soft band at its border.
struct SpotShape {
  float feather = 0.0f;
  int32_t a = 0;
  int32_t b = 0;
  int64_t aa = 0;  // a * a
  int64_t bb = 0;  // b * b
};

// The mask value of a rotated point (u, v): 0 at or beyond the feather, 1
// inside by more than half of it, the band's curve between; extended
// precision.
long double SpotMaskValue(const SpotShape& shape, float u, float v);

inline constexpr int kSpotBandBins = 4096;

// What the fast rows sort pixels by, for one shape at one angle. With
// q = b^2 u^2 / a^2 + v^2, a pixel's byte is the largest n with
// q <= byteBound[n]; q at or above outsideFrom gives 0 and q at or below
// insideTo the full value. Every bound carries a margin (see below).
struct SpotBand {
  bool sortable = false;   // false: every pixel is evaluated exactly
  double axisRatio = 0.0;  // b^2 / a^2
  double insideTo = -1.0;
  double outsideFrom = 0.0;
  double byteBound[256] = {};  // non-increasing; [0] is infinite
  // The same two bounds for q in single precision, wider by that
  // precision's rounding.
  float axisRatioF = 0.0f;
  float insideToF = -1.0f;
  float outsideFromF = 0.0f;
  // Bins of q from binStart: the byte of every q in the bin, or -1 where a
  // bound lies in or near the bin.
  double binStart = 0.0;
  double binScale = 0.0;
  int16_t binByte[kSpotBandBins] = {};
  // Frame pixels farther than extentX columns or extentY rows from the
  // centre are 0 (when bounded).
  bool bounded = false;
  int64_t extentX = 0;
  int64_t extentY = 0;
};

// A q within kSpotBandMargin x (|bound| + 1) of a bound is evaluated
// exactly: far wider than the rounding of double or extended precision.
inline constexpr double kSpotBandMargin = 1e-7;

struct SpotMaskRow {
  const SpotShape* shape;
  const SpotBand* band;
  float cosAngle;
  float sinAngle;
  int32_t centerX;
  int64_t dy;  // frame row minus the centre row
  int32_t width;
};

struct SpotMaskKernels {
  void (*row8)(const SpotMaskRow& row, uint8_t* out);
  void (*row32f)(const SpotMaskRow& row, float* out);
};

extern const SpotMaskKernels kSpotMaskReference;
extern const SpotMaskKernels kSpotMaskSse41;
extern const SpotMaskKernels kSpotMaskAvx2;

// Declared in SpotMask.cpp.
extern KernelFamily<SpotMaskKernels> g_spotMask;
