// The AVX2 quad-warp table. Each kernel gives the reference kernel's
// results bit for bit: the same double operations in the same order (no
// fused multiply-add) for the source points, the same integer formulas for
// the byte samples, and the reference kernels for row tails and for what
// is rare (the edge blends, sources too large for 32-bit offsets).
#include <immintrin.h>

#include <cstdint>

#include "QuadWarpKernels.h"

namespace {

using kernels::kQuadWarpReference;
using kernels::kWarpBits8;
using kernels::WarpBilinear;
using kernels::WarpLimits;
using kernels::WarpSource;

// ---- source points ----

// As the reference's: clamped to [0, limit] (NaN gives 0), then fixed point.
inline int32_t ToFixed(double v, double limit, double scale) {
  v = v > 0.0 ? v : 0.0;
  v = v < limit ? v : limit;
  return static_cast<int32_t>(v * scale + 0.5);
}

// Four points clamped (NaN gives 0) and in fixed point, as ToFixed does.
inline __m128i ToFixed4(__m256d v, __m256d limit, __m256d scale) {
  v = _mm256_max_pd(v, _mm256_setzero_pd());
  v = _mm256_min_pd(v, limit);
  return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(v, scale), _mm256_set1_pd(0.5)));
}

void MapLine(double x0, double dx, double y0, double dy, int n, const WarpLimits& limits, int bits, int32_t* qx,
             int32_t* qy) {
  const __m256d scale = _mm256_set1_pd(static_cast<double>(1 << bits));
  const __m256d maxX = _mm256_set1_pd(limits.maxX), maxY = _mm256_set1_pd(limits.maxY);
  const __m256d vx0 = _mm256_set1_pd(x0), vdx = _mm256_set1_pd(dx);
  const __m256d vy0 = _mm256_set1_pd(y0), vdy = _mm256_set1_pd(dy);
  __m256d t = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
  const __m256d four = _mm256_set1_pd(4.0);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i x = ToFixed4(_mm256_add_pd(vx0, _mm256_mul_pd(t, vdx)), maxX, scale);
    const __m128i y = ToFixed4(_mm256_add_pd(vy0, _mm256_mul_pd(t, vdy)), maxY, scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(qx + i), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(qy + i), y);
    t = _mm256_add_pd(t, four);
  }
  for (; i < n; ++i) {
    const double t = static_cast<double>(i);
    qx[i] = ToFixed(x0 + t * dx, limits.maxX, static_cast<double>(1 << bits));
    qy[i] = ToFixed(y0 + t * dy, limits.maxY, static_cast<double>(1 << bits));
  }
}

