// The AVX2 colour table. Each kernel gives the reference kernel's results
// bit for bit: the same float operations in the same order (no fused
// multiply-add), the same integer formulas, and the reference kernel for the
// row tails.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ColorKernels.h"

namespace {

// ---- helpers ----

// Four pixels of four floats per 128-bit lane become four channel vectors
// (and back: the transpose is its own inverse).
inline void Transpose4x4(__m256& a, __m256& b, __m256& c, __m256& d) {
  __m256 t0 = _mm256_unpacklo_ps(a, b);
  __m256 t1 = _mm256_unpackhi_ps(a, b);
  __m256 t2 = _mm256_unpacklo_ps(c, d);
  __m256 t3 = _mm256_unpackhi_ps(c, d);
  a = _mm256_shuffle_ps(t0, t2, 0x44);
  b = _mm256_shuffle_ps(t0, t2, 0xEE);
  c = _mm256_shuffle_ps(t1, t3, 0x44);
  d = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Eight pixels of four floats, channel by channel. The pixel order inside
// the vectors is 0 2 4 6 1 3 5 7, which is undone by StorePixels8.
struct Pixels8 {
  __m256 ch[4];
};

inline Pixels8 LoadPixels8(const float* p) {
  Pixels8 v;
  v.ch[0] = _mm256_loadu_ps(p);
  v.ch[1] = _mm256_loadu_ps(p + 8);
  v.ch[2] = _mm256_loadu_ps(p + 16);
  v.ch[3] = _mm256_loadu_ps(p + 24);
  Transpose4x4(v.ch[0], v.ch[1], v.ch[2], v.ch[3]);
  return v;
}

inline void StorePixels8(Pixels8 v, float* p) {
  Transpose4x4(v.ch[0], v.ch[1], v.ch[2], v.ch[3]);
  _mm256_storeu_ps(p, v.ch[0]);
  _mm256_storeu_ps(p + 8, v.ch[1]);
  _mm256_storeu_ps(p + 16, v.ch[2]);
  _mm256_storeu_ps(p + 24, v.ch[3]);
}

// Byte channel `index` of eight 4-byte pixels as floats.
inline __m256 ByteChannel(__m256i px, int index) {
  __m256i v = _mm256_srl_epi32(px, _mm_cvtsi32_si128(8 * index));
  return _mm256_cvtepi32_ps(_mm256_and_si256(v, _mm256_set1_epi32(0xFF)));
}
inline __m256i ByteChannelInt(__m256i px, int index) {
  return _mm256_and_si256(_mm256_srl_epi32(px, _mm_cvtsi32_si128(8 * index)), _mm256_set1_epi32(0xFF));
}
inline __m256i PlaceByte(__m256i value, int index) { return _mm256_sll_epi32(value, _mm_cvtsi32_si128(8 * index)); }

// Saturation to 0..255 with NaN giving 0, as the reference does it.
inline __m256 Saturate255(__m256 v) {
  v = _mm256_max_ps(v, _mm256_setzero_ps());
  return _mm256_min_ps(v, _mm256_set1_ps(255.0f));
}
inline __m256 Saturate1(__m256 v) {
  v = _mm256_max_ps(v, _mm256_setzero_ps());
  return _mm256_min_ps(v, _mm256_set1_ps(1.0f));
}
inline __m256i ToByteInt(__m256 v, bool nearest) {
  v = Saturate255(v);
  return nearest ? _mm256_cvtps_epi32(v) : _mm256_cvttps_epi32(v);
}

// For results of byte inputs, which stay within [0, 255.5): no saturation
// needed before the conversion.
inline __m256i ToByteIntInRange(__m256 v, bool nearest) {
  return nearest ? _mm256_cvtps_epi32(v) : _mm256_cvttps_epi32(v);
}

inline __m256 Select(__m256 mask, __m256 ifTrue, __m256 ifFalse) { return _mm256_blendv_ps(ifFalse, ifTrue, mask); }

// ---- grey ----

// (1225 R + 2404 G + 467 B + 2048) >> 12 with the weights laid on the even
// and odd bytes of each pixel.
inline __m256i Luma8(__m256i px, __m256i evenCoef, __m256i oddCoef) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
  __m256i even = _mm256_and_si256(px, lowBytes);
  __m256i odd = _mm256_and_si256(_mm256_srli_epi32(px, 8), lowBytes);
  __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(even, evenCoef), _mm256_madd_epi16(odd, oddCoef));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(2048)), 12);
}

