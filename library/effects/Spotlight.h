// Spotlight: a soft-edged elliptical spot whose inside and outside each get
// their own tint, saturation, brightness, contrast curve and blur; outside
// the spot the picture may be made transparent. A keyer.
#pragma once

#include <cstdint>

#include "VideoEffectBase.h"

class CSpotlight final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateSpotlightEffect();

// One side's adjustments, slider values 0..1 as stored.
struct SpotAdjustment {
  COLORREF tintColor;
  float tint;
  float saturation;  // the "Color" slider
  float clarity;
  float brightness;
};

// Saturation, then brightness and contrast, then tint, each step skipped
// at its neutral value; alpha copied. Formats 0, 1, 3 and 4, source and
// destination alike; false otherwise.
bool AdjustSpotRegion(const SpotAdjustment& adjustment, const CImageBuffer& src, CImageBuffer& dst);

// The tint table of this effect: the one of Tint, but the pulling branch
// multiplies by a reciprocal.
void BuildSpotTintCurveLut(float t, uint8_t table[256]);
