// Kernels of the glow: a mask from the colour sum of each 8-bit pixel, and
// a mask added back onto the colour channels in chosen multiples.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

struct GlowKernels {
  // For each of `count` four-byte pixels, s = the sum of the three colour
  // bytes from `firstColor` (0 or 1): v = 0 below `low`, s - low below
  // `high`, 2 s - high otherwise; mask = min(v / 3, 255). low and high lie
  // within -2000..2000.
  void (*mask8)(const uint8_t* pixels, uint8_t* mask, int count, int firstColor, int32_t low, int32_t high);
  // Each colour byte c (memory order from `firstColor`) becomes
  // min(c + mask x times[c], 255), times 0..3; the fourth byte is kept.
  void (*tint8)(uint8_t* pixels, const uint8_t* mask, int count, int firstColor, const uint8_t times[3]);
};

extern const GlowKernels kGlowReference;
extern const GlowKernels kGlowAvx2;

// The family the operations call through; defined with them.
extern KernelFamily<GlowKernels> g_glow;
