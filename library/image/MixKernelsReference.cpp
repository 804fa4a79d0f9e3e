// Reference kernels of the mix group: one pixel at a time, in the integer
// arithmetic the operations state.
#include <algorithm>

#include "MixKernels.h"

namespace kernels {
namespace {

void MixBytes(const uint8_t* a, const uint8_t* b, uint8_t* dst, int count, int wa, int wb) {
  const bool limit = wa + wb > 255;
  for (int i = 0; i < count; ++i) {
    int v = (a[i] * wa + b[i] * wb) / 255;
    if (limit && v > 255) v = 255;
    dst[i] = static_cast<uint8_t>(v);
  }
}

void MixFloats(const float* a, const float* b, float* dst, int count, float wa, float wb, bool limit) {
  for (int i = 0; i < count; ++i) {
    float v = a[i] * wa + b[i] * wb;
    if (limit && v > 1.0f) v = 1.0f;
    dst[i] = v;
  }
}

void MultiplyBytes(const uint8_t* src, uint8_t* dst, int width, const uint8_t v[4]) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = static_cast<uint8_t>(Div255Approx(src[4 * x + c] * v[c]));
  }
}

void MultiplyFloats(const float* src, float* dst, int width, const float f[4]) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = src[4 * x + c] * f[c];
  }
}

void OverBgra8(const uint8_t* over, const uint8_t* under, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* A = over + 4 * x;
    const uint8_t* B = under + 4 * x;
    const uint32_t aA = A[3], aB = B[3];
    uint8_t out[4];
    for (int c = 0; c < 3; ++c) {
      out[c] = static_cast<uint8_t>(Div255Approx(A[c] * aA) + Div255Approx(Div255Approx(B[c] * aB) * (255 - aA)));
    }
    out[3] = static_cast<uint8_t>(aA + Div255Approx(aB * (255 - aA)));
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = out[c];
  }
}

void OverBgra8Premultiplied(const uint8_t* over, const uint8_t* under, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* A = over + 4 * x;
    const uint8_t* B = under + 4 * x;
    const uint32_t aA = A[3], aB = B[3];
    uint8_t out[4];
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::min(255u, A[c] + Div255Approx(B[c] * (255 - aA))));
    out[3] = static_cast<uint8_t>(aA + Div255Approx(aB * (255 - aA)));
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = out[c];
  }
}

void OverArgb8(const uint8_t* over, const uint8_t* under, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* A = over + 4 * x;
    const uint8_t* B = under + 4 * x;
    const uint32_t aA = A[0], aB = B[0];
    const uint32_t k = std::min(255u, aB * (255 - aA) / 255);
    uint8_t out[4];
    out[0] = static_cast<uint8_t>(std::min(255u, aA + k));
    for (int c = 1; c < 4; ++c) out[c] = static_cast<uint8_t>(std::min(255u, (A[c] * aA + B[c] * k) / 255));
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = out[c];
  }
}

void OverArgb8Premultiplied(const uint8_t* over, const uint8_t* under, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* A = over + 4 * x;
    const uint8_t* B = under + 4 * x;
    const uint32_t aA = A[0], aB = B[0];
    uint8_t out[4];
    out[0] = static_cast<uint8_t>(std::min(255u, aA + aB * (255 - aA) / 255));
    for (int c = 1; c < 4; ++c) out[c] = static_cast<uint8_t>(std::min(255u, B[c] * (255 - aA) / 255 + A[c]));
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = out[c];
  }
}

void OverFloat(const float* over, const float* under, float* dst, int width, int alpha) {
  for (int x = 0; x < width; ++x) {
    const float* A = over + 4 * x;
    const float* B = under + 4 * x;
    const float aA = A[alpha];
    const float f = (1.0f - aA) * B[alpha];
    float out[4];
    for (int c = 0; c < 4; ++c) out[c] = A[c] * aA + B[c] * f;
    out[alpha] = aA + f;
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = out[c];
  }
}

void OverFloatPremultiplied(const float* over, const float* under, float* dst, int width, int alpha) {
  for (int x = 0; x < width; ++x) {
    const float* A = over + 4 * x;
    const float* B = under + 4 * x;
    const float aA = A[alpha];
    float out[4];
    for (int c = 0; c < 4; ++c) out[c] = A[c] + B[c] * (1.0f - aA);
    out[alpha] = aA + B[alpha] * (1.0f - aA);
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = out[c];
  }
}

void PremultiplyBgra8(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint32_t a = src[4 * x + 3];
    for (int c = 0; c < 3; ++c) dst[4 * x + c] = static_cast<uint8_t>(Div255Approx(src[4 * x + c] * a));
    dst[4 * x + 3] = static_cast<uint8_t>(a);
  }
}

void PremultiplyArgb8(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint32_t a = src[4 * x];
    dst[4 * x] = static_cast<uint8_t>(a);
    for (int c = 1; c < 4; ++c) dst[4 * x + c] = static_cast<uint8_t>(src[4 * x + c] * a / 255);
  }
}

void PremultiplyFloat(const float* src, float* dst, int width, int alpha) {
  for (int x = 0; x < width; ++x) {
    const float a = src[4 * x + alpha];
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = c == alpha ? a : src[4 * x + c] * a;
  }
}

}  // namespace

constinit const MixKernels kMixReference = {
    .mixBytes = MixBytes,
    .mixFloats = MixFloats,
    .multiplyBytes = MultiplyBytes,
    .multiplyFloats = MultiplyFloats,
    .overBgra8 = OverBgra8,
    .overBgra8Premultiplied = OverBgra8Premultiplied,
    .overArgb8 = OverArgb8,
    .overArgb8Premultiplied = OverArgb8Premultiplied,
    .overFloat = OverFloat,
    .overFloatPremultiplied = OverFloatPremultiplied,
    .premultiplyBgra8 = PremultiplyBgra8,
    .premultiplyArgb8 = PremultiplyArgb8,
    .premultiplyFloat = PremultiplyFloat,
};

}  // namespace kernels
