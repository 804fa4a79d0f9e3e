// The 3 x 3 Gaussian with AVX2: 8-bit images eight pixels at a time in
// 16-bit lanes, floats by the portable loop in the reference's order.
#include <immintrin.h>

#include "GaussKernels.h"

namespace {

inline __m256i Across16(const uint8_t* p, bool high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8));
  auto widen = [&](__m256i v) { return high ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpacklo_epi8(v, zero); };
  const __m256i wb = widen(b);
  return _mm256_add_epi16(_mm256_add_epi16(widen(a), _mm256_add_epi16(wb, wb)), widen(c));
}

void Gauss8(const GaussJob8& job) {
  const __m256i eight = _mm256_set1_epi16(8);
  const int bytes = 4 * job.width;
  for (int y = 0; y < job.height; ++y) {
    const uint8_t* top = job.src + y * job.srcStride;
    const uint8_t* mid = top + job.srcStride;
    const uint8_t* bot = mid + job.srcStride;
    uint8_t* out = job.dst + y * job.dstStride;
    int v = 0;
    for (; v + 32 <= bytes; v += 32) {
      __m256i half[2];
      for (int h = 0; h < 2; ++h) {
        const __m256i m = Across16(mid + v, h != 0);
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(Across16(top + v, h != 0), _mm256_add_epi16(m, m)),
                                             Across16(bot + v, h != 0));
        half[h] = _mm256_srli_epi16(_mm256_add_epi16(sum, eight), 4);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v), _mm256_packus_epi16(half[0], half[1]));
    }
    for (; v < bytes; ++v) {
      const int t = (top[v] + 2 * top[v + 4]) + top[v + 8];
      const int m = (mid[v] + 2 * mid[v + 4]) + mid[v + 8];
      const int b = (bot[v] + 2 * bot[v + 4]) + bot[v + 8];
      out[v] = static_cast<uint8_t>(((t + 2 * m) + b + 8) >> 4);
    }
  }
}

void GaussF(const GaussJobF& job) {
  for (int y = 0; y < job.height; ++y) {
    const float* top = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(job.src) + y * job.srcStride);
    const float* mid = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(top) + job.srcStride);
    const float* bot = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(mid) + job.srcStride);
    float* out = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(job.dst) + y * job.dstStride);
    for (int v = 0; v < 4 * job.width; ++v) {
      const float t = (top[v] + 2.0f * top[v + 4]) + top[v + 8];
      const float m = (mid[v] + 2.0f * mid[v + 4]) + mid[v + 8];
      const float b = (bot[v] + 2.0f * bot[v + 4]) + bot[v + 8];
      out[v] = ((t + 2.0f * m) + b) * 0.0625f;
    }
  }
}

}  // namespace

const GaussKernels kGaussAvx2 = {Gauss8, GaussF};
