// The AVX2 filter table: the fast algorithms with AVX2 inner loops. Each
// loop gives the portable loop's results bit for bit: the same integer
// formulas, and the same float operations in the same order (no fused
// multiply-add).
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "FilterKernels.h"
#include "PixelFacts.h"

namespace {

#include "FilterKernelsFast.inc"

// ---- cubic resize ----

// Two destination pixels per step; each 128-bit lane holds one pixel's four
// channels, taken from four source pixels in a row.
void Across8x4Avx2(const uint8_t* padded, const int32_t* start, const float* weights, float* out, int count) {
  __m256i pick[4];
  for (int k = 0; k < 4; ++k) {
    alignas(32) int8_t m[32];
    for (int i = 0; i < 16; ++i) m[i] = m[16 + i] = (i % 4 == 0) ? static_cast<int8_t>(4 * k + i / 4) : -1;
    pick[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
  }
  __m256i spread[4];
  for (int k = 0; k < 4; ++k) spread[k] = _mm256_setr_epi32(k, k, k, k, 4 + k, 4 + k, 4 + k, 4 + k);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    __m256i px = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 4 * start[i]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 4 * start[i + 1])), 1);
    __m256 w = _mm256_loadu_ps(weights + 4 * i);
    __m256 acc =
        _mm256_mul_ps(_mm256_permutevar8x32_ps(w, spread[0]), _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, pick[0])));
    for (int k = 1; k < 4; ++k) {
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_permutevar8x32_ps(w, spread[k]),
                                             _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, pick[k]))));
    }
    _mm256_storeu_ps(out + 4 * i, acc);
  }
  if (i < count) kPlainResizeRows.across8x4(padded, start + i, weights + 4 * i, out + 4 * i, count - i);
}

void Across32fx4Avx2(const float* padded, const int32_t* start, const float* weights, float* out, int count) {
  __m256i spread[4];
  for (int k = 0; k < 4; ++k) spread[k] = _mm256_setr_epi32(k, k, k, k, 4 + k, 4 + k, 4 + k, 4 + k);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    const float* a = padded + 4 * start[i];
    const float* b = padded + 4 * start[i + 1];
    __m256 w = _mm256_loadu_ps(weights + 4 * i);
    __m256 acc = _mm256_setzero_ps();
    for (int k = 0; k < 4; ++k) {
      __m256 p = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a + 4 * k)), _mm_loadu_ps(b + 4 * k), 1);
      __m256 term = _mm256_mul_ps(_mm256_permutevar8x32_ps(w, spread[k]), p);
      acc = k == 0 ? term : _mm256_add_ps(acc, term);
    }
    _mm256_storeu_ps(out + 4 * i, acc);
  }
  if (i < count) kPlainResizeRows.across32fx4(padded, start + i, weights + 4 * i, out + 4 * i, count - i);
}

inline __m256 Down8(const float* const rows[4], __m256 w0, __m256 w1, __m256 w2, __m256 w3, int i) {
  __m256 v =
      _mm256_add_ps(_mm256_mul_ps(w0, _mm256_loadu_ps(rows[0] + i)), _mm256_mul_ps(w1, _mm256_loadu_ps(rows[1] + i)));
  v = _mm256_add_ps(v, _mm256_mul_ps(w2, _mm256_loadu_ps(rows[2] + i)));
  return _mm256_add_ps(v, _mm256_mul_ps(w3, _mm256_loadu_ps(rows[3] + i)));
}

void Down8Avx2(const float* const rows[4], const float* weights, uint8_t* out, int count) {
  const __m256 w0 = _mm256_set1_ps(weights[0]), w1 = _mm256_set1_ps(weights[1]);
  const __m256 w2 = _mm256_set1_ps(weights[2]), w3 = _mm256_set1_ps(weights[3]);
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256 a = _mm256_min_ps(_mm256_max_ps(Down8(rows, w0, w1, w2, w3, i), zero), top);
    __m256 b = _mm256_min_ps(_mm256_max_ps(Down8(rows, w0, w1, w2, w3, i + 8), zero), top);
    __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_cvtps_epi32(a), _mm256_cvtps_epi32(b)), 0xD8);
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
  }
  if (i < count) {
    const float* tail[4] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
    kPlainResizeRows.down8(tail, weights, out + i, count - i);
  }
}

