// Rotation of a whole image into another by an angle and a shift.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"
#include "Interpolation.h"

// Turns the source by `angle` degrees about its pixel (0, 0) and moves it
// by the shift: source pixel (x, y) lands at
//   (x cos a + y sin a + xShift, -x sin a + y cos a + yShift).
// Every destination pixel whose source point lies on the source (within half
// a pixel of a source pixel centre) takes the interpolated sample there, all
// channels alike; the others keep their values. With kInterSmoothEdge the
// pixels up to a pixel outside the source are blended with what they hold,
// by the share of them the source covers.
//
// `interpolation`: kInterLinear or kInterCubic, optionally | kInterSmoothEdge.
// Formats by the source: Bgra8, Argb8 (four bytes), Gray8 (one byte),
// Bgra32f, Argb32f (four floats), Gray32f (one float); the destination must
// have the source's bytes per pixel. False, nothing written, for null data,
// an empty image, another layout, another interpolation code or an angle or
// shift that is not finite.
//
// Quarter turns by whole-pixel shifts of 8-bit pixels are copied (each point
// lands on a pixel centre), with the bytes the resampling gives.
bool RotateImage(const CImageBuffer& src, CImageBuffer& dst, double angle, double xShift, double yShift,
                 uint32_t interpolation);

// RotateImage with every pixel through the interpolation kernels, quarter
// turns too: what the quarter-turn copy is held to.
bool RotateImageResampled(const CImageBuffer& src, CImageBuffer& dst, double angle, double xShift, double yShift,
                          uint32_t interpolation);
