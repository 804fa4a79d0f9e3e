// Diffusion: a soft glow. The frame is dimmed a little, its bright areas are
// picked out into a mask, the mask is blurred with a tent filter, scaled by
// the glow strength and added back tinted with the glow colour.
#pragma once

#include "VideoEffectBase.h"

class CDiffusionFilter final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateDiffusionEffect();

// The blur's kernel lengths and anchors: k = trunc(w x Blur x 0.3) made odd,
// r = k / 2; in field mode the vertical kv = k / 2 (possibly even), rv = kv / 2.
struct DiffusionKernelSizes {
  int k, r, kv, rv;
};
DiffusionKernelSizes DiffusionKernelSizesFor(int width, float blur, bool field);

// The tent 1, 2, .., (n + 1) / 2, .., 2, 1 into the first n elements of a
// one-row kernel image: 32-bit integers for a Gray8 kernel image, floats
// divided by their sum for a Gray32f one. Returns the sum; -1 for a null
// image, -2 when n exceeds the image's width.
int BuildTentKernel(CImageBuffer& kernel, int n);

// The glow mask of an image: for s = R + G + B, 0 below the ambience level,
// s minus that level below the glow level, 2 s minus the glow level above it;
// a third of that, at most 255 (Gray8 mask of a Bgra8 or Argb8 image) or 1
// (Gray32f mask of a Bgra32f or Argb32f image). False for other formats, a
// mask of the wrong depth or sizes that differ.
bool BuildGlowMask(CImageBuffer& mask, const CImageBuffer& image, float ambience, float glow);

// Each colour channel plus the mask times the channel's byte of the colour
// reduced to two bits (0..3), limited to 255 or 1; alpha untouched. Over the
// common area of the image and the mask.
bool AddTintedGlow(CImageBuffer& image, const CImageBuffer& mask, COLORREF colour);
