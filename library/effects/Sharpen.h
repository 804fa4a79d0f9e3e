// Sharpen: one 3x3 convolution with equal negative outer weights that sum
// with the centre to 1, so flat areas keep their value.
#pragma once

#include "VideoEffectBase.h"

class CSharpen final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateSharpenEffect();

enum class SharpenResult {
  Sharpened,
  Copied,  // strength 0: the destination is a copy of the source
  Failed,  // no work image, or a step refused: the destination is not whole
};

// The convolution at strength s (0..0.9) over the common area, edges
// replicated; all four channels are filtered, or with keepSourceAlpha the
// alpha channel takes the source's.
SharpenResult SharpenImage(const CImageBuffer& src, CImageBuffer& dst, float s, MemoryAllocator* allocator,
                           bool keepSourceAlpha = false);

// The colour channels of a float image clamped to [0, 1]; alpha untouched.
void ClampFloatColors(CImageBuffer& image);
