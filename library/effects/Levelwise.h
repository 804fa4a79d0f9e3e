// Auto Contrast: stretches each frame's levels from its own histogram (a
// black and a white point found in the central part of the frame), then
// pushes colours away from or towards each pixel's grey (vibrance).
#pragma once

#include "VideoEffectBase.h"

class CLevelwise final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateAutoContrastEffect();

// The black and white points of the region (x0, y0, width, height) of a
// four-channel image from its red, green and blue histograms at an
// intensity of 0..1: 8-bit levels 0..256, float ones 0..1. When no level
// passes the threshold (a float frame of nothing but white, whose values no
// bin counts) both points are 0. False for an empty region or an image the
// histogram does not take.
bool FindLevels8(const CImageBuffer& src, int x0, int y0, int* black, int* white, float intensity, int width,
                 int height);
bool FindLevels32f(const CImageBuffer& src, int x0, int y0, float* black, float* white, float intensity, int width,
                   int height);

// Maps black..white onto the full range and applies the vibrance (0.5
// neutral) over the common area, each image in its own channel order; the
// destination's alpha is left alone. A white point not above the black one
// (a flat frame) leaves the levels as they are. False for a null view or
// data, or images not both of the function's depth.
bool ApplyLevels8(const CImageBuffer& src, CImageBuffer& dst, float vibrance, int black, int white);
bool ApplyLevels32f(const CImageBuffer& src, CImageBuffer& dst, float vibrance, float black, float white);
