// ResizeWithShift's kernels for processors with AVX2. The 8-bit rows mix
// their two source rows first (16-bit sums the compiler vectorises), then
// each destination pixel mixes its two columns of that: the same whole-
// number sum as the reference's, so the same bytes. A row that lands on
// whole source pixels is a copy.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ResizeShiftKernels.h"

#if !defined(__AVX2__)
#error "ResizeShiftKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "ResizeShiftKernelsScalar.inc"

constexpr int kChunkPixels = 2048;

template <int C>
void Row8Fast(const uint8_t* r0, const uint8_t* r1, int fy, const ResizeColumns& cols, uint8_t* dst) {
  if (cols.copies && fy == 0) {
    std::memcpy(dst, r0 + static_cast<ptrdiff_t>(cols.x0[0]) * C, static_cast<size_t>(cols.count) * C);
    return;
  }
  uint16_t mixed[kChunkPixels * C];
  const uint16_t w0 = static_cast<uint16_t>(128 - fy), w1 = static_cast<uint16_t>(fy);
  int i = 0;
  while (i < cols.count) {
    // As many destination pixels as read fewer source pixels than a chunk.
    const int lo = cols.x0[i];
    int end = i;
    while (end < cols.count && cols.x1[end] - lo < kChunkPixels) ++end;
    if (end == i) {
      Row8<C>(r0, r1, fy, ResizeColumns{cols.x0 + i, cols.x1 + i, cols.weight8 + i, nullptr, 1, false},
              dst + static_cast<ptrdiff_t>(i) * C);
      ++i;
      continue;
    }
    const int n = (cols.x1[end - 1] - lo + 1) * C;
    const uint8_t* a = r0 + static_cast<ptrdiff_t>(lo) * C;
    const uint8_t* b = r1 + static_cast<ptrdiff_t>(lo) * C;
    for (int k = 0; k < n; ++k) mixed[k] = static_cast<uint16_t>(a[k] * w0 + b[k] * w1);
    for (; i < end; ++i) {
      const int p = (cols.x0[i] - lo) * C, q = (cols.x1[i] - lo) * C, fx = cols.weight8[i];
      uint8_t* out = dst + static_cast<ptrdiff_t>(i) * C;
      if constexpr (C == 4) {
        // (left, right) 16-bit pairs of the four channels against (128 - fx, fx).
        __m128i left, right;
        std::memcpy(&left, mixed + p, 8);
        std::memcpy(&right, mixed + q, 8);
        const __m128i pairs = _mm_unpacklo_epi16(left, right);
        const __m128i weights = _mm_set1_epi32((fx << 16) | (128 - fx));
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), _mm_set1_epi32(8192)), 14);
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(v, v), _mm_setzero_si128());
        const int32_t word = _mm_cvtsi128_si32(bytes);
        std::memcpy(out, &word, 4);
      } else {
        out[0] = static_cast<uint8_t>((mixed[p] * (128 - fx) + mixed[q] * fx + 8192) >> 14);
      }
    }
  }
}

}  // namespace

constinit const ResizeShiftKernels kResizeShiftAvx2 = {Row8Fast<1>, Row8Fast<4>, RowFloat<1>, RowFloat<4>};
