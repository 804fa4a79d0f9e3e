// Small helpers the image operations share: what layout an image has and
// where its rows are. Formats and conversions come from PixelFacts.h, the
// common area from ImageBuffer.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageBuffer.h"
#include "PixelFacts.h"

namespace kernels {

// 8-bit four-channel image of either channel order.
inline bool IsByte4(const CImageBuffer& im) { return IsFourChannel8(im.format) && im.bytesPerPixel == 4; }
// Float four-channel image of either channel order.
inline bool IsFloat4(const CImageBuffer& im) { return IsFourChannelFloat(im.format) && im.bytesPerPixel == 16; }
inline bool IsGray32f(const CImageBuffer& im) { return im.format == Gray32f && im.bytesPerPixel == 4; }

inline bool HasData(const CImageBuffer& im) { return im.data != nullptr; }

inline uint8_t* Row(const CImageBuffer& im, int y) { return im.data + static_cast<ptrdiff_t>(y) * im.stride; }
inline float* FloatRow(const CImageBuffer& im, int y) { return reinterpret_cast<float*>(Row(im, y)); }

using Area = ImageArea;

inline bool ValidChannel(int channel) { return channel >= 0 && channel <= 3; }

}  // namespace kernels
