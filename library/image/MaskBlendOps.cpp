#include "MaskBlendOps.h"

#include <algorithm>

#include "KernelFamily.h"
#include "MaskBlendKernels.h"

KernelFamily<MaskBlendKernels> g_maskBlend LUMA_KERNEL_FAMILY_INIT{"mask blend",
                                                                   {&kMaskBlendReference, nullptr, &kMaskBlendAvx2}};

bool BlendThroughMask(const CImageBuffer& over, const CImageBuffer& mask, const CImageBuffer& under,
                      CImageBuffer& dst) {
  if (!over.data || !mask.data || !under.data || !dst.data) return false;
  const int format = over.format;
  if (under.format != format || dst.format != format) return false;
  const bool bytes = format == Bgra8 || format == Argb8;
  const bool floats = format == Bgra32f || format == Argb32f;
  if (!bytes && !floats) return false;
  const int bpp = bytes ? 4 : 16;
  if (over.bytesPerPixel != bpp || under.bytesPerPixel != bpp || dst.bytesPerPixel != bpp) return false;
  if (bytes ? mask.bytesPerPixel != 1 : (mask.format != Gray32f || mask.bytesPerPixel != 4)) return false;
  const int w = std::min({over.width, mask.width, under.width, dst.width});
  const int h = std::min({over.height, mask.height, under.height, dst.height});
  if (w < 1 || h < 1) return false;
  const MaskBlendKernels& k = g_maskBlend();
  for (int y = 0; y < h; ++y) {
    const uint8_t* o = over.data + static_cast<ptrdiff_t>(y) * over.stride;
    const uint8_t* m = mask.data + static_cast<ptrdiff_t>(y) * mask.stride;
    const uint8_t* u = under.data + static_cast<ptrdiff_t>(y) * under.stride;
    uint8_t* d = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    if (format == Bgra8) {
      k.blendBgra8(o, m, u, d, w);
    } else if (format == Argb8) {
      k.blendArgb8(o, m, u, d, w);
    } else {
      k.blend32f(reinterpret_cast<const float*>(o), reinterpret_cast<const float*>(m),
                 reinterpret_cast<const float*>(u), reinterpret_cast<float*>(d), w, format == Bgra32f ? 3 : 0);
    }
  }
  return true;
}
