// Proportion Helper: a composition guide laid over the picture, shown as
// the picture inverted where the guide lies.
#pragma once

#include "VideoEffectBase.h"

class PropHelper final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateProportionHelperEffect();

// Where the top-left corner of a w x h rectangle centred at (cx, cy) lands
// when the rectangle is turned by a whole degrees (0..180) as RotateImage
// turns; other angles leave the outputs untouched.
void GetRotatedCorner(int w, int h, int cx, int cy, int a, int* x, int* y);
