// The host's own picture <-> frame conversions (BT.601 video range), row by
// row. The reference forms state them pixel by pixel in double precision,
// rounded half away from zero; the row forms give the same bytes in integer
// arithmetic the compiler vectorises, and take the reference form wherever
// the rounding is a tie that the double arithmetic decides.
#pragma once

#include <cstdint>

namespace host {

// One pair of B, G, R, A pixels to Y0 Cb Y1 Cr: each pixel its own Y, the
// pair the mean of their Cb and of their Cr.
void ReferencePairToYuv(const uint8_t* bgra0, const uint8_t* bgra1, uint8_t* yuv);
// One pixel's Y with its pair's Cb and Cr to B, G, R.
void ReferenceYuvToBgr(int y, int cb, int cr, uint8_t* bgr);
// 8-bit alpha to the host's 0..4096 and back (values over 4096 are opaque).
uint16_t ReferenceAlphaToHost(uint8_t alpha);
uint8_t ReferenceAlphaToByte(uint16_t alpha);

// `width` B, G, R, A pixels to packed pairs; an odd last pixel is a pair of
// its own with itself. `alpha` (may be null) takes `width` host alpha values.
void BgraRowToYuv(const uint8_t* bgra, int32_t width, uint8_t* yuv, uint16_t* alpha);
// Packed pairs to `width` B, G, R, A pixels; alpha from `alpha` when given,
// else opaque.
void YuvRowToBgra(const uint8_t* yuv, const uint16_t* alpha, int32_t width, uint8_t* bgra);

}  // namespace host
