// The bilinear quad warp. This file works out which pixels of each row the
// quad covers and where each one samples; the kernels map and sample.
#include "QuadWarpOps.h"

#include <algorithm>
#include <cmath>

#include "KernelSupport.h"
#include "QuadWarpKernels.h"

namespace kernels {
KernelFamily<QuadWarpKernels> g_quadWarp LUMA_KERNEL_FAMILY_INIT{"quad warp",
                                                                  {&kQuadWarpReference, nullptr, &kQuadWarpAvx2}};
}  // namespace kernels

using kernels::g_quadWarp;

namespace {

// Regions up to this size keep the fixed-point source points within 32 bits.
constexpr int kMaxRegionSide = 1 << 19;
// Pixels mapped at once; the work arrays live on the stack.
constexpr int kChunk = 256;

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

bool FiniteCorners(const WarpQuad& q) {
  for (const WarpPoint& p : q.corner) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (std::fabs(p.x) > kWarpCornerLimit || std::fabs(p.y) > kWarpCornerLimit) return false;
  }
  return true;
}

// Every turn the same way, none of them straight or back: the bilinear map
// of the unit square onto the quad is then one to one.
bool StrictlyConvex(const WarpQuad& q) {
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const WarpPoint& a = q.corner[i];
    const WarpPoint& b = q.corner[(i + 1) % 4];
    const WarpPoint& c = q.corner[(i + 2) % 4];
    const double turn = Cross(b.x - a.x, b.y - a.y, c.x - b.x, c.y - b.y);
    if (turn > 0.0) ++positive;
    if (turn < 0.0) ++negative;
  }
  return positive == 4 || negative == 4;
}

bool RegionFits(const WarpRegion& r, const CImageBuffer& image) {
  if (r.width < 1 || r.height < 1 || r.x < 0 || r.y < 0) return false;
  if (r.width > kMaxRegionSide || r.height > kMaxRegionSide) return false;
  return static_cast<int64_t>(r.x) + r.width <= image.width && static_cast<int64_t>(r.y) + r.height <= image.height;
}

bool IsParallelogram(const WarpQuad& q) {
  const WarpPoint* c = q.corner;
  return c[0].x - c[1].x + c[2].x - c[3].x == 0.0 && c[0].y - c[1].y + c[2].y - c[3].y == 0.0;
}

// The destination quad's edges as half-planes: raw(x, y) >= 0 inside,
// raw > -norm within the smoothed fringe.
struct Edges {
  double qx[4], qy[4], ex[4], ey[4], norm[4];
  double orient;

  explicit Edges(const WarpQuad& q) {
    double turn = 0.0;
    for (int i = 0; i < 4; ++i) {
      const WarpPoint& a = q.corner[i];
      const WarpPoint& b = q.corner[(i + 1) % 4];
      qx[i] = a.x;
      qy[i] = a.y;
      ex[i] = b.x - a.x;
      ey[i] = b.y - a.y;
      norm[i] = std::fabs(ex[i]) + std::fabs(ey[i]);
      turn += Cross(a.x, a.y, b.x, b.y);
    }
    orient = turn > 0.0 ? 1.0 : -1.0;
  }

  double Raw(int i, double x, double y) const { return orient * Cross(ex[i], ey[i], x - qx[i], y - qy[i]); }

  bool Inside(double x, double y) const {
    for (int i = 0; i < 4; ++i) {
      if (!(Raw(i, x, y) >= 0.0)) return false;
    }
    return true;
  }
  bool InFringe(double x, double y) const {
    for (int i = 0; i < 4; ++i) {
      if (!(Raw(i, x, y) > -norm[i])) return false;
    }
    return true;
  }
  double Weight(double x, double y) const {
    double w = 1.0;
    for (int i = 0; i < 4; ++i) w *= std::clamp(1.0 + Raw(i, x, y) / norm[i], 0.0, 1.0);
    return w;
  }
};

// Columns [begin, end) of a row.
struct Span {
  int begin = 0;
  int end = 0;
  bool Empty() const { return end <= begin; }
};

