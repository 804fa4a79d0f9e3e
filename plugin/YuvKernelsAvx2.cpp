// AVX2 kernels of the YUV family. The table values come from arithmetic
// checked against every entry when the tables are built (the fits for
// 4:2:2 to BGRA, the forms of YuvKernels.h back), so every byte equals the
// reference's; without those checks the look-ups are taken. The build
// compiles this file with the AVX2 flags; only the table leaves it.
#include <immintrin.h>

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
// stores could otherwise make the compiler read them again per pixel. The
// chroma fits act on (u, v) = (Cb - 128, Cr - 128) as two 16-bit halves of
// a pair's lane: a fraction for each half, a whole for each term.
struct ToBgraFits {
  Fit yt;
  __m256i fractionBlueRed, fractionGreen;  // (bu, rv) and (gu, gv)
  __m256i wholeBu, wholeRv, wholeGu, wholeGv;
};

inline __m256i Halves(int32_t low, int32_t high) {
  return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | static_cast<uint16_t>(low)));
}

inline ToBgraFits LoadToBgraFits(const ColorTables& t) {
  return {Load(t.ytFit),
          Halves(t.buFit.fraction, t.rvFit.fraction),
          Halves(t.guFit.fraction, t.gvFit.fraction),
          _mm256_set1_epi32(t.buFit.whole),
          _mm256_set1_epi32(t.rvFit.whole),
          _mm256_set1_epi32(t.guFit.whole),
          _mm256_set1_epi32(t.gvFit.whole)};
}

// The three chroma terms of eight pairs, a pair to a 32-bit lane: what the
// blue, green and red sums add to the luma term (bu, -(gu + gv), rv).
struct ChromaTerms {
  __m256i b, g, r;
};

inline ChromaTerms ChromaOf(const ToBgraFits& f, __m256i pairs) {
  // (u, v) as signed 16-bit halves.
  const __m256i uv = _mm256_sub_epi16(_mm256_srli_epi16(pairs, 8), _mm256_set1_epi16(128));
  const __m256i size = _mm256_abs_epi16(uv);
  // A symmetric table is sign x (|x| whole + hi(|x| fraction)): the whole
  // part keeps the sign by itself, the fraction takes it afterwards.
  const __m256i partBlueRed = _mm256_sign_epi16(_mm256_mulhi_epu16(size, f.fractionBlueRed), uv);
  const __m256i partGreen = _mm256_sign_epi16(_mm256_mulhi_epu16(size, f.fractionGreen), uv);
  const __m256i u = _mm256_srai_epi32(_mm256_slli_epi32(uv, 16), 16);
  const __m256i v = _mm256_srai_epi32(uv, 16);
  const __m256i lowHalf = _mm256_set1_epi32(1);
  ChromaTerms c;
  c.b = _mm256_add_epi32(_mm256_mullo_epi32(u, f.wholeBu), _mm256_madd_epi16(partBlueRed, lowHalf));
  c.r = _mm256_add_epi32(_mm256_mullo_epi32(v, f.wholeRv), _mm256_srai_epi32(partBlueRed, 16));
  c.g = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_madd_epi16(partGreen, _mm256_set1_epi16(-1)),
                                          _mm256_mullo_epi32(u, f.wholeGu)),
                         _mm256_mullo_epi32(v, f.wholeGv));
  return c;
}

// Eight pixels from their clamped lumas less 16 (one per lane) and their
// pairs' chroma terms (each pair's twice).
inline Channels ChannelsOf(const ToBgraFits& f, __m256i n, __m256i b, __m256i g, __m256i r) {
  const __m256i base = _mm256_add_epi32(FitOf(n, f.yt), _mm256_set1_epi32(kFixedHalf));
  return {_mm256_srai_epi32(_mm256_add_epi32(base, b), kFixedShift),
          _mm256_srai_epi32(_mm256_add_epi32(base, g), kFixedShift),
          _mm256_srai_epi32(_mm256_add_epi32(base, r), kFixedShift)};
}

// The channels of sixteen pixels (eight pairs, 32 bytes) in the pairs'
// lanes, ordered 0 1 4 5 | 2 3 6 7: each pair's first and second pixel.
struct PairChannels {
  Channels first, second;
};

