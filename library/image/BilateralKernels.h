// The bilateral filter kernels of 8-bit planes, on integer weight tables:
// every window weight is (space x range) >> shift, so the sums are exact
// integers and any order of summing gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"

// The largest window side the filter takes.
inline constexpr int kMaxBilateralSide = 255;

struct BilateralWeights {
  int kx, ky;  // odd window sides
  int shift;   // 16 or more: keeps every window's sums below 2^32
  // range[d] for |in(q) - in(p)| = d; round(32768 exp(-d^2 / (2 valSquareSigma))).
  uint16_t range[256];
  // ky rows of kx: round(32768 exp(-(i^2 + j^2) / (2 posSquareSigma))).
  const uint16_t* space;
};

struct BilateralJob {
  const uint8_t* src;  // the region's first pixel; every window around it lies inside the source
  ptrdiff_t srcStride;
  uint8_t* dst;
  ptrdiff_t dstStride;
  int width, height;
  const BilateralWeights* weights;
};

struct BilateralKernels {
  // For every pixel p of the region, with w(q) = (space(q - p) x
  // range(|in(q) - in(p)|)) >> shift over the window centred on p:
  // out(p) = floor((2 N + D) / (2 D)), N = sum of w(q) in(q), D = sum of w(q).
  void (*filter8)(const BilateralJob& job);
};

extern const BilateralKernels kBilateralReference;
extern const BilateralKernels kBilateralAvx2;

// The family the operations call through; defined with them.
extern KernelFamily<BilateralKernels> g_bilateral;
