// Multiplying a one-channel image by a constant, in place.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

// Gray8 (any one-byte image): every pixel v becomes v x c / 2^scaleFactor,
// rounded to the nearest integer with ties to even and saturated to 255.
// False for a null image, another layout or a scale factor outside 0..16.
bool MultiplyConstScaled(CImageBuffer& image, uint8_t c, int scaleFactor);
// Gray32f: every pixel times c. False for a null image or another layout.
bool MultiplyConst(CImageBuffer& image, float c);