inline __m256i LoadPairs(const uint8_t* bytes) {
  return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), 0xD8);
}

inline PairChannels ChannelsOfEightPairs(const ToBgraFits& f, const uint8_t* yuv) {
  const __m256i pairs = LoadPairs(yuv);
  // Luma clamped to 16..235 and less 16, while still bytes; chroma untouched.
  const __m256i n8 = _mm256_min_epu8(_mm256_subs_epu8(pairs, _mm256_set1_epi16(16)),
                                     _mm256_set1_epi16(static_cast<short>(0xFF00 | 219)));
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  const ChromaTerms c = ChromaOf(f, pairs);
  return {ChannelsOf(f, _mm256_and_si256(n8, lowByte), c.b, c.g, c.r),
          ChannelsOf(f, _mm256_and_si256(_mm256_srli_epi32(n8, 16), lowByte), c.b, c.g, c.r)};
}

// Sixteen BGRA pixels: out[0] pixels 0..7, out[1] 8..15.
inline void PackPairs(const PairChannels& c, __m256i alphaFirst, __m256i alphaSecond, __m256i out[2]) {
  const __m256i first = Pack(c.first, alphaFirst);
  const __m256i second = Pack(c.second, alphaSecond);
  out[0] = _mm256_unpacklo_epi32(first, second);
  out[1] = _mm256_unpackhi_epi32(first, second);
}

// Opaque-black pixels for alpha samples above 4096; alpha 255 a / 4096.
inline __m256i ApplyAlpha(Channels& px, __m256i samples) {
  const __m256i over = _mm256_cmpgt_epi32(samples, _mm256_set1_epi32(4096));
  const __m256i a8 = _mm256_srli_epi32(_mm256_mullo_epi32(samples, _mm256_set1_epi32(255)), 12);
  px.b = _mm256_andnot_si256(over, px.b);
  px.g = _mm256_andnot_si256(over, px.g);
  px.r = _mm256_andnot_si256(over, px.r);
  return _mm256_blendv_epi8(a8, _mm256_set1_epi32(255), over);
}

// ---------------------------------------------------------------------------
// BGRA -> YUV: the forms of YuvKernels.h, 16-bit where they fit.
// ---------------------------------------------------------------------------

// Eight pixels of one 32-byte load: sum = 2 T + 7 per pixel (the rest of
// the rounding, 992 = 62 x 16, is added after the shift), and (B, R) of
// each pixel as two 16-bit halves of its lane.
struct LumaSums {
  __m256i sum, blueRed;
};

inline LumaSums LumaSumsOf(__m256i px) {
  const __m256i blueRed = _mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF));
  const __m256i greenAlpha = _mm256_srli_epi16(px, 8);
  const __m256i twiceT = _mm256_add_epi32(
      _mm256_madd_epi16(blueRed, _mm256_set1_epi32(kLumaTwiceR << 16 | kLumaTwiceB)),
      _mm256_min_epi32(_mm256_madd_epi16(greenAlpha, _mm256_set1_epi32(kLumaTwiceG)), _mm256_set1_epi32(kLumaTwiceGCap)));
  return {_mm256_add_epi32(twiceT, _mm256_set1_epi32(kLumaRounding & 15)), blueRed};
}

// The lanes whose 2 T + 999 is 15 modulo 16: one half of a tie's condition.
inline __m256i LowTie(const LumaSums& l) {
  return _mm256_cmpeq_epi32(_mm256_or_si256(l.sum, _mm256_set1_epi32(~15)), _mm256_set1_epi32(-1));
}

// Y - 16 of a lane (16-bit lane i of the luma vector) from the look-ups:
// lanes 0-3 and 8-11 are pixels 0-3 and 4-7 of the first load, the rest
// pixels 0-3 and 4-7 of the second.
__attribute__((noinline)) __m256i LumaOfTies(const ColorTables& t, const uint8_t* bgra, __m256i luma, __m256i tie) {
  alignas(32) uint16_t y[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(y), luma);
  // Two mask bits per 16-bit lane; usually one lane is tied.
  for (uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(tie)); bits; bits &= bits - 1) {
    const int i = __builtin_ctz(bits) / 2;
    bits &= bits - 1;
    const int half = i / 8, j = i % 8;
    const int pixel = (j < 4 ? 0 : 8) + half * 4 + j % 4;
    y[i] = static_cast<uint16_t>(LumaOfPixel(t, bgra + 4 * pixel) - 16);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(y));
}

