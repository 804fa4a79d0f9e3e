// The plus composite's kernel, one row of Bgra8 pixels per call. The
// reference table (AlphaPlusKernelsReference.cpp) is the definition; faster
// tables must give the same bytes.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

struct AlphaPlusKernels {
  void (*plusBgra8)(const uint8_t* first, const uint8_t* second, uint8_t* dst, int width);
};

extern const AlphaPlusKernels kAlphaPlusReference;
extern const AlphaPlusKernels kAlphaPlusAvx2;

// The family the operation calls through (AlphaPlusOps.cpp).
extern KernelFamily<AlphaPlusKernels> g_alphaPlus;
