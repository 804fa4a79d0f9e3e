// AVX2 kernels of the YUV family: the table values come from their checked
// fits, so every byte equals the reference's. The build compiles this file
// with the AVX2 flags; only the table leaves it.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "YuvKernels.h"

#if !defined(__AVX2__)
#error "YuvKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace yuv {
namespace {
#include "YuvPairs.inc"

// A fit's two factors, held in registers across a row.
struct Fit {
  __m256i whole, fraction;
};

inline Fit Load(const LinearFit& f) { return {_mm256_set1_epi32(f.whole), _mm256_set1_epi32(f.fraction)}; }

// n in 0..255 per 32-bit lane. With n and the fraction both below 2^16 in
// the low half of each lane, the 16-bit high product is (n * fraction) >> 16
// and the high half stays 0.
inline __m256i FitOf(__m256i n, const Fit& f) {
  return _mm256_add_epi32(_mm256_mullo_epi32(n, f.whole), _mm256_mulhi_epu16(n, f.fraction));
}

// A table symmetric around 128, at s = index - 128.
inline __m256i SignedFitOf(__m256i s, const Fit& f) {
  return _mm256_sign_epi32(FitOf(_mm256_abs_epi32(s), f), s);
}

// B, G and R of eight pixels before their clamp to 0..255.
struct Channels {
  __m256i b, g, r;
};

// Eight B, G, R, A pixels; the two saturating packs clamp each to 0..255.
inline __m256i Pack(const Channels& c, __m256i a) {
  __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(c.b, c.g), _mm256_packs_epi32(c.r, a));
  // Per 128-bit half: b0..b3 g0..g3 r0..r3 a0..a3 -> b0 g0 r0 a0 b1 ...
  const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                         13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(bytes, order);
}

// The fits of the YUV -> BGRA direction, read once per row: the row's
// stores could otherwise make the compiler read them again per pixel.
struct ToBgraFits {
  Fit yt, rv, gu, gv, bu;
};

inline ToBgraFits LoadToBgraFits(const ColorTables& t) {
  return {Load(t.ytFit), Load(t.rvFit), Load(t.guFit), Load(t.gvFit), Load(t.buFit)};
}

// The channels of eight pixels (four pairs of 16 bytes Y0 Cb Y1 Cr) from
// their chroma terms, one per pixel.
inline Channels ChannelsOfFourPairs(const ToBgraFits& f, __m128i pairs, __m256i rv, __m256i g, __m256i bu) {
  const __m128i lumaOrder = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  // Luma clamped to 16..235 while still bytes.
  __m128i y8 = _mm_min_epu8(_mm_max_epu8(_mm_shuffle_epi8(pairs, lumaOrder), _mm_set1_epi8(16)),
                            _mm_set1_epi8(static_cast<char>(235)));
  __m256i n = _mm256_cvtepu8_epi32(_mm_sub_epi8(y8, _mm_set1_epi8(16)));
  __m256i base = _mm256_add_epi32(FitOf(n, f.yt), _mm256_set1_epi32(kFixedHalf));
  return {_mm256_srai_epi32(_mm256_add_epi32(base, bu), kFixedShift),
          _mm256_srai_epi32(_mm256_sub_epi32(base, g), kFixedShift),
          _mm256_srai_epi32(_mm256_add_epi32(base, rv), kFixedShift)};
}

// The channels of sixteen pixels (eight pairs): out[0] pixels 0..7, out[1] 8..15.
inline void ChannelsOfEightPairs(const ToBgraFits& f, const uint8_t* yuv, Channels out[2]) {
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yuv));
  __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yuv + 16));
  const __m128i cbOrder = _mm_setr_epi8(1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i crOrder = _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  __m128i cb8 = _mm_unpacklo_epi32(_mm_shuffle_epi8(first, cbOrder), _mm_shuffle_epi8(second, cbOrder));
  __m128i cr8 = _mm_unpacklo_epi32(_mm_shuffle_epi8(first, crOrder), _mm_shuffle_epi8(second, crOrder));
  __m256i cb = _mm256_sub_epi32(_mm256_cvtepu8_epi32(cb8), _mm256_set1_epi32(128));
  __m256i cr = _mm256_sub_epi32(_mm256_cvtepu8_epi32(cr8), _mm256_set1_epi32(128));
  __m256i rv = SignedFitOf(cr, f.rv);
  __m256i g = _mm256_add_epi32(SignedFitOf(cb, f.gu), SignedFitOf(cr, f.gv));
  __m256i bu = SignedFitOf(cb, f.bu);
  // Each pair's terms serve both of its pixels.
  const __m256i low = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i high = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  out[0] = ChannelsOfFourPairs(f, first, _mm256_permutevar8x32_epi32(rv, low), _mm256_permutevar8x32_epi32(g, low),
                            _mm256_permutevar8x32_epi32(bu, low));
  out[1] = ChannelsOfFourPairs(f, second, _mm256_permutevar8x32_epi32(rv, high), _mm256_permutevar8x32_epi32(g, high),
                            _mm256_permutevar8x32_epi32(bu, high));
}

// The fits of the BGRA -> YUV direction with their caps, read once per row.
struct ToYuvFits {
  Fit yr, yg, yb;
  __m256i capR, capG, capB;
};