// Eight pairs (sixteen pixels, two loads) to Y0 Cb Y1 Cr; `alpha`, when not
// null, receives the sixteen 16-bit alpha samples.
// A constant the compiler may not turn into shifts and adds: one multiply
// is cheaper than four.
inline __m256i Opaque(__m256i v) {
  __asm__("" : "+x"(v));
  return v;
}

inline void EightPairsToYuv(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha,
                            __m256i hundredTwentyFive) {
  const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra));
  const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + 32));
  const LumaSums a = LumaSumsOf(p0), b = LumaSumsOf(p1);
  // x = (2 T + 999) >> 4 in 16-bit lanes, a pair to a 32-bit lane, pairs
  // 0 1 4 5 | 2 3 6 7; Y - 16 = x / 125.
  const __m256i x = _mm256_add_epi16(
      _mm256_packs_epi32(_mm256_srai_epi32(a.sum, 4), _mm256_srai_epi32(b.sum, 4)), _mm256_set1_epi16(kLumaRounding >> 4));
  __m256i luma = _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(33555))), 6);
  // Ties, where the look-ups decide: x 124 modulo 125 and 2 T + 999 15
  // modulo 16. One branch, taken rarely enough to be predicted.
  const __m256i tie = _mm256_and_si256(
      _mm256_cmpeq_epi16(_mm256_sub_epi16(x, _mm256_mullo_epi16(luma, hundredTwentyFive)), _mm256_set1_epi16(124)),
      _mm256_packs_epi32(LowTie(a), LowTie(b)));
  if (!_mm256_testz_si256(tie, tie)) luma = LumaOfTies(t, bgra, luma, tie);

  // (B, R) of each pair's first pixel (the low half of each pair's 64
  // bits) and its k = Y0 - 16 twice, in the pairs' lanes.
  const __m256i c = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(a.blueRed), _mm256_castsi256_ps(b.blueRed), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i k = _mm256_shuffle_epi8(luma, _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0,
                                                               1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
  auto pairOf = [](uint16_t cb, uint16_t cr) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(cr) << 16 | cb));
  };
  const __m256i quotient = _mm256_mulhi_epu16(c, pairOf(kCbQuotient, kCrQuotient));
  const __m256i fraction = _mm256_sub_epi16(_mm256_mullo_epi16(c, pairOf(kCbRemainderOf, kCrRemainderOf)),
                                            _mm256_mullo_epi16(quotient, pairOf(kCbUnit, kCrUnit)));
  const __m256i w = _mm256_add_epi16(_mm256_mullo_epi16(k, pairOf(kCbLumaWhole, kCrLumaWhole)),
                                     _mm256_mulhi_epu16(k, pairOf(kCbLumaPart, kCrLumaPart)));
  const __m256i lumaQuotient = _mm256_mulhi_epu16(_mm256_blend_epi16(_mm256_srli_epi16(w, 3), k, 0xAA),
                                                  pairOf(kCbLumaQuotient, kCrLumaQuotient));
  // The chroma term's fraction is below the luma term's when it is at most
  // the luma term's in the chroma term's units, w - unit x quotient, rounded
  // down; where k is 0 the luma term has no fraction and nothing is below.
  const __m256i lumaFraction =
      _mm256_add_epi16(_mm256_sub_epi16(w, _mm256_mullo_epi16(lumaQuotient, pairOf(kCbUnit, kCrUnit))),
                       _mm256_cmpeq_epi16(k, _mm256_setzero_si256()));
  const __m256i above = _mm256_cmpgt_epi16(fraction, lumaFraction);
  __m256i chroma = _mm256_sub_epi16(_mm256_add_epi16(_mm256_sub_epi16(quotient, lumaQuotient), _mm256_set1_epi16(127)),
                                    above);
  chroma = _mm256_min_epi16(_mm256_max_epi16(chroma, _mm256_set1_epi16(16)), _mm256_set1_epi16(240));
  const __m256i out = _mm256_or_si256(_mm256_add_epi16(luma, _mm256_set1_epi16(16)), _mm256_slli_epi16(chroma, 8));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(yuv), _mm256_permute4x64_epi64(out, 0xD8));

  if (alpha) {
    const __m256i pickAlpha = _mm256_setr_epi8(3, -1, 7, -1, 11, -1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, -1, 7,
                                               -1, 11, -1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    // Lanes as the luma's: pixels 0-3 | 4-7 of the first load, then the second's.
    const __m256i a8 = _mm256_or_si256(_mm256_shuffle_epi8(p0, pickAlpha),
                                       _mm256_bslli_epi128(_mm256_shuffle_epi8(p1, pickAlpha), 8));
    const __m256i a12 = _mm256_add_epi16(_mm256_slli_epi16(a8, 4),
                                         _mm256_mulhi_epu16(a8, _mm256_set1_epi16(static_cast<short>(kAlphaTo12Part))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(alpha), _mm256_permute4x64_epi64(a12, 0xD8));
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
    __m256i out[2];
    PackPairs(ChannelsOfEightPairs(fits, yuv + 4 * p), opaque, opaque, out);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p), out[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p + 32), out[1]);
  }
  for (; p < pairs; ++p) Yuv422ToBgraPair(t, yuv + 4 * p, bgra + 8 * p);
}

