// An elliptic spot as a one-channel mask: full inside a rotated ellipse, 0
// outside it, and a Gaussian-like band of the feather's width at its
// border. Frame pixel coordinates; a field's mask holds only its rows.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"
#include "SpotMaskKernels.h"

SpotShape MakeSpotShape(int32_t a, int32_t b, float feather);

// Where the spot lies in the frame and which frame rows the mask holds:
// frame rows firstRow, firstRow + rowStep, ... below frameHeight land in
// mask rows 0, 1, 2, ...
struct SpotPlacement {
  int32_t centerX = 0;  // pixels
  int32_t centerY = 0;
  float cosAngle = 1.0f;
  float sinAngle = 0.0f;
  int32_t frameHeight = 0;
  int32_t rowStep = 1;
  int32_t firstRow = 0;
};

// Signed distance of a rotated point (u, v) from the ellipse's border,
// measured in pixels along v, negative inside; extended precision. A zero u
// axis leaves only the line u = 0 at a finite distance (never a division
// by it).
long double GetShapeDistance(const SpotShape& shape, float u, float v);

// Writes the placement's rows over the mask's width: Gray8 takes
// trunc(value x 255), Gray32f the value; rows beyond the mask are left out.
// False, nothing written, for a mask without data or of another format.
bool FillSpotMaskRows(CImageBuffer& mask, const SpotShape& shape, const SpotPlacement& placement);

// The bounds the fast rows sort by, for a shape at an angle; for the tests.
void PrepareSpotBand(const SpotShape& shape, float cosAngle, float sinAngle, SpotBand* band);
