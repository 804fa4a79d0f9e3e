// What Split Screen and Gradient Tint share: a band across the frame drawn
// as an upright strip (a line profile or a ramp repeated down its rows),
// turned by the line's angle and moved so that the strip's centre column
// runs through the line's centre; the rows the strip is built from; and the
// opaque composite that lays a drawn layer over a picture.
//
// Coordinates are pixels of the working frame, x along the rows and y down
// them as stored (row 0 first); angles are in degrees.
#pragma once

#include <cstdint>

#include "library/core/LumaInterfaces.h"
#include "library/image/ImageBuffer.h"

struct StripPoint {
  int32_t x;
  int32_t y;
};
struct StripSize {
  int32_t width;
  int32_t height;
};

// ---------------------------------------------------------------------------
// Opaque composite
// ---------------------------------------------------------------------------

// The foreground over the background by the foreground's alpha, opaque
// everywhere, over the smallest of the three areas. 8-bit colour:
// (fg a + bg (255 - a)) >> 8, so 255 over anything at alpha 255 gives 254;
// float: fg a + bg (1 - a), at most 1.0. The foreground's format picks the
// kernel; formats without one go to AlphaCompositeFrames (not premultiplied).
// False for null records or data.
bool CompositeOpaque(const FrameRecord* foreground, const FrameRecord* background, const FrameRecord* destination);
bool CompositeOpaqueFrames(CImageBuffer* destination, const CImageBuffer* foreground, const CImageBuffer* background);

// The kernels by format (also the plus composite's for formats 1, 3 and 4).
bool CompositeOpaqueBgra8(const FrameRecord& foreground, const FrameRecord& background, const FrameRecord& destination);
bool CompositeOpaqueArgb8(const FrameRecord& foreground, const FrameRecord& background, const FrameRecord& destination);
bool CompositeOpaqueBgra32f(const FrameRecord& foreground, const FrameRecord& background,
                            const FrameRecord& destination);
bool CompositeOpaqueArgb32f(const FrameRecord& foreground, const FrameRecord& background,
                            const FrameRecord& destination);

// ---------------------------------------------------------------------------
// Strip placement
// ---------------------------------------------------------------------------
//
// The rotation maps strip point (x, y) to (x cos a + y sin a + xShift,
// -x sin a + y cos a + yShift): down the strip goes to (sin a, cos a), across
// it to (cos a, -sin a). Each function returns false, writing nothing, for a
// null pointer or an angle that is not finite; every finite angle gives
// finite shifts.

// The shift that puts the strip's centre column (stripWidth >> 1) through
// the border point of the line through `centre` at `angle`, in a frame
// enlarged by a border on the left and at the top.
bool ComputeStripShift(const StripPoint* centre, const StripSize* frame, double* xShift, double* yShift, float angle,
                       int stripWidth);
// Where the ray from `from` in direction (-sin a, -cos a) meets the frame's
// border; (0, 0) for an angle that reduces below 0.
bool FindBorderPoint(const StripSize* frame, const StripPoint* from, StripPoint* out, float angle);
// The ray's end within one quadrant, from the point's distances along the
// quadrant's two axes, as distances left from its corner.
bool IntersectQuadrantBorder(const StripPoint* distances, StripPoint* out, float angle);
// The shift for a border point, the frame turned so that its edge is on top.
// False for a point on no edge (shifts 0).
bool StripShiftFromBorderPoint(const StripSize* frame, const StripPoint* borderPoint, double* xShift, double* yShift,
                               float angle, int stripWidth);
// The shift for a point on the top edge (only its x is read). r2 is read and
// written, so callers set it to 0 first.
bool StripShiftFromTopEdge(const StripPoint* point, int frameWidth, int stripWidth, double* r1, double* r2,
                           float angle);

// ---------------------------------------------------------------------------
// Split Screen's rows
// ---------------------------------------------------------------------------

// Weight and mask rows for a line of width m with soft edges of n samples
// at strength k, laid over a linear fade of L = m + n samples, built in
// `scratch` (at least n + 4L samples of the format's sample type). The rows
// handed back are one-row views of it (Gray8 for formats 0 and 1, Gray32f for
// 3 and 4), valid while the scratch is not reused. False for another format,
// a null row or scratch, or negative sizes.
bool BuildSplitRows(int pixelFormat, CImageBuffer* weightRow, CImageBuffer* maskRow, int lineWidth, int softEdge,
                    float lineAlpha, void* scratch);
bool BuildSplitRows8u(CImageBuffer* weightRow, CImageBuffer* maskRow, int lineWidth, int softEdge, float lineAlpha,
                      void* scratch);
bool BuildSplitRows32f(CImageBuffer* weightRow, CImageBuffer* maskRow, int lineWidth, int softEdge, float lineAlpha,
                       void* scratch);

// exp(-0.1 (i 7 / n)^2) for i < n: 1 (255) falling to about 0.0074 (1).
bool BuildEdgeRamp32f(float* dst, int n);
bool BuildEdgeRamp8u(uint8_t* dst, int n);
// 1 (255) falling by 1 / L (255 / L) per sample while above 0.
bool BuildLinearRamp32f(float* dst, int length);
bool BuildLinearRamp8u(uint8_t* dst, int length);
// The cross-section of a line of width m with the ramp's soft edges, times k.
bool BuildLineProfile32f(float* dst, const float* ramp, int n, int m, float k);
bool BuildLineProfile8u(uint8_t* dst, const uint8_t* ramp, int n, int m, float k);

// Every row of a four-channel image gets the row's samples as alpha; the
// colour is left alone. The row must have the image's sample type and width.
bool CopyRowToAlpha(CImageBuffer* image, const CImageBuffer* row);
// The whole mask cleared, then the row at the start of every mask row.
bool FillMaskRows(CImageBuffer* mask, const CImageBuffer* row);