void Gray8Avx2(const uint8_t* src, int bpp, ChannelRoles roles, uint8_t* dst, int width) {
  if (bpp != 4) {
    kColorReference.gray8(src, bpp, roles, dst, width);
    return;
  }
  int16_t coef[4] = {0, 0, 0, 0};
  coef[roles.r] = 1225;
  coef[roles.g] = 2404;
  coef[roles.b] = 467;
  const __m256i evenCoef = _mm256_set1_epi32((coef[2] << 16) | static_cast<uint16_t>(coef[0]));
  const __m256i oddCoef = _mm256_set1_epi32((coef[3] << 16) | static_cast<uint16_t>(coef[1]));
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m256i a = Luma8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x)), evenCoef, oddCoef);
    __m256i b = Luma8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32)), evenCoef, oddCoef);
    __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm256_castsi256_si128(bytes));
  }
  if (x < width) kColorReference.gray8(src + 4 * x, 4, roles, dst + x, width - x);
}

void Gray32fAvx2(const float* src, ChannelRoles roles, float* dst, int width) {
  const __m256 wr = _mm256_set1_ps(0.299f), wg = _mm256_set1_ps(0.587f), wb = _mm256_set1_ps(0.114f);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const float* p = src + 4 * x;
    // Lanes hold pixels 0..3 and 4..7 so that the result comes out in order.
    __m256 c[4];
    for (int i = 0; i < 4; ++i) {
      c[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4 * i)), _mm_loadu_ps(p + 16 + 4 * i), 1);
    }
    Transpose4x4(c[0], c[1], c[2], c[3]);
    __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wr, c[roles.r]), _mm256_mul_ps(wg, c[roles.g])),
                             _mm256_mul_ps(wb, c[roles.b]));
    _mm256_storeu_ps(dst + x, y);
  }
  if (x < width) kColorReference.gray32f(src + 4 * x, roles, dst + x, width - x);
}

// ---- float YCbCr on Argb32f ----

inline __m256 Weighted(__m256 a, __m256 b, __m256 c, float m0, float m1, float m2, float m3) {
  __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m0), a), _mm256_mul_ps(_mm256_set1_ps(m1), b));
  v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(m2), c));
  return _mm256_add_ps(v, _mm256_set1_ps(m3));
}

void RgbToYCbCr32fAvx2(const float* src, float* dst, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    Pixels8 in = LoadPixels8(src + 4 * x);
    Pixels8 out = LoadPixels8(dst + 4 * x);
    __m256 r = in.ch[1], g = in.ch[2], b = in.ch[3];
    __m256 y = Weighted(r, g, b, 0.299f, 0.587f, 0.114f, 0.0f);
    __m256 cb = Weighted(r, g, b, -0.168736f, -0.331264f, 0.5f, 0.5f);
    __m256 cr = Weighted(r, g, b, 0.5f, -0.418688f, -0.081312f, 0.5f);
    const __m256 ys = _mm256_set1_ps(0.85882354f), cs = _mm256_set1_ps(0.87843138f);
    const __m256 off = _mm256_set1_ps(0.0627451f);
    out.ch[1] = _mm256_add_ps(_mm256_mul_ps(y, ys), _mm256_setzero_ps());
    out.ch[2] = _mm256_add_ps(_mm256_mul_ps(cb, cs), off);
    out.ch[3] = _mm256_add_ps(_mm256_mul_ps(cr, cs), off);
    StorePixels8(out, dst + 4 * x);
  }
  if (x < width) kColorReference.rgbToYCbCr32f(src + 4 * x, dst + 4 * x, width - x);
}

void YCbCrToRgb32fAvx2(const float* src, float* dst, int width) {
  int x = 0;
  const __m256 off = _mm256_set1_ps(0.0627451f), cs = _mm256_set1_ps(1.1383928f), half = _mm256_set1_ps(0.5f);
  for (; x + 8 <= width; x += 8) {
    Pixels8 in = LoadPixels8(src + 4 * x);
    Pixels8 out = LoadPixels8(dst + 4 * x);
    __m256 y = _mm256_mul_ps(in.ch[1], _mm256_set1_ps(1.1643835f));
    __m256 cb = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(in.ch[2], off), cs), half);
    __m256 cr = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(in.ch[3], off), cs), half);
    out.ch[1] = _mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(1.402f), cr));
    out.ch[2] = _mm256_sub_ps(_mm256_sub_ps(y, _mm256_mul_ps(_mm256_set1_ps(0.344f), cb)),
                              _mm256_mul_ps(_mm256_set1_ps(0.714f), cr));
    out.ch[3] = _mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(1.772f), cb));
    StorePixels8(out, dst + 4 * x);
  }
  if (x < width) kColorReference.yCbCrToRgb32f(src + 4 * x, dst + 4 * x, width - x);
}

