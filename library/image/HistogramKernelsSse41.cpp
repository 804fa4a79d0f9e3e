// Histogram kernels for processors with SSE4.1: the same counts as the
// reference, in one pass over the pixels with two sets of counters per
// channel (even and odd pixels), so that runs of equal values do not wait
// on the counter they have just written; float values start their search
// at the range their value points to.
#include <cstring>

#include "HistogramKernels.h"

namespace {

template <unsigned Channels>
void CountBytes4For(const PixelBlock& block, uint32_t* const raw[4]) {
  uint32_t even[4][256], odd[4][256];
  std::memset(even, 0, sizeof(even));
  std::memset(odd, 0, sizeof(odd));
  auto count = [](uint32_t (&t)[4][256], uint32_t p) {
    if constexpr (Channels & 1) ++t[0][p & 0xFF];
    if constexpr (Channels & 2) ++t[1][(p >> 8) & 0xFF];
    if constexpr (Channels & 4) ++t[2][(p >> 16) & 0xFF];
    if constexpr (Channels & 8) ++t[3][p >> 24];
  };
  for (int y = 0; y < block.height; ++y) {
    const uint8_t* row = block.first + y * block.stride;
    int x = 0;
    for (; x + 1 < block.width; x += 2) {
      uint32_t p, q;
      std::memcpy(&p, row + 4 * x, 4);
      std::memcpy(&q, row + 4 * x + 4, 4);
      count(even, p);
      count(odd, q);
    }
    if (x < block.width) {
      uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      count(even, p);
    }
  }
  for (int c = 0; c < 4; ++c) {
    if (!raw[c]) continue;
    for (int v = 0; v < 256; ++v) raw[c][v] += even[c][v] + odd[c][v];
  }
}

template <unsigned Channels>
constexpr void (*kCountBytes)(const PixelBlock&, uint32_t* const[4]) = CountBytes4For<Channels>;

void CountBytes4(const PixelBlock& block, uint32_t* const raw[4]) {
  static constexpr void (*kByMask[16])(const PixelBlock&, uint32_t* const[4]) = {
      kCountBytes<0>,  kCountBytes<1>,  kCountBytes<2>,  kCountBytes<3>, kCountBytes<4>,  kCountBytes<5>,
      kCountBytes<6>,  kCountBytes<7>,  kCountBytes<8>,  kCountBytes<9>, kCountBytes<10>, kCountBytes<11>,
      kCountBytes<12>, kCountBytes<13>, kCountBytes<14>, kCountBytes<15>};
  unsigned mask = 0;
  for (int c = 0; c < 4; ++c) mask |= raw[c] ? 1u << c : 0u;
  kByMask[mask](block, raw);
}

// The range of v from its estimate: at most a step or two away for evenly
// spread boundaries, and exact for any ascending ones.
inline int BinOf(float v, const FloatBins& bins) {
  const float* levels = bins.levels;
  const int n = bins.binCount;
  if (!(v >= levels[0] && v < levels[n])) return -1;  // NaN too
  const float estimate = (v - bins.origin) * bins.scale;
  int k = estimate < static_cast<float>(n) ? static_cast<int>(estimate) : n - 1;
  while (k > 0 && v < levels[k]) --k;
  while (k < n - 1 && v >= levels[k + 1]) ++k;
  return k;
}

void CountFloats4(const PixelBlock& block, const FloatBins& bins, uint32_t* const counts[4]) {
  for (int y = 0; y < block.height; ++y) {
    const float* row = reinterpret_cast<const float*>(block.first + y * block.stride);
    for (int x = 0; x < block.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        if (!counts[c]) continue;
        const int k = BinOf(row[4 * x + c], bins);
        if (k >= 0) ++counts[c][k];
      }
    }
  }
}

}  // namespace

const HistogramKernels kHistogramSse41 = {CountBytes4, CountFloats4};
