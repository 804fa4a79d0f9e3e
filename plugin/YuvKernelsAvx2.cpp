// AVX2 row kernels: the table values come from their checked fits, so every
// byte equals the scalar kernels' result.
#include <immintrin.h>

#include <cstring>

#include "YuvKernels.h"

#define LUMA_AVX2 __attribute__((target("avx2")))

namespace yuv {
namespace {

LUMA_AVX2 inline __m256i FitOf(__m256i n, const LinearFit& f) {
  __m256i whole = _mm256_mullo_epi32(n, _mm256_set1_epi32(f.whole));
  __m256i fraction = _mm256_srli_epi32(_mm256_mullo_epi32(n, _mm256_set1_epi32(f.fraction)), 16);
  return _mm256_add_epi32(whole, fraction);
}

// A table symmetric around 128, at s = index - 128.
LUMA_AVX2 inline __m256i SignedFitOf(__m256i s, const LinearFit& f) {
  return _mm256_sign_epi32(FitOf(_mm256_abs_epi32(s), f), s);
}

LUMA_AVX2 inline __m256i Clamp(__m256i v, int lo, int hi) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(lo)), _mm256_set1_epi32(hi));
}

// B, G and R of eight pixels (four pairs, 16 bytes of Y0 Cb Y1 Cr), packed
// as B | G << 8 | R << 16 with the top byte clear.
LUMA_AVX2 inline __m256i ColorOfFourPairs(const ColorTables& t, const uint8_t* yuv) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yuv));
  const __m128i lumaOrder = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i cbOrder = _mm_setr_epi8(1, 1, 5, 5, 9, 9, 13, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i crOrder = _mm_setr_epi8(3, 3, 7, 7, 11, 11, 15, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  __m256i y = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(v, lumaOrder));
  __m256i cb = _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(v, cbOrder)), _mm256_set1_epi32(128));
  __m256i cr = _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(v, crOrder)), _mm256_set1_epi32(128));

  __m256i base = FitOf(_mm256_sub_epi32(Clamp(y, 16, 235), _mm256_set1_epi32(16)), t.ytFit);
  base = _mm256_add_epi32(base, _mm256_set1_epi32(kFixedHalf));
  __m256i rv = SignedFitOf(cr, t.rvFit);
  __m256i g = _mm256_add_epi32(SignedFitOf(cb, t.guFit), SignedFitOf(cr, t.gvFit));
  __m256i bu = SignedFitOf(cb, t.buFit);

  __m256i r = Clamp(_mm256_srai_epi32(_mm256_add_epi32(base, rv), kFixedShift), 0, 255);
  __m256i gr = Clamp(_mm256_srai_epi32(_mm256_sub_epi32(base, g), kFixedShift), 0, 255);
  __m256i b = Clamp(_mm256_srai_epi32(_mm256_add_epi32(base, bu), kFixedShift), 0, 255);
  return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(gr, 8)), _mm256_slli_epi32(r, 16));
}

// Y of eight BGRA pixels.
LUMA_AVX2 inline __m256i LumaOfEightPixels(const ColorTables& t, __m256i px, __m256i* blue, __m256i* red) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  __m256i b = _mm256_and_si256(px, low);
  __m256i g = _mm256_and_si256(_mm256_srli_epi32(px, 8), low);
  __m256i r = _mm256_and_si256(_mm256_srli_epi32(px, 16), low);
  __m256i sum = _mm256_min_epi32(FitOf(r, t.yrFit), _mm256_set1_epi32(t.yr[255]));
  sum = _mm256_add_epi32(sum, _mm256_min_epi32(FitOf(g, t.ygFit), _mm256_set1_epi32(t.yg[255])));
  sum = _mm256_add_epi32(sum, _mm256_min_epi32(FitOf(b, t.ybFit), _mm256_set1_epi32(t.yb[255])));
  sum = _mm256_add_epi32(sum, _mm256_set1_epi32(kFixedHalf));
  *blue = b;
  *red = r;
  return _mm256_add_epi32(_mm256_srai_epi32(sum, kFixedShift), _mm256_set1_epi32(16));
}

