// Image operations on CImageBuffer (histogram group): counting the values of
// each channel of a rectangle by ranges, as the level analysis of Auto
// Contrast needs.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

// A rectangle of an image, from its top-left pixel in memory row order.
struct ImageRegion {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Per channel c of a four-channel image, counts[c][k] becomes the number of
// values v of that channel inside `region` with levels[k] <= v < levels[k+1],
// for k = 0 .. levelCount - 2; values in no range are not counted. A channel
// whose counts[c] is null is skipped; the others hold levelCount - 1 entries
// and are overwritten. Channels are in memory order (channel 0 of Bgra8 is
// blue).
//
// The 8-bit form takes Bgra8 and Argb8 images, the float form Bgra32f and
// Argb32f. False, nothing written: null data, another layout, fewer than two
// levels or more than kMaxHistogramLevels, levels that descend (or are not
// finite), a region that is empty or not inside the image, or one of more
// than 2^31 - 1 pixels.
inline constexpr int kMaxHistogramLevels = 65537;
bool HistogramRange(const CImageBuffer& src, const ImageRegion& region, const int32_t* levels, int levelCount,
                    int32_t* const counts[4]);
bool HistogramRange(const CImageBuffer& src, const ImageRegion& region, const float* levels, int levelCount,
                    int32_t* const counts[4]);
