// Per-value curves shared by the colouring effects (Tint and Spotlight).
#pragma once

#include <cstdint>

#include "library/image/PixelFacts.h"

// Strength t in [-1, 1]: t >= 0 lifts x towards 1 by t/2, t < 0 pulls it
// towards 0 (values below -t/2 become 0).
float ApplyTintCurve(float t, float x);

// The byte clamp under the name the colouring effects know it by.
inline uint8_t ClampToByte(int value) { return ClampByte(value); }

// A power curve set by the brightness B (0.5 is neutral), blended by F with
// a film-like S-curve.
float ApplyBrightnessAndFilmGamma(float x, float filmGamma, float brightness);

// The same curve for the 256 byte values.
void BuildBrightnessAndFilmGammaLut(float filmGamma, float brightness, uint8_t table[256]);

// The single-precision constant nearest 1/255 that the byte curves step by.
inline constexpr float kByteStep = 0.003921569f;

// trunc(v) stored as its low byte; NaN gives 0 and values beyond 32 bits
// saturate first, so no conversion is ever out of range.
uint8_t LowByteOfTrunc(long double v);
