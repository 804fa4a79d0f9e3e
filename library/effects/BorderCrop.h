// Crop Borders: cuts a margin of up to 10 % off each side and fills it by
// stretching the kept rectangle, by laying the rectangle over a stretched
// copy of itself, by repeating its edge pixels, or with transparency. A
// keyer: the alpha it leaves decides where the background shows.
#pragma once

#include "VideoEffectBase.h"

class CBorderCrop final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateCropBordersEffect();

// The kept rectangle [x0, x1) x [y0, y1).
struct CropRect {
  int x0, y0, x1, y1;
};

// From the two crop sliders (0..1 as stored) and the working size.
CropRect CropRectangle(float horizCrop, float vertCrop, int width, int height);

// The feathered one-channel mask of the rectangle (Gray8 full 255, Gray32f
// full 1.0): full inside, 0 outside, blurred across the edge by the feather
// radius (twice as wide for a field). False, the mask not written, when a
// step fails.
bool BuildCropMask(CImageBuffer* mask, float featherRadius, bool field, MemoryAllocator* allocator,
                   const CropRect& rect);