// ---- packed 4:2:2 ----

void RgbToYCbCr422Avx2(const uint8_t* src, uint8_t* dst, int width) {
  // Lane 0 takes pixels 0..3 from src, lane 1 pixels 4..7 from src + 12.
  const __m256i pickR = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1, -1, -1, 3,
                                         -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i pickG = _mm256_add_epi8(pickR, _mm256_and_si256(one, _mm256_cmpgt_epi8(pickR, _mm256_set1_epi8(-1))));
  const __m256i pickB = _mm256_add_epi8(pickG, _mm256_and_si256(one, _mm256_cmpgt_epi8(pickG, _mm256_set1_epi8(-1))));
  // Pair sums are duplicated by hadd: lanes 0, 1 make Cb and lanes 2, 3 Cr.
  const __m256i cR = _mm256_setr_epi32(-9699, -9699, 28770, 28770, -9699, -9699, 28770, 28770);
  const __m256i cG = _mm256_setr_epi32(-19071, -19071, -24117, -24117, -19071, -19071, -24117, -24117);
  const __m256i cB = _mm256_setr_epi32(28770, 28770, -4653, -4653, 28770, 28770, -4653, -4653);
  const __m256i order = _mm256_setr_epi8(0, 8, 2, 12, 4, 10, 6, 14, -1, -1, -1, -1, -1, -1, -1, -1, 0, 8, 2, 12, 4, 10,
                                         6, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  int x = 0;
  // The loads reach 28 bytes past pixel x, so ten pixels must remain.
  for (; x + 10 <= width; x += 8) {
    const uint8_t* p = src + 3 * x;
    __m256i px = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    __m256i r = _mm256_shuffle_epi8(px, pickR);
    __m256i g = _mm256_shuffle_epi8(px, pickG);
    __m256i b = _mm256_shuffle_epi8(px, pickB);
    __m256i y = _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(16843)),
                                 _mm256_mullo_epi32(g, _mm256_set1_epi32(33030)));
    y = _mm256_add_epi32(y, _mm256_mullo_epi32(b, _mm256_set1_epi32(6423)));
    y = _mm256_srai_epi32(_mm256_add_epi32(y, _mm256_set1_epi32(1081344)), 16);
    __m256i rp = _mm256_hadd_epi32(r, r), gp = _mm256_hadd_epi32(g, g), bp = _mm256_hadd_epi32(b, b);
    __m256i c = _mm256_add_epi32(_mm256_mullo_epi32(rp, cR), _mm256_mullo_epi32(gp, cG));
    c = _mm256_add_epi32(c, _mm256_mullo_epi32(bp, cB));
    c = _mm256_srai_epi32(_mm256_add_epi32(c, _mm256_set1_epi32(16842752)), 17);
    // c lanes: Cb01 Cb23 Cr01 Cr23; interleave to Y0 Cb Y1 Cr per pair.
    __m256i out = _mm256_shuffle_epi8(_mm256_packus_epi32(y, c), order);
    out = _mm256_permute4x64_epi64(out, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm256_castsi256_si128(out));
  }
  if (x < width) kColorReference.rgbToYCbCr422(src + 3 * x, dst + 2 * x, width - x);
}

