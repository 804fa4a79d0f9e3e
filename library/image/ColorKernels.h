// The colour kernel family: row kernels of the colour operations. The
// reference table (ColorKernelsReference.cpp) is plain scalar code; the
// AVX2 table gives the same bytes and floats exactly.
#pragma once

#include <cstdint>

#include "ColorOps.h"
#include "KernelFamily.h"
#include "PixelFacts.h"

struct ColorKernels {
  // One byte of luma per pixel from bytesPerPixel-byte pixels (3 or 4).
  void (*gray8)(const uint8_t* src, int bytesPerPixel, ChannelRoles roles, uint8_t* dst, int width);
  void (*gray32f)(const float* src, ChannelRoles roles, float* dst, int width);
  // Argb32f rows; the destination alpha is left alone.
  void (*rgbToYCbCr32f)(const float* src, float* dst, int width);
  void (*yCbCrToRgb32f)(const float* src, float* dst, int width);
  // 3-byte R, G, B <-> 2-byte packed 4:2:2.
  void (*rgbToYCbCr422)(const uint8_t* src, uint8_t* dst, int width);
  void (*yCbCr422ToRgb)(const uint8_t* src, uint8_t* dst, int width);
  // HSV images keep H, S, V, alpha in channels 0..3; roles describe the RGB side.
  void (*rgbToHsv32f)(const float* src, ChannelRoles roles, float* dst, int width);
  void (*hsvToRgb32f)(const float* src, ChannelRoles roles, float* dst, int width);
  // 8-bit HSV: rounded to nearest when `nearest`, else truncated.
  void (*rgbToHsv8)(const uint8_t* src, ChannelRoles roles, bool nearest, uint8_t* dst, int width);
  void (*hsvToRgb8)(const uint8_t* src, ChannelRoles roles, bool nearest, uint8_t* dst, int width);
  // The twist on the colour channels, in[0..2] = blue, green, red; alpha copied.
  void (*twist8)(const uint8_t* src, ChannelRoles roles, const ColorTwist& twist, uint8_t* dst, int width);
  // Float twist with the colour results clamped to [0, 1]; alpha copied.
  void (*twist32f)(const float* src, ChannelRoles roles, const ColorTwist& twist, float* dst, int width);
};

extern const ColorKernels kColorReference;
extern const ColorKernels kColorAvx2;

// The colour operations call their kernels through this family.
extern KernelFamily<ColorKernels> g_color;
