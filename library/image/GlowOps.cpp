#include "GlowOps.h"

#include <algorithm>

#include "GlowKernels.h"
#include "KernelFamily.h"

KernelFamily<GlowKernels> g_glow LUMA_KERNEL_FAMILY_INIT{"glow", {&kGlowReference, nullptr, &kGlowAvx2}};

namespace {

bool IsBytes4(const CImageBuffer& im) { return (im.format == Bgra8 || im.format == Argb8) && im.bytesPerPixel == 4; }

}  // namespace

bool GlowMaskBytes(CImageBuffer& mask, const CImageBuffer& image, int32_t low, int32_t high) {
  if (!mask.data || !image.data || !IsBytes4(image) || mask.bytesPerPixel != 1) return false;
  if (mask.width != image.width || mask.height != image.height || image.width < 1 || image.height < 1) return false;
  low = std::clamp(low, -2000, 2000);
  high = std::clamp(high, -2000, 2000);
  const int first = image.format == Argb8 ? 1 : 0;
  const GlowKernels& k = g_glow();
  for (int y = 0; y < image.height; ++y) {
    k.mask8(image.data + static_cast<ptrdiff_t>(y) * image.stride, mask.data + static_cast<ptrdiff_t>(y) * mask.stride,
            image.width, first, low, high);
  }
  return true;
}

bool AddTintBytes(CImageBuffer& image, const CImageBuffer& mask, const uint8_t timesRgb[3]) {
  if (!image.data || !mask.data || !IsBytes4(image) || mask.bytesPerPixel != 1) return false;
  for (int c = 0; c < 3; ++c)
    if (timesRgb[c] > 3) return false;
  const int w = std::min(image.width, mask.width), h = std::min(image.height, mask.height);
  if (w < 1 || h < 1) return false;
  // Memory order of the colour channels: B, G, R or R, G, B.
  const bool argb = image.format == Argb8;
  const uint8_t times[3] = {argb ? timesRgb[0] : timesRgb[2], timesRgb[1], argb ? timesRgb[2] : timesRgb[0]};
  const GlowKernels& k = g_glow();
  for (int y = 0; y < h; ++y) {
    k.tint8(image.data + static_cast<ptrdiff_t>(y) * image.stride, mask.data + static_cast<ptrdiff_t>(y) * mask.stride,
            w, argb ? 1 : 0, times);
  }
  return true;
}
