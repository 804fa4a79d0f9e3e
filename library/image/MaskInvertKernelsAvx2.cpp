// The masked inversion for processors with AVX2: eight 8-bit pixels a step
// in 16-bit lanes ((255 - c)(255 - m) + c m is at most 255 x 255); the float
// formats take the plain loop built with the wider registers.
#include <immintrin.h>

#include <cstdint>

#include "MaskInvertKernels.h"

#if !defined(__AVX2__)
#error "MaskInvertKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "MaskInvertKernelsScalar.inc"

// Sixteen channels (four pixels) of one 128-bit lane, widened.
__m256i Blend16(__m256i s, __m256i m) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i inverse = _mm256_mullo_epi16(_mm256_sub_epi16(full, s), _mm256_sub_epi16(full, m));
  return _mm256_srli_epi16(_mm256_add_epi16(inverse, _mm256_mullo_epi16(s, m)), 8);
}

void Invert8Avx2(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int count, int alpha) {
  // Each mask byte spread over its pixel's four channels: pixels 0..3 in the
  // low lane, 4..7 in the high one.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,  //
                                          4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
  const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * alpha)));
  const __m256i full = _mm256_set1_epi8(static_cast<char>(0xFF)), zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
    const __m128i m8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + x));
    const __m256i m = _mm256_shuffle_epi8(_mm256_set_m128i(m8, m8), spread);
    const __m256i lo = Blend16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(m, zero));
    const __m256i hi = Blend16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(m, zero));
    const __m256i blended = _mm256_packus_epi16(lo, hi);
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi8(m, full), alphaBytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_blendv_epi8(blended, s, keep));
  }
  Invert8(src + 4 * x, mask + x, dst + 4 * x, count - x, alpha);
}

}  // namespace

constinit const MaskInvertKernels kMaskInvertAvx2 = {Invert8Avx2, Invert32f};
