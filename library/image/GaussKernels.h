// The 3 x 3 Gaussian 1/16 [1 2 1; 2 4 2; 1 2 1] of four-channel images.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"

template <typename T>
struct GaussJob {
  const T* src;  // row 0 of the bordered source: output (x, y) is centred on source (x + 1, y + 1)
  ptrdiff_t srcStride;
  T* dst;
  ptrdiff_t dstStride;
  int width, height;  // of the output
};
using GaussJob8 = GaussJob<uint8_t>;
using GaussJobF = GaussJob<float>;

struct GaussKernels {
  // Every channel: v = (h(top) + 2 h(middle)) + h(bottom) with
  // h(row) = (row[x] + 2 row[x + 1]) + row[x + 2] over the three pixels of a
  // row; 8-bit out = (v + 8) >> 4, float out = v x 0.0625, summed in that
  // order.
  void (*gauss8)(const GaussJob8& job);
  void (*gaussF)(const GaussJobF& job);
};

extern const GaussKernels kGaussReference;
extern const GaussKernels kGaussAvx2;

// The family the operations call through; defined with them.
extern KernelFamily<GaussKernels> g_gauss;
