// Kernels of the filter operations. The reference kernels follow the
// operations' formulas directly; faster ones must give identical results
// and are chosen once at load (tests swap tables to compare them).
#pragma once

#include <cstdint>

#include "FilterOps.h"
#include "KernelLevel.h"

// Where each destination column or row samples its source: four source
// indices clamped into the source, the same four as a run starting at
// `start` in a row padded by two repeated pixels on the left and three on
// the right, and the four weights.
struct ResizeAxis {
  int32_t* taps;     // 4 per destination index
  int32_t* start;    // 1 per destination index
  float* weights;    // 4 per destination index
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

// Bytes of work memory a job of this shape needs; -1 when it cannot be had.
int64_t ResizeWorkBytes(int channels, bool isFloat, int srcWidth, int dstWidth);

// How a filter rounds an 8-bit sum: divided and rounded to nearest with
// ties to even (the alpha-last and one-channel paths), or divided with
// truncation toward zero (the alpha-first paths; divisor 0 divides nothing).
enum class Rounding { NearestEven, Truncate };

struct FilterKernelTable {
  // A whole cubic resize.
  void (*resize)(const ResizeJob& job);
};

extern FilterKernelTable g_filterKernels;

FilterKernelTable ReferenceFilterKernels();
FilterKernelTable FilterKernelsFor(KernelLevel level);
void InstallAvx2FilterKernels(FilterKernelTable& table);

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
