// Operations on one-channel images: thresholds, saturating subtraction,
// mirroring, the 5 x 5 Gaussian and the box filter in place. Each works on
// the common area of its images in memory row order and reports whether the
// work was done; null data or another layout: false, nothing written.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

// In place: every value below `level` becomes `value`. One-byte images.
bool ThresholdLessThan(CImageBuffer& image, uint8_t level, uint8_t value);
// The same for Gray32f images.
bool ThresholdLessThanFloat(CImageBuffer& image, float level, float value);

// srcDst = srcDst - src, saturating at 0; one-byte images.
bool SubtractSaturate(const CImageBuffer& src, CImageBuffer& srcDst);

enum class MirrorAxis {
  Horizontal,  // about the horizontal axis: upside down
  Vertical,    // about the vertical axis: left to right
  Both,        // half a turn
};
// One-byte images; source and destination distinct.
bool MirrorImage(const CImageBuffer& src, CImageBuffer& dst, MirrorAxis axis);
bool MirrorImageInPlace(CImageBuffer& image, MirrorAxis axis);

// dst(x, y) = the 5 x 5 Gaussian (PlaneKernels.h's mask, rounded) of the
// source's pixels centred on src(x + 2, y + 2): a source bordered by two
// pixels into a destination up to four pixels smaller each way, written
// from (0, 0). One-byte images, distinct.
bool FilterGauss5x5(const CImageBuffer& src, CImageBuffer& dst);

// Each pixel of the width x height region at (x, y) becomes the mean of the
// maskWidth x maskHeight window whose pixel (anchorX, anchorY) it is, read
// from the image as it was before the call; the window must stay inside the
// image. Gray32f or one-byte images (8-bit means rounded).
bool BoxFilterInPlace(CImageBuffer& image, int x, int y, int width, int height, int maskWidth, int maskHeight,
                      int anchorX, int anchorY);
