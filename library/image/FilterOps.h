// Image operations on CImageBuffer (filter group): separable row and column
// filters over bordered sources, the triangle blur, a 3x3 convolution and
// rectangle resizing.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

// Longest triangle kernel the blur builds.
inline constexpr int kMaxBlurTaps = 100;

// Triangle weights 1, 2, .., h, mirrored (n = 5: 1 2 3 2 1). Returns their
// sum; 0 and nothing written for n below 1 or a null array.
int BuildTriangleKernelInt(int n, int32_t* out);
// The same weights divided by their sum; returns the sum.
float BuildTriangleKernelFloat(int n, float* out);

// Horizontal convolution of a source bordered by kernelSize / 2 columns on
// each side and borderY rows above and below. The integer kernel serves the
// 8-bit formats (divided by divisor), the float kernel the float formats
// (divisor unused); a kernel of the other kind gives false.
bool FilterRow(const CImageBuffer& src, CImageBuffer& dst, const int32_t* kernel, int kernelSize, int anchor,
               int borderY, int divisor);
bool FilterRow(const CImageBuffer& src, CImageBuffer& dst, const float* kernel, int kernelSize, int anchor, int borderY,
               int divisor);

// Vertical convolution of a source bordered by borderX columns on each side
// and by rows above and below.
bool FilterColumn(const CImageBuffer& src, CImageBuffer& dst, const int32_t* kernel, int kernelSize, int borderX,
                  int anchor, int divisor);
bool FilterColumn(const CImageBuffer& src, CImageBuffer& dst, const float* kernel, int kernelSize, int borderX,
                  int anchor, int divisor);

// Separable triangle blur; the radii are kernel lengths in pixels (at most
// 100 taps are used, below 1 the source is copied).
bool BlurImage(const CImageBuffer& src, CImageBuffer& dst, float radiusX, float radiusY, MemoryAllocator* allocator);

// 3x3 convolution of a source bordered by one pixel into a destination one
// pixel smaller on every side, written from (0, 0).
bool Filter3x3(const CImageBuffer& src, CImageBuffer& dst, const float kernel[9]);

// Over the common area, the result Filter3x3 gives on the source framed by
// one pixel of its own edge pixels (corners take the corner pixel), without
// making the frame; with keepAlpha the alpha channel of a four-channel image
// takes the source's instead. Three work rows come from the allocator as an
// image: false, and nothing written, when they cannot be had.
bool Filter3x3Replicate(const CImageBuffer& src, CImageBuffer& dst, const float kernel[9], bool keepAlpha,
                        MemoryAllocator* allocator);

// Stretches [srcX0, srcX1) x [srcY0, srcY1) of the source onto
// [dstX0, dstX1) x [dstY0, dstY1) of the destination with cubic convolution.
bool ResizeRegion(const CImageBuffer& src, CImageBuffer& dst, int srcX0, int srcY0, int srcX1, int srcY1, int dstX0,
                  int dstY0, int dstX1, int dstY1);

// trunc(i k / 10000) for i in 0..255 as whole * i + ((i * fraction) >> 16),
// for a gain k in 0..20000.
struct UnsharpLiftStep {
  int whole;
  uint16_t fraction;
};
UnsharpLiftStep UnsharpLiftStepFor(int k);

// The unsharp mix of four-channel bytes over the common area of the three
// images: each colour channel becomes keep[s] - lift[b] clamped to 0..255,
// with lift[i] = trunc(i k / 10000) and keep[i] = i + lift[i] for the gain
// k (0..20000), s the source value and b the blurred one; the alpha takes
// the source's. False for other layouts or a gain outside 0..20000.
bool UnsharpMix8(const CImageBuffer& src, const CImageBuffer& blur, CImageBuffer& dst, int gain);