// The reference's per-pixel solution, four pixels at a time.
void MapBilinear(const WarpBilinear& m, int x0, int y, int n, const WarpLimits& limits, int bits, int32_t* qx,
                 int32_t* qy) {
  const __m256d scale = _mm256_set1_pd(static_cast<double>(1 << bits));
  const __m256d maxX = _mm256_set1_pd(limits.maxX), maxY = _mm256_set1_pd(limits.maxY);
  const __m256d hy = _mm256_set1_pd(static_cast<double>(y) - m.ay);
  const __m256d ax = _mm256_set1_pd(m.ax);
  const __m256d ex = _mm256_set1_pd(m.ex), ey = _mm256_set1_pd(m.ey);
  const __m256d fx = _mm256_set1_pd(m.fx), fy = _mm256_set1_pd(m.fy);
  const __m256d gx = _mm256_set1_pd(m.gx), gy = _mm256_set1_pd(m.gy);
  const __m256d fe = _mm256_set1_pd(m.fe);
  const __m256d fourA2 = _mm256_set1_pd(4.0 * m.a2), twoA2 = _mm256_set1_pd(2.0 * m.a2);
  const __m256d sigma = _mm256_set1_pd(m.sigma), two = _mm256_set1_pd(2.0);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d sx = _mm256_set1_pd(m.sx), sy = _mm256_set1_pd(m.sy);
  const __m256d sex = _mm256_set1_pd(m.sex), sey = _mm256_set1_pd(m.sey);
  const __m256d sfx = _mm256_set1_pd(m.sfx), sfy = _mm256_set1_pd(m.sfy);
  const __m256d sgx = _mm256_set1_pd(m.sgx), sgy = _mm256_set1_pd(m.sgy);
  const bool linear = m.a2 == 0.0;
  const bool positive = m.sigma > 0.0;
  __m256d px = _mm256_setr_pd(x0, x0 + 1.0, x0 + 2.0, x0 + 3.0);
  const __m256d four = _mm256_set1_pd(4.0);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d hx = _mm256_sub_pd(px, ax);
    const __m256d b = _mm256_sub_pd(fe, _mm256_sub_pd(_mm256_mul_pd(hx, gy), _mm256_mul_pd(hy, gx)));
    const __m256d c = _mm256_sub_pd(_mm256_mul_pd(hy, ex), _mm256_mul_pd(hx, ey));
    const __m256d minusB = _mm256_sub_pd(zero, b);
    __m256d v;
    if (linear) {
      v = _mm256_div_pd(_mm256_sub_pd(zero, c), b);
    } else {
      __m256d disc = _mm256_sub_pd(_mm256_mul_pd(b, b), _mm256_mul_pd(fourA2, c));
      disc = _mm256_max_pd(disc, zero);
      const __m256d root = _mm256_mul_pd(sigma, _mm256_sqrt_pd(disc));
      const __m256d cancels = positive ? _mm256_cmp_pd(b, zero, _CMP_GT_OQ) : _mm256_cmp_pd(b, zero, _CMP_LT_OQ);
      const __m256d num = _mm256_blendv_pd(_mm256_add_pd(minusB, root), _mm256_mul_pd(two, c), cancels);
      const __m256d den = _mm256_blendv_pd(twoA2, _mm256_sub_pd(minusB, root), cancels);
      v = _mm256_div_pd(num, den);
    }
    const __m256d mx = _mm256_add_pd(ex, _mm256_mul_pd(v, gx));
    const __m256d my = _mm256_add_pd(ey, _mm256_mul_pd(v, gy));
    const __m256d rx = _mm256_sub_pd(hx, _mm256_mul_pd(v, fx));
    const __m256d ry = _mm256_sub_pd(hy, _mm256_mul_pd(v, fy));
    const __m256d u = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(rx, mx), _mm256_mul_pd(ry, my)),
                                    _mm256_add_pd(_mm256_mul_pd(mx, mx), _mm256_mul_pd(my, my)));
    const __m256d uv = _mm256_mul_pd(u, v);
    const __m256d px2 = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(sx, _mm256_mul_pd(u, sex)), _mm256_mul_pd(v, sfx)), _mm256_mul_pd(uv, sgx));
    const __m256d py2 = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(sy, _mm256_mul_pd(u, sey)), _mm256_mul_pd(v, sfy)), _mm256_mul_pd(uv, sgy));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(qx + i), ToFixed4(px2, maxX, scale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(qy + i), ToFixed4(py2, maxY, scale));
    px = _mm256_add_pd(px, four);
  }
  if (i < n) kQuadWarpReference.mapBilinear(m, x0 + i, y, n - i, limits, bits, qx + i, qy + i);
}

// ---- byte samples ----

// Byte offsets of every neighbour fit 32 bits.
inline bool OffsetsFit(const WarpSource& src) {
  const int64_t last = static_cast<int64_t>(src.maxY) * src.stride + static_cast<int64_t>(src.maxX) * 4 + 4;
  return src.stride > 0 && last < INT32_MAX;
}

