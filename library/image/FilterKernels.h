// The filter kernel family: what each kernel of the filter operations is
// given (a job) and the table of them. The reference table
// (FilterKernelsReference.cpp) follows the formulas directly; the SSE4.1
// and AVX2 tables (running sums, cached rows) give the same bytes and
// floats exactly.
#pragma once

#include <cstdint>

#include "KernelFamily.h"

// How a filter rounds an 8-bit sum: divided and rounded to nearest with
// ties to even (the alpha-last and one-channel paths), or divided with
// truncation toward zero (the alpha-first paths; divisor 0 divides nothing).
enum class Rounding { NearestEven, Truncate };

// Longest kernel the fast line filters and blurs take; longer ones go to
// the reference kernels.
inline constexpr int kMaxLineTaps = 1024;

// Where each destination column or row samples its source: four source
// indices clamped into the source, the same four as a run starting at
// `start` in a row padded by two repeated pixels on the left and three on
// the right, and the four weights.
struct ResizeAxis {
  int32_t* taps;   // 4 per destination index
  int32_t* start;  // 1 per destination index
  float* weights;  // 4 per destination index
};

// A cubic resize of a whole rectangle: for every destination value,
// sum over r of wy[r] * (sum over k of wx[k] * src(tx[k], ty[r])), the
// inner sums added in k order and the outer ones in r order, 8-bit results
// rounded to nearest (ties to even) and saturated.
struct ResizeJob {
  int channels;  // 1 or 4
  bool isFloat;
  int srcWidth, srcHeight, dstWidth, dstHeight;
  const uint8_t* src;  // first pixel of the source rectangle
  intptr_t srcStride;
  uint8_t* dst;  // first pixel of the destination rectangle
  intptr_t dstStride;
  ResizeAxis x, y;
  // Room for a padded source row and four resampled rows.
  void* work;
};

// Bytes of work memory a resize job of this shape needs.
constexpr int64_t ResizeWorkBytes(int channels, int srcWidth, int dstWidth) {
  const int64_t padded = (static_cast<int64_t>(srcWidth) + 5) * channels * static_cast<int64_t>(sizeof(float));
  const int64_t row = (static_cast<int64_t>(dstWidth) * channels + 7) / 8 * 8 * static_cast<int64_t>(sizeof(float));
  return (padded + 31) / 32 * 32 + 4 * row;
}

// One pass of a one-dimensional filter. Output line l (a row), value v
// (channel v % channels of pixel v / channels):
//   sum over i = 0..n-1 of c[i] * in(l, i)[v], added in that order,
// where in(l, i) = src + (l + i) * srcStride for a vertical pass and
// src + l * srcStride + i * channels values for a horizontal one: the taps
// run in increasing source position. 8-bit sums are divided and rounded by
// `rounding`, then saturated; float sums are stored as they are.
template <typename T, typename K>
struct LineJob {
  bool vertical;
  const T* src;  // input of line 0, tap 0, value 0
  intptr_t srcStride;
  const K* c;
  int n;
  int lines;
  int pixels;    // per line
  int channels;  // 1 or 4
  T* dst;        // output of line 0, value 0
  intptr_t dstStride;
  int divisor;
  Rounding rounding;
  // Four-channel jobs: the alpha of output pixel p on line l comes from
  // alphaSrc + l * alphaStride (pixel p, channel alphaChannel) and lands in
  // channel alphaChannel; null leaves the alpha channel as it is.
  const T* alphaSrc;
  intptr_t alphaStride;
  int alphaChannel;
  void* scratch;  // LineScratchBytes(job) bytes
};
using LineJob8 = LineJob<uint8_t, int32_t>;
using LineJobF = LineJob<float, float>;

template <typename T, typename K>
constexpr int64_t LineScratchBytes(const LineJob<T, K>& job) {
  const int64_t values = static_cast<int64_t>(job.pixels + job.n + 2) * job.channels + 16;
  return 5 * values * static_cast<int64_t>(sizeof(int64_t));
}

