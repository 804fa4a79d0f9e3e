// One picture laid over another through a separate mask.
#pragma once

#include "ImageBuffer.h"

// What AlphaComposite (dst, over, under, false) gives when over's alpha is
// the mask and under is opaque, with under's own alpha kept in dst: the
// result of copying the mask into over's alpha, setting under's alpha to
// full, compositing and carrying under's alpha back, in one pass. over,
// under and dst of one four-channel format (dst may be under), the mask
// one-byte for 8-bit formats and Gray32f for float ones; common area.
bool BlendThroughMask(const CImageBuffer& over, const CImageBuffer& mask, const CImageBuffer& under, CImageBuffer& dst);
