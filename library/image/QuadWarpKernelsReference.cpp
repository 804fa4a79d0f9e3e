// Reference kernels of the bilinear quad warp: one pixel at a time, as the
// warp describes them.
#include <cmath>

#include "QuadWarpKernels.h"

namespace kernels {
namespace {

// Clamped to [0, limit] (NaN gives 0), then fixed point.
int32_t ToFixed(double v, double limit, double scale) {
  v = v > 0.0 ? v : 0.0;
  v = v < limit ? v : limit;
  return static_cast<int32_t>(v * scale + 0.5);
}

void MapLine(double x0, double dx, double y0, double dy, int n, const WarpLimits& limits, int bits, int32_t* qx,
             int32_t* qy) {
  const double scale = static_cast<double>(1 << bits);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    qx[i] = ToFixed(x0 + t * dx, limits.maxX, scale);
    qy[i] = ToFixed(y0 + t * dy, limits.maxY, scale);
  }
}

// Solves Q(u, v) = p for the pixel's point, then takes S(u, v).
void MapBilinear(const WarpBilinear& m, int x0, int y, int n, const WarpLimits& limits, int bits, int32_t* qx,
                 int32_t* qy) {
  const double scale = static_cast<double>(1 << bits);
  const double hy = static_cast<double>(y) - m.ay;
  for (int i = 0; i < n; ++i) {
    const double hx = static_cast<double>(x0 + i) - m.ax;
    // a2 v^2 + b v + c = 0, from crossing h = u (e + v g) + v f with e + v g.
    const double b = m.fe - (hx * m.gy - hy * m.gx);
    const double c = hy * m.ex - hx * m.ey;
    double v;
    if (m.a2 == 0.0) {
      v = -c / b;
    } else {
      double disc = b * b - 4.0 * m.a2 * c;
      disc = disc > 0.0 ? disc : 0.0;
      const double root = m.sigma * std::sqrt(disc);
      // The form of the same root that does not cancel.
      const bool cancels = m.sigma > 0.0 ? b > 0.0 : b < 0.0;
      v = cancels ? (2.0 * c) / (-b - root) : (-b + root) / (2.0 * m.a2);
    }
    const double mx = m.ex + v * m.gx;
    const double my = m.ey + v * m.gy;
    const double rx = hx - v * m.fx;
    const double ry = hy - v * m.fy;
    const double u = (rx * mx + ry * my) / (mx * mx + my * my);
    const double uv = u * v;
    qx[i] = ToFixed(m.sx + u * m.sex + v * m.sfx + uv * m.sgx, limits.maxX, scale);
    qy[i] = ToFixed(m.sy + u * m.sey + v * m.sfy + uv * m.sgy, limits.maxY, scale);
  }
}

// The four neighbours of a point; the last column and row repeat
// themselves.
struct Neighbours {
  const uint8_t* p00;
  const uint8_t* p01;
  const uint8_t* p10;
  const uint8_t* p11;
};

Neighbours NeighboursOf(const WarpSource& src, int32_t ix, int32_t iy, int bytesPerPixel) {
  const int32_t x1 = ix < src.maxX ? ix + 1 : ix;
  const int32_t y1 = iy < src.maxY ? iy + 1 : iy;
  const uint8_t* row0 = src.origin + static_cast<ptrdiff_t>(iy) * src.stride;
  const uint8_t* row1 = src.origin + static_cast<ptrdiff_t>(y1) * src.stride;
  return {row0 + static_cast<ptrdiff_t>(ix) * bytesPerPixel, row0 + static_cast<ptrdiff_t>(x1) * bytesPerPixel,
          row1 + static_cast<ptrdiff_t>(ix) * bytesPerPixel, row1 + static_cast<ptrdiff_t>(x1) * bytesPerPixel};
}

constexpr int32_t kOne8 = 1 << kWarpBits8;
constexpr int32_t kMask8 = kOne8 - 1;
constexpr int32_t kMask32f = (1 << kWarpBits32f) - 1;
constexpr float kFraction32f = 1.0f / static_cast<float>(1 << kWarpBits32f);

// Channel c of the bilinear sample: rows weighed in 64ths, then columns.
inline uint32_t Bilinear8(const Neighbours& p, int c, int32_t a, int32_t b) {
  const uint32_t top = p.p00[c] * static_cast<uint32_t>(kOne8 - a) + p.p01[c] * static_cast<uint32_t>(a);
  const uint32_t bottom = p.p10[c] * static_cast<uint32_t>(kOne8 - a) + p.p11[c] * static_cast<uint32_t>(a);
  return (top * static_cast<uint32_t>(kOne8 - b) + bottom * static_cast<uint32_t>(b) + 2048u) >> 12;
}

void Sample8(const WarpSource& src, const int32_t* qx, const int32_t* qy, int n, uint8_t* dst) {
  for (int i = 0; i < n; ++i) {
    const Neighbours p = NeighboursOf(src, qx[i] >> kWarpBits8, qy[i] >> kWarpBits8, 4);
    const int32_t a = qx[i] & kMask8, b = qy[i] & kMask8;
    for (int c = 0; c < 4; ++c) dst[4 * i + c] = static_cast<uint8_t>(Bilinear8(p, c, a, b));
  }
}

void Blend8(const WarpSource& src, const int32_t* qx, const int32_t* qy, const uint16_t* weights, int n,
            uint8_t* dst) {
  for (int i = 0; i < n; ++i) {
    const Neighbours p = NeighboursOf(src, qx[i] >> kWarpBits8, qy[i] >> kWarpBits8, 4);
    const int32_t a = qx[i] & kMask8, b = qy[i] & kMask8;
    const uint32_t w = weights[i];
    for (int c = 0; c < 4; ++c) {
      const uint32_t v = Bilinear8(p, c, a, b);
      dst[4 * i + c] = static_cast<uint8_t>((v * w + dst[4 * i + c] * (256u - w) + 128u) >> 8);
    }
  }
}

inline float Channel(const uint8_t* pixel, int c) { return reinterpret_cast<const float*>(pixel)[c]; }

inline float Bilinear32f(const Neighbours& p, int c, float a, float b) {
  const float p00 = Channel(p.p00, c), p01 = Channel(p.p01, c);
  const float p10 = Channel(p.p10, c), p11 = Channel(p.p11, c);
  const float top = p00 + (p01 - p00) * a;
  const float bottom = p10 + (p11 - p10) * a;
  return top + (bottom - top) * b;
}

void Sample32f(const WarpSource& src, const int32_t* qx, const int32_t* qy, int n, float* dst) {
  for (int i = 0; i < n; ++i) {
    const Neighbours p = NeighboursOf(src, qx[i] >> kWarpBits32f, qy[i] >> kWarpBits32f, 16);
    const float a = static_cast<float>(qx[i] & kMask32f) * kFraction32f;
    const float b = static_cast<float>(qy[i] & kMask32f) * kFraction32f;
    for (int c = 0; c < 4; ++c) dst[4 * i + c] = Bilinear32f(p, c, a, b);
  }
}

void Blend32f(const WarpSource& src, const int32_t* qx, const int32_t* qy, const float* weights, int n, float* dst) {
  for (int i = 0; i < n; ++i) {
    const Neighbours p = NeighboursOf(src, qx[i] >> kWarpBits32f, qy[i] >> kWarpBits32f, 16);
    const float a = static_cast<float>(qx[i] & kMask32f) * kFraction32f;
    const float b = static_cast<float>(qy[i] & kMask32f) * kFraction32f;
    for (int c = 0; c < 4; ++c) {
      const float d = dst[4 * i + c];
      dst[4 * i + c] = d + (Bilinear32f(p, c, a, b) - d) * weights[i];
    }
  }
}

}  // namespace

const QuadWarpKernels kQuadWarpReference = {MapLine, MapBilinear, Sample8, Blend8, Sample32f, Blend32f};

}  // namespace kernels
