// Image operations on CImageBuffer (copy group): copies, single channels,
// fills, inversion, channel order, pixel-format conversions, border
// replication and clamping. Each works on the common area of its images
// (from pixel (0, 0)) unless it says otherwise, dispatches on the first
// source's format and reports whether the work was done.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

// Copies --------------------------------------------------------------------

// Pixel for pixel by the source's layout; a source of another format copies
// one byte per pixel into a 1-byte destination and nothing (true) otherwise.
bool CopyImage(const CImageBuffer& src, CImageBuffer& dst);
// The w x h pixels from (srcX, srcY) land at (dstX, dstY); the size is cut
// to both images. Both images must have the same bytes per pixel.
bool CopyRegion(const CImageBuffer& src, CImageBuffer& dst, int srcX, int srcY, int width, int height, int dstX,
                int dstY);

// Channels ------------------------------------------------------------------

// 4 -> 1, 1 -> 4 and 4 -> 4 channels of the same depth.
bool CopyChannel(const CImageBuffer& src, CImageBuffer& dst, int srcChannel, int dstChannel);
// 4 -> 1 or 1 -> 4 channels; source pixel (i, j) lands on (x + i, y + j).
bool CopyChannelAt(const CImageBuffer& src, CImageBuffer& dst, int channel, int x, int y);
// Every pixel of a 4-channel image gets `value` (f(value) for float) in
// `channel`.
bool SetChannel(CImageBuffer& image, int channel, uint8_t value);
// In place, every row at full stride: v -> 255 - v or 1 - v.
bool InvertChannel(CImageBuffer& image, int channel);
// Every channel, alpha included: v -> 255 - v or 1 - v.
bool InvertImage(const CImageBuffer& src, CImageBuffer& dst);
// Every pixel takes the colour 0xAARRGGBB in the image's channel order.
bool FillImage(CImageBuffer& image, uint32_t colour);

// Channel order -------------------------------------------------------------

// Destination channel c = source channel 3 - c; in place when both share
// their data.
bool ReverseChannels(const CImageBuffer& src, CImageBuffer& dst);
// New channel c = old channel order[c], every pixel of an 8-bit 4-channel
// image.
bool SwapChannelsInPlace(CImageBuffer& image, const int order[4]);

// Format conversions --------------------------------------------------------

// Between the 8-bit and float 4-channel formats (with channel reversal
// where the pair's orders differ).
bool ConvertPixelFormat(const CImageBuffer& src, CImageBuffer& dst);
// 4 bytes B, G, R, A -> 3 bytes R, G, B.
bool ConvertBgraToRgb(const CImageBuffer& src, CImageBuffer& dst);
// 3 bytes R, G, B -> 4 bytes B, G, R, alpha.
bool ConvertRgbToBgra(const CImageBuffer& src, CImageBuffer& dst, uint8_t alpha);

// Borders and clamping ------------------------------------------------------

// Every destination pixel repeats the nearest pixel of the source region:
// the whole source, or its inner rectangle when both images are the same
// buffer or the same size.
bool CopyReplicateBorder(const CImageBuffer& src, CImageBuffer& dst, int borderX, int borderY);
// Bgra32f only: every float of the whole image clamped to [0, 1].
bool ClampFloatImage(CImageBuffer& image);
