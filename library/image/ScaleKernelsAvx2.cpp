// Constant multiplications in 16-bit lanes, for the compiler to vectorise
// with AVX2.
#include "ScaleKernels.h"

namespace {

void MulScaled8(uint8_t* row, int count, uint8_t c, int scale) {
  if (scale == 0) {
    for (int i = 0; i < count; ++i) {
      const uint32_t p = static_cast<uint32_t>(row[i]) * c;
      row[i] = static_cast<uint8_t>(p > 255 ? 255 : p);
    }
    return;
  }
  // p + half - 1 + (the kept part's lowest bit) rounds ties to even; for a
  // byte times a byte it stays below 2^17, so 32-bit lanes hold it.
  const uint32_t bias = (1u << (scale - 1)) - 1;
  for (int i = 0; i < count; ++i) {
    const uint32_t p = static_cast<uint32_t>(row[i]) * c;
    const uint32_t q = (p + bias + ((p >> scale) & 1u)) >> scale;
    row[i] = static_cast<uint8_t>(q > 255 ? 255 : q);
  }
}

void Mul32f(float* row, int count, float c) {
  for (int i = 0; i < count; ++i) row[i] *= c;
}

}  // namespace

const ScaleKernels kScaleAvx2 = {MulScaled8, Mul32f};
