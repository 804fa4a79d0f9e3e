// The bilinear quad warp: a quadrilateral of the source mapped onto a
// quadrilateral of the destination, corner i onto corner i.
//
// Geometry. Pixel (x, y) stands at the point (x, y) of the image; corners
// are given in those coordinates, in the order top-left, top-right,
// bottom-right, bottom-left (either turning sense). Both quads are
// parameterised over the unit square, Q(u, v) = (1-u)(1-v) Q0 + u(1-v) Q1 +
// uv Q2 + (1-u)v Q3, so for an axis-aligned source rectangle the point at
// fractions (u, v) of it goes to Q(u, v).
//
// Pixels. A destination pixel of the destination region whose point lies in
// the destination quad (its edges included) takes the source at S(u, v),
// (u, v) being the inverse of Q at the point, by linear interpolation of the
// four neighbours of all four channels; sample points are clamped to the
// source region, so nothing outside it is read. With WarpSmoothEdge the
// pixels within one pixel outside the quad's edges are blended with the
// destination's own value by the weight prod over the edges of
// clamp(1 + s, 0, 1), s the signed distance of the point from the edge's
// line measured as |dx| + |dy|; pixels inside keep weight 1. Nothing else is
// written.
//
// Arithmetic. Source points in fixed point, 1/64 pixel for 8-bit images and
// 1/4096 for float images; 8-bit samples weigh the neighbours in 64ths and
// round, edge weights are in 256ths.
#pragma once

#include <cstdint>

#include "ImageBuffer.h"

struct WarpPoint {
  double x;
  double y;
};

struct WarpQuad {
  WarpPoint corner[4];
};

// A rectangle of an image: the first pixel and the size.
struct WarpRegion {
  int x;
  int y;
  int width;
  int height;
};

enum WarpInterpolation : uint32_t {
  WarpLinear = 2,
  WarpSmoothEdge = 0x80000000u,  // combined with WarpLinear
};

enum class WarpStatus {
  Ok,
  NullImage,         // an image without pixels
  BadLayout,         // not both 4-channel 8-bit or both 4-channel float
  BadRegion,         // empty, outside its image, or too large
  BadInterpolation,  // anything but WarpLinear, with or without smoothing
  DegenerateQuad,    // a quad that is not strictly convex, or whose corners are not finite or are far out
};

// Quads whose corners lie further out than this are refused.
inline constexpr double kWarpCornerLimit = 16777216.0;

WarpStatus WarpBilinearQuad(const CImageBuffer& src, const WarpRegion& srcRegion, const WarpQuad& srcQuad,
                            CImageBuffer& dst, const WarpRegion& dstRegion, const WarpQuad& dstQuad,
                            uint32_t interpolation);

// The status a quad would get: Ok or DegenerateQuad.
WarpStatus CheckWarpQuad(const WarpQuad& quad);

// The run [*begin, *end) of row y within columns [lo, hi) whose points lie
// in a destination quad: what the warp writes at full weight there. False,
// and an empty run, for a row it misses or a quad it refuses.
bool WarpQuadRowSpan(const WarpQuad& quad, int y, int lo, int hi, int* begin, int* end);
