// The box filter's kernels: running column sums down the rows and window
// sums along them. The reference table (BoxFilterKernelsReference.cpp) is the
// definition; faster tables must give the same bytes and floats.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

struct BoxFilterKernels {
  // sums[i] += add[i] - sub[i] for i < n; no subtraction when sub is null.
  void (*columnSums8)(const uint8_t* add, const uint8_t* sub, uint32_t* sums, int n);
  void (*columnSums32f)(const float* add, const float* sub, double* sums, int n);
  // out[x] = the window sum sums[x .. x + mask) divided by area, for
  // x < count (8-bit: rounded to the nearest, halves up).
  void (*means8)(const uint32_t* sums, int mask, uint32_t area, uint8_t* out, int count);
  void (*means32f)(const double* sums, int mask, double area, float* out, int count);
};

extern const BoxFilterKernels kBoxFilterReference;
extern const BoxFilterKernels kBoxFilterAvx2;

// The family the operation calls through (BoxFilterOps.cpp).
extern KernelFamily<BoxFilterKernels> g_boxFilter;