// The pixels of row y within [lo, hi) for which `test` holds. They form one
// run (the quad is convex): estimated from the edges' crossings, then
// settled by the test itself.
template <class Test>
Span RowSpan(const Edges& edges, double y, bool fringe, int lo, int hi, Test test) {
  double first = lo, last = hi - 1;
  for (int i = 0; i < 4; ++i) {
    // raw = c + k x along the row.
    const double k = -edges.orient * edges.ey[i];
    const double c = edges.Raw(i, 0.0, y);
    const double bound = fringe ? -edges.norm[i] : 0.0;
    if (k == 0.0) {
      if (fringe ? !(c > bound) : !(c >= bound)) return {};
      continue;
    }
    const double cross = (bound - c) / k;
    if (k > 0.0) {
      first = std::max(first, std::ceil(cross));
    } else {
      last = std::min(last, std::floor(cross));
    }
  }
  int b = static_cast<int>(std::clamp(first, static_cast<double>(lo), static_cast<double>(hi)));
  int e = static_cast<int>(std::clamp(last, static_cast<double>(lo - 1), static_cast<double>(hi - 1))) + 1;
  if (e < b) e = b;
  while (b > lo && test(b - 1, y)) --b;
  while (e < hi && test(e, y)) ++e;
  while (b < e && !test(b, y)) ++b;
  while (e > b && !test(e - 1, y)) --e;
  return {b, e};
}

enum class Mapping {
  RowLine,   // top and bottom edges level: v fixed per row, u along it
  Affine,    // both quads parallelograms
  Bilinear,  // the inverse solved per pixel
};

class QuadMapper {
 public:
  QuadMapper(const WarpQuad& srcQuad, const WarpQuad& dstQuad, const WarpRegion& srcRegion)
      : s_(srcQuad), q_(dstQuad), ox_(srcRegion.x), oy_(srcRegion.y) {
    const WarpPoint* c = q_.corner;
    if (c[0].y == c[1].y && c[2].y == c[3].y && c[0].y != c[3].y) {
      mapping_ = Mapping::RowLine;
    } else if (IsParallelogram(q_) && IsParallelogram(s_)) {
      mapping_ = Mapping::Affine;
    } else {
      mapping_ = Mapping::Bilinear;
    }
    BuildBilinear();
  }

  // Source points of the pixels x0 .. x0 + n - 1 of row y, region-relative.
  void Map(int x0, int y, int n, const kernels::WarpLimits& limits, int bits, int32_t* qx, int32_t* qy) const {
    const kernels::QuadWarpKernels& k = g_quadWarp();
    const double py = y;
    const WarpPoint* q = q_.corner;
    const WarpPoint* s = s_.corner;
    if (mapping_ == Mapping::RowLine) {
      const double v = (py - q[0].y) / (q[3].y - q[0].y);
      const double left = q[0].x + v * (q[3].x - q[0].x);
      const double right = q[1].x + v * (q[2].x - q[1].x);
      const double width = right - left;
      if (width != 0.0) {
        const double lx = s[0].x + v * (s[3].x - s[0].x), ly = s[0].y + v * (s[3].y - s[0].y);
        const double rx = s[1].x + v * (s[2].x - s[1].x), ry = s[1].y + v * (s[2].y - s[1].y);
        const double kx = (rx - lx) / width, ky = (ry - ly) / width;
        const double t = static_cast<double>(x0) - left;
        k.mapLine(lx + t * kx - ox_, kx, ly + t * ky - oy_, ky, n, limits, bits, qx, qy);
        return;
      }
    } else if (mapping_ == Mapping::Affine) {
      const double hx = static_cast<double>(x0) - q[0].x, hy = py - q[0].y;
      const double ex = q[1].x - q[0].x, ey = q[1].y - q[0].y;
      const double fx = q[3].x - q[0].x, fy = q[3].y - q[0].y;
      const double d = Cross(ex, ey, fx, fy);
      const double u = Cross(hx, hy, fx, fy) / d, v = Cross(ex, ey, hx, hy) / d;
      const double du = fy / d, dv = -ey / d;
      const double sex = s[1].x - s[0].x, sey = s[1].y - s[0].y;
      const double sfx = s[3].x - s[0].x, sfy = s[3].y - s[0].y;
      k.mapLine(s[0].x + u * sex + v * sfx - ox_, du * sex + dv * sfx, s[0].y + u * sey + v * sfy - oy_,
                du * sey + dv * sfy, n, limits, bits, qx, qy);
      return;
    }
    k.mapBilinear(bilinear_, x0, y, n, limits, bits, qx, qy);
  }

