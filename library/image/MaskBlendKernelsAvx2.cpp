// The masked over composite eight pixels to a vector, in 16-bit lanes.
#include <immintrin.h>

#include "MaskBlendKernels.h"

namespace {

uint32_t M(uint32_t p) { return (p + 1 + (p >> 8)) >> 8; }

inline __m256i M16(__m256i p) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(p, _mm256_set1_epi16(1)), _mm256_srli_epi16(p, 8)), 8);
}

// The mask byte of each of 8 pixels in all four bytes of the pixel.
inline __m256i SpreadMask(const uint8_t* mask) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8,
                                          8, 8, 8, 12, 12, 12, 12);
  return _mm256_shuffle_epi8(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask))), spread);
}

template <bool kAlphaFirst>
void Blend8(const uint8_t* over, const uint8_t* mask, const uint8_t* under, uint8_t* out, int count) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  const __m256i alphaBytes =
      kAlphaFirst ? _mm256_set1_epi32(0x000000FF) : _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i a8 = SpreadMask(mask + x);
    const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(over + 4 * x));
    const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + 4 * x));
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i a = h ? _mm256_unpackhi_epi8(a8, zero) : _mm256_unpacklo_epi8(a8, zero);
      const __m256i ca = h ? _mm256_unpackhi_epi8(A, zero) : _mm256_unpacklo_epi8(A, zero);
      const __m256i cb = h ? _mm256_unpackhi_epi8(B, zero) : _mm256_unpacklo_epi8(B, zero);
      const __m256i pa = _mm256_mullo_epi16(ca, a), pb = _mm256_mullo_epi16(cb, _mm256_sub_epi16(full, a));
      if (kAlphaFirst) {
        // The sum stays below 2^16: A a + B (255 - a) <= 255 x 255.
        half[h] = M16(_mm256_add_epi16(pa, pb));
      } else {
        half[h] = _mm256_add_epi16(M16(pa), M16(pb));
      }
    }
    const __m256i colour = _mm256_packus_epi16(half[0], half[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_blendv_epi8(colour, B, alphaBytes));
  }
  for (; x < count; ++x) {
    const uint32_t a = mask[x];
    for (int c = 0; c < 4; ++c) {
      const bool isAlpha = kAlphaFirst ? c == 0 : c == 3;
      if (isAlpha) {
        out[4 * x + c] = under[4 * x + c];
      } else if (kAlphaFirst) {
        const uint32_t v = M(over[4 * x + c] * a + under[4 * x + c] * (255 - a));
        out[4 * x + c] = static_cast<uint8_t>(v < 255 ? v : 255);
      } else {
        out[4 * x + c] = static_cast<uint8_t>(M(over[4 * x + c] * a) + M(under[4 * x + c] * (255 - a)));
      }
    }
  }
}

void BlendBgra8(const uint8_t* over, const uint8_t* mask, const uint8_t* under, uint8_t* out, int count) {
  Blend8<false>(over, mask, under, out, count);
}
void BlendArgb8(const uint8_t* over, const uint8_t* mask, const uint8_t* under, uint8_t* out, int count) {
  Blend8<true>(over, mask, under, out, count);
}

// Two pixels per vector; the same products and sum as the reference.
void Blend32f(const float* over, const float* mask, const float* under, float* out, int count, int alpha) {
  const __m256 keepAlpha = _mm256_castsi256_ps(_mm256_setr_epi32(alpha == 0 ? -1 : 0, 0, 0, alpha == 3 ? -1 : 0,
                                                                 alpha == 0 ? -1 : 0, 0, 0, alpha == 3 ? -1 : 0));
  int x = 0;
  for (; x + 2 <= count; x += 2) {
    const __m256 a =
        _mm256_setr_ps(mask[x], mask[x], mask[x], mask[x], mask[x + 1], mask[x + 1], mask[x + 1], mask[x + 1]);
    const __m256 f = _mm256_sub_ps(_mm256_set1_ps(1.0f), a);
    const __m256 A = _mm256_loadu_ps(over + 4 * x), B = _mm256_loadu_ps(under + 4 * x);
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(A, a), _mm256_mul_ps(B, f));
    _mm256_storeu_ps(out + 4 * x, _mm256_blendv_ps(v, B, keepAlpha));
  }
  for (; x < count; ++x) {
    const float a = mask[x], f = 1.0f - a;
    for (int c = 0; c < 4; ++c)
      out[4 * x + c] = c == alpha ? under[4 * x + c] : over[4 * x + c] * a + under[4 * x + c] * f;
  }
}

}  // namespace

const MaskBlendKernels kMaskBlendAvx2 = {BlendBgra8, BlendArgb8, Blend32f};
