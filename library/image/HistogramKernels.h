// The kernels of the histogram operations (HistogramOps.h), one table per
// instruction-set level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"

// Ranges of float values: binCount + 1 ascending, finite boundaries. origin
// and scale place a value near its range, (v - origin) x scale, for kernels
// that search from there; the reference kernel searches the boundaries only.
struct FloatBins {
  const float* levels;
  int binCount;
  float origin;  // levels[0]
  float scale;   // binCount / (levels[binCount] - levels[0]), 0 when that is 0
};

// A rectangle of four-channel pixels: its first row, the step from row to
// row in bytes, and its size.
struct PixelBlock {
  const uint8_t* first;
  ptrdiff_t stride;
  int width;
  int height;
};

struct HistogramKernels {
  // raw[c][v] += how often the byte value v occurs in channel c of the
  // block's four-byte pixels; channels with a null raw[c] are skipped.
  void (*countBytes4)(const PixelBlock& block, uint32_t* const raw[4]);
  // counts[c][k] += how many values of channel c of the block's four-float
  // pixels lie in [levels[k], levels[k + 1]); channels with a null
  // counts[c] are skipped.
  void (*countFloats4)(const PixelBlock& block, const FloatBins& bins, uint32_t* const counts[4]);
};

extern const HistogramKernels kHistogramReference;
extern const HistogramKernels kHistogramSse41;

// The family every histogram operation calls through.
extern KernelFamily<HistogramKernels> g_histogram;
