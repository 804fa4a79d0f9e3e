// A picture shown inverted where a separate mask says so.
#pragma once

#include "ImageBuffer.h"

// Each pixel of src whose mask byte m is below 255 blends its colour
// channels towards their inverse, ((255 - c)(255 - m) + c m) >> 8, and
// keeps its alpha; where m is 255 the pixel is copied. Float formats take
// v = m x 0.003921569: (1 - c)(1 - v) + c v where v < 1, else a copy.
// src and dst of one four-channel format (dst may be src), the mask
// one-byte; common area. False, nothing written, for null data or another
// layout.
bool InvertThroughMask(const CImageBuffer& src, const CImageBuffer& mask, CImageBuffer& dst);
