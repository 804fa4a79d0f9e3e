// The glow of 8-bit four-channel images: a mask from each pixel's colour
// sum, and a mask added back onto the colour channels.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

// mask(x, y) = min(v / 3, 255) with s = R + G + B of the image's pixel and
// v = 0 for s < low, s - low for s < high, 2 s - high otherwise. Bgra8 or
// Argb8 image, one-byte mask of the same size. low and high outside
// -2000..2000 decide nothing more and are held there.
bool GlowMaskBytes(CImageBuffer& mask, const CImageBuffer& image, int32_t low, int32_t high);
// Each colour channel c becomes min(c + mask x times[c], 255), times given
// for R, G, B and each 0..3; alpha is kept. Bgra8 or Argb8 image, one-byte
// mask; over their common area.
bool AddTintBytes(CImageBuffer& image, const CImageBuffer& mask, const uint8_t timesRgb[3]);
