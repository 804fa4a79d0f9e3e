// The host's own picture <-> frame conversions (BT.601 video range), row by
// row, as a kernel family on the pattern of library/image/KernelFamily.h.
// The reference table (PictureKernelsReference.cpp) converts pixel by pixel
// in double precision, rounded half away from zero, as the conversions are
// described; the faster tables compute the same bytes in integer arithmetic
// the compiler vectorises (PictureRows.inc), compiled once per instruction
// set.
#pragma once

#include <cstdint>

#include "library/image/KernelFamily.h"

namespace host {

struct PictureKernels {
  // `width` B, G, R, A pixels to packed Y0 Cb Y1 Cr pairs: each pixel its
  // own Y, the pair the mean of their Cb and of their Cr; an odd last pixel
  // is a pair with itself. `alpha` (may be null) takes `width` samples
  // 0..4096.
  void (*toYuv)(const uint8_t* bgra, int32_t width, uint8_t* yuv, uint16_t* alpha);
  // Packed pairs to `width` B, G, R, A pixels; alpha from `alpha` (samples
  // over 4096 are opaque) when given, else opaque.
  void (*toBgra)(const uint8_t* yuv, const uint16_t* alpha, int32_t width, uint8_t* bgra);
  // The same two with R, G, B, A pixels, the order of a PNG file's rows.
  void (*rgbaToYuv)(const uint8_t* rgba, int32_t width, uint8_t* yuv, uint16_t* alpha);
  void (*toRgba)(const uint8_t* yuv, const uint16_t* alpha, int32_t width, uint8_t* rgba);
};

extern const PictureKernels kPictureReference;
extern const PictureKernels kPictureSse41;
extern const PictureKernels kPictureAvx2;

// The family the conversions call through (HostImage.cpp), bound to the
// best level the processor runs when the program starts.
extern KernelFamily<PictureKernels> g_picture;

}  // namespace host
