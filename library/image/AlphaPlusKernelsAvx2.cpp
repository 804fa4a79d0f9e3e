// The plus composite's kernel for processors with AVX2: eight pixels a step
// in 16-bit lanes. A product of a colour and its alpha fits 16 bits; their
// sum is saturated at 65535, where the result is held at 255 anyway, and
// divided by 255 as floor(s x 32897 / 2^23), exact for every 16-bit s.
#include <immintrin.h>

#include <cstdint>

#include "AlphaPlusKernels.h"

#if !defined(__AVX2__)
#error "AlphaPlusKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "AlphaPlusKernelsScalar.inc"

void PlusBgra8Avx2(const uint8_t* first, const uint8_t* second, uint8_t* dst, int width) {
  const __m256i zero = _mm256_setzero_si256();
  // The alpha word of each pixel over its four words.
  const __m256i alphaWords = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                              6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i magic = _mm256_set1_epi16(static_cast<short>(32897));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 4 * x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + 4 * x));
    auto half = [&](__m256i wa, __m256i wb) {
      const __m256i pa = _mm256_mullo_epi16(wa, _mm256_shuffle_epi8(wa, alphaWords));
      const __m256i pb = _mm256_mullo_epi16(wb, _mm256_shuffle_epi8(wb, alphaWords));
      return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_adds_epu16(pa, pb), magic), 7);
    };
    const __m256i lo = half(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
    const __m256i hi = half(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
    const __m256i colour = _mm256_packus_epi16(lo, hi);
    const __m256i out = _mm256_blendv_epi8(colour, _mm256_adds_epu8(a, b), alphaBytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), out);
  }
  if (x < width) PlusBgra8(first + 4 * x, second + 4 * x, dst + 4 * x, width - x);
}

}  // namespace

constinit const AlphaPlusKernels kAlphaPlusAvx2 = {PlusBgra8Avx2};