void YCbCr422ToRgbAvx2(const uint8_t* src, uint8_t* dst, int width) {
  // Lane 0 serves pixels 0..3 (bytes 0..7), lane 1 pixels 4..7 (bytes 8..15).
  const __m256i pickY = _mm256_setr_epi8(0, -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1, 6, -1, -1, -1, 8, -1, -1, -1, 10,
                                         -1, -1, -1, 12, -1, -1, -1, 14, -1, -1, -1);
  const __m256i pickCb = _mm256_setr_epi8(1, -1, -1, -1, 1, -1, -1, -1, 5, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 9,
                                          -1, -1, -1, 13, -1, -1, -1, 13, -1, -1, -1);
  const __m256i pickCr = _mm256_setr_epi8(3, -1, -1, -1, 3, -1, -1, -1, 7, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1,
                                          11, -1, -1, -1, 15, -1, -1, -1, 15, -1, -1, -1);
  const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1, 0, 4, 8, 1, 5, 9, 2,
                                              6, 10, 3, 7, 11, -1, -1, -1, -1);
  int x = 0;
  // Each step stores 28 bytes for 24; the extra ones belong to pixels that
  // the next step or the tail writes, so ten pixels must remain.
  for (; x + 10 <= width; x += 8) {
    __m256i in = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x)));
    __m256i y = _mm256_mullo_epi32(_mm256_shuffle_epi8(in, pickY), _mm256_set1_epi32(76284));
    __m256i cb = _mm256_shuffle_epi8(in, pickCb);
    __m256i cr = _mm256_shuffle_epi8(in, pickCr);
    __m256i r = _mm256_add_epi32(y, _mm256_mullo_epi32(cr, _mm256_set1_epi32(104595)));
    r = _mm256_srai_epi32(_mm256_add_epi32(r, _mm256_set1_epi32(-14608761)), 16);
    __m256i g = _mm256_sub_epi32(y, _mm256_mullo_epi32(cr, _mm256_set1_epi32(53281)));
    g = _mm256_sub_epi32(g, _mm256_mullo_epi32(cb, _mm256_set1_epi32(25690)));
    g = _mm256_srai_epi32(_mm256_add_epi32(g, _mm256_set1_epi32(8887730)), 16);
    __m256i b = _mm256_add_epi32(y, _mm256_mullo_epi32(cb, _mm256_set1_epi32(132186)));
    b = _mm256_srai_epi32(_mm256_add_epi32(b, _mm256_set1_epi32(-18140365)), 16);
    __m256i rg = _mm256_packs_epi32(r, g);
    __m256i b0 = _mm256_packs_epi32(b, _mm256_setzero_si256());
    __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(rg, b0), interleave);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x + 12), _mm256_extracti128_si256(bytes, 1));
  }
  // At least two pixels are left for the tail once the loop ran, so an odd
  // row's last pixel finds its borrowed Cr inside the tail.
  if (x < width) kColorReference.yCbCr422ToRgb(src + 2 * x, dst + 3 * x, width - x);
}

// ---- HSV ----

struct Hsv8 {
  __m256 h, s, v;
};

// With kBytes the values come from bytes (never negative), so max = 0 or
// max = min is simply delta = 0.
template <bool kBytes = false>
inline Hsv8 HsvFromRgb(__m256 p1, __m256 p2, __m256 p3) {
  const __m256 zero = _mm256_setzero_ps();
  __m256 mx = _mm256_max_ps(p1, _mm256_max_ps(p2, p3));
  __m256 mn = _mm256_min_ps(p1, _mm256_min_ps(p2, p3));
  __m256 delta = _mm256_sub_ps(mx, mn);
  __m256 grey = kBytes ? _mm256_cmp_ps(delta, zero, _CMP_EQ_OQ)
                       : _mm256_or_ps(_mm256_cmp_ps(mx, zero, _CMP_EQ_OQ), _mm256_cmp_ps(mx, mn, _CMP_EQ_OQ));
  __m256 s = _mm256_div_ps(delta, mx);
  // Each branch needs two of the three quotients: h = (base + dA) - dB, with
  // base 0 for blue (0 + d3 is d3 itself: the quotients are not negative),
  // 2 for green and 4 for red.
  __m256 blueMax = _mm256_cmp_ps(p1, mx, _CMP_EQ_OQ);
  __m256 greenMax = _mm256_andnot_ps(blueMax, _mm256_cmp_ps(p2, mx, _CMP_EQ_OQ));
  __m256 pa = Select(blueMax, p3, Select(greenMax, p1, p2));
  __m256 pb = Select(blueMax, p2, Select(greenMax, p3, p1));
  __m256 base = Select(blueMax, zero, Select(greenMax, _mm256_set1_ps(2.0f), _mm256_set1_ps(4.0f)));
  __m256 da = _mm256_div_ps(_mm256_sub_ps(mx, pa), delta);
  __m256 db = _mm256_div_ps(_mm256_sub_ps(mx, pb), delta);
  __m256 h = _mm256_sub_ps(_mm256_add_ps(base, da), db);
  h = _mm256_mul_ps(h, _mm256_set1_ps(60.0f));
  h = Select(_mm256_cmp_ps(h, zero, _CMP_LT_OQ), _mm256_add_ps(h, _mm256_set1_ps(360.0f)), h);
  h = _mm256_mul_ps(h, _mm256_set1_ps(0.0027777778f));
  Hsv8 out;
  out.h = Select(grey, zero, h);
  out.s = Select(grey, zero, s);
  out.v = mx;
  return out;
}

