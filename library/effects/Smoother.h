// Touch Up: smooths skin and small blemishes while keeping edges. Each
// colour channel goes through a bilateral filter whose window follows the
// picture height; one slider sets both of its sigmas.
#pragma once

#include "VideoEffectBase.h"

class CSmoother final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateTouchUpEffect();

// The bilateral window for a picture height: kx = trunc(7 t^e) made odd,
// t = height x (2 in field mode) / 240, e = 0.9 from t = 1 on, else 0.3;
// ky = kx, or kx / 2 made odd in field mode.
struct SmootherWindow {
  int kx, ky;
};
SmootherWindow SmootherWindowFor(int height, bool field);

// Each colour channel of the source, in 8 bits, through the bilateral filter
// with sigmas 40 x strength + 0.05, into the destination's colour (float
// formats converted to 8 bits and back). False, with the destination not
// written, for images of different formats, formats without four channels,
// or work images or filter tables that cannot be had.
bool SmoothImage(const CImageBuffer& src, CImageBuffer& dst, float valueStrength, float positionStrength, bool field,
                 MemoryAllocator* allocator);
