// The box filter: the mean of a rectangular window, in constant time per
// pixel whatever the window's size.
#pragma once

#include "ImageBuffer.h"

// dst(x, y) = the mean of src over [x, x + maskWidth) x [y, y + maskHeight):
// the source carries the border the window needs, so the output area is the
// destination cut to (src width - maskWidth + 1) x (src height - maskHeight
// + 1). One-channel images: Gray32f, or any one-byte layout (8-bit means
// rounded to the nearest integer, halves up). The destination may share the
// source's memory (the source is read before anything is written). False,
// nothing written, for null data, another layout, a mask below 1 or above
// 2^24 samples, or an empty output.
bool BoxFilter(const CImageBuffer& src, CImageBuffer& dst, int maskWidth, int maskHeight);