void Down32fAvx2(const float* const rows[4], const float* weights, float* out, int count) {
  const __m256 w0 = _mm256_set1_ps(weights[0]), w1 = _mm256_set1_ps(weights[1]);
  const __m256 w2 = _mm256_set1_ps(weights[2]), w3 = _mm256_set1_ps(weights[3]);
  int i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_ps(out + i, Down8(rows, w0, w1, w2, w3, i));
  if (i < count) {
    const float* tail[4] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
    kPlainResizeRows.down32f(tail, weights, out + i, count - i);
  }
}

// ---- line filters ----

inline __m256i Bytes8(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

void Sums8Avx2(const uint8_t* const* taps, const int32_t* c, int n, int count, int32_t* out) {
  int v = 0;
  for (; v + 32 <= count; v += 32) {
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
    for (int i = 0; i < n; ++i) {
      const uint8_t* t = taps[i] + v;
      const __m256i w = _mm256_set1_epi32(c[i]);
      a0 = _mm256_add_epi32(a0, _mm256_mullo_epi32(w, Bytes8(t)));
      a1 = _mm256_add_epi32(a1, _mm256_mullo_epi32(w, Bytes8(t + 8)));
      a2 = _mm256_add_epi32(a2, _mm256_mullo_epi32(w, Bytes8(t + 16)));
      a3 = _mm256_add_epi32(a3, _mm256_mullo_epi32(w, Bytes8(t + 24)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v), a0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v + 8), a1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v + 16), a2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v + 24), a3);
  }
  for (; v + 8 <= count; v += 8) {
    __m256i a = _mm256_setzero_si256();
    for (int i = 0; i < n; ++i)
      a = _mm256_add_epi32(a, _mm256_mullo_epi32(_mm256_set1_epi32(c[i]), Bytes8(taps[i] + v)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v), a);
  }
  for (; v < count; ++v) {
    int32_t a = 0;
    for (int i = 0; i < n; ++i) a += c[i] * taps[i][v];
    out[v] = a;
  }
}

void SumsFAvx2(const float* const* taps, const float* c, int n, int count, float* out) {
  int v = 0;
  for (; v + 32 <= count; v += 32) {
    __m256 w = _mm256_set1_ps(c[0]);
    __m256 a0 = _mm256_mul_ps(w, _mm256_loadu_ps(taps[0] + v));
    __m256 a1 = _mm256_mul_ps(w, _mm256_loadu_ps(taps[0] + v + 8));
    __m256 a2 = _mm256_mul_ps(w, _mm256_loadu_ps(taps[0] + v + 16));
    __m256 a3 = _mm256_mul_ps(w, _mm256_loadu_ps(taps[0] + v + 24));
    for (int i = 1; i < n; ++i) {
      const float* t = taps[i] + v;
      w = _mm256_set1_ps(c[i]);
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(w, _mm256_loadu_ps(t)));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(w, _mm256_loadu_ps(t + 8)));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(w, _mm256_loadu_ps(t + 16)));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(w, _mm256_loadu_ps(t + 24)));
    }
    _mm256_storeu_ps(out + v, a0);
    _mm256_storeu_ps(out + v + 8, a1);
    _mm256_storeu_ps(out + v + 16, a2);
    _mm256_storeu_ps(out + v + 24, a3);
  }
  for (; v + 8 <= count; v += 8) {
    __m256 a = _mm256_mul_ps(_mm256_set1_ps(c[0]), _mm256_loadu_ps(taps[0] + v));
    for (int i = 1; i < n; ++i) a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(c[i]), _mm256_loadu_ps(taps[i] + v)));
    _mm256_storeu_ps(out + v, a);
  }
  for (; v < count; ++v) {
    float a = c[0] * taps[0][v];
    for (int i = 1; i < n; ++i) a = a + c[i] * taps[i][v];
    out[v] = a;
  }
}

