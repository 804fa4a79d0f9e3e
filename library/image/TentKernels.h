// The tent filter kernels: one pass along rows or along columns of a
// one-channel image whose edge pixels repeat beyond it. The reference sums
// the window tap by tap; the faster tables keep running sums, so their cost
// per pixel does not grow with the kernel length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"

// Longest tent the kernels take: the 8-bit window sums then stay below 2^31.
inline constexpr int kMaxTentTaps = 4095;

// Tent weights 1, 2, .., (n + 1) / 2, .., 2, 1 of n taps; their sum.
constexpr int64_t TentWeight(int n, int j) { return j < (n + 1) / 2 ? j + 1 : n - j; }
constexpr int64_t TentWeightSum(int n) {
  const int64_t h = (n + 1) / 2;
  return n % 2 == 0 ? h * (h + 1) : h * (h + 1) - h;
}

// One pass. Along rows, output pixel x of a line is
//   sum over j < n of w[j] line(clamp(x + anchor - j, 0, length - 1)),
// along columns the same with x the row index. 8-bit results are that sum
// divided by the weights' sum, rounded to the nearest integer with ties to
// even; float results are the sum (in double) divided by the weights' sum.
template <typename T>
struct TentJob {
  const T* src;
  ptrdiff_t srcStride;  // bytes
  T* dst;
  ptrdiff_t dstStride;
  int width;
  int height;
  int n;          // 1..kMaxTentTaps
  int anchor;     // 0..n-1
  void* scratch;  // TentScratchBytes(width, height, n) bytes, 32-byte aligned
};
using TentJob8 = TentJob<uint8_t>;
using TentJobF = TentJob<float>;

inline int64_t TentScratchBytes(int width, int height, int n) {
  const int64_t line = (width > height ? width : height) + static_cast<int64_t>(n) + 64;
  return line * 64;
}

struct TentKernels {
  void (*rows8)(const TentJob8& job);
  void (*columns8)(const TentJob8& job);
  void (*rowsF)(const TentJobF& job);
  void (*columnsF)(const TentJobF& job);
};

extern const TentKernels kTentReference;
extern const TentKernels kTentSse41;
extern const TentKernels kTentAvx2;

// The family the operations call through; defined with them.
extern KernelFamily<TentKernels> g_tent;
