// Edge Smoother: removes the staircases of aliased edges. The picture is
// scanned column by column, then row by row; where a colour step along the
// scan line is offset against the neighbouring lines, the pixels of that
// staircase take the values of a lightly smoothed copy of the picture.
#pragma once

#include "VideoEffectBase.h"

class CJagless final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateEdgeSmootherEffect();

// The colours a block of the scans is compared with: the colour before the
// step, the colour after it, and the tolerance.
struct StepReference8 {
  uint8_t oldRgb[3];
  uint8_t newRgb[3];
  int threshold;
};
struct StepReference32f {
  float oldRgb[3];
  float newRgb[3];
  float threshold;
};

// Flags the 3 x 6 block that starts at the pixel `offset` names (a byte
// offset for 8-bit images, a float index for float ones) from the image's
// data: line k is column start + k (across columns) or row start + k (across
// rows), position j the row or column start + j. Positions 0-2 are compared
// with the old colour, 3-5 with the new one; a flag is 1 where the pixel
// differs (some channel off by more than the threshold). False for a null
// image, data or output.
bool ClassifyStepBlock8u(const CImageBuffer& image, uint8_t lines[3][6], const StepReference8* reference,
                         bool acrossColumns, ptrdiff_t offset);
bool ClassifyStepBlock32f(const CImageBuffer& image, uint8_t lines[3][6], const StepReference32f* reference,
                          bool acrossColumns, ptrdiff_t offset);

// Both scans over the w x h area common to the two images: staircase
// pixels of `dst` take the colour of the source's 3 x 3 Gaussian (edges
// repeated) or magenta when `showChanged`, every other pixel the source's
// colour; alpha is the source's. Every test reads `src`. Formats 0 and 1
// (8u), 3 and 4 (32f), source and destination alike; false for other
// layouts, null data or work images that cannot be had.
bool ReplaceStaircases8u(const CImageBuffer& src, CImageBuffer& dst, bool softenStraight, bool showChanged,
                         int threshold, MemoryAllocator* allocator);
bool ReplaceStaircases32f(const CImageBuffer& src, CImageBuffer& dst, bool softenStraight, bool showChanged,
                          int threshold, MemoryAllocator* allocator);
