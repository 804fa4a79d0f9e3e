// The composition guides of Proportion Helper, drawn into an 8-bit
// one-channel shape image: 255 no guide, lower values guide (0 full).
#pragma once

#include "library/image/ImageBuffer.h"

enum class GuideShape : int {
  RuleOfThirds = 0,
  GoldenSection = 1,
  GoldenSpiral = 2,
  SpiralSections = 3,
  GoldenTriangles = 4,
  Diagonals = 5,
};
inline constexpr int kGuideShapeCount = 6;

// Sizes of one guide for a working area of W x H (H a field's height in a
// field render).
struct GuideGeometry {
  int sw = 2, sh = 2;  // the shape image
  int lw = 1;          // line width; 1 draws the thin guides
  int half = 0;        // lw >> 1
  int barLength = 0;   // height of the bar image of the thick lines
};
GuideGeometry GuideGeometryFor(int W, int H, float scale, float thickness, bool field);

// The shape image and the scratch images its drawing needs.
struct GuideImages {
  bool Allocate(const GuideGeometry& g, GuideShape shape, MemoryAllocator* allocator);

  CImageBuffer shape;     // sw x sh
  CImageBuffer bar;       // lw x barLength, zeros; only when lw > 1
  CImageBuffer arcs;      // a1 x sh: the spiral's arcs
  CImageBuffer brush;     // n x n, n = lw | 1: the spiral's round brush
  CImageBuffer bordered;  // (n + 4) x (n + 4)
  CImageBuffer padded;    // (sw + 2 lw) x (sh + 2 lw)
};

// A one-pixel anti-aliased line between integer points, clipped to W x H;
// pixels are written, not blended.
void DrawAntialiasedLine(CImageBuffer& image, int x0, int y0, int x1, int y1, int W, int H);

// A quarter circle of radius r about (xc, yc) from (xc, yc + r) to
// (xc - r, yc), stretched to the box W x H unless `unscaled`. A radius
// below 1 draws nothing.
void DrawScaledQuarterArc(CImageBuffer& image, int xc, int yc, int r, int W, int H, bool unscaled);

// The spiral brush before smoothing, n x n from (0, 0): the quarter arc of
// radius n >> 1 about the centre, then for each column left of the centre
// its rows from the first arc pixel at or below the centre to the bottom,
// and as many from the top, cleared in it and its mirror column.
bool DrawBrushShape(CImageBuffer& brush, int n);

// Fills the shape image with 255 and draws the guide, flipped as asked, with
// its frame. False when a checked step fails.
bool DrawProportionGuide(GuideImages& images, const GuideGeometry& g, GuideShape shape, bool flipHorizontal,
                         bool flipVertical);
