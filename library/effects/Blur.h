// Soft Focus: a blur whose radius follows the frame height, blended with
// the unblurred picture.
#pragma once

#include "VideoEffectBase.h"

class CBlur final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateSoftFocusEffect();
