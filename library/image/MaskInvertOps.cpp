#include "MaskInvertOps.h"

#include <algorithm>

#include "KernelFamily.h"
#include "MaskInvertKernels.h"
#include "PixelFacts.h"

KernelFamily<MaskInvertKernels> g_maskInvert LUMA_KERNEL_FAMILY_INIT{"mask invert",
                                                                     {&kMaskInvertReference, nullptr, &kMaskInvertAvx2}};

bool InvertThroughMask(const CImageBuffer& src, const CImageBuffer& mask, CImageBuffer& dst) {
  if (!src.data || !mask.data || !dst.data || mask.bytesPerPixel != 1) return false;
  const int format = src.format;
  if (dst.format != format || !IsFourChannel(format)) return false;
  const bool floats = IsFourChannelFloat(format);
  const int bpp = floats ? 16 : 4;
  if (src.bytesPerPixel != bpp || dst.bytesPerPixel != bpp) return false;
  const int w = std::min({src.width, mask.width, dst.width});
  const int h = std::min({src.height, mask.height, dst.height});
  if (w < 1 || h < 1) return false;
  const int alpha = AlphaChannelOf(format);
  const MaskInvertKernels& k = g_maskInvert();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    const uint8_t* m = mask.data + static_cast<ptrdiff_t>(y) * mask.stride;
    uint8_t* d = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    if (floats) {
      k.invert32f(reinterpret_cast<const float*>(s), m, reinterpret_cast<float*>(d), w, alpha);
    } else {
      k.invert8(s, m, d, w, alpha);
    }
  }
  return true;
}
