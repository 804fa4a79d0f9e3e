// The rotation's kernels, one destination row per call. The reference table
// (RotateKernelsReference.cpp) is the definition; faster tables must give the
// same bytes and floats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"

struct RotateSource {
  const uint8_t* data;
  ptrdiff_t stride;  // bytes, positive
  int width;
  int height;
};

// Destination pixels [x0, x1) of one row; pixel X reads the source at
// (bx + X c, by + X s), in source pixel units with pixel centres on whole
// numbers.
struct RotateRow {
  uint8_t* dst;  // the row's first pixel
  int x0;
  int x1;
  double bx;
  double by;
  double c;
  double s;
  bool smooth;
};

using RotateRowKernel = void (*)(const RotateSource& src, const RotateRow& row);

struct RotateKernels {
  RotateRowKernel linear8C1;
  RotateRowKernel linear8C4;
  RotateRowKernel linear32fC1;
  RotateRowKernel linear32fC4;
  RotateRowKernel cubic8C1;
  RotateRowKernel cubic8C4;
  RotateRowKernel cubic32fC1;
  RotateRowKernel cubic32fC4;
};

extern const RotateKernels kRotateReference;
extern const RotateKernels kRotateAvx2;

// The family the operation calls through (RotateOps.cpp).
extern KernelFamily<RotateKernels> g_rotate;
