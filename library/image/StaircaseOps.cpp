#include "StaircaseOps.h"

#include <algorithm>

#include "KernelFamily.h"
#include "StaircaseKernels.h"

KernelFamily<StaircaseKernels> g_staircase LUMA_KERNEL_FAMILY_INIT{"staircase",
                                                                   {&kStaircaseReference, nullptr, &kStaircaseAvx2}};

namespace {

bool IsByteQuad(const CImageBuffer& image) {
  return image.data && image.bytesPerPixel == 4 && (image.format == Bgra8 || image.format == Argb8);
}

}  // namespace

int64_t StaircaseScratchSize(int width, int height) { return StaircaseScratchBytes(width, height); }

bool FindStaircases8(const CImageBuffer& src, CImageBuffer& marks, void* scratch, int64_t scratchBytes, bool soften,
                     int threshold) {
  if (!IsByteQuad(src) || !marks.data || marks.bytesPerPixel != 1 || !scratch) return false;
  const int w = std::min(src.width, marks.width), h = std::min(src.height, marks.height);
  if (w < 1 || h < 1 || scratchBytes < StaircaseScratchBytes(w, h)) return false;
  g_staircase().scan8({src.data, src.stride, w, h, src.format == Argb8 ? 8 : 0, std::clamp(threshold, 0, 255), soften,
                       marks.data, marks.stride, static_cast<uint8_t*>(scratch)});
  return true;
}

bool LayStaircaseColours8(const CImageBuffer& src, const CImageBuffer& marks, bool showChanged, CImageBuffer& dst) {
  if (!IsByteQuad(src) || !IsByteQuad(dst) || dst.format != src.format || !marks.data || marks.bytesPerPixel != 1)
    return false;
  const int w = std::min({src.width, marks.width, dst.width}), h = std::min({src.height, marks.height, dst.height});
  if (w < 1 || h < 1) return false;
  const bool argb = src.format == Argb8;
  // R 255, G 0, B 255 at the format's byte positions.
  const uint32_t magenta = argb ? 0xFF00FF00u : 0x00FF00FFu;
  g_staircase().apply8({src.data, src.stride, marks.data, marks.stride, dst.data, dst.stride, w, h, argb ? 0 : 24,
                        showChanged, magenta});
  return true;
}
