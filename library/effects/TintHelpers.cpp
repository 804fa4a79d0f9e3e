#include "TintHelpers.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.57079632679489661923;

double BrightnessExponent(float brightness) { return std::pow(0.5, 2.0 * brightness - 1.0); }

double FilmGammaCurve(double y, double filmGamma) {
  return y * (1.0 - filmGamma) + filmGamma * 0.5 * (1.0 + std::sin(kPi * y - kHalfPi));
}

}  // namespace

float ApplyTintCurve(float t, float x) {
  if (t >= 0.0f) {
    const float g = t / 2.0f;
    return g + (1.0f - g) * x;
  }
  const float h = -t / 2.0f;
  if (x < h) return 0.0f;
  return (x - h) / (1.0f - h);
}

float ApplyBrightnessAndFilmGamma(float x, float filmGamma, float brightness) {
  const double y = std::pow(static_cast<double>(x), BrightnessExponent(brightness));
  return static_cast<float>(FilmGammaCurve(y, filmGamma));
}

void BuildBrightnessAndFilmGammaLut(float filmGamma, float brightness, uint8_t table[256]) {
  const double e = BrightnessExponent(brightness);
  for (int i = 0; i < 256; ++i) {
    const float x = static_cast<float>(i) * kByteStep;
    const double y = std::pow(static_cast<double>(x), e);
    table[i] = LowByteOfTrunc(0.5 + FilmGammaCurve(y, filmGamma) * 255.0);
  }
}

uint8_t LowByteOfTrunc(long double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0L) v = 2147483647.0L;
  if (v <= -2147483648.0L) v = -2147483648.0L;
  return static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF);
}
