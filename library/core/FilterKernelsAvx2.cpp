// AVX2 filter kernels. Each gives the reference kernel's results bit for
// bit: the same integer formulas, and the same float operations in the same
// order (no fused multiply-add).
#include <immintrin.h>

#include <cstdint>

#include "FilterKernels.h"

#define LUMA_AVX2 __attribute__((target("avx2")))

namespace {

ResizeRowKernels g_plainResize = PlainResizeRowKernels();

// ---- cubic resize ----

// Two destination pixels per step; each 128-bit lane holds one pixel's four
// channels, taken from four source pixels in a row.
LUMA_AVX2 void Across8x4Avx2(const uint8_t* padded, const int32_t* start, const float* weights, float* out,
                             int count) {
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
    __m256 acc = _mm256_mul_ps(_mm256_permutevar8x32_ps(w, spread[0]),
                               _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, pick[0])));
    for (int k = 1; k < 4; ++k) {
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_permutevar8x32_ps(w, spread[k]),
                                             _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, pick[k]))));
    }
    _mm256_storeu_ps(out + 4 * i, acc);
  }
  if (i < count) g_plainResize.across8x4(padded, start + i, weights + 4 * i, out + 4 * i, count - i);
}

LUMA_AVX2 void Across32fx4Avx2(const float* padded, const int32_t* start, const float* weights, float* out,
                               int count) {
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
  if (i < count) g_plainResize.across32fx4(padded, start + i, weights + 4 * i, out + 4 * i, count - i);
}

LUMA_AVX2 inline __m256 Down8(const float* const rows[4], __m256 w0, __m256 w1, __m256 w2, __m256 w3, int i) {
  __m256 v = _mm256_add_ps(_mm256_mul_ps(w0, _mm256_loadu_ps(rows[0] + i)), _mm256_mul_ps(w1, _mm256_loadu_ps(rows[1] + i)));
  v = _mm256_add_ps(v, _mm256_mul_ps(w2, _mm256_loadu_ps(rows[2] + i)));
  return _mm256_add_ps(v, _mm256_mul_ps(w3, _mm256_loadu_ps(rows[3] + i)));
}

LUMA_AVX2 void Down8Avx2(const float* const rows[4], const float* weights, uint8_t* out, int count) {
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
    g_plainResize.down8(tail, weights, out + i, count - i);
  }
}

LUMA_AVX2 void Down32fAvx2(const float* const rows[4], const float* weights, float* out, int count) {
  const __m256 w0 = _mm256_set1_ps(weights[0]), w1 = _mm256_set1_ps(weights[1]);
  const __m256 w2 = _mm256_set1_ps(weights[2]), w3 = _mm256_set1_ps(weights[3]);
  int i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_ps(out + i, Down8(rows, w0, w1, w2, w3, i));
  if (i < count) {
    const float* tail[4] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
    g_plainResize.down32f(tail, weights, out + i, count - i);
  }
}

void ResizeAvx2(const ResizeJob& job) {
  ResizeCached(job, ResizeRowKernels{Across8x4Avx2, Across32fx4Avx2, Down8Avx2, Down32fAvx2});
}

}  // namespace

void InstallAvx2FilterKernels(FilterKernelTable& table) { table.resize = ResizeAvx2; }
