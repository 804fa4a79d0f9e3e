// 4-connected flood fill in place.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

// Every pixel 4-connected to the seed (x, y) through pixels of the seed's
// value takes `value`. A one-byte image takes the byte form, a Gray32f image
// the float form. True when the fill was done, also when there is nothing
// to change (the seed already has the value); false for a null or empty
// image, another layout, a seed outside the image (nothing changes) or
// memory that runs out part way.
bool FloodFill4(CImageBuffer& image, int x, int y, uint8_t value);
bool FloodFill4(CImageBuffer& image, int x, int y, float value);