// Y of four pairs, with the chroma table indices of their first pixels.
LUMA_AVX2 inline void FourPairsToYuv(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv) {
  __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra));
  __m256i b, r;
  __m256i y = LumaOfEightPixels(t, px, &b, &r);
  alignas(32) int32_t luma[8];
  alignas(32) int32_t cbIndex[8];
  alignas(32) int32_t crIndex[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(luma), y);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cbIndex), _mm256_add_epi32(_mm256_slli_epi32(b, 8), y));
  _mm256_store_si256(reinterpret_cast<__m256i*>(crIndex), _mm256_add_epi32(_mm256_slli_epi32(r, 8), y));
  for (int k = 0; k < 4; ++k) {
    yuv[4 * k] = static_cast<uint8_t>(luma[2 * k]);
    yuv[4 * k + 1] = static_cast<uint8_t>(t.cbT[cbIndex[2 * k]]);
    yuv[4 * k + 2] = static_cast<uint8_t>(luma[2 * k + 1]);
    yuv[4 * k + 3] = static_cast<uint8_t>(t.crT[crIndex[2 * k]]);
  }
}

}  // namespace

LUMA_AVX2 void Yuv422ToBgraRowAvx2(const ColorTables& t, const uint8_t* yuv, uint8_t* bgra, int pairs) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(t.alpha12To8[4096]) << 24));
  int p = 0;
  for (; p + 4 <= pairs; p += 4) {
    __m256i px = _mm256_or_si256(ColorOfFourPairs(t, yuv + 4 * p), opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p), px);
  }
  for (; p < pairs; ++p) Yuv422ToBgraPair(t, yuv + 4 * p, bgra + 8 * p);
}

LUMA_AVX2 void Yuv422AlphaToBgraRowAvx2(const ColorTables& t, const uint8_t* yuv, const uint8_t* alpha,
                                        uint8_t* bgra, int pairs) {
  int p = 0;
  for (; p + 4 <= pairs; p += 4) {
    __m256i color = ColorOfFourPairs(t, yuv + 4 * p);
    __m256i a = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + 4 * p)));
    __m256i over = _mm256_cmpgt_epi32(a, _mm256_set1_epi32(4096));
    __m256i a8 = _mm256_srli_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(255)), 12);
    // Samples above 4096 give opaque black.
    a8 = _mm256_blendv_epi8(a8, _mm256_set1_epi32(255), over);
    __m256i px = _mm256_or_si256(_mm256_andnot_si256(over, color), _mm256_slli_epi32(a8, 24));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p), px);
  }
  for (; p < pairs; ++p) Yuv422AlphaToBgraPair(t, yuv + 4 * p, alpha + 4 * p, bgra + 8 * p);
}

LUMA_AVX2 void BgraToYuv422RowAvx2(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, int pairs) {
  int p = 0;
  for (; p + 4 <= pairs; p += 4) FourPairsToYuv(t, bgra + 8 * p, yuv + 4 * p);
  for (; p < pairs; ++p) BgraToYuv422Pair(t, bgra + 8 * p, yuv + 4 * p);
}

LUMA_AVX2 void BgraToYuv422AlphaRowAvx2(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha,
                                        int pairs) {
  int p = 0;
  for (; p + 4 <= pairs; p += 4) {
    FourPairsToYuv(t, bgra + 8 * p, yuv + 4 * p);
    for (int i = 0; i < 8; ++i) {
      uint16_t a = static_cast<uint16_t>(t.alpha8To12[bgra[8 * p + 4 * i + 3]]);
      std::memcpy(alpha + 4 * p + 2 * i, &a, 2);
    }
  }
  for (; p < pairs; ++p) BgraToYuv422AlphaPair(t, bgra + 8 * p, yuv + 4 * p, alpha + 4 * p);
}

}  // namespace yuv
