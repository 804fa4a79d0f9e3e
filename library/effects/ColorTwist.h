// Video Tuneup: contrast, brightness, saturation and hue folded into one
// colour matrix and applied to every pixel in one pass.
#pragma once

#include "VideoEffectBase.h"
#include "library/image/ColorOps.h"

class CColorTwist final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateVideoTuneupEffect();

// A 5 x 5 colour matrix for row vectors (blue, green, red, alpha, 1) of the
// alpha-last layout: c' = c x M, with the offsets in row 4.
struct TuneupMatrix {
  float m[5][5];
};

// The matrix of the four sliders (0..1 each); brightness offsets are in
// float units for float frames and in 8-bit units otherwise.
TuneupMatrix BuildTuneupMatrix(float contrast, float brightness, float saturation, float hue, bool floatFormat);
// The 3 x 4 twist of the colour channels: out[i] = sum of m[k][i] in[k] + m[4][i].
ColorTwist TwistTableOf(const TuneupMatrix& matrix);
