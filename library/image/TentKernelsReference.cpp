// The tent filter as its description reads: every tap of every window.
#include <algorithm>

#include "TentKernels.h"

namespace {

template <typename T>
const T* RowOf(const T* base, ptrdiff_t stride, int y) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) + y * stride);
}
template <typename T>
T* RowOf(T* base, ptrdiff_t stride, int y) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) + y * stride);
}

// Nearest integer to sum / divisor, ties to even.
uint8_t RoundedQuotient(int64_t sum, int64_t divisor) {
  int64_t q = sum / divisor;
  const int64_t twice = 2 * (sum - q * divisor);
  if (twice > divisor || (twice == divisor && (q & 1))) ++q;
  return static_cast<uint8_t>(q > 255 ? 255 : q);
}

template <typename T>
void Tent(const TentJob<T>& job, bool alongRows) {
  const int lines = alongRows ? job.height : job.width;
  const int length = alongRows ? job.width : job.height;
  const int64_t divisor = TentWeightSum(job.n);
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < length; ++i) {
      int64_t whole = 0;
      double part = 0.0;
      for (int j = 0; j < job.n; ++j) {
        const int at = std::clamp(i + job.anchor - j, 0, length - 1);
        const T v = alongRows ? RowOf(job.src, job.srcStride, line)[at] : RowOf(job.src, job.srcStride, at)[line];
        if constexpr (sizeof(T) == 1) {
          whole += TentWeight(job.n, j) * v;
        } else {
          part += static_cast<double>(TentWeight(job.n, j)) * static_cast<double>(v);
        }
      }
      T& out = alongRows ? RowOf(job.dst, job.dstStride, line)[i] : RowOf(job.dst, job.dstStride, i)[line];
      if constexpr (sizeof(T) == 1) {
        out = RoundedQuotient(whole, divisor);
      } else {
        out = static_cast<float>(part / static_cast<double>(divisor));
      }
    }
  }
}

void Rows8(const TentJob8& job) { Tent(job, true); }
void Columns8(const TentJob8& job) { Tent(job, false); }
void RowsF(const TentJobF& job) { Tent(job, true); }
void ColumnsF(const TentJobF& job) { Tent(job, false); }

}  // namespace

const TentKernels kTentReference = {Rows8, Columns8, RowsF, ColumnsF};
