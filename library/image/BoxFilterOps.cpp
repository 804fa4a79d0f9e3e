#include "BoxFilterOps.h"

#include <cstring>
#include <memory>
#include <vector>

#include "BoxFilterKernels.h"
#include "KernelFamily.h"
#include "PixelFacts.h"

KernelFamily<BoxFilterKernels> g_boxFilter LUMA_KERNEL_FAMILY_INIT{"box_filter", {&kBoxFilterReference, nullptr, &kBoxFilterAvx2}};

namespace {

constexpr int64_t kMaxMaskArea = int64_t{1} << 24;

bool Overlap(const CImageBuffer& a, const CImageBuffer& b) {
  const uint8_t* aEnd = a.data + static_cast<ptrdiff_t>(a.height) * a.stride;
  const uint8_t* bEnd = b.data + static_cast<ptrdiff_t>(b.height) * b.stride;
  return a.data < bEnd && b.data < aEnd;
}

struct FreeAligned {
  void operator()(uint8_t* p) const { AlignedFree(p); }
};

}  // namespace

bool BoxFilter(const CImageBuffer& src, CImageBuffer& dst, int maskWidth, int maskHeight) {
  if (!src.data || !dst.data || maskWidth < 1 || maskHeight < 1) return false;
  if (int64_t{maskWidth} * maskHeight > kMaxMaskArea) return false;
  const bool isFloat = src.format == Gray32f && src.bytesPerPixel == 4;
  if (!isFloat && src.bytesPerPixel != 1) return false;
  if (dst.bytesPerPixel != src.bytesPerPixel) return false;
  const int outW = std::min(dst.width, src.width - maskWidth + 1);
  const int outH = std::min(dst.height, src.height - maskHeight + 1);
  if (outW < 1 || outH < 1) return false;
  const int sumW = outW + maskWidth - 1;

  // Rows of an overlapping source are read from a copy.
  const uint8_t* srcData = src.data;
  ptrdiff_t srcStride = src.stride;
  std::unique_ptr<uint8_t, FreeAligned> copy;
  if (Overlap(src, dst)) {
    const int rows = outH + maskHeight - 1;
    const size_t rowBytes = static_cast<size_t>(sumW) * src.bytesPerPixel;
    copy.reset(static_cast<uint8_t*>(AlignedAlloc(static_cast<int64_t>(rowBytes) * rows)));
    if (!copy) return false;
    for (int y = 0; y < rows; ++y)
      std::memcpy(copy.get() + y * rowBytes, src.data + static_cast<ptrdiff_t>(y) * src.stride, rowBytes);
    srcData = copy.get();
    srcStride = static_cast<ptrdiff_t>(rowBytes);
  }
  auto row = [&](int y) { return srcData + static_cast<ptrdiff_t>(y) * srcStride; };

  const BoxFilterKernels& k = g_boxFilter();
  const int64_t area = int64_t{maskWidth} * maskHeight;
  if (isFloat) {
    std::vector<double> sums(static_cast<size_t>(sumW), 0.0);
    auto frow = [&](int y) { return reinterpret_cast<const float*>(row(y)); };
    for (int y = 0; y < maskHeight; ++y) k.columnSums32f(frow(y), nullptr, sums.data(), sumW);
    for (int y = 0; y < outH; ++y) {
      if (y > 0) k.columnSums32f(frow(y + maskHeight - 1), frow(y - 1), sums.data(), sumW);
      k.means32f(sums.data(), maskWidth, static_cast<double>(area),
                 reinterpret_cast<float*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride), outW);
    }
  } else {
    std::vector<uint32_t> sums(static_cast<size_t>(sumW), 0);
    for (int y = 0; y < maskHeight; ++y) k.columnSums8(row(y), nullptr, sums.data(), sumW);
    for (int y = 0; y < outH; ++y) {
      if (y > 0) k.columnSums8(row(y + maskHeight - 1), row(y - 1), sums.data(), sumW);
      k.means8(sums.data(), maskWidth, static_cast<uint32_t>(area), dst.data + static_cast<ptrdiff_t>(y) * dst.stride,
               outW);
    }
  }
  return true;
}
