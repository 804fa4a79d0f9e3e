// The glow kernels eight pixels to a vector.
#include <immintrin.h>

#include "GlowKernels.h"

namespace {

// The tails of rows, pixel by pixel.
void TailMask8(const uint8_t* pixels, uint8_t* mask, int count, int firstColor, int32_t low, int32_t high) {
  for (int x = 0; x < count; ++x) {
    const uint8_t* p = pixels + 4 * x + firstColor;
    const int32_t s = p[0] + p[1] + p[2];
    const int32_t v = s < low ? 0 : (s < high ? s - low : 2 * s - high);
    const int32_t m = v / 3;
    mask[x] = static_cast<uint8_t>(m < 255 ? m : 255);
  }
}
void TailTint8(uint8_t* pixels, const uint8_t* mask, int count, int firstColor, const uint8_t times[3]) {
  for (int x = 0; x < count; ++x) {
    uint8_t* p = pixels + 4 * x + firstColor;
    for (int c = 0; c < 3; ++c) {
      const int v = p[c] + mask[x] * times[c];
      p[c] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
  }
}

// v / 3 for 0 <= v < 2^15: (v x 43691) >> 17.
inline __m256i MaskOf8(__m256i px, __m256i pick, __m256i low, __m256i high) {
  const __m256i s = _mm256_madd_epi16(_mm256_maddubs_epi16(px, pick), _mm256_set1_epi16(1));
  const __m256i belowLow = _mm256_cmpgt_epi32(low, s);
  const __m256i belowHigh = _mm256_cmpgt_epi32(high, s);
  __m256i v = _mm256_blendv_epi8(_mm256_sub_epi32(_mm256_add_epi32(s, s), high), _mm256_sub_epi32(s, low), belowHigh);
  v = _mm256_andnot_si256(belowLow, v);
  return _mm256_srli_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(43691)), 17);
}

void Mask8(const uint8_t* pixels, uint8_t* mask, int count, int firstColor, int32_t low, int32_t high) {
  const __m256i pick = firstColor == 0 ? _mm256_set1_epi32(0x00010101) : _mm256_set1_epi32(0x01010100);
  const __m256i lo = _mm256_set1_epi32(low), hi = _mm256_set1_epi32(high);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i* p = reinterpret_cast<const __m256i*>(pixels + 4 * x);
    const __m256i a = MaskOf8(_mm256_loadu_si256(p), pick, lo, hi);
    const __m256i b = MaskOf8(_mm256_loadu_si256(p + 1), pick, lo, hi);
    const __m256i c = MaskOf8(_mm256_loadu_si256(p + 2), pick, lo, hi);
    const __m256i d = MaskOf8(_mm256_loadu_si256(p + 3), pick, lo, hi);
    // The unsigned pack to bytes limits to 255.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mask + x), _mm256_permutevar8x32_epi32(bytes, order));
  }
  if (x < count) TailMask8(pixels + 4 * x, mask + x, count - x, firstColor, low, high);
}

// mask x times, limited to 255, is the mask added to itself times times with
// saturation.
void Tint8(uint8_t* pixels, const uint8_t* mask, int count, int firstColor, const uint8_t times[3]) {
  uint8_t at[3][4] = {};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) at[k][firstColor + c] = times[c] > k ? 0xFF : 0;
  auto word = [](const uint8_t b[4]) {
    return static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  };
  const __m256i once = _mm256_set1_epi32(word(at[0])), twice = _mm256_set1_epi32(word(at[1]));
  const __m256i thrice = _mm256_set1_epi32(word(at[2]));
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8,
                                          8, 8, 8, 12, 12, 12, 12);
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i m =
        _mm256_shuffle_epi8(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + x))), spread);
    const __m256i add = _mm256_adds_epu8(_mm256_adds_epu8(_mm256_and_si256(m, once), _mm256_and_si256(m, twice)),
                                         _mm256_and_si256(m, thrice));
    __m256i* p = reinterpret_cast<__m256i*>(pixels + 4 * x);
    _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), add));
  }
  if (x < count) TailTint8(pixels + 4 * x, mask + x, count - x, firstColor, times);
}

}  // namespace

const GlowKernels kGlowAvx2 = {Mask8, Tint8};
