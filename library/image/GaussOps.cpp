#include "GaussOps.h"

#include <algorithm>
#include <cstring>

#include "GaussKernels.h"
#include "KernelFamily.h"

KernelFamily<GaussKernels> g_gauss LUMA_KERNEL_FAMILY_INIT{"gauss 3x3", {&kGaussReference, nullptr, &kGaussAvx2}};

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
    g_gauss().gaussF(
        {reinterpret_cast<const float*>(src.data), src.stride, reinterpret_cast<float*>(dst.data), dst.stride, w, h});
  }
  return true;
}

bool FilterGauss3x3Band(const CImageBuffer& src, int first, CImageBuffer& band) {
  if (!src.data || !band.data || src.width < 1 || src.height < 1) return false;
  const bool bytes = (src.format == Bgra8 || src.format == Argb8) && src.bytesPerPixel == 4;
  const bool floats = (src.format == Bgra32f || src.format == Argb32f) && src.bytesPerPixel == 16;
  if ((!bytes && !floats) || band.bytesPerPixel != src.bytesPerPixel) return false;
  if ((band.format == Bgra32f || band.format == Argb32f) != floats) return false;
  const int w = src.width, bpp = src.bytesPerPixel;
  if (band.width < w || band.height < 1 || first < 0 || first + band.height > src.height) return false;
  // The source rows the band needs, each with its first and last pixel
  // repeated on either side: one more row above and below, edges repeated.
  const int rows = band.height + 2;
  const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(w + 2) * bpp;
  void* block = AlignedAlloc(rowBytes * rows);
  if (!block) return false;
  auto* bordered = static_cast<uint8_t*>(block);
  for (int r = 0; r < rows; ++r) {
    const int y = std::clamp(first - 1 + r, 0, src.height - 1);
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = bordered + r * rowBytes;
    std::memcpy(out, in, static_cast<size_t>(bpp));
    std::memcpy(out + bpp, in, static_cast<size_t>(w) * bpp);
    std::memcpy(out + static_cast<ptrdiff_t>(w + 1) * bpp, in + static_cast<ptrdiff_t>(w - 1) * bpp,
                static_cast<size_t>(bpp));
  }
  if (bytes) {
    g_gauss().gauss8({bordered, rowBytes, band.data, band.stride, w, band.height});
  } else {
    g_gauss().gaussF({reinterpret_cast<const float*>(bordered), rowBytes, reinterpret_cast<float*>(band.data),
                      band.stride, w, band.height});
  }
  AlignedFree(block);
  return true;
}
