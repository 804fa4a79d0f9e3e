// Tint: colours the picture towards a chosen colour through one tone curve
// per channel, changes saturation around luminance, then brightness and a
// film-like S-curve.
#pragma once

#include "VideoEffectBase.h"

class CTint final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateTintEffect();
