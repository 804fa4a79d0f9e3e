#include "ScaleOps.h"

#include "KernelFamily.h"
#include "ScaleKernels.h"

KernelFamily<ScaleKernels> g_scale LUMA_KERNEL_FAMILY_INIT{"scale", {&kScaleReference, nullptr, &kScaleAvx2}};

namespace {

bool Usable(const CImageBuffer& image) { return image.data && image.width > 0 && image.height > 0; }

}  // namespace

bool MultiplyConstScaled(CImageBuffer& image, uint8_t c, int scaleFactor) {
  if (!Usable(image) || image.bytesPerPixel != 1 || scaleFactor < 0 || scaleFactor > 16) return false;
  const ScaleKernels& k = g_scale();
  for (int y = 0; y < image.height; ++y) {
    k.mulScaled8(image.data + static_cast<ptrdiff_t>(y) * image.stride, image.width, c, scaleFactor);
  }
  return true;
}

bool MultiplyConst(CImageBuffer& image, float c) {
  if (!Usable(image) || image.format != Gray32f || image.bytesPerPixel != 4) return false;
  const ScaleKernels& k = g_scale();
  for (int y = 0; y < image.height; ++y) {
    k.mul32f(reinterpret_cast<float*>(image.data + static_cast<ptrdiff_t>(y) * image.stride), image.width, c);
  }
  return true;
}
