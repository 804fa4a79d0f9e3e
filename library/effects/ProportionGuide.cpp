#include "ProportionGuide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "library/image/CopyOps.h"
#include "library/image/Interpolation.h"
#include "library/image/PlaneOps.h"
#include "library/image/RotateOps.h"

namespace {

constexpr float kGolden = 0.618034f;
constexpr double kToDegrees = 57.29578;
constexpr double kToRadians = 0.017453292;

int TruncTo(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

struct GoldenDivisions {
  int a1, b1, a2, b2, a3, b3;
};

GoldenDivisions DivisionsOf(int sw, int sh) {
  using L = long double;
  const L g = kGolden;
  GoldenDivisions d;
  d.a1 = static_cast<int>(sw * g);
  d.b1 = static_cast<int>(sh * g);
  d.a2 = static_cast<int>(sw - (sw - d.a1) * g);
  d.b2 = static_cast<int>(sh - (sh - d.b1) * g);
  d.a3 = static_cast<int>(d.a1 + (d.a2 - d.a1) * g);
  d.b3 = static_cast<int>(d.b1 + (d.b2 - d.b1) * g);
  return d;
}

// The w x h block at (x, y) of an image, cut to the image; false when
// nothing of it is left.
bool BlockOf(const CImageBuffer& image, int x, int y, int w, int h, CImageBuffer& block) {
  if (!image.data || x < 0 || y < 0) return false;
  w = std::min(w, image.width - x);
  h = std::min(h, image.height - y);
  if (w < 1 || h < 1) return false;
  return block.Attach(image.PixelAddress(x, y, 0), image.stride, w, h, image.bytesPerPixel, image.format, false);
}

// A rectangle of S set to 0, cut to S; an empty one is nothing to do.
bool ZeroBlock(CImageBuffer& s, int x, int y, int w, int h) {
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  CImageBuffer block;
  if (x >= s.width || y >= s.height || w < 1 || h < 1) return true;
  return BlockOf(s, x, y, w, h, block) && FillImage(block, 0);
}

bool VerticalBand(CImageBuffer& s, const GuideGeometry& g, int p, int y, int rows) {
  const int x = std::max(0, p - g.half);
  return ZeroBlock(s, x, y, std::min(g.lw, s.width - x), rows);
}

bool HorizontalBand(CImageBuffer& s, const GuideGeometry& g, int q, int x, int columns) {
  const int y = std::max(0, q - g.half);
  return ZeroBlock(s, x, y, columns, std::min(g.lw, s.height - y));
}

void SetPixel(CImageBuffer& image, int x, int y, int v) { *image.PixelAddress(x, y, 0) = static_cast<uint8_t>(v); }

bool Inside(int x, int y, int W, int H) { return x >= 0 && y >= 0 && x < W && y < H; }

// The bar turned by `angle` degrees and moved by the shift into S.
void RotateBar(const CImageBuffer& bar, CImageBuffer& s, double angle, double xShift, double yShift) {
  RotateImage(bar, s, angle, xShift, yShift, kInterLinear | kInterSmoothEdge);
}

// The spiral's round brush: the arc's steps, the columns cut, then the
// 5 x 5 Gaussian over a border of zeros.
bool BuildBrush(GuideImages& im, int n) {
  return DrawBrushShape(im.brush, n) && FillImage(im.bordered, 0) &&
         CopyRegion(im.brush, im.bordered, 0, 0, n, n, 2, 2) && FilterGauss5x5(im.bordered, im.brush);
}

struct ArcBox {
  int x, y, w, h;
  int placed;  // -1 as drawn, else a MirrorAxis
};

void DrawSpiral(GuideImages& im, const GoldenDivisions& d, int sw, int sh) {
  const ArcBox boxes[] = {
      {0, 0, d.a1, sh, static_cast<int>(MirrorAxis::Horizontal)},
      {d.a1, 0, sw - d.a1, d.b1, static_cast<int>(MirrorAxis::Both)},
      {d.a2, d.b1, sw - d.a2, sh - d.b1, static_cast<int>(MirrorAxis::Vertical)},
      {d.a1, d.b2, d.a2 - d.a1, sh - d.b2, -1},
      {d.a1, d.b1, d.a3 - d.a1, d.b2 - d.b1, static_cast<int>(MirrorAxis::Horizontal)},
      {d.a3, d.b1, d.a2 - d.a3, d.b3 - d.b1, static_cast<int>(MirrorAxis::Both)},
      {d.a3, d.b3, d.a2 - d.a3, d.b2 - d.b3, static_cast<int>(MirrorAxis::Vertical)},
  };
  for (const ArcBox& box : boxes) {
    CImageBuffer q, target;
    // Unchecked, as the arcs always were: a box that does not fit is left out.
    if (box.w < 1 || box.h < 1 || box.w > im.arcs.width || box.h > im.arcs.height) continue;
    if (!BlockOf(im.arcs, 0, 0, box.w, box.h, q) || !BlockOf(im.shape, box.x, box.y, box.w, box.h, target)) continue;
    if (target.width != box.w || target.height != box.h) continue;
    FillImage(q, 0xFFFFFFFF);
    const int r = std::min(box.w, box.h);
    DrawScaledQuarterArc(q, r, 0, r, box.w, box.h, false);
    if (box.placed < 0)
      CopyImage(q, target);
    else
      MirrorImage(q, target, static_cast<MirrorAxis>(box.placed));
  }
}

bool ThickenSpiral(GuideImages& im, const GuideGeometry& g) {
  const int n = g.lw | 1;
  if (!BuildBrush(im, n)) return false;
  CImageBuffer& s = im.shape;
  CImageBuffer& p = im.padded;
  if (!FillImage(p, 0xFFFFFFFF) || !CopyRegion(s, p, 0, 0, g.sw, g.sh, g.lw, g.lw)) return false;
  for (int y = 0; y < g.sh; ++y) {
    const uint8_t* row = s.PixelAddress(0, y, 0);
    for (int x = 0; x < g.sw; ++x) {
      if (row[x] == 255) continue;
      CImageBuffer spot;
      if (!BlockOf(p, x + g.half, y + g.half, n, n, spot) || !SubtractSaturate(im.brush, spot)) return false;
    }
  }
  return CopyRegion(p, s, g.lw, g.lw, g.sw, g.sh, 0, 0);
}

void DrawGoldenTriangles(GuideImages& im, const GuideGeometry& g) {
  CImageBuffer& s = im.shape;
  const int sw = g.sw, sh = g.sh;
  if (g.lw > 1) {
    const double t1 = std::atan(static_cast<double>(sw) / sh) * kToDegrees;
    const double t2 = std::atan(sw * (1.0 - kGolden) / sh) * kToDegrees;
    RotateBar(im.bar, s, -t1, sw, -g.lw / (2.0 * std::sin(t1 * kToRadians)));
    RotateBar(im.bar, s, t2, -g.lw / (2.0 * std::cos(t2 * kToRadians)), 0.0);
    RotateBar(im.bar, s, t2, sw * kGolden - g.lw / (2.0 * std::cos(t2 * kToRadians)), 0.0);
    return;
  }
  DrawAntialiasedLine(s, 0, sh, sw, 0, sw, sh);
  DrawAntialiasedLine(s, 0, 0, TruncTo(sw - sw * kGolden), sh, sw, sh);
  DrawAntialiasedLine(s, TruncTo(sw * kGolden), 0, sw, sh, sw, sh);
}

void DrawDiagonals(GuideImages& im, const GuideGeometry& g) {
  CImageBuffer& s = im.shape;
  const int sw = g.sw, sh = g.sh;
  if (g.lw > 1) {
    const double t1 = std::atan(static_cast<double>(sw) / sh) * kToDegrees;
    RotateBar(im.bar, s, -t1, sw, -g.lw / (2.0 * std::sin(t1 * kToRadians)));
    RotateBar(im.bar, s, t1, -g.lw / (2.0 * std::cos(t1 * kToRadians)), 0.0);
    return;
  }
  DrawAntialiasedLine(s, 0, sh, sw, 0, sw, sh);
  DrawAntialiasedLine(s, 0, 0, sw, sh, sw, sh);
}

void DrawRuleOfThirds(CImageBuffer& s, const GuideGeometry& g) {
  for (int k = 1; k <= 2; ++k) {
    // Never below 0, however thick the line against the picture.
    const int y = std::max(0, std::min(k * (g.sh / 3) - g.half, g.sh - g.lw));
    ZeroBlock(s, 0, y, g.sw, std::min(g.lw, g.sh - y));
    const int x = std::max(0, std::min(k * (g.sw / 3) - g.half, g.sw - g.lw));
    ZeroBlock(s, x, 0, std::min(g.lw, g.sw - x), g.sh);
  }
}

}  // namespace

bool DrawBrushShape(CImageBuffer& brush, int n) {
  if (!brush.data || brush.bytesPerPixel != 1 || n < 1 || brush.width < n || brush.height < n) return false;
  CImageBuffer block;
  if (!BlockOf(brush, 0, 0, n, n, block) || !FillImage(block, 0xFFFFFFFF)) return false;
  const int c = n >> 1;
  DrawScaledQuarterArc(brush, c, c, c, n, n, true);
  for (int x = 0; x < c; ++x) {
    int y = c;
    while (y < n && *brush.PixelAddress(x, y, 0) == 255) ++y;
    if (y >= n) continue;
    for (int column : {x, n - 1 - x}) {
      for (int r = y; r < n; ++r) SetPixel(brush, column, r, 0);
      for (int r = 0; r <= n - 1 - y; ++r) SetPixel(brush, column, r, 0);
    }
  }
  return true;
}

GuideGeometry GuideGeometryFor(int W, int H, float scale, float thickness, bool field) {
  GuideGeometry g;
  g.sw = std::max(TruncTo(static_cast<double>(W) * scale), 2);
  g.sh = std::max(TruncTo(static_cast<double>(H) * scale), 2);
  if (field) g.sh *= 2;
  const float width = static_cast<float>(std::max(W, H)) * thickness * 0.033f;
  g.lw = width > 1.0f ? TruncTo(width) : 1;
  g.half = g.lw >> 1;
  g.barLength = TruncTo(1.5 * TruncTo(std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H)));
  return g;
}

