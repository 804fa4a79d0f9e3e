// Dual Booster: splits the picture by luminance into a dark and a light
// band, gives each its own saturation and brightness, and blends the two
// through a soft luminance mask; "Test" shows the mask instead.
#pragma once

#include "VideoEffectBase.h"

class CTwinlift final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateDualBoosterEffect();

// The band sliders' S-curve: 0, 0.5 and 1 stay, flat around 0.5.
float MapBoosterSlider(float x);
