// The kernels of ResizeWithShift, one destination row per call. The
// reference table (ResizeShiftKernelsReference.cpp) is the definition;
// faster tables must give the same bytes and floats.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

// Where each destination column of the written span reads: source pixels x0
// and x1 (x1 = x0 when the weight is 0) and the weight of x1.
struct ResizeColumns {
  const int32_t* x0;
  const int32_t* x1;
  const int32_t* weight8;  // 8-bit kernels: 0..127, in 1/128
  const float* weightF;    // float kernels: [0, 1)
  int count;
  // 8-bit only: every weight is 0 and x0 counts up by one, so a row whose
  // vertical weight is 0 is a plain copy.
  bool copies;
};

// r0 and r1: the two source rows; fy: the weight of r1 (8-bit: in 1/128).
struct ResizeShiftKernels {
  void (*row8C1)(const uint8_t* r0, const uint8_t* r1, int fy, const ResizeColumns& cols, uint8_t* dst);
  void (*row8C4)(const uint8_t* r0, const uint8_t* r1, int fy, const ResizeColumns& cols, uint8_t* dst);
  void (*row32fC1)(const float* r0, const float* r1, float fy, const ResizeColumns& cols, float* dst);
  void (*row32fC4)(const float* r0, const float* r1, float fy, const ResizeColumns& cols, float* dst);
};

extern const ResizeShiftKernels kResizeShiftReference;
extern const ResizeShiftKernels kResizeShiftAvx2;

// The family the operation calls through (ResizeShiftOps.cpp).
extern KernelFamily<ResizeShiftKernels> g_resizeShift;