bool GuideImages::Allocate(const GuideGeometry& g, GuideShape shapeKind, MemoryAllocator* allocator) {
  if (!shape.Allocate(g.sw, g.sh, 1, Gray8, false, allocator)) return false;
  if (g.lw > 1) {
    if (!bar.Allocate(g.lw, std::max(g.barLength, 1), 1, Gray8, false, allocator) || !FillImage(bar, 0)) return false;
  }
  if (shapeKind != GuideShape::GoldenSpiral) return true;
  const GoldenDivisions d = DivisionsOf(g.sw, g.sh);
  if (!arcs.Allocate(std::max(d.a1, 1), g.sh, 1, Gray8, false, allocator)) return false;
  if (g.lw <= 1) return true;
  const int n = g.lw | 1;
  return brush.Allocate(n, n, 1, Gray8, false, allocator) &&
         bordered.Allocate(n + 4, n + 4, 1, Gray8, false, allocator) &&
         padded.Allocate(g.sw + 2 * g.lw, g.sh + 2 * g.lw, 1, Gray8, false, allocator);
}

void DrawAntialiasedLine(CImageBuffer& image, int x0, int y0, int x1, int y1, int W, int H) {
  if (!image.data || image.bytesPerPixel != 1) return;
  W = std::min(W, image.width);
  H = std::min(H, image.height);
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  const bool xMajor = std::llabs(dy) < std::llabs(dx);
  if ((xMajor && x1 < x0) || (!xMajor && y1 < y0)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // (major, minor) to (x, y).
  auto put = [&](int64_t major, int64_t minor, int v) {
    const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
    SetPixel(image, static_cast<int>(x), static_cast<int>(y), v);
  };
  auto inside = [&](int64_t major, int64_t minor) {
    const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
    return x >= 0 && y >= 0 && x < W && y < H;
  };
  // Integer end points: the end pixel at half strength, its neighbour clear.
  const int endValue = static_cast<int>(255.0 - 127.5), neighbourValue = 255;
  for (const auto& [major, minor] : {std::pair<int64_t, int64_t>{xMajor ? x0 : y0, xMajor ? y0 : x0},
                                     std::pair<int64_t, int64_t>{xMajor ? x1 : y1, xMajor ? y1 : x1}}) {
    if (inside(major, minor) && inside(major, minor + 1)) {
      put(major, minor, endValue);
      put(major, minor + 1, neighbourValue);
    }
  }
  const int64_t first = xMajor ? x0 : y0, last = xMajor ? x1 : y1;
  if (last - first < 2) return;
  const double slope = static_cast<double>(xMajor ? dy : dx) / static_cast<double>(xMajor ? dx : dy);
  double minor = static_cast<double>(xMajor ? y0 : x0);
  for (int64_t major = first + 1; major < last; ++major) {
    minor += slope;
    const int64_t i = static_cast<int64_t>(minor);
    const int v = static_cast<int>((minor - static_cast<double>(i)) * 255.0);
    if (inside(major, i) && inside(major, i + 1)) {
      put(major, i, v);
      put(major, i + 1, 255 - v);
    }
  }
}

void DrawScaledQuarterArc(CImageBuffer& image, int xc, int yc, int r, int W, int H, bool unscaled) {
  // A radius of 0 has no arc (and would divide by it).
  if (!image.data || image.bytesPerPixel != 1 || r < 1) return;
  W = std::min(W, image.width);
  H = std::min(H, image.height);
  float sx = 1.0f, sy = 1.0f;
  if (!unscaled) {
    sx = static_cast<float>(W) / static_cast<float>(r);
    sy = static_cast<float>(H) / static_cast<float>(r);
  }
  auto scaled = [](int64_t v, float s) { return TruncTo(static_cast<double>(v) * s); };
  struct P {
    int x, y;
  };
  int64_t d = 3 - 2 * int64_t{r};
  int64_t i = 0, j = r, k = 0;
  P a{scaled(xc, sx), scaled(int64_t{yc} + r, sy)};
  P b{scaled(int64_t{xc} - r, sx), scaled(yc, sy)};
  P lastA{0, 0}, lastB{0, 0};
  int mx = 0, my = 0;
  while (j >= i) {
    P na{scaled(xc - i, sx), scaled(yc + j, sy)};
    if (na.y >= H) na.y -= 1;
    if (Inside(na.x, na.y, W, H) && na.x != a.x && na.y != a.y) {
      DrawAntialiasedLine(image, a.x, a.y, na.x, na.y, W, H);
      a = na;
      lastA = na;
    }
    P nb{scaled(int64_t{xc} - r + k, sx), scaled(yc + i, sy)};
    if (Inside(nb.x, nb.y, W, H) && nb.x != b.x && nb.y != b.y) {
      DrawAntialiasedLine(image, b.x, b.y, nb.x, nb.y, W, H);
      b = nb;
      lastB = nb;
    }
    if (d < 0) {
      d += 4 * i + 6;
    } else {
      d += 4 * (i - j) + 10;
      j -= 1;
      k += 1;
    }
    i += 1;
    mx = std::max({mx, lastA.x, lastB.x});
    my = std::max({my, lastA.y, lastB.y});
  }
  DrawAntialiasedLine(image, lastA.x, lastA.y, lastB.x, lastB.y, W, H);
  if (my < H)
    for (int x = mx; x < W; ++x) SetPixel(image, x, my, 0);
}

bool DrawProportionGuide(GuideImages& im, const GuideGeometry& g, GuideShape shape, bool flipHorizontal,
                         bool flipVertical) {
  CImageBuffer& s = im.shape;
  if (!s.data || s.width != g.sw || s.height != g.sh) return false;
  if (g.lw > 1 && (shape == GuideShape::GoldenTriangles || shape == GuideShape::Diagonals) && !im.bar.data)
    return false;
  if (!FillImage(s, 0xFFFFFFFF)) return false;
  const int sw = g.sw, sh = g.sh;
  const GoldenDivisions d = DivisionsOf(sw, sh);
  switch (shape) {
    case GuideShape::GoldenSpiral:
      if (!im.arcs.data) return false;
      DrawSpiral(im, d, sw, sh);
      if (g.lw > 1 && !ThickenSpiral(im, g)) return false;
      break;
    case GuideShape::SpiralSections:
      VerticalBand(s, g, d.a1, 0, sh);
      HorizontalBand(s, g, d.b1, d.a1, sw - d.a1);
      VerticalBand(s, g, d.a2, d.b1, TruncTo(sh - sh * kGolden + 1.0f));
      HorizontalBand(s, g, d.b2, d.a1, d.a2 - d.a1);
      VerticalBand(s, g, d.a3, d.b1, d.b2 - d.b1);
      HorizontalBand(s, g, d.b3, d.a3, d.a2 - d.a3);
      break;
    case GuideShape::GoldenSection:
      if (!VerticalBand(s, g, TruncTo(sw * kGolden), 0, sh) ||
          !VerticalBand(s, g, TruncTo(sw - sw * kGolden), 0, sh) ||
          !HorizontalBand(s, g, TruncTo(sh * kGolden), 0, sw) ||
          !HorizontalBand(s, g, TruncTo(sh - sh * kGolden), 0, sw))
        return false;
      break;
    case GuideShape::GoldenTriangles:
      DrawGoldenTriangles(im, g);
      break;
    default:
      break;
  }
  if (flipVertical && !MirrorImageInPlace(s, MirrorAxis::Horizontal)) return false;
  if (flipHorizontal && !MirrorImageInPlace(s, MirrorAxis::Vertical)) return false;
  if (shape == GuideShape::RuleOfThirds) DrawRuleOfThirds(s, g);
  if (shape == GuideShape::Diagonals) DrawDiagonals(im, g);
  return ZeroBlock(s, sw - 1, 0, 1, sh) && ZeroBlock(s, 0, 0, 1, sh) && ZeroBlock(s, 0, sh - 1, sw, 1) &&
         ZeroBlock(s, 0, 0, sw, 1);
}