void Sample8(const WarpSource& src, const int32_t* qx, const int32_t* qy, int n, uint8_t* dst) {
  if (!OffsetsFit(src)) {
    kQuadWarpReference.sample8(src, qx, qy, n, dst);
    return;
  }
  const int* base = reinterpret_cast<const int*>(src.origin);
  const __m256i mask = _mm256_set1_epi32((1 << kWarpBits8) - 1);
  const __m256i one = _mm256_set1_epi32(1 << kWarpBits8);
  const __m256i maxX = _mm256_set1_epi32(src.maxX), maxY = _mm256_set1_epi32(src.maxY);
  const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(src.stride));
  const __m256i four = _mm256_set1_epi32(4);
  const __m256i round = _mm256_set1_epi32(2048);
  const __m256i pairWords = _mm256_set1_epi32(0x00010001);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i vx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qx + i));
    const __m256i vy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qy + i));
    const __m256i ix = _mm256_srai_epi32(vx, kWarpBits8), iy = _mm256_srai_epi32(vy, kWarpBits8);
    const __m256i a = _mm256_and_si256(vx, mask), b = _mm256_and_si256(vy, mask);
    // The last column and row repeat themselves.
    const __m256i stepX = _mm256_and_si256(_mm256_cmpgt_epi32(maxX, ix), four);
    const __m256i stepY = _mm256_and_si256(_mm256_cmpgt_epi32(maxY, iy), stride);
    const __m256i o00 = _mm256_add_epi32(_mm256_mullo_epi32(iy, stride), _mm256_slli_epi32(ix, 2));
    const __m256i o01 = _mm256_add_epi32(o00, stepX);
    const __m256i o10 = _mm256_add_epi32(o00, stepY);
    const __m256i o11 = _mm256_add_epi32(o10, stepX);
    const __m256i p00 = _mm256_i32gather_epi32(base, o00, 1);
    const __m256i p01 = _mm256_i32gather_epi32(base, o01, 1);
    const __m256i p10 = _mm256_i32gather_epi32(base, o10, 1);
    const __m256i p11 = _mm256_i32gather_epi32(base, o11, 1);

    // Column weights (64 - a, a) as byte pairs, repeated for the four
    // channels of each pixel; row weights (64 - b, b) as word pairs.
    const __m256i wx = _mm256_mullo_epi32(_mm256_or_si256(_mm256_sub_epi32(one, a), _mm256_slli_epi32(a, 8)),
                                          pairWords);
    const __m256i wy = _mm256_or_si256(_mm256_sub_epi32(one, b), _mm256_slli_epi32(b, 16));
    const __m256i wxLo = _mm256_unpacklo_epi32(wx, wx), wxHi = _mm256_unpackhi_epi32(wx, wx);

    // Pixels 0 1 | 4 5 and 2 3 | 6 7 of each row pair, channel by channel.
    const __m256i topLo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(p00, p01), wxLo);
    const __m256i topHi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(p00, p01), wxHi);
    const __m256i botLo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(p10, p11), wxLo);
    const __m256i botHi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(p10, p11), wxHi);

    auto rows = [&](__m256i top, __m256i bottom, __m256i weights) {
      return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), weights), round),
                               12);
    };
    auto rowsHi = [&](__m256i top, __m256i bottom, __m256i weights) {
      return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(top, bottom), weights), round),
                               12);
    };
    const __m256i r0 = rows(topLo, botLo, _mm256_shuffle_epi32(wy, 0x00));    // pixels 0 | 4
    const __m256i r1 = rowsHi(topLo, botLo, _mm256_shuffle_epi32(wy, 0x55));  // pixels 1 | 5
    const __m256i r2 = rows(topHi, botHi, _mm256_shuffle_epi32(wy, 0xAA));    // pixels 2 | 6
    const __m256i r3 = rowsHi(topHi, botHi, _mm256_shuffle_epi32(wy, 0xFF));  // pixels 3 | 7
    const __m256i out = _mm256_packus_epi16(_mm256_packs_epi32(r0, r1), _mm256_packs_epi32(r2, r3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), out);
  }
  if (i < n) kQuadWarpReference.sample8(src, qx + i, qy + i, n - i, dst + 4 * i);
}

void Blend8(const WarpSource& src, const int32_t* qx, const int32_t* qy, const uint16_t* weights, int n,
            uint8_t* dst) {
  kQuadWarpReference.blend8(src, qx, qy, weights, n, dst);
}

// ---- float samples ----

void Sample32f(const WarpSource& src, const int32_t* qx, const int32_t* qy, int n, float* dst) {
  kQuadWarpReference.sample32f(src, qx, qy, n, dst);
}

void Blend32f(const WarpSource& src, const int32_t* qx, const int32_t* qy, const float* weights, int n, float* dst) {
  kQuadWarpReference.blend32f(src, qx, qy, weights, n, dst);
}

}  // namespace

namespace kernels {
const QuadWarpKernels kQuadWarpAvx2 = {MapLine, MapBilinear, Sample8, Blend8, Sample32f, Blend32f};
}  // namespace kernels