void Running8Avx2(const uint8_t* const* taps, const int32_t* e, int m, int count, int32_t* d, int32_t* t) {
  int v = 0;
  for (; v + 16 <= count; v += 16) {
    __m256i s0 = _mm256_setzero_si256(), s1 = s0;
    for (int j = 0; j < m; ++j) {
      const __m256i w = _mm256_set1_epi32(e[j]);
      s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(w, Bytes8(taps[j] + v)));
      s1 = _mm256_add_epi32(s1, _mm256_mullo_epi32(w, Bytes8(taps[j] + v + 8)));
    }
    __m256i d0 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + v)), s0);
    __m256i d1 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + v + 8)), s1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + v), d0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + v + 8), d1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + v),
                        _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + v)), d0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + v + 8),
                        _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + v + 8)), d1));
  }
  for (; v < count; ++v) {
    int32_t s = 0;
    for (int j = 0; j < m; ++j) s += e[j] * taps[j][v];
    d[v] += s;
    t[v] += d[v];
  }
}

void Store8Avx2(const int32_t* sums, int count, int divisor, Rounding rounding, bool exactFloat, uint8_t* out);
inline __m256i Divide8(__m256i sums, __m256 fd, __m256d dd, bool exactFloat, bool truncate);

// Sixteen bytes as 16-bit lanes.
inline __m256i Bytes16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// One step of the vertical running sums with the result stored at once.
// The triangle kernels' second differences (1 -2 1, or 1 -1 -1 1) are taken
// with 16-bit additions; other sparse kernels multiply.
void RunningStore8Avx2(const uint8_t* const* taps, const int32_t* e, int m, int count, int32_t* d, int32_t* t,
                       int divisor, Rounding rounding, bool exactFloat, uint8_t* out) {
  const bool odd = m == 3 && e[0] == 1 && e[1] == -2 && e[2] == 1;
  const bool even = m == 4 && e[0] == 1 && e[1] == -1 && e[2] == -1 && e[3] == 1;
  if (!odd && !even) {
    Running8Avx2(taps, e, m, count, d, t);
    Store8Avx2(t, count, divisor, rounding, exactFloat, out);
    return;
  }
  const bool truncate = rounding == Rounding::Truncate;
  const bool divide = truncate ? divisor != 0 : divisor != 1;
  const __m256 fd = _mm256_set1_ps(static_cast<float>(divisor));
  const __m256d dd = _mm256_set1_pd(static_cast<double>(divisor));
  int v = 0;
  for (; v + 16 <= count; v += 16) {
    __m256i s;
    if (odd) {
      const __m256i mid = Bytes16(taps[1] + v);
      s = _mm256_sub_epi16(_mm256_add_epi16(Bytes16(taps[0] + v), Bytes16(taps[2] + v)), _mm256_add_epi16(mid, mid));
    } else {
      s = _mm256_sub_epi16(_mm256_add_epi16(Bytes16(taps[0] + v), Bytes16(taps[3] + v)),
                           _mm256_add_epi16(Bytes16(taps[1] + v), Bytes16(taps[2] + v)));
    }
    const __m256i s0 = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(s));
    const __m256i s1 = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(s, 1));
    __m256i d0 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + v)), s0);
    __m256i d1 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + v + 8)), s1);
    __m256i t0 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + v)), d0);
    __m256i t1 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + v + 8)), d1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + v), d0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + v + 8), d1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + v), t0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + v + 8), t1);
    if (divide) {
      t0 = Divide8(t0, fd, dd, exactFloat, truncate);
      t1 = Divide8(t1, fd, dd, exactFloat, truncate);
    }
    __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(t0, t1), 0xD8);
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + v), _mm256_castsi256_si128(bytes));
  }
  if (v < count) {
    const uint8_t* rest[8];
    for (int j = 0; j < m; ++j) rest[j] = taps[j] + v;
    kPlainInner.runningStore8(rest, e, m, count - v, d + v, t + v, divisor, rounding, exactFloat, out + v);
  }
}

