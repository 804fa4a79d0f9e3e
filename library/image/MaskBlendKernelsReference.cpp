// The masked over composite pixel by pixel.
#include "MaskBlendKernels.h"

namespace {

uint32_t M(uint32_t p) { return (p + 1 + (p >> 8)) >> 8; }

void BlendBgra8(const uint8_t* over, const uint8_t* mask, const uint8_t* under, uint8_t* out, int count) {
  for (int x = 0; x < count; ++x) {
    const uint32_t a = mask[x];
    for (int c = 0; c < 3; ++c)
      out[4 * x + c] = static_cast<uint8_t>(M(over[4 * x + c] * a) + M(under[4 * x + c] * (255 - a)));
    out[4 * x + 3] = under[4 * x + 3];
  }
}

void BlendArgb8(const uint8_t* over, const uint8_t* mask, const uint8_t* under, uint8_t* out, int count) {
  for (int x = 0; x < count; ++x) {
    const uint32_t a = mask[x];
    out[4 * x] = under[4 * x];
    for (int c = 1; c < 4; ++c) {
      const uint32_t v = M(over[4 * x + c] * a + under[4 * x + c] * (255 - a));
      out[4 * x + c] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
  }
}

void Blend32f(const float* over, const float* mask, const float* under, float* out, int count, int alpha) {
  for (int x = 0; x < count; ++x) {
    const float a = mask[x], f = 1.0f - a;
    for (int c = 0; c < 4; ++c)
      out[4 * x + c] = c == alpha ? under[4 * x + c] : over[4 * x + c] * a + under[4 * x + c] * f;
  }
}

}  // namespace

const MaskBlendKernels kMaskBlendReference = {BlendBgra8, BlendArgb8, Blend32f};
