// Row kernels of the bilinear quad warp: one table per instruction-set
// level. The reference table (QuadWarpKernelsReference.cpp) reads like the
// warp's description; faster tables must match it byte for byte.
//
// A warp row is two steps: the source point of every destination pixel
// (mapLine where the points lie on a line, mapBilinear where the quad's
// inverse must be solved per pixel), then the samples at those points
// (written, or blended over the destination near the quad's edges).
// Source points are relative to the sampled region's first pixel and in
// fixed point: trunc(v * 2^bits + 0.5) after clamping v to the region.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"

namespace kernels {

// Fraction bits of the source points: 8-bit samples weigh their four
// neighbours in 64ths (weights that fit byte multiplies), float samples in
// 4096ths.
inline constexpr int kWarpBits8 = 6;
inline constexpr int kWarpBits32f = 12;

// The region's last column and row; points are clamped to [0, maxX] x
// [0, maxY].
struct WarpLimits {
  double maxX;
  double maxY;
};

// The inverse of Q(u, v) = a + u e + v f + u v g (the destination quad) and
// the source point S(u, v) = s + u se + v sf + u v sg, both relative to
// where the kernels count from. `a2` is the quadratic's coefficient
// cross(f, g): 0 makes the equation for v linear; otherwise `sigma` (+1 or
// -1) names the root that lies inside the quad.
struct WarpBilinear {
  double ax, ay, ex, ey, fx, fy, gx, gy;
  double a2, fe;  // cross(f, g) and cross(f, e)
  double sigma;
  double sx, sy, sex, sey, sfx, sfy, sgx, sgy;
};

// The sampled region: its first pixel, the row step in bytes and its last
// column and row.
struct WarpSource {
  const uint8_t* origin;
  ptrdiff_t stride;
  int32_t maxX;
  int32_t maxY;
};

struct QuadWarpKernels {
  // Points i = 0..n-1: (x0 + i dx, y0 + i dy).
  void (*mapLine)(double x0, double dx, double y0, double dy, int n, const WarpLimits& limits, int bits, int32_t* qx,
                  int32_t* qy);
  // Points of the pixels (x0 + i, y), i = 0..n-1, through the inverse.
  void (*mapBilinear)(const WarpBilinear& m, int x0, int y, int n, const WarpLimits& limits, int bits, int32_t* qx,
                      int32_t* qy);
  // Four-channel bytes at n points (kWarpBits8) into dst, 4 bytes a pixel.
  void (*sample8)(const WarpSource& src, const int32_t* qx, const int32_t* qy, int n, uint8_t* dst);
  // The same blended over dst by weights 0..256:
  // (sample W + dst (256 - W) + 128) >> 8.
  void (*blend8)(const WarpSource& src, const int32_t* qx, const int32_t* qy, const uint16_t* weights, int n,
                 uint8_t* dst);
  // Four-channel floats at n points (kWarpBits32f) into dst.
  void (*sample32f)(const WarpSource& src, const int32_t* qx, const int32_t* qy, int n, float* dst);
  // The same blended over dst: dst + (sample - dst) w.
  void (*blend32f)(const WarpSource& src, const int32_t* qx, const int32_t* qy, const float* weights, int n,
                   float* dst);
};

extern const QuadWarpKernels kQuadWarpReference;
extern const QuadWarpKernels kQuadWarpAvx2;

// The family the warp operation calls through (QuadWarpOps.cpp).
extern KernelFamily<QuadWarpKernels> g_quadWarp;

}  // namespace kernels
