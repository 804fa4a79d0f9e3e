// Image Mapper: the whole picture mapped into a free quadrilateral, its
// edges optionally bent into sine curves, cropped and re-proportioned first,
// its alpha edge softened and the result shifted. A keyer: everything
// outside the mapped picture is transparent black.
#pragma once

#include "VideoEffectBase.h"
#include "library/image/QuadWarpOps.h"

class CQuadwarp final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateImageMapperEffect();

// Warps src into dst in vertical strips of 8 columns whose first-row and
// last-row ends follow sine curves (c0 first-row edge, c1 last-row edge),
// then in horizontal strips for the left and right edges (cL, cR). Curves in
// [-1, 1]. Same four-channel format, both at least 16 x 16; false otherwise
// or when memory or a warp fails.
bool BendImageEdges(const CImageBuffer& src, CImageBuffer& dst, float c0, float c1, float cL, float cR,
                    MemoryAllocator* allocator);

// Erodes and softens the alpha channel of a four-channel image with two box
// filters around a threshold; b is the blur (0.2 x slider), field halves the
// vertical mask.
bool SoftenAlphaEdge(CImageBuffer* image, float b, bool field, MemoryAllocator* allocator);

// The corners in the order first-row left, first-row right, last-row right,
// last-row left, as fractions of the destination; (sx, sy) the shift as
// fractions of its size.
bool MapImageToCorners(CImageBuffer& dst, const CImageBuffer& src, const WarpPoint corners[4], float sx, float sy);

// Clears dst to transparent black and warps src's quad onto dstQuad; a quad
// the warp refuses as degenerate is drawn as its white outline instead.
// False when the warp fails for any other reason.
bool WarpImageToQuad(const CImageBuffer& src, const WarpQuad& srcQuad, CImageBuffer& dst, const WarpQuad& dstQuad);

// A white one-pixel line from (x0, y0), itself not set, to (x1, y1), clipped
// to width x height.
void DrawQuadEdge(CImageBuffer& dst, int x0, int y0, int x1, int y1, int width, int height);