inline ToYuvFits LoadToYuvFits(const ColorTables& t) {
  return {Load(t.yrFit),
          Load(t.ygFit),
          Load(t.ybFit),
          _mm256_set1_epi32(t.yr[255]),
          _mm256_set1_epi32(t.yg[255]),
          _mm256_set1_epi32(t.yb[255])};
}

// Y of eight BGRA pixels.
inline __m256i LumaOfEightPixels(const ToYuvFits& f, __m256i px, __m256i* blue, __m256i* red) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  __m256i b = _mm256_and_si256(px, low);
  __m256i g = _mm256_and_si256(_mm256_srli_epi32(px, 8), low);
  __m256i r = _mm256_and_si256(_mm256_srli_epi32(px, 16), low);
  __m256i sum = _mm256_min_epi32(FitOf(r, f.yr), f.capR);
  sum = _mm256_add_epi32(sum, _mm256_min_epi32(FitOf(g, f.yg), f.capG));
  sum = _mm256_add_epi32(sum, _mm256_min_epi32(FitOf(b, f.yb), f.capB));
  sum = _mm256_add_epi32(sum, _mm256_set1_epi32(kFixedHalf));
  *blue = b;
  *red = r;
  return _mm256_add_epi32(_mm256_srai_epi32(sum, kFixedShift), _mm256_set1_epi32(16));
}

// Y of four pairs, with the chroma table indices of their first pixels.
inline void FourPairsToYuv(const ColorTables& t, const ToYuvFits& f, const uint8_t* bgra, uint8_t* yuv) {
  __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra));
  __m256i b, r;
  __m256i y = LumaOfEightPixels(f, px, &b, &r);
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

// Without exact fits every pair takes the look-ups; the tables this plug-in
// builds always fit, as the tests check.
int VectorPairs(const ColorTables& t, int pairs) { return t.fitsExact ? pairs : 0; }

void Yuv422ToBgraRowAvx2(const ColorTables& t, const uint8_t* yuv, uint8_t* bgra, int pairs) {
  const __m256i opaque = _mm256_set1_epi32(t.alpha12To8[4096]);
  const ToBgraFits fits = LoadToBgraFits(t);
  int p = 0;
  for (; p + 8 <= VectorPairs(t, pairs); p += 8) {
    Channels c[2];
    ChannelsOfEightPairs(fits, yuv + 4 * p, c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p), Pack(c[0], opaque));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p + 32), Pack(c[1], opaque));
  }
  for (; p < pairs; ++p) Yuv422ToBgraPair(t, yuv + 4 * p, bgra + 8 * p);
}

void Yuv422AlphaToBgraRowAvx2(const ColorTables& t, const uint8_t* yuv, const uint8_t* alpha, uint8_t* bgra,
                              int pairs) {
  const ToBgraFits fits = LoadToBgraFits(t);
  int p = 0;
  for (; p + 8 <= VectorPairs(t, pairs); p += 8) {
    Channels c[2];
    ChannelsOfEightPairs(fits, yuv + 4 * p, c);
    for (int half = 0; half < 2; ++half) {
      const uint8_t* samples = alpha + 4 * p + 16 * half;
      __m256i a = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
      __m256i over = _mm256_cmpgt_epi32(a, _mm256_set1_epi32(4096));
      __m256i a8 = _mm256_srli_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(255)), 12);
      // Samples above 4096 give opaque black.
      a8 = _mm256_blendv_epi8(a8, _mm256_set1_epi32(255), over);
      Channels& px = c[half];
      px.b = _mm256_andnot_si256(over, px.b);
      px.g = _mm256_andnot_si256(over, px.g);
      px.r = _mm256_andnot_si256(over, px.r);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p + 32 * half), Pack(px, a8));
    }
  }
  for (; p < pairs; ++p) Yuv422AlphaToBgraPair(t, yuv + 4 * p, alpha + 4 * p, bgra + 8 * p);
}

void BgraToYuv422RowAvx2(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, int pairs) {
  const ToYuvFits fits = LoadToYuvFits(t);
  int p = 0;
  for (; p + 4 <= VectorPairs(t, pairs); p += 4) FourPairsToYuv(t, fits, bgra + 8 * p, yuv + 4 * p);
  for (; p < pairs; ++p) BgraToYuv422Pair(t, bgra + 8 * p, yuv + 4 * p);
}

void BgraToYuv422AlphaRowAvx2(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha,
                              int pairs) {
  const ToYuvFits fits = LoadToYuvFits(t);
  int p = 0;
  for (; p + 4 <= VectorPairs(t, pairs); p += 4) {
    FourPairsToYuv(t, fits, bgra + 8 * p, yuv + 4 * p);
    for (int i = 0; i < 8; ++i) {
      uint16_t a = static_cast<uint16_t>(t.alpha8To12[bgra[8 * p + 4 * i + 3]]);
      std::memcpy(alpha + 4 * p + 2 * i, &a, 2);
    }
  }
  for (; p < pairs; ++p) BgraToYuv422AlphaPair(t, bgra + 8 * p, yuv + 4 * p, alpha + 4 * p);
}

}  // namespace

constinit const YuvKernels kYuvAvx2 = {Yuv422ToBgraRowAvx2, Yuv422AlphaToBgraRowAvx2, BgraToYuv422RowAvx2,
                                       BgraToYuv422AlphaRowAvx2};

}  // namespace yuv
