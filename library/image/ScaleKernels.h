// Multiplication of one-channel images by a constant: bytes with a scale
// factor (the product divided by a power of two, rounded), floats plainly.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

struct ScaleKernels {
  // v = v x c / 2^scale, rounded to the nearest integer (ties to even) and
  // saturated to 255; scale 0..16.
  void (*mulScaled8)(uint8_t* row, int count, uint8_t c, int scale);
  void (*mul32f)(float* row, int count, float c);
};

extern const ScaleKernels kScaleReference;
extern const ScaleKernels kScaleAvx2;

// The family the operations call through; defined with them.
extern KernelFamily<ScaleKernels> g_scale;
