// The staircase scans of 8-bit four-channel pictures and the laying of the
// smoothed colour where they mark.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

// Bytes of work memory FindStaircases8 needs for a picture of this size.
int64_t StaircaseScratchSize(int width, int height);

// Both staircase scans over the area common to src (Bgra8 or Argb8) and
// marks (one byte per pixel): marks becomes 255 where a pixel is to be
// replaced, 0 elsewhere. `scratch` holds StaircaseScratchSize bytes. False
// for other layouts, null data or too little scratch.
bool FindStaircases8(const CImageBuffer& src, CImageBuffer& marks, void* scratch, int64_t scratchBytes, bool soften,
                     int threshold);

// dst = src over the area common to all three, except where marked: there
// the colour of src's 3 x 3 Gaussian (edges repeated), or magenta when
// `showChanged`, with src's alpha. src and dst of one layout (Bgra8 or
// Argb8) and distinct; false otherwise.
bool LayStaircaseColours8(const CImageBuffer& src, const CImageBuffer& marks, bool showChanged, CImageBuffer& dst);