// The separable blur of a width x height source with the edge rule
// S(x, y) = src(clamp(x, lx, hx), clamp(y, ly, hy)). The vertical pass
//   C(x, y) = sum_i cy[i] * S(x, y + by - ny + 1 + i)
// is needed for lx <= x <= hx and ly <= y <= hy only; the horizontal pass
//   R(x, y) = sum_i cx[i] * C(clamp(x + bx - nx + 1 + i, lx, hx), clamp(y, ly, hy))
// gives the destination's channels. Sums are added in increasing i and
// rounded like a LineJob's. The destination's alpha takes the source's
// alpha; with `reverse` the other three channels are stored in reverse order.
// Source and destination do not overlap.
template <typename T, typename K>
struct BlurJob {
  const T* src;
  intptr_t srcStride;
  int width, height, channels;
  int lx, hx, ly, hy;
  const K* cx;
  int nx, bx, divisorX;
  const K* cy;
  int ny, by, divisorY;
  Rounding rounding;
  T* dst;
  intptr_t dstStride;
  int srcAlpha, dstAlpha;  // -1 for one-channel images
  bool reverse;            // the destination takes the channels in reverse order
  void* scratch;           // BlurScratchBytes(job) bytes
};
using BlurJob8 = BlurJob<uint8_t, int32_t>;
using BlurJobF = BlurJob<float, float>;

template <typename T, typename K>
constexpr int64_t BlurScratchBytes(const BlurJob<T, K>& job) {
  const int64_t row = static_cast<int64_t>(job.width + job.nx + job.ny + 16) * job.channels;
  return 6 * row * static_cast<int64_t>(sizeof(int64_t));
}

// dst(x, y) = sum over j, i of k[3j + i] * src(x + 2 - i, y + 2 - j), added
// with j outer and i inner; 8-bit sums of 255 or more give 255, of 0.5 or
// less 0, else trunc(v + 0.5).
template <typename T>
struct Filter3x3Job {
  const T* src;
  intptr_t srcStride;
  T* dst;
  intptr_t dstStride;
  int width, height;  // of the output
  int channels;
  const float* k;
  // (width + 2) * channels * 3 + 64 floats.
  float* scratch;
};

// The 3 x 3 of a picture framed by its own edge pixels, without the frame:
// for the width x height picture,
//   dst(x, y) = sum over j, i of k[3j + i] * src(clamp(x + 1 - i), clamp(y + 1 - j)),
// added and rounded as a Filter3x3Job's; with alpha >= 0 that channel takes
// src(x, y)'s instead.
template <typename T>
struct Filter3x3EdgeJob {
  const T* src;
  intptr_t srcStride;
  T* dst;
  intptr_t dstStride;
  int width, height;
  int channels;
  const float* k;
  int alpha;
  // Three rows of (width + 2) * channels floats, rowStride floats apart.
  float* rows;
  intptr_t rowStride;
};

// Bytes of scratch a 3 x 3 job with this output width needs.
constexpr int64_t Filter3x3ScratchBytes(int width, int channels) {
  return ((static_cast<int64_t>(width) + 2) * channels * 3 + 64) * static_cast<int64_t>(sizeof(float));
}

// One row of the unsharp mix of four-channel bytes, `count` bytes:
//   out = clamp(s + lift[s] - lift[b]) to 0..255,
// except the bytes of channel `alpha` (byte index % 4), which take s. The
// same lift as a step, lift[i] = whole * i + ((i * fraction) >> 16), for
// kernels that compute it rather than look it up.
struct UnsharpRow8 {
  const uint8_t* s;
  const uint8_t* b;
  uint8_t* out;
  int count;
  const int32_t* lift;  // 256 entries, 0..510
  int whole;            // 0..2
  uint16_t fraction;
  int alpha;
};

struct FilterKernels {
  void (*resize)(const ResizeJob& job);
  void (*lines8)(const LineJob8& job);
  void (*linesF)(const LineJobF& job);
  void (*blur8)(const BlurJob8& job);
  void (*blurF)(const BlurJobF& job);
  void (*filter3x3_8)(const Filter3x3Job<uint8_t>& job);
  void (*filter3x3F)(const Filter3x3Job<float>& job);
  void (*filter3x3Edges8)(const Filter3x3EdgeJob<uint8_t>& job);
  void (*filter3x3EdgesF)(const Filter3x3EdgeJob<float>& job);
  void (*unsharp8)(const UnsharpRow8& row);
};

extern const FilterKernels kFilterReference;
extern const FilterKernels kFilterSse41;
extern const FilterKernels kFilterAvx2;

// The filter operations call their kernels through this family.
extern KernelFamily<FilterKernels> g_filter;
