// A four-channel picture blended towards its inverse through a separate
// one-byte mask (MaskInvertOps.h). The reference table
// (MaskInvertKernelsReference.cpp) is the definition; faster tables must
// give the same bytes and floats.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

struct MaskInvertKernels {
  // m = mask[x]; m < 255: each colour channel c becomes
  // ((255 - c)(255 - m) + c m) >> 8 and the alpha byte (channel `alpha`, 3
  // or 0) is copied; m = 255: the pixel is copied. src may be dst.
  void (*invert8)(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int count, int alpha);
  // v = mask[x] x 0.003921569; v < 1: each colour channel c becomes
  // (1 - c)(1 - v) + c v, alpha copied; otherwise the pixel is copied.
  void (*invert32f)(const float* src, const uint8_t* mask, float* dst, int count, int alpha);
};

extern const MaskInvertKernels kMaskInvertReference;
extern const MaskInvertKernels kMaskInvertAvx2;

// The family the operation calls through (MaskInvertOps.cpp).
extern KernelFamily<MaskInvertKernels> g_maskInvert;