 private:
  void BuildBilinear() {
    const WarpPoint* q = q_.corner;
    const WarpPoint* s = s_.corner;
    kernels::WarpBilinear& m = bilinear_;
    m.ax = q[0].x;
    m.ay = q[0].y;
    m.ex = q[1].x - q[0].x;
    m.ey = q[1].y - q[0].y;
    m.fx = q[3].x - q[0].x;
    m.fy = q[3].y - q[0].y;
    m.gx = q[0].x - q[1].x + q[2].x - q[3].x;
    m.gy = q[0].y - q[1].y + q[2].y - q[3].y;
    m.a2 = Cross(m.fx, m.fy, m.gx, m.gy);
    m.fe = Cross(m.fx, m.fy, m.ex, m.ey);
    m.sx = s[0].x - ox_;
    m.sy = s[0].y - oy_;
    m.sex = s[1].x - s[0].x;
    m.sey = s[1].y - s[0].y;
    m.sfx = s[3].x - s[0].x;
    m.sfy = s[3].y - s[0].y;
    m.sgx = s[0].x - s[1].x + s[2].x - s[3].x;
    m.sgy = s[0].y - s[1].y + s[2].y - s[3].y;
    // The root that gives the quad's centre v = 1/2.
    m.sigma = 1.0;
    if (m.a2 != 0.0) {
      const double hx = 0.5 * (m.ex + m.fx) + 0.25 * m.gx, hy = 0.5 * (m.ey + m.fy) + 0.25 * m.gy;
      const double b = m.fe - Cross(hx, hy, m.gx, m.gy);
      const double c = hy * m.ex - hx * m.ey;
      const double root = std::sqrt(std::max(0.0, b * b - 4.0 * m.a2 * c));
      const double plus = (-b + root) / (2.0 * m.a2), minus = (-b - root) / (2.0 * m.a2);
      m.sigma = std::fabs(plus - 0.5) <= std::fabs(minus - 0.5) ? 1.0 : -1.0;
    }
  }

  WarpQuad s_, q_;
  int ox_, oy_;
  Mapping mapping_;
  kernels::WarpBilinear bilinear_{};
};

struct Pixels8 {
  static constexpr int kBits = kernels::kWarpBits8;
  using Value = uint8_t;
  using Weight = uint16_t;
  static Weight WeightOf(double w) { return static_cast<uint16_t>(w * 256.0 + 0.5); }
  static void Sample(const kernels::WarpSource& src, const int32_t* qx, const int32_t* qy, int n, uint8_t* dst) {
    g_quadWarp().sample8(src, qx, qy, n, dst);
  }
  static void Blend(const kernels::WarpSource& src, const int32_t* qx, const int32_t* qy, const Weight* w, int n,
                    uint8_t* dst) {
    g_quadWarp().blend8(src, qx, qy, w, n, dst);
  }
};

struct Pixels32f {
  static constexpr int kBits = kernels::kWarpBits32f;
  using Value = float;
  using Weight = float;
  static Weight WeightOf(double w) { return static_cast<float>(w); }
  static void Sample(const kernels::WarpSource& src, const int32_t* qx, const int32_t* qy, int n, float* dst) {
    g_quadWarp().sample32f(src, qx, qy, n, dst);
  }
  static void Blend(const kernels::WarpSource& src, const int32_t* qx, const int32_t* qy, const Weight* w, int n,
                    float* dst) {
    g_quadWarp().blend32f(src, qx, qy, w, n, dst);
  }
};

