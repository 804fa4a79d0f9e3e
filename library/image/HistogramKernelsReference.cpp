// The reference histogram kernels: one value at a time, as the operation
// describes them.
#include <algorithm>

#include "HistogramKernels.h"

namespace {

void CountBytes4(const PixelBlock& block, uint32_t* const raw[4]) {
  for (int y = 0; y < block.height; ++y) {
    const uint8_t* row = block.first + y * block.stride;
    for (int c = 0; c < 4; ++c) {
      if (!raw[c]) continue;
      for (int x = 0; x < block.width; ++x) ++raw[c][row[4 * x + c]];
    }
  }
}

// The range k with levels[k] <= v < levels[k + 1], or -1.
int BinOf(float v, const FloatBins& bins) {
  const float* end = bins.levels + bins.binCount + 1;
  const int k = static_cast<int>(std::upper_bound(bins.levels, end, v) - bins.levels) - 1;
  return (k >= 0 && k < bins.binCount && v >= bins.levels[k]) ? k : -1;
}

void CountFloats4(const PixelBlock& block, const FloatBins& bins, uint32_t* const counts[4]) {
  for (int y = 0; y < block.height; ++y) {
    const float* row = reinterpret_cast<const float*>(block.first + y * block.stride);
    for (int c = 0; c < 4; ++c) {
      if (!counts[c]) continue;
      for (int x = 0; x < block.width; ++x) {
        const int k = BinOf(row[4 * x + c], bins);
        if (k >= 0) ++counts[c][k];
      }
    }
  }
}

}  // namespace

const HistogramKernels kHistogramReference = {CountBytes4, CountFloats4};
