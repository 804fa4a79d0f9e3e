#include "TentOps.h"

#include <algorithm>

#include "KernelFamily.h"

KernelFamily<TentKernels> g_tent LUMA_KERNEL_FAMILY_INIT{"tent", {&kTentReference, &kTentSse41, &kTentAvx2}};

namespace {

bool IsGray8(const CImageBuffer& im) { return im.format == Gray8 && im.bytesPerPixel == 1; }
bool IsGray32f(const CImageBuffer& im) { return im.format == Gray32f && im.bytesPerPixel == 4; }

bool Overlap(const CImageBuffer& a, const CImageBuffer& b, int w, int h) {
  const uint8_t* aEnd = a.data + static_cast<ptrdiff_t>(h - 1) * a.stride + static_cast<ptrdiff_t>(w) * a.bytesPerPixel;
  const uint8_t* bEnd = b.data + static_cast<ptrdiff_t>(h - 1) * b.stride + static_cast<ptrdiff_t>(w) * b.bytesPerPixel;
  return a.data < bEnd && b.data < aEnd;
}

bool RunTent(const CImageBuffer& src, CImageBuffer& dst, int n, int anchor, bool alongRows) {
  if (!src.data || !dst.data || n < 1 || n > kMaxTentTaps || anchor < 0 || anchor >= n) return false;
  const bool bytes = IsGray8(src) && IsGray8(dst);
  if (!bytes && !(IsGray32f(src) && IsGray32f(dst))) return false;
  const int w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
  if (w < 1 || h < 1 || Overlap(src, dst, w, h)) return false;
  void* scratch = AlignedAlloc(TentScratchBytes(w, h, n));
  if (!scratch) return false;
  const TentKernels& k = g_tent();
  if (bytes) {
    const TentJob8 job{src.data, src.stride, dst.data, dst.stride, w, h, n, anchor, scratch};
    (alongRows ? k.rows8 : k.columns8)(job);
  } else {
    const TentJobF job{reinterpret_cast<const float*>(src.data),
                       src.stride,
                       reinterpret_cast<float*>(dst.data),
                       dst.stride,
                       w,
                       h,
                       n,
                       anchor,
                       scratch};
    (alongRows ? k.rowsF : k.columnsF)(job);
  }
  AlignedFree(scratch);
  return true;
}

}  // namespace

bool TentFilterRows(const CImageBuffer& src, CImageBuffer& dst, int n, int anchor) {
  return RunTent(src, dst, n, anchor, true);
}

bool TentFilterColumns(const CImageBuffer& src, CImageBuffer& dst, int n, int anchor) {
  return RunTent(src, dst, n, anchor, false);
}
