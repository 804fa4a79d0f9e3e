// Resizing a whole image into another by a factor and a shift.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"
#include "Interpolation.h"

// With pixel edges on whole numbers, source point (x, y) lands at
// (xFactor x + xShift, yFactor y + yShift). Each destination pixel whose
// centre maps back inside the source takes the bilinear sample there (all
// channels, neighbours outside the source repeating the edge pixel); the
// other pixels keep their values.
//
// `interpolation`: kInterLinear. Formats by the source as RotateImage takes
// them; the destination must have the source's bytes per pixel. False,
// nothing written, for null data, an empty image, another layout or code,
// or factors that are not finite and above 0 and shifts that are not finite.
bool ResizeWithShift(const CImageBuffer& src, CImageBuffer& dst, double xFactor, double yFactor, double xShift,
                     double yShift, uint32_t interpolation);
