// Gradient Tint: two colour tints laid over the picture, one on each side of
// a straight band; across the band the first fades into the second. Each
// tint has a strength (Blend) and a colour selection (Mask), and a pop-up
// chooses how the tints combine with the picture.
#pragma once

#include <cstdint>

#include "VideoEffectBase.h"

class CDusktone final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateGradientTintEffect();

// The colour faded towards white by 1 - t, in the format's colour order
// (formats 0 and 3: B, G, R; 1 and 4: R, G, B). Other formats write nothing.
bool GetTintColor32f(int format, COLORREF color, float t, float out[3]);
bool GetTintColor8(int format, COLORREF color, float t, uint8_t out[3]);

// Hue on a circle of 768 steps (128 per sixth) and of 1.0; only differences
// of two hues are used.
int GetHue8u(int r, int g, int b);
float GetHue32f(float r, float g, float b);

// The band's upright strip: row 0 falls from full by 1 / n per sample, every
// other row repeats it, the rest is 0 (all 0 for n <= 0).
bool BuildRampRows(CImageBuffer* image, int n);

// mask := how strongly each pixel takes the tint, from its likeness to the
// gradient's colour and the two Mask thresholds, mixed along the ramp held
// in the mask, then softened by a box filter of about 5 % of the frame.
bool BuildColorMask(const CImageBuffer* gradient, const CImageBuffer* source, CImageBuffer* mask, int threshold1,
                    int threshold2, MemoryAllocator* allocator, int width, int height);