struct Rgb8f {
  __m256 p1, p2, p3;
};

inline Rgb8f RgbFromHsv(__m256 hue, __m256 sat, __m256 val) {
  const __m256 zero = _mm256_setzero_ps();
  __m256 m = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), sat), val);
  __m256 c = _mm256_sub_ps(val, m);
  __m256 h = _mm256_mul_ps(hue, _mm256_set1_ps(360.0f));
  h = Select(_mm256_cmp_ps(h, _mm256_set1_ps(300.0f), _CMP_GE_OQ), _mm256_sub_ps(h, _mm256_set1_ps(360.0f)), h);
  __m256 hh = _mm256_mul_ps(h, _mm256_set1_ps(0.016666668f));
  __m256 in1 = _mm256_and_ps(_mm256_cmp_ps(hh, _mm256_set1_ps(-1.0f), _CMP_GE_OQ),
                             _mm256_cmp_ps(hh, _mm256_set1_ps(1.0f), _CMP_LE_OQ));
  __m256 in2 = _mm256_and_ps(_mm256_cmp_ps(hh, _mm256_set1_ps(1.0f), _CMP_GT_OQ),
                             _mm256_cmp_ps(hh, _mm256_set1_ps(3.0f), _CMP_LE_OQ));
  __m256 in3 = _mm256_and_ps(_mm256_cmp_ps(hh, _mm256_set1_ps(3.0f), _CMP_GT_OQ),
                             _mm256_cmp_ps(hh, _mm256_set1_ps(5.0f), _CMP_LT_OQ));
  __m256 t1 = _mm256_mul_ps(c, hh);
  __m256 t2 = _mm256_mul_ps(_mm256_sub_ps(hh, _mm256_set1_ps(2.0f)), c);
  __m256 t3 = _mm256_mul_ps(_mm256_sub_ps(hh, _mm256_set1_ps(4.0f)), c);
  __m256 pos1 = _mm256_cmp_ps(t1, zero, _CMP_GE_OQ);
  __m256 pos2 = _mm256_cmp_ps(t2, zero, _CMP_GE_OQ);
  __m256 pos3 = _mm256_cmp_ps(t3, zero, _CMP_GE_OQ);
  // Sector 1: p1 = V; sector 2: p2 = V; sector 3: p3 = V; else all 0.
  __m256 p1 = Select(
      in1, val,
      Select(in2, Select(pos2, m, _mm256_sub_ps(m, t2)), Select(in3, Select(pos3, _mm256_add_ps(m, t3), m), zero)));
  __m256 p2 = Select(in1, Select(pos1, _mm256_add_ps(m, t1), m),
                     Select(in2, val, Select(in3, Select(pos3, m, _mm256_sub_ps(m, t3)), zero)));
  __m256 p3 = Select(in1, Select(pos1, m, _mm256_sub_ps(m, t1)),
                     Select(in2, Select(pos2, _mm256_add_ps(m, t2), m), Select(in3, val, zero)));
  __m256 flat = _mm256_cmp_ps(sat, zero, _CMP_LE_OQ);
  Rgb8f out;
  out.p1 = Select(flat, val, p1);
  out.p2 = Select(flat, val, p2);
  out.p3 = Select(flat, val, p3);
  return out;
}

