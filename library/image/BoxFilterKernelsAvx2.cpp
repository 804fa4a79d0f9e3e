// The box filter's kernels for processors with AVX2.
#include <immintrin.h>

#include <cstdint>

#include "BoxFilterKernels.h"

#if !defined(__AVX2__)
#error "BoxFilterKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "BoxFilterKernelsScalar.inc"

// The window sums along the row first, then the divisions by a reciprocal:
// (s + area / 2) / area is at most 255.5, its product with the rounded
// reciprocal lies within 1e-13 of it in doubles, while a quotient short of
// a whole number falls short by at least 1 / area; so a small lift before
// truncating gives the exact quotient.
void Means8Avx2(const uint32_t* sums, int mask, uint32_t area, uint8_t* out, int count) {
  if (area > (1u << 22)) {
    Means8(sums, mask, area, out, count);
    return;
  }
  constexpr int kChunk = 512;
  int32_t window[kChunk];
  uint32_t s = 0;
  for (int i = 0; i < mask; ++i) s += sums[i];
  const double half = area / 2, inverse = 1.0 / area;
  // Up to 8192 samples floats do: the numerator is a whole number below
  // 2^24, the lifted product within 1.2e-5 .. 8.9e-5 above the quotient,
  // and a quotient short of a whole number falls short by at least 1.2e-4.
  const bool small = area <= 8192;
  const float halfF = static_cast<float>(area / 2), inverseF = 1.0f / static_cast<float>(area);
  for (int x0 = 0; x0 < count; x0 += kChunk) {
    const int n = count - x0 < kChunk ? count - x0 : kChunk;
    // The change at each step first (vectorised), so that the running sum
    // carries one addition per pixel.
    const int first = x0 == 0 ? 1 : 0;
    if (first) window[0] = 0;
    for (int i = first; i < n; ++i) {
      window[i] = static_cast<int32_t>(sums[x0 + i + mask - 1] - sums[x0 + i - 1]);
    }
    int i = 0;
    __m256i carry = _mm256_set1_epi32(static_cast<int32_t>(s));
    for (; i + 8 <= n; i += 8) {
      // Running sum of eight: within each half, then the lower half's last
      // into the upper half, then what came before.
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + i));
      v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
      v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
      const __m256i low = _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(3));
      v = _mm256_add_epi32(v, _mm256_blend_epi32(_mm256_setzero_si256(), low, 0xF0));
      v = _mm256_add_epi32(v, carry);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(window + i), v);
      carry = _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7));
    }
    s = static_cast<uint32_t>(_mm256_cvtsi256_si32(carry));
    for (; i < n; ++i) {
      s += static_cast<uint32_t>(window[i]);
      window[i] = static_cast<int32_t>(s);
    }
    if (small) {
      for (int i = 0; i < n; ++i) {
        out[x0 + i] = static_cast<uint8_t>(static_cast<int32_t>((window[i] + halfF) * inverseF + 5e-5f));
      }
    } else {
      for (int i = 0; i < n; ++i) {
        out[x0 + i] = static_cast<uint8_t>(static_cast<int32_t>((window[i] + half) * inverse + 1e-9));
      }
    }
  }
}

}  // namespace

constinit const BoxFilterKernels kBoxFilterAvx2 = {ColumnSums8, ColumnSums32f, Means8Avx2, Means32f};
