// The 3 x 3 Gaussian of four-channel images.
#pragma once

#include "ImageBuffer.h"

// dst(x, y) = 1/16 [1 2 1; 2 4 2; 1 2 1] over the source's 3 x 3 pixels
// centred on src(x + 1, y + 1), every channel (alpha included): a source
// bordered by one pixel into a destination one pixel smaller on every side,
// written from (0, 0). 8-bit results are rounded ((sum + 8) >> 4). Source
// and destination of one four-channel layout (Bgra8/Argb8 or
// Bgra32f/Argb32f) and distinct buffers; false otherwise.
bool FilterGauss3x3(const CImageBuffer& src, CImageBuffer& dst);
// Rows first .. first + band.height - 1 of the 3 x 3 Gaussian of `src` with
// its edge pixels repeated beyond it (what the bordered form gives on a copy
// of the source with a replicated border), into `band` from (0, 0), over
// src's width. Same layouts as above; band distinct from src.
bool FilterGauss3x3Band(const CImageBuffer& src, int first, CImageBuffer& band);