// Four channels run side by side in one vector; the recursion itself is
// sequential along the row, so the row is widened to 32 bits first and the
// triangle kernels' second differences (1 -2 1, or 1 -1 -1 1) are taken
// with additions.
void RunningRow8Avx2(const uint8_t* in, int channels, const int32_t* c, int n, const int32_t* eAt, const int32_t* e,
                     int m, int pixels, int32_t* out, int32_t* wide) {
  if (channels != 4 || pixels < 2) {
    kPlainInner.runningRow8(in, channels, c, n, eAt, e, m, pixels, out, wide);
    return;
  }
  const int values = 4 * (pixels + n);
  int v = 0;
  for (; v + 8 <= values; v += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(wide + v), Bytes8(in + v));
  for (; v < values; ++v) wide[v] = in[v];
  auto at = [wide](int x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + 4 * x)); };

  __m128i t0 = _mm_setzero_si128(), t1 = t0;
  for (int i = 0; i < n; ++i) {
    const __m128i w = _mm_set1_epi32(c[i]);
    t0 = _mm_add_epi32(t0, _mm_mullo_epi32(w, at(i)));
    t1 = _mm_add_epi32(t1, _mm_mullo_epi32(w, at(i + 1)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), t0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), t1);
  __m128i d = _mm_sub_epi32(t1, t0), t = t1;
  const int32_t* w0 = wide - 8;  // pixel x - 2
  if (m == 3 && e[0] == 1 && e[1] == -2 && e[2] == 1) {
    const int a1 = 4 * eAt[1], a2 = 4 * eAt[2];
    for (int x = 2; x < pixels; ++x) {
      const int32_t* p = w0 + 4 * x;
      const __m128i mid = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a1));
      __m128i s = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a2)));
      s = _mm_sub_epi32(s, _mm_add_epi32(mid, mid));
      d = _mm_add_epi32(d, s);
      t = _mm_add_epi32(t, d);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), t);
    }
  } else if (m == 4 && e[0] == 1 && e[1] == -1 && e[2] == -1 && e[3] == 1) {
    const int a1 = 4 * eAt[1], a2 = 4 * eAt[2], a3 = 4 * eAt[3];
    for (int x = 2; x < pixels; ++x) {
      const int32_t* p = w0 + 4 * x;
      __m128i s = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a3)));
      s = _mm_sub_epi32(s, _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a1)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a2))));
      d = _mm_add_epi32(d, s);
      t = _mm_add_epi32(t, d);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), t);
    }
  } else {
    __m128i w[8];
    for (int j = 0; j < m; ++j) w[j] = _mm_set1_epi32(e[j]);
    for (int x = 2; x < pixels; ++x) {
      __m128i s = _mm_mullo_epi32(w[0], at(x - 2 + eAt[0]));
      for (int j = 1; j < m; ++j) s = _mm_add_epi32(s, _mm_mullo_epi32(w[j], at(x - 2 + eAt[j])));
      d = _mm_add_epi32(d, s);
      t = _mm_add_epi32(t, d);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), t);
    }
  }
}

// Quotients rounded the way RoundSum8 does: float division is exact for the
// sums `exactFloat` promises, double division for any 32-bit sum.
inline __m256i Divide8(__m256i sums, __m256 fd, __m256d dd, bool exactFloat, bool truncate) {
  if (exactFloat) {
    __m256 q = _mm256_div_ps(_mm256_cvtepi32_ps(sums), fd);
    return truncate ? _mm256_cvttps_epi32(q) : _mm256_cvtps_epi32(q);
  }
  __m256d lo = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(sums)), dd);
  __m256d hi = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(sums, 1)), dd);
  __m128i qlo = truncate ? _mm256_cvttpd_epi32(lo) : _mm256_cvtpd_epi32(lo);
  __m128i qhi = truncate ? _mm256_cvttpd_epi32(hi) : _mm256_cvtpd_epi32(hi);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(qlo), qhi, 1);
}

void Store8Avx2(const int32_t* sums, int count, int divisor, Rounding rounding, bool exactFloat, uint8_t* out) {
  const bool truncate = rounding == Rounding::Truncate;
  const bool divide = truncate ? divisor != 0 : divisor != 1;
  const __m256 fd = _mm256_set1_ps(static_cast<float>(divisor));
  const __m256d dd = _mm256_set1_pd(static_cast<double>(divisor));
  int v = 0;
  for (; v + 16 <= count; v += 16) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + v));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + v + 8));
    if (divide) {
      a = Divide8(a, fd, dd, exactFloat, truncate);
      b = Divide8(b, fd, dd, exactFloat, truncate);
    }
    __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + v), _mm256_castsi256_si128(bytes));
  }
  if (v < count) kPlainInner.store8(sums + v, count - v, divisor, rounding, exactFloat, out + v);
}