void Yuv422AlphaToBgraRowAvx2(const ColorTables& t, const uint8_t* yuv, const uint8_t* alpha, uint8_t* bgra,
                              int pairs) {
  const ToBgraFits fits = LoadToBgraFits(t);
  int p = 0;
  for (; p + 8 <= VectorPairs(t, pairs); p += 8) {
    PairChannels c = ChannelsOfEightPairs(fits, yuv + 4 * p);
    // A pair's two samples in its lane, in the pairs' order.
    const __m256i samples = LoadPairs(alpha + 4 * p);
    const __m256i alphaFirst = ApplyAlpha(c.first, _mm256_and_si256(samples, _mm256_set1_epi32(0xFFFF)));
    const __m256i alphaSecond = ApplyAlpha(c.second, _mm256_srli_epi32(samples, 16));
    __m256i out[2];
    PackPairs(c, alphaFirst, alphaSecond, out);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p), out[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 8 * p + 32), out[1]);
  }
  for (; p < pairs; ++p) Yuv422AlphaToBgraPair(t, yuv + 4 * p, alpha + 4 * p, bgra + 8 * p);
}

void BgraToYuv422RowAvx2(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, int pairs) {
  int p = 0;
  if (t.toYuvFormsExact) {
    const __m256i hundredTwentyFive = Opaque(_mm256_set1_epi16(125));
    for (; p + 8 <= pairs; p += 8) EightPairsToYuv(t, bgra + 8 * p, yuv + 4 * p, nullptr, hundredTwentyFive);
  }
  for (; p < pairs; ++p) BgraToYuv422Pair(t, bgra + 8 * p, yuv + 4 * p);
}

void BgraToYuv422AlphaRowAvx2(const ColorTables& t, const uint8_t* bgra, uint8_t* yuv, uint8_t* alpha,
                              int pairs) {
  int p = 0;
  if (t.toYuvFormsExact) {
    const __m256i hundredTwentyFive = Opaque(_mm256_set1_epi16(125));
    for (; p + 8 <= pairs; p += 8) EightPairsToYuv(t, bgra + 8 * p, yuv + 4 * p, alpha + 4 * p, hundredTwentyFive);
  }
  for (; p < pairs; ++p) BgraToYuv422AlphaPair(t, bgra + 8 * p, yuv + 4 * p, alpha + 4 * p);
}

}  // namespace

constinit const YuvKernels kYuvAvx2 = {Yuv422ToBgraRowAvx2, Yuv422AlphaToBgraRowAvx2, BgraToYuv422RowAvx2,
                                       BgraToYuv422AlphaRowAvx2};

}  // namespace yuv
