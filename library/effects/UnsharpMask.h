// Detail Enhancer: an unsharp mask. The difference between the picture and
// its blur (radius following the picture height) is added back with a gain
// of up to 2.
#pragma once

#include "VideoEffectBase.h"
#include "library/image/FilterOps.h"

class CUnsharpMask final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateDetailEnhancerEffect();

// The blur radius for a picture of h rows: even and at least 2.
int UnsharpMaskRadius(float definition, int h);