void Store8AlphaAvx2(const int32_t* sums, int pixels, int divisor, Rounding rounding, bool exactFloat,
                     const uint8_t* alphaFrom, int alpha, uint8_t* out) {
  const bool truncate = rounding == Rounding::Truncate;
  const bool divide = truncate ? divisor != 0 : divisor != 1;
  const __m256 fd = _mm256_set1_ps(static_cast<float>(divisor));
  const __m256d dd = _mm256_set1_pd(static_cast<double>(divisor));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * alpha)));
  const int count = 4 * pixels;
  int v = 0;
  for (; v + 16 <= count; v += 16) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + v));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + v + 8));
    if (divide) {
      a = Divide8(a, fd, dd, exactFloat, truncate);
      b = Divide8(b, fd, dd, exactFloat, truncate);
    }
    __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    __m128i bytes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08));
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphaFrom + v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + v), _mm_blendv_epi8(bytes, from, keep));
  }
  if (v < count) {
    kPlainInner.store8Alpha(sums + v, (count - v) / 4, divisor, rounding, exactFloat, alphaFrom + v, alpha, out + v);
  }
}

// ---- 3 x 3 ----

void WidenAvx2(const uint8_t* in, int count, float* out) {
  int v = 0;
  for (; v + 16 <= count; v += 16) {
    _mm256_storeu_ps(out + v, _mm256_cvtepi32_ps(Bytes8(in + v)));
    _mm256_storeu_ps(out + v + 8, _mm256_cvtepi32_ps(Bytes8(in + v + 8)));
  }
  if (v < count) WidenPlain(in + v, count - v, out + v);
}

inline __m256 Sum3x3Avx2(const float* const rows[3], int channels, const __m256 k[9], int v) {
  __m256 acc = _mm256_mul_ps(k[0], _mm256_loadu_ps(rows[0] + v + 2 * channels));
  acc = _mm256_add_ps(acc, _mm256_mul_ps(k[1], _mm256_loadu_ps(rows[0] + v + channels)));
  acc = _mm256_add_ps(acc, _mm256_mul_ps(k[2], _mm256_loadu_ps(rows[0] + v)));
  acc = _mm256_add_ps(acc, _mm256_mul_ps(k[3], _mm256_loadu_ps(rows[1] + v + 2 * channels)));
  acc = _mm256_add_ps(acc, _mm256_mul_ps(k[4], _mm256_loadu_ps(rows[1] + v + channels)));
  acc = _mm256_add_ps(acc, _mm256_mul_ps(k[5], _mm256_loadu_ps(rows[1] + v)));
  acc = _mm256_add_ps(acc, _mm256_mul_ps(k[6], _mm256_loadu_ps(rows[2] + v + 2 * channels)));
  acc = _mm256_add_ps(acc, _mm256_mul_ps(k[7], _mm256_loadu_ps(rows[2] + v + channels)));
  return _mm256_add_ps(acc, _mm256_mul_ps(k[8], _mm256_loadu_ps(rows[2] + v)));
}

// Round3x3 on eight lanes: 255 from 255 up, 0 at or below 0.5 (and NaN),
// else trunc(v + 0.5).
// Sums at or past 255 are first made 255 (min keeps a NaN, which the mask
// then turns into 0).
inline __m256i Round3x3Avx2(__m256 v) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 top = _mm256_min_ps(_mm256_set1_ps(255.0f), v);
  const __m256i rounded = _mm256_cvttps_epi32(_mm256_add_ps(top, half));
  return _mm256_and_si256(rounded, _mm256_castps_si256(_mm256_cmp_ps(v, half, _CMP_GT_OQ)));
}

