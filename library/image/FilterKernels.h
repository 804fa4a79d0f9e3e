// Kernels of the filter operations. The reference kernels follow the
// operations' formulas directly; faster ones must give identical results
// and are chosen once at load (tests swap tables to compare them).
#pragma once

#include <cmath>
#include <cstdint>

#include "FilterOps.h"
#include "KernelLevel.h"

// Byte saturation of a float; NaN gives 0.
inline float SaturateByteFloat(float v) {
  v = v > 0.0f ? v : 0.0f;
  return v < 255.0f ? v : 255.0f;
}
// Nearest integer (ties to even), saturated to a byte.
inline uint8_t RoundFloatToByte(float v) { return static_cast<uint8_t>(std::nearbyint(SaturateByteFloat(v))); }

inline uint8_t SaturateByteInt(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Where each destination column or row samples its source: four source
// indices clamped into the source, the same four as a run starting at
// `start` in a row padded by two repeated pixels on the left and three on
// the right, and the four weights.
struct ResizeAxis {
  int32_t* taps;   // 4 per destination index
  int32_t* start;  // 1 per destination index
  float* weights;  // 4 per destination index
};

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

// Bytes of work memory a job of this shape needs.
int64_t ResizeWorkBytes(int channels, int srcWidth, int dstWidth);

// How a filter rounds an 8-bit sum: divided and rounded to nearest with
// ties to even (the alpha-last and one-channel paths), or divided with
// truncation toward zero (the alpha-first paths; divisor 0 divides nothing).
enum class Rounding { NearestEven, Truncate };

// The exact integer rule of a filter's 8-bit result.
inline uint8_t RoundSum8(int64_t sum, int64_t divisor, Rounding rounding) {
  if (rounding == Rounding::Truncate) return SaturateByteInt(divisor == 0 ? sum : sum / divisor);
  if (divisor == 1) return SaturateByteInt(sum);
  if (divisor < 0) sum = -sum, divisor = -divisor;
  int64_t q = sum / divisor, r = sum % divisor;
  if (r < 0) q -= 1, r += divisor;
  if (2 * r > divisor || (2 * r == divisor && (q & 1) != 0)) q += 1;
  return SaturateByteInt(q);
}

// Longest kernel the fast line filters take; longer ones go to the
// reference kernels.
inline constexpr int kMaxLineTaps = 1024;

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
int64_t LineScratchBytes(const LineJob<T, K>& job) {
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
int64_t BlurScratchBytes(const BlurJob<T, K>& job) {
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
  float* scratch;  // width * channels floats
};

struct FilterKernelTable {
  // A whole cubic resize.
  void (*resize)(const ResizeJob& job);
  void (*lines8)(const LineJob8& job);
  void (*linesF)(const LineJobF& job);
  void (*blur8)(const BlurJob8& job);
  void (*blurF)(const BlurJobF& job);
  void (*filter3x3_8)(const Filter3x3Job<uint8_t>& job);
  void (*filter3x3F)(const Filter3x3Job<float>& job);
};

extern FilterKernelTable g_filterKernels;

FilterKernelTable ReferenceFilterKernels();
FilterKernelTable FilterKernelsFor(KernelLevel level);

// The inner loops the fast filter algorithms are built from; the plain set
// is portable C++, the AVX2 set replaces what it speeds up.
struct FilterInnerKernels {
  // out[v] = sum_i c[i] * taps[i][v] for v < count.
  void (*sums8)(const uint8_t* const* taps, const int32_t* c, int n, int count, int32_t* out);
  void (*sumsF)(const float* const* taps, const float* c, int n, int count, float* out);
  // d[v] += sum_m e[m] * taps[m][v]; t[v] += d[v].
  void (*running8)(const uint8_t* const* taps, const int32_t* e, int m, int count, int32_t* d, int32_t* t);
  // running8, then store8 of t into out.
  void (*runningStore8)(const uint8_t* const* taps, const int32_t* e, int m, int count, int32_t* d, int32_t* t,
                        int divisor, Rounding rounding, bool exactFloat, uint8_t* out);
  // Running sums along a row of `pixels` outputs of `channels` values: the
  // first two outputs from the direct sums (c, n), then the recursion on the
  // sparse second differences (offsets eAt, weights e, m of them). `wide`
  // has room for (pixels + n + 2) * channels 32-bit values.
  void (*runningRow8)(const uint8_t* in, int channels, const int32_t* c, int n, const int32_t* eAt, const int32_t* e,
                      int m, int pixels, int32_t* out, int32_t* wide);
  // Division, rounding and saturation of `count` sums. `exactFloat` says
  // that |sum| < 2^22 and 0 < divisor < 2^15 hold, so float division rounds
  // exactly.
  void (*store8)(const int32_t* sums, int count, int divisor, Rounding rounding, bool exactFloat, uint8_t* out);
  // The same for `pixels` four-channel pixels whose channel `alpha` comes
  // from `alphaFrom` instead (which may be `out` itself: alpha kept).
  void (*store8Alpha)(const int32_t* sums, int pixels, int divisor, Rounding rounding, bool exactFloat,
                      const uint8_t* alphaFrom, int alpha, uint8_t* out);
  void (*filter3x3_8)(const Filter3x3Job<uint8_t>& job);
  void (*filter3x3F)(const Filter3x3Job<float>& job);
};
FilterInnerKernels PlainFilterInnerKernels();
void InstallAvx2FilterInnerKernels(FilterInnerKernels& inner);
// The fast algorithms on a set of inner kernels.
void FastLines8(const LineJob8& job, const FilterInnerKernels& inner);
void FastLinesF(const LineJobF& job, const FilterInnerKernels& inner);
void FastBlur8(const BlurJob8& job, const FilterInnerKernels& inner);
void FastBlurF(const BlurJobF& job, const FilterInnerKernels& inner);

// Cubic resize shared by the faster kernels: rows are resampled across once
// each, kept, and combined down.
struct ResizeRowKernels {
  void (*across8x4)(const uint8_t* padded, const int32_t* start, const float* weights, float* out, int count);
  void (*across32fx4)(const float* padded, const int32_t* start, const float* weights, float* out, int count);
  void (*down8)(const float* const rows[4], const float* weights, uint8_t* out, int count);
  void (*down32f)(const float* const rows[4], const float* weights, float* out, int count);
};
void ResizeCached(const ResizeJob& job, const ResizeRowKernels& kernels);
ResizeRowKernels PlainResizeRowKernels();
void InstallAvx2ResizeRowKernels(ResizeRowKernels& rows);
