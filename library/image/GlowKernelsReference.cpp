// The glow kernels pixel by pixel.
#include <algorithm>

#include "GlowKernels.h"

namespace {

void Mask8(const uint8_t* pixels, uint8_t* mask, int count, int firstColor, int32_t low, int32_t high) {
  for (int x = 0; x < count; ++x) {
    const uint8_t* p = pixels + 4 * x + firstColor;
    const int32_t s = p[0] + p[1] + p[2];
    const int32_t v = s < low ? 0 : (s < high ? s - low : 2 * s - high);
    mask[x] = static_cast<uint8_t>(std::min(v / 3, 255));
  }
}

void Tint8(uint8_t* pixels, const uint8_t* mask, int count, int firstColor, const uint8_t times[3]) {
  for (int x = 0; x < count; ++x) {
    uint8_t* p = pixels + 4 * x + firstColor;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(p[c] + mask[x] * times[c], 255));
  }
}

}  // namespace

const GlowKernels kGlowReference = {Mask8, Tint8};
