#include "AlphaPlusOps.h"

#include <algorithm>

#include "AlphaPlusKernels.h"
#include "KernelFamily.h"
#include "PixelFacts.h"

KernelFamily<AlphaPlusKernels> g_alphaPlus LUMA_KERNEL_FAMILY_INIT{"alpha_plus", {&kAlphaPlusReference, nullptr, &kAlphaPlusAvx2}};

namespace {

}  // namespace

bool AlphaCompositePlus(const CImageBuffer& first, const CImageBuffer& second, CImageBuffer& dst) {
  if (!first.data || !second.data || !dst.data) return false;
  if (first.format != Bgra8 || first.bytesPerPixel != 4 || second.bytesPerPixel != 4 || dst.bytesPerPixel != 4) {
    return false;
  }
  const int w = std::min({first.width, second.width, dst.width});
  const int h = std::min({first.height, second.height, dst.height});
  if (w < 1 || h < 1) return false;
  const AlphaPlusKernels& k = g_alphaPlus();
  for (int y = 0; y < h; ++y) {
    k.plusBgra8(first.data + static_cast<ptrdiff_t>(y) * first.stride,
                second.data + static_cast<ptrdiff_t>(y) * second.stride,
                dst.data + static_cast<ptrdiff_t>(y) * dst.stride, w);
  }
  return true;
}
