// The spot mask's rows as described: every pixel rotated into the ellipse's
// axes and evaluated in extended precision.
#include "SpotMaskKernels.h"

namespace {

// u = dx cos - dy sin, v = dx sin + dy cos, in single precision.
void Rotate(const SpotMaskRow& row, int x, float* u, float* v) {
  const float dx = static_cast<float>(static_cast<int64_t>(x) - row.centerX);
  const float dy = static_cast<float>(row.dy);
  *u = dx * row.cosAngle - dy * row.sinAngle;
  *v = dx * row.sinAngle + dy * row.cosAngle;
}

void Row8(const SpotMaskRow& row, uint8_t* out) {
  for (int x = 0; x < row.width; ++x) {
    float u, v;
    Rotate(row, x, &u, &v);
    out[x] = static_cast<uint8_t>(static_cast<int>(SpotMaskValue(*row.shape, u, v) * 255.0L));
  }
}

void Row32f(const SpotMaskRow& row, float* out) {
  for (int x = 0; x < row.width; ++x) {
    float u, v;
    Rotate(row, x, &u, &v);
    out[x] = static_cast<float>(SpotMaskValue(*row.shape, u, v));
  }
}

}  // namespace

constinit const SpotMaskKernels kSpotMaskReference = {Row8, Row32f};
