// The staircase scans of 8-bit four-channel pictures, and the laying of the
// smoothed colour where they mark.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"

struct StaircaseScanJob {
  const uint8_t* src;  // width x height pixels of four bytes
  ptrdiff_t srcStride;
  int width, height;
  int colourShift;  // bit of a pixel word where R, G, B begin (in that order from the top): 0 Bgra8, 8 Argb8
  int threshold;    // 0..255
  bool soften;
  uint8_t* marks;  // width x height bytes, all written: 255 where the scans replace, 0 elsewhere
  ptrdiff_t marksStride;
  uint8_t* scratch;  // StaircaseScratchBytes(width, height) bytes
};

struct StaircaseApplyJob {
  const uint8_t* src;
  ptrdiff_t srcStride;
  const uint8_t* marks;
  ptrdiff_t marksStride;
  uint8_t* dst;  // distinct from src
  ptrdiff_t dstStride;
  int width, height;
  int alphaShift;  // bit of a pixel word where alpha lies: 24 Bgra8, 0 Argb8
  bool showChanged;
  uint32_t magenta;  // the marking colour as a pixel word, alpha 0
};

// Work memory of a scan that lays `lines` lines of `positions` pixels out
// as 32 runs of lines, one byte lane each: three colour planes of every
// line or of four lines in hand, the marks of every line, the colour each
// run holds at the start of every line, and room for the runs at the
// picture's edges.
inline int64_t StaircaseLaneBytes(int64_t lines, int64_t positions) {
  if (lines < 0 || positions < 0) return 0;
  const int64_t perLane = (lines + 31) / 32;
  const int64_t slots = (perLane + 3 + 7) / 8 * 8;
  const int64_t allLines = (96 * slots + 64) * positions, fourLines = 3 * 4 * 32 * positions;
  return (allLines > fourLines ? allLines : fourLines) + (perLane * positions + 32) * 32 + (perLane + 1) * 96 +
         128 * slots + 4 * 64;
}

// What every level may use of the scratch block.
inline int64_t StaircaseScratchBytes(int width, int height) {
  const int64_t w = width > 0 ? width : 0, h = height > 0 ? height : 0;
  const int64_t n = (w > h ? w : h) + 16;
  const int64_t strips = 160 * n + 256;
  const int64_t columns = StaircaseLaneBytes(w - 2, h), rows = StaircaseLaneBytes(h - 2, w);
  const int64_t lanes = columns > rows ? columns : rows;
  return strips > lanes ? strips : lanes;
}

struct StaircaseKernels {
  // Both scans of the picture: columns 1 .. w - 2 from row 3 down, then
  // rows 1 .. h - 2 from column 3 on, one reference colour carried through
  // from black; a step that is offset against a neighbour line marks its
  // staircase, and with `soften` a straight edge marks the line before it.
  void (*scan8)(const StaircaseScanJob& job);
  // dst = src where the mark is 0; where it is not, the colour of the 3 x 3
  // Gaussian 1/16 [1 2 1; 2 4 2; 1 2 1] of src with its edge pixels repeated
  // ((sum + 8) >> 4, summed as the Gaussian family does) or magenta, with
  // the source's alpha.
  void (*apply8)(const StaircaseApplyJob& job);
};

extern const StaircaseKernels kStaircaseReference;
extern const StaircaseKernels kStaircaseAvx2;

extern KernelFamily<StaircaseKernels> g_staircase;
