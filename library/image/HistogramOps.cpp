#include "HistogramOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "HistogramKernels.h"
#include "PixelFacts.h"

KernelFamily<HistogramKernels> g_histogram LUMA_KERNEL_FAMILY_INIT{"histogram", {&kHistogramReference, &kHistogramSse41, nullptr}};

namespace {

bool RegionFits(const CImageBuffer& src, const ImageRegion& r) {
  if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1) return false;
  if (r.width > src.width - r.x || r.height > src.height - r.y) return false;
  // Every count must fit the 32-bit counters.
  return static_cast<int64_t>(r.width) * r.height <= std::numeric_limits<int32_t>::max();
}

bool Usable(const CImageBuffer& src, bool isFloat, const ImageRegion& region) {
  if (!src.data) return false;
  const bool layout = isFloat ? (IsFourChannelFloat(src.format) && src.bytesPerPixel == 16)
                              : (IsFourChannel8(src.format) && src.bytesPerPixel == 4);
  return layout && RegionFits(src, region);
}

template <typename T>
bool Ascending(const T* levels, int levelCount) {
  if (!levels || levelCount < 2 || levelCount > kMaxHistogramLevels) return false;
  for (int i = 0; i < levelCount; ++i) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(levels[i])) return false;
    }
    if (i > 0 && levels[i] < levels[i - 1]) return false;
  }
  return true;
}

PixelBlock BlockOf(const CImageBuffer& src, const ImageRegion& r, int bytesPerPixel) {
  const uint8_t* first = src.data + static_cast<ptrdiff_t>(r.y) * src.stride + static_cast<ptrdiff_t>(r.x) * bytesPerPixel;
  return {first, src.stride, r.width, r.height};
}

}  // namespace

bool HistogramRange(const CImageBuffer& src, const ImageRegion& region, const int32_t* levels, int levelCount,
                    int32_t* const counts[4]) {
  if (!counts || !Usable(src, false, region) || !Ascending(levels, levelCount)) return false;

  // Values first, then the ranges they fall in: a byte has only 256 values.
  uint32_t raw[4][256];
  uint32_t* rawOf[4];
  for (int c = 0; c < 4; ++c) {
    rawOf[c] = counts[c] ? raw[c] : nullptr;
    if (counts[c]) std::memset(raw[c], 0, sizeof(raw[c]));
  }
  g_histogram().countBytes4(BlockOf(src, region, 4), rawOf);

  const int bins = levelCount - 1;
  for (int c = 0; c < 4; ++c) {
    if (!counts[c]) continue;
    std::fill(counts[c], counts[c] + bins, 0);
    for (int v = 0; v < 256; ++v) {
      const int bin = static_cast<int>(std::upper_bound(levels, levels + levelCount, v) - levels) - 1;
      if (bin >= 0 && bin < bins) counts[c][bin] += static_cast<int32_t>(raw[c][v]);
    }
  }
  return true;
}

bool HistogramRange(const CImageBuffer& src, const ImageRegion& region, const float* levels, int levelCount,
                    int32_t* const counts[4]) {
  if (!counts || !Usable(src, true, region) || !Ascending(levels, levelCount)) return false;

  const int bins = levelCount - 1;
  FloatBins ranges{levels, bins, levels[0], 0.0f};
  const float span = levels[bins] - levels[0];
  if (span > 0.0f) ranges.scale = static_cast<float>(bins) / span;

  // The kernels add to unsigned counters; the region's size keeps every
  // total within the signed ones handed back.
  uint32_t* countsOf[4];
  for (int c = 0; c < 4; ++c) {
    countsOf[c] = counts[c] ? reinterpret_cast<uint32_t*>(counts[c]) : nullptr;
    if (counts[c]) std::fill(counts[c], counts[c] + bins, 0);
  }
  g_histogram().countFloats4(BlockOf(src, region, 16), ranges, countsOf);
  return true;
}
