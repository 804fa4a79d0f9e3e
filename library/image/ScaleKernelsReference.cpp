// Constant multiplications as they read.
#include "ScaleKernels.h"

namespace {

void MulScaled8(uint8_t* row, int count, uint8_t c, int scale) {
  for (int i = 0; i < count; ++i) {
    const uint32_t p = static_cast<uint32_t>(row[i]) * c;
    uint32_t q = p >> scale;
    if (scale > 0) {
      const uint32_t rest = p - (q << scale), half = 1u << (scale - 1);
      if (rest > half || (rest == half && (q & 1))) ++q;
    }
    row[i] = static_cast<uint8_t>(q > 255 ? 255 : q);
  }
}

void Mul32f(float* row, int count, float c) {
  for (int i = 0; i < count; ++i) row[i] *= c;
}

}  // namespace

const ScaleKernels kScaleReference = {MulScaled8, Mul32f};