// RgbFromHsv for values made from bytes (H, S, V in [0, 1]): the hue then
// always falls in one of the three sectors and S >= 0, and with
// u = m + max(t, 0), w = m + max(-t, 0) each sector's pair of channels is
// (u, w) in some order; S = 0 gives u = w = V. Bit for bit the same as the
// general form for such values.
inline Rgb8f RgbFromHsvBytes(__m256 hue, __m256 sat, __m256 val) {
  const __m256 zero = _mm256_setzero_ps();
  __m256 m = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), sat), val);
  __m256 c = _mm256_sub_ps(val, m);
  __m256 h = _mm256_mul_ps(hue, _mm256_set1_ps(360.0f));
  h = Select(_mm256_cmp_ps(h, _mm256_set1_ps(300.0f), _CMP_GE_OQ), _mm256_sub_ps(h, _mm256_set1_ps(360.0f)), h);
  __m256 hh = _mm256_mul_ps(h, _mm256_set1_ps(0.016666668f));
  __m256 first = _mm256_cmp_ps(hh, _mm256_set1_ps(1.0f), _CMP_LE_OQ);
  __m256 upTo3 = _mm256_cmp_ps(hh, _mm256_set1_ps(3.0f), _CMP_LE_OQ);
  __m256 offset = Select(first, zero, Select(upTo3, _mm256_set1_ps(2.0f), _mm256_set1_ps(4.0f)));
  __m256 t = _mm256_mul_ps(_mm256_sub_ps(hh, offset), c);
  __m256 u = _mm256_add_ps(m, _mm256_max_ps(t, zero));
  __m256 w = _mm256_add_ps(m, _mm256_max_ps(_mm256_sub_ps(zero, t), zero));
  Rgb8f out;
  out.p1 = Select(first, val, Select(upTo3, w, u));
  out.p2 = Select(first, u, Select(upTo3, val, w));
  out.p3 = Select(first, w, Select(upTo3, u, val));
  return out;
}

void RgbToHsv32fAvx2(const float* src, ChannelRoles roles, float* dst, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    Pixels8 in = LoadPixels8(src + 4 * x);
    Hsv8 hsv = HsvFromRgb(in.ch[roles.b], in.ch[roles.g], in.ch[roles.r]);
    Pixels8 out;
    out.ch[0] = hsv.h;
    out.ch[1] = hsv.s;
    out.ch[2] = hsv.v;
    out.ch[3] = in.ch[roles.a];
    StorePixels8(out, dst + 4 * x);
  }
  if (x < width) kColorReference.rgbToHsv32f(src + 4 * x, roles, dst + 4 * x, width - x);
}

void HsvToRgb32fAvx2(const float* src, ChannelRoles roles, float* dst, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    Pixels8 in = LoadPixels8(src + 4 * x);
    Rgb8f rgb = RgbFromHsv(in.ch[0], in.ch[1], in.ch[2]);
    Pixels8 out;
    out.ch[roles.b] = rgb.p1;
    out.ch[roles.g] = rgb.p2;
    out.ch[roles.r] = rgb.p3;
    out.ch[roles.a] = in.ch[3];
    StorePixels8(out, dst + 4 * x);
  }
  if (x < width) kColorReference.hsvToRgb32f(src + 4 * x, roles, dst + 4 * x, width - x);
}

// Channel positions as template arguments let the byte shifts be
// immediates; the two layouts the operations use are instantiated.
template <int kB, int kG, int kR, int kA, bool kNearest>
void RgbToHsv8Fixed(const uint8_t* src, uint8_t* dst, int width) {
  const __m256 toFloat = _mm256_set1_ps(1.0f / 255.0f), scale = _mm256_set1_ps(255.0f);
  const __m256i low = _mm256_set1_epi32(0xFF);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
    const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8 * kB), low)), toFloat);
    const __m256 g = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8 * kG), low)), toFloat);
    const __m256 r = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8 * kR), low)), toFloat);
    Hsv8 hsv = HsvFromRgb<true>(b, g, r);
    __m256i out = ToByteIntInRange(_mm256_mul_ps(hsv.h, scale), kNearest);
    out = _mm256_or_si256(out, _mm256_slli_epi32(ToByteIntInRange(_mm256_mul_ps(hsv.s, scale), kNearest), 8));
    out = _mm256_or_si256(out, _mm256_slli_epi32(ToByteIntInRange(_mm256_mul_ps(hsv.v, scale), kNearest), 16));
    out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_srli_epi32(px, 8 * kA), 24));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), out);
  }
  constexpr ChannelRoles roles{kB, kG, kR, kA};
  if (x < width) kColorReference.rgbToHsv8(src + 4 * x, roles, kNearest, dst + 4 * x, width - x);
}

