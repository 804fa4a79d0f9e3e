// Pixelator: hides an object, typically a face, behind a mosaic. Inside an
// oval placed by its centre, width and height (with a soft edge) the
// picture is replaced by blocks of their average colour.
#pragma once

#include "VideoEffectBase.h"

class CFacePixelator final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreatePixelatorEffect();

// The outline of the axis-aligned ellipse round (cx, cy) with radii rx and
// ry, by the midpoint rule in 64-bit integers: pixels inside the mask take
// 255 (Gray8) or 1.0 (Gray32f).
void DrawOvalOutline(CImageBuffer& mask, int cx, int cy, int rx, int ry);
// 4-connected flood fill from (x, y) with 255 or 1.0; nothing for a null
// mask or a seed outside it. False when the fill could not be done.
bool FillOval(CImageBuffer& mask, int x, int y);

// The mask softened with f-tap triangles as BlurImage (mask, mask, f, f)
// does, for a Gray8 mask of at least 5 x 5 by running sums.
bool SoftenOvalMask(CImageBuffer& mask, int f, MemoryAllocator* allocator);

// The block grid of a render: the block width and height, and the range of
// block columns and rows [bx0, bx1) x [by0, by1) that cover the oval's
// extent (ex, ey) round (cx, cy).
struct MosaicBlocks {
  int bw, bh;
  int bx0, bx1, by0, by1;
};
MosaicBlocks MosaicBlocksFor(int sourceWidth, int sourceHeight, float blockFactor, bool field, int cx, int cy,
                             int64_t ex, int64_t ey);
// Each covered block's average colour into the mosaic image (alpha not
// written); other pixels are left as they were. Formats 0, 1, 3 and 4; any
// other leaves the mosaic image untouched.
bool MosaicRegion(const CImageBuffer& source, CImageBuffer& mosaic, float blockFactor, bool field, int cx, int cy,
                  int64_t ex, int64_t ey);
