// Detail Enhancer: an unsharp mask. The difference between the picture and
// its blur (radius following the picture height) is added back with a gain
// of up to 2.
#pragma once

#include "VideoEffectBase.h"

class CUnsharpMask final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateDetailEnhancerEffect();

// trunc(i k / 10000) for i in 0..255 as whole * i + ((i * fraction) >> 16),
// for a gain k in 0..20000.
struct UnsharpLiftStep {
  int whole;
  uint16_t fraction;
};
UnsharpLiftStep UnsharpLiftStepFor(int k);

// The blur radius for a picture of h rows: even and at least 2.
int UnsharpMaskRadius(float definition, int h);
