// Image operations on CImageBuffer (color group): grey, YCbCr (float and
// packed 4:2:2), HSV and the brightness and saturation colour twist.
#pragma once

#include "ImageBuffer.h"

// out[c] = m[c][0] in[0] + m[c][1] in[1] + m[c][2] in[2] + m[c][3] on the
// colour channels in the memory order of the alpha-last layout.
struct ColorTwist {
  float m[3][4];
};

// Luma into a one-byte or Gray32f destination.
bool ConvertToGray(const CImageBuffer& src, CImageBuffer& dst);

// Float R, G, B <-> video-range Y, Cb, Cr in channels 1..3 of Argb32f images;
// false (nothing written) unless both are Argb32f with a common area.
bool ConvertRgbToYCbCr(const CImageBuffer& src, CImageBuffer& dst);
bool ConvertYCbCrToRgb(const CImageBuffer& src, CImageBuffer& dst);

// 3-byte R, G, B <-> packed 4:2:2 (Y0, Cb, Y1, Cr per pair of pixels).
bool ConvertRgbToYCbCr422(const CImageBuffer& src, CImageBuffer& dst);
bool ConvertYCbCr422ToRgb(const CImageBuffer& src, CImageBuffer& dst);

// H, S, V in channels 0..2 and alpha in channel 3, whatever the format; the
// hue is counted from blue.
bool ConvertRgbToHsv(const CImageBuffer& src, CImageBuffer& dst);
bool ConvertHsvToRgb(const CImageBuffer& src, CImageBuffer& dst);

// The twist that scales saturation and shifts brightness for a format.
ColorTwist BuildBrightnessSaturationTwist(int format, float brightness, float saturation);
// Applies that twist; the source alpha is carried over.
bool AdjustBrightnessSaturation(const CImageBuffer& src, CImageBuffer& dst, float brightness, float saturation,
                                MemoryAllocator* allocator);
