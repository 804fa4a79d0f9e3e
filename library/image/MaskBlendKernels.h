// Laying one four-channel picture over an opaque one with a separate mask
// as its alpha, by the arithmetic of the over composite of each format; the
// result keeps the underlying picture's alpha.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

struct MaskBlendKernels {
  // a = mask[x]; colour channels: Bgra8 m(A a) + m(B (255 - a)), Argb8
  // min(255, m(A a + B (255 - a))), with m(p) = (p + 1 + (p >> 8)) >> 8; the
  // alpha byte (channel `alpha`) is B's.
  void (*blendBgra8)(const uint8_t* over, const uint8_t* mask, const uint8_t* under, uint8_t* out, int count);
  void (*blendArgb8)(const uint8_t* over, const uint8_t* mask, const uint8_t* under, uint8_t* out, int count);
  // Floats: A a + B (1 - a) for the colour channels, B's alpha in channel
  // `alpha` (3 or 0).
  void (*blend32f)(const float* over, const float* mask, const float* under, float* out, int count, int alpha);
};

extern const MaskBlendKernels kMaskBlendReference;
extern const MaskBlendKernels kMaskBlendAvx2;

// The family the operations call through; defined with them.
extern KernelFamily<MaskBlendKernels> g_maskBlend;