template <int kB, int kG, int kR, int kA, bool kNearest>
void HsvToRgb8Fixed(const uint8_t* src, uint8_t* dst, int width) {
  const __m256 toFloat = _mm256_set1_ps(1.0f / 255.0f), scale = _mm256_set1_ps(255.0f);
  const __m256i low = _mm256_set1_epi32(0xFF);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
    __m256 hue = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(px, low)), toFloat);
    __m256 sat = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), low)), toFloat);
    __m256 val = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), low)), toFloat);
    Rgb8f rgb = RgbFromHsvBytes(hue, sat, val);
    __m256i out = _mm256_slli_epi32(ToByteIntInRange(_mm256_mul_ps(rgb.p1, scale), kNearest), 8 * kB);
    out = _mm256_or_si256(out, _mm256_slli_epi32(ToByteIntInRange(_mm256_mul_ps(rgb.p2, scale), kNearest), 8 * kG));
    out = _mm256_or_si256(out, _mm256_slli_epi32(ToByteIntInRange(_mm256_mul_ps(rgb.p3, scale), kNearest), 8 * kR));
    out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_srli_epi32(px, 24), 8 * kA));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), out);
  }
  constexpr ChannelRoles roles{kB, kG, kR, kA};
  if (x < width) kColorReference.hsvToRgb8(src + 4 * x, roles, kNearest, dst + 4 * x, width - x);
}

bool SameRoles(ChannelRoles a, ChannelRoles b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

void RgbToHsv8Avx2(const uint8_t* src, ChannelRoles roles, bool nearest, uint8_t* dst, int width) {
  if (SameRoles(roles, kBgraRoles) && nearest) {
    RgbToHsv8Fixed<0, 1, 2, 3, true>(src, dst, width);
  } else if (SameRoles(roles, kArgbRoles) && !nearest) {
    RgbToHsv8Fixed<3, 2, 1, 0, false>(src, dst, width);
  } else {
    kColorReference.rgbToHsv8(src, roles, nearest, dst, width);
  }
}

void HsvToRgb8Avx2(const uint8_t* src, ChannelRoles roles, bool nearest, uint8_t* dst, int width) {
  if (SameRoles(roles, kBgraRoles) && nearest) {
    HsvToRgb8Fixed<0, 1, 2, 3, true>(src, dst, width);
  } else if (SameRoles(roles, kArgbRoles) && !nearest) {
    HsvToRgb8Fixed<3, 2, 1, 0, false>(src, dst, width);
  } else {
    kColorReference.hsvToRgb8(src, roles, nearest, dst, width);
  }
}

// ---- colour twist ----

inline __m256 TwistRow(const ColorTwist& t, int c, __m256 in0, __m256 in1, __m256 in2) {
  return Weighted(in0, in1, in2, t.m[c][0], t.m[c][1], t.m[c][2], t.m[c][3]);
}

void Twist8Avx2(const uint8_t* src, ChannelRoles roles, const ColorTwist& twist, uint8_t* dst, int width) {
  const int at[3] = {roles.b, roles.g, roles.r};
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
    __m256 in0 = ByteChannel(px, roles.b), in1 = ByteChannel(px, roles.g), in2 = ByteChannel(px, roles.r);
    __m256i out = PlaceByte(ByteChannelInt(px, roles.a), roles.a);
    for (int c = 0; c < 3; ++c) {
      out = _mm256_or_si256(out, PlaceByte(ToByteInt(TwistRow(twist, c, in0, in1, in2), true), at[c]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), out);
  }
  if (x < width) kColorReference.twist8(src + 4 * x, roles, twist, dst + 4 * x, width - x);
}

void Twist32fAvx2(const float* src, ChannelRoles roles, const ColorTwist& twist, float* dst, int width) {
  const int at[3] = {roles.b, roles.g, roles.r};
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    Pixels8 in = LoadPixels8(src + 4 * x);
    Pixels8 out;
    for (int c = 0; c < 3; ++c) {
      out.ch[at[c]] = Saturate1(TwistRow(twist, c, in.ch[roles.b], in.ch[roles.g], in.ch[roles.r]));
    }
    out.ch[roles.a] = in.ch[roles.a];
    StorePixels8(out, dst + 4 * x);
  }
  if (x < width) kColorReference.twist32f(src + 4 * x, roles, twist, dst + 4 * x, width - x);
}

}  // namespace

extern const ColorKernels kColorAvx2 = {
    Gray8Avx2,       Gray32fAvx2,     RgbToYCbCr32fAvx2, YCbCrToRgb32fAvx2, RgbToYCbCr422Avx2, YCbCr422ToRgbAvx2,
    RgbToHsv32fAvx2, HsvToRgb32fAvx2, RgbToHsv8Avx2,     HsvToRgb8Avx2,     Twist8Avx2,        Twist32fAvx2,
};