void Row3x3_8Avx2(const float* const rows[3], int channels, const float* k, int count, uint8_t* out) {
  __m256 kv[9];
  for (int i = 0; i < 9; ++i) kv[i] = _mm256_set1_ps(k[i]);
  int v = 0;
  if (channels == 4) {
    // Four independent sums per step keep the adders busy while each chain
    // of nine waits on its own additions.
    for (; v + 32 <= count; v += 32) {
      const __m256i a = Round3x3Avx2(Sum3x3Avx2(rows, 4, kv, v));
      const __m256i b = Round3x3Avx2(Sum3x3Avx2(rows, 4, kv, v + 8));
      const __m256i c = Round3x3Avx2(Sum3x3Avx2(rows, 4, kv, v + 16));
      const __m256i d = Round3x3Avx2(Sum3x3Avx2(rows, 4, kv, v + 24));
      const __m256i ab = _mm256_packs_epi32(a, b), cd = _mm256_packs_epi32(c, d);
      const __m256i bytes =
          _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v), bytes);
    }
  }
  for (; v + 16 <= count; v += 16) {
    const __m256i a = Round3x3Avx2(Sum3x3Avx2(rows, channels, kv, v));
    const __m256i b = Round3x3Avx2(Sum3x3Avx2(rows, channels, kv, v + 8));
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + v), _mm256_castsi256_si128(bytes));
  }
  if (v < count) {
    const float* rest[3] = {rows[0] + v, rows[1] + v, rows[2] + v};
    Row3x3_8Plain(rest, channels, k, count - v, out + v);
  }
}

void Row3x3FAvx2(const float* const rows[3], int channels, const float* k, int count, float* out) {
  __m256 kv[9];
  for (int i = 0; i < 9; ++i) kv[i] = _mm256_set1_ps(k[i]);
  int v = 0;
  for (; v + 8 <= count; v += 8) _mm256_storeu_ps(out + v, Sum3x3Avx2(rows, channels, kv, v));
  if (v < count) {
    const float* rest[3] = {rows[0] + v, rows[1] + v, rows[2] + v};
    Row3x3FPlain(rest, channels, k, count - v, out + v);
  }
}

// ---- unsharp mix ----

// 32 bytes at a time in 16-bit lanes; the saturating pack is the clamp.
void Unsharp8Avx2(const UnsharpRow8& row) {
  const __m256i whole = _mm256_set1_epi16(static_cast<int16_t>(row.whole));
  const __m256i fraction = _mm256_set1_epi16(static_cast<int16_t>(row.fraction));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * row.alpha)));
  auto lift = [&](__m256i x) {
    return _mm256_add_epi16(_mm256_mullo_epi16(x, whole), _mm256_mulhi_epu16(x, fraction));
  };
  const __m256i zero = _mm256_setzero_si256();
  int j = 0;
  for (; j + 32 <= row.count; j += 32) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.s + j));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.b + j));
    // Unpacking works within each 128-bit lane and the pack undoes it.
    const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
    const __m256i bLo = _mm256_unpacklo_epi8(b, zero), bHi = _mm256_unpackhi_epi8(b, zero);
    const __m256i lo = _mm256_sub_epi16(_mm256_add_epi16(sLo, lift(sLo)), lift(bLo));
    const __m256i hi = _mm256_sub_epi16(_mm256_add_epi16(sHi, lift(sHi)), lift(bHi));
    const __m256i mixed = _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), s, alpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.out + j), mixed);
  }
  if (j < row.count) {
    UnsharpRow8 tail = row;
    tail.s += j, tail.b += j, tail.out += j, tail.count -= j;
    Unsharp8Plain(tail);
  }
}

constexpr FilterInnerKernels kAvx2Inner = {
    Sums8Avx2,       SumsFAvx2, Running8Avx2, RunningStore8Avx2, RunningRow8Avx2, Store8Avx2,
    Store8AlphaAvx2, WidenAvx2, Row3x3_8Avx2, Row3x3FAvx2,       Unsharp8Avx2,
};

constexpr ResizeRowKernels kAvx2ResizeRows = {Across8x4Avx2, Across32fx4Avx2, Down8Avx2, Down32fAvx2};

}  // namespace

extern const FilterKernels kFilterAvx2 = FastFilterKernels<kAvx2Inner, kAvx2ResizeRows>();
