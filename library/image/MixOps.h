// Image operations on CImageBuffer (mix group): weighted mixing, a constant
// colour multiplier, the over alpha composite and alpha premultiplication.
// Common area from pixel (0, 0), dispatch on the first source's format.
#pragma once

#include "ImageBuffer.h"
#include "library/core/LumaInterfaces.h"

// dst = a x weightA + b x weightB, every channel including alpha.
bool MixImages(const CImageBuffer& a, const CImageBuffer& b, CImageBuffer& dst, float weightA, float weightB);
// Channel c of every pixel times factors[c] (alpha included).
bool MultiplyByColor(const CImageBuffer& src, CImageBuffer& dst, const float factors[4]);
// dst = over laid over under, on frame records; the over record's format
// picks the arithmetic and the other two are taken to share its layout.
bool AlphaCompositeFrames(const FrameRecord* over, const FrameRecord* under, FrameRecord* dst, bool premultiplied);
// The same on image buffers; dst may be the over image.
bool AlphaComposite(CImageBuffer& dst, const CImageBuffer& over, const CImageBuffer& under, bool premultiplied);
// Colour channels times the pixel's alpha; the alpha is carried over. May
// run in place.
bool PremultiplyAlpha(const CImageBuffer& src, CImageBuffer& dst);
