// The 3 x 3 Gaussian with AVX2: 8-bit images eight pixels at a time in
// 16-bit lanes, floats by the portable loop in the reference's order.
#include <immintrin.h>

#include "GaussKernels.h"

namespace {

#include "GaussRowsAvx2.inc"

void Gauss8(const GaussJob8& job) {
  const int bytes = 4 * job.width;
  for (int y = 0; y < job.height; ++y) {
    const uint8_t* top = job.src + y * job.srcStride;
    const uint8_t* mid = top + job.srcStride;
    const uint8_t* bot = mid + job.srcStride;
    uint8_t* out = job.dst + y * job.dstStride;
    int v = 0;
    for (; v + 32 <= bytes; v += 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + v), Gauss3x3Packed(top + v, mid + v, bot + v));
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
