#include "GaussOps.h"

#include "GaussKernels.h"
#include "KernelFamily.h"

namespace {

KernelFamily<GaussKernels> g_gauss LUMA_KERNEL_FAMILY_INIT{"gauss 3x3", {&kGaussReference, nullptr, &kGaussAvx2}};

}  // namespace

bool FilterGauss3x3(const CImageBuffer& src, CImageBuffer& dst) {
  if (!src.data || !dst.data) return false;
  const bool bytes = (src.format == Bgra8 || src.format == Argb8) && src.bytesPerPixel == 4;
  const bool floats = (src.format == Bgra32f || src.format == Argb32f) && src.bytesPerPixel == 16;
  if ((!bytes && !floats) || dst.bytesPerPixel != src.bytesPerPixel) return false;
  if ((dst.format == Bgra32f || dst.format == Argb32f) != floats) return false;
  const int w = src.width - 2, h = src.height - 2;
  if (w < 1 || h < 1 || dst.width < w || dst.height < h) return false;
  // The output is written while the source is read: they must not share memory.
  const uint8_t* srcEnd = src.data + static_cast<ptrdiff_t>(src.height - 1) * src.stride +
                          static_cast<ptrdiff_t>(src.width) * src.bytesPerPixel;
  const uint8_t* dstEnd =
      dst.data + static_cast<ptrdiff_t>(h - 1) * dst.stride + static_cast<ptrdiff_t>(w) * dst.bytesPerPixel;
  if (src.data < dstEnd && dst.data < srcEnd) return false;
  if (bytes) {
    g_gauss().gauss8({src.data, src.stride, dst.data, dst.stride, w, h});
  } else {
    g_gauss().gaussF({reinterpret_cast<const float*>(src.data), src.stride, reinterpret_cast<float*>(dst.data),
                      dst.stride, w, h});
  }
  return true;
}