template <class P>
void WarpRows(const CImageBuffer& src, const WarpRegion& sr, const WarpQuad& srcQuad, CImageBuffer& dst,
              const WarpRegion& dr, const WarpQuad& dstQuad, bool smooth) {
  using Value = typename P::Value;
  const int bpp = src.bytesPerPixel;
  const kernels::WarpSource source{src.data + static_cast<ptrdiff_t>(sr.y) * src.stride +
                                       static_cast<ptrdiff_t>(sr.x) * bpp,
                                   src.stride, sr.width - 1, sr.height - 1};
  const kernels::WarpLimits limits{static_cast<double>(sr.width - 1), static_cast<double>(sr.height - 1)};
  const Edges edges(dstQuad);
  const QuadMapper mapper(srcQuad, dstQuad, sr);

  double top = dstQuad.corner[0].y, bottom = top;
  for (const WarpPoint& c : dstQuad.corner) {
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  const double reach = smooth ? 1.0 : 0.0;
  const int y0 = static_cast<int>(std::max<double>(dr.y, std::floor(top - reach)));
  const int y1 = static_cast<int>(std::min<double>(dr.y + dr.height - 1, std::ceil(bottom + reach)));
  const int lo = dr.x, hi = dr.x + dr.width;

  auto inside = [&](int x, double y) { return edges.Inside(x, y); };
  auto fringe = [&](int x, double y) { return edges.InFringe(x, y); };

  int32_t qx[kChunk], qy[kChunk];
  typename P::Weight weights[kChunk];
  for (int y = y0; y <= y1; ++y) {
    const double py = y;
    const Span in = RowSpan(edges, py, false, lo, hi, inside);
    const Span all = smooth ? RowSpan(edges, py, true, lo, hi, fringe) : in;
    if (all.Empty()) continue;
    Value* row = reinterpret_cast<Value*>(kernels::Row(dst, y));
    for (int start = all.begin; start < all.end; start += kChunk) {
      const int n = std::min(kChunk, all.end - start);
      mapper.Map(start, y, n, limits, P::kBits, qx, qy);
      const int end = start + n;
      const int inBegin = std::clamp(in.begin, start, end), inEnd = std::clamp(in.end, inBegin, end);
      if (in.Empty()) {
        // No pixel of this row inside: all of it is fringe.
        for (int x = start; x < end; ++x) weights[x - start] = P::WeightOf(edges.Weight(x, py));
        P::Blend(source, qx, qy, weights, n, row + 4 * static_cast<ptrdiff_t>(start));
        continue;
      }
      if (inEnd > inBegin) {
        P::Sample(source, qx + (inBegin - start), qy + (inBegin - start), inEnd - inBegin,
                  row + 4 * static_cast<ptrdiff_t>(inBegin));
      }
      for (const Span side : {Span{start, inBegin}, Span{inEnd, end}}) {
        if (side.Empty()) continue;
        for (int x = side.begin; x < side.end; ++x) weights[x - side.begin] = P::WeightOf(edges.Weight(x, py));
        P::Blend(source, qx + (side.begin - start), qy + (side.begin - start), weights, side.end - side.begin,
                 row + 4 * static_cast<ptrdiff_t>(side.begin));
      }
    }
  }
}

}  // namespace

WarpStatus CheckWarpQuad(const WarpQuad& quad) {
  return FiniteCorners(quad) && StrictlyConvex(quad) ? WarpStatus::Ok : WarpStatus::DegenerateQuad;
}

bool WarpQuadRowSpan(const WarpQuad& quad, int y, int lo, int hi, int* begin, int* end) {
  *begin = *end = lo;
  if (hi <= lo || CheckWarpQuad(quad) != WarpStatus::Ok) return false;
  const Edges edges(quad);
  const Span span = RowSpan(edges, y, false, lo, hi, [&](int x, double py) { return edges.Inside(x, py); });
  if (span.Empty()) return false;
  *begin = span.begin;
  *end = span.end;
  return true;
}

WarpStatus WarpBilinearQuad(const CImageBuffer& src, const WarpRegion& srcRegion, const WarpQuad& srcQuad,
                            CImageBuffer& dst, const WarpRegion& dstRegion, const WarpQuad& dstQuad,
                            uint32_t interpolation) {
  if (!src.data || !dst.data) return WarpStatus::NullImage;
  const bool bytes = kernels::IsByte4(src) && kernels::IsByte4(dst);
  const bool floats = kernels::IsFloat4(src) && kernels::IsFloat4(dst);
  if (!bytes && !floats) return WarpStatus::BadLayout;
  if ((interpolation & ~static_cast<uint32_t>(WarpSmoothEdge)) != WarpLinear) return WarpStatus::BadInterpolation;
  if (!RegionFits(srcRegion, src) || !RegionFits(dstRegion, dst)) return WarpStatus::BadRegion;
  if (CheckWarpQuad(srcQuad) != WarpStatus::Ok || CheckWarpQuad(dstQuad) != WarpStatus::Ok) {
    return WarpStatus::DegenerateQuad;
  }
  const bool smooth = (interpolation & WarpSmoothEdge) != 0;
  if (bytes) {
    WarpRows<Pixels8>(src, srcRegion, srcQuad, dst, dstRegion, dstQuad, smooth);
  } else {
    WarpRows<Pixels32f>(src, srcRegion, srcQuad, dst, dstRegion, dstQuad, smooth);
  }
  return WarpStatus::Ok;
}
