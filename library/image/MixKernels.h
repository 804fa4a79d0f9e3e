// Row kernels of the mix group: one table per instruction-set level. The
// reference table (MixKernelsReference.cpp) is in the integer arithmetic the
// operations state; the SSE4.1 and AVX2 tables (MixKernelsSse41.cpp,
// MixKernelsAvx2.cpp) must match it exactly. Widths are pixels unless a
// kernel says it counts bytes or floats. Destinations may equal a source.
#pragma once

#include <cstdint>

#include "KernelFamily.h"
#include "KernelSupport.h"

namespace kernels {

struct MixKernels {
  // floor((a wa + b wb) / 255), at most 255, over `count` bytes; weights 0..255.
  void (*mixBytes)(const uint8_t* a, const uint8_t* b, uint8_t* dst, int count, int wa, int wb);
  // a wa + b wb over `count` floats, at most 1.0 when `limit` is set.
  void (*mixFloats)(const float* a, const float* b, float* dst, int count, float wa, float wb, bool limit);

  // m(src x v[c]) on four-byte pixels; src x f[c] on four-float pixels.
  void (*multiplyBytes)(const uint8_t* src, uint8_t* dst, int width, const uint8_t v[4]);
  void (*multiplyFloats)(const float* src, float* dst, int width, const float f[4]);

  // over laid on under; the names give the alpha position and arithmetic.
  void (*overBgra8)(const uint8_t* over, const uint8_t* under, uint8_t* dst, int width);
  void (*overBgra8Premultiplied)(const uint8_t* over, const uint8_t* under, uint8_t* dst, int width);
  void (*overArgb8)(const uint8_t* over, const uint8_t* under, uint8_t* dst, int width);
  void (*overArgb8Premultiplied)(const uint8_t* over, const uint8_t* under, uint8_t* dst, int width);
  // Float pixels with alpha in channel `alpha` (0 or 3).
  void (*overFloat)(const float* over, const float* under, float* dst, int width, int alpha);
  void (*overFloatPremultiplied)(const float* over, const float* under, float* dst, int width, int alpha);

  // Colour channels times alpha; alpha carried over.
  void (*premultiplyBgra8)(const uint8_t* src, uint8_t* dst, int width);
  void (*premultiplyArgb8)(const uint8_t* src, uint8_t* dst, int width);
  void (*premultiplyFloat)(const float* src, float* dst, int width, int alpha);
};

extern const MixKernels kMixReference;
extern const MixKernels kMixSse41;
extern const MixKernels kMixAvx2;

// The family the mix operations call through (MixOps.cpp).
extern KernelFamily<MixKernels> g_mix;

}  // namespace kernels
