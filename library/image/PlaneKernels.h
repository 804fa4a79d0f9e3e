// Row kernels of the one-channel plane operations (PlaneOps.h): thresholds,
// saturating subtraction, mirrored rows and the 5 x 5 Gaussian. The
// reference table (PlaneKernelsReference.cpp) is the definition; faster
// tables must give the same bytes.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

// The 5 x 5 Gaussian mask, row by row; its sum is kGauss5x5Sum.
inline constexpr int kGauss5x5[25] = {2,  7,  12, 7,  2,  7,  31, 52, 31, 7,  12, 52, 127,
                                      52, 12, 7,  31, 52, 31, 7,  2,  7,  12, 7,  2};
inline constexpr int kGauss5x5Sum = 571;

struct PlaneKernels {
  // row[i] = value where row[i] < level, for i < n.
  void (*thresholdLess8)(uint8_t* row, int n, uint8_t level, uint8_t value);
  void (*thresholdLess32f)(float* row, int n, float level, float value);
  // srcDst[i] = max(srcDst[i] - src[i], 0).
  void (*subtractSaturate8)(const uint8_t* src, uint8_t* srcDst, int n);
  // dst[i] = src[n - 1 - i]; the rows do not overlap.
  void (*reverseRow8)(const uint8_t* src, uint8_t* dst, int n);
  // dst[x] = the rounded mask sum over rows[0..4][x .. x + 4] / 571.
  void (*gauss5x5Row8)(const uint8_t* const rows[5], uint8_t* dst, int n);
};

extern const PlaneKernels kPlaneReference;
extern const PlaneKernels kPlaneAvx2;

// The family the operations call through (PlaneOps.cpp).
extern KernelFamily<PlaneKernels> g_plane;
