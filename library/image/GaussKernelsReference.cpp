// The 3 x 3 Gaussian, channel by channel.
#include <type_traits>

#include "GaussKernels.h"

namespace {

template <typename T>
const T* RowOf(const T* base, ptrdiff_t stride, int y) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) + y * stride);
}

template <typename T, typename Acc>
Acc Across(const T* row, int v) {
  return (static_cast<Acc>(row[v]) + 2 * static_cast<Acc>(row[v + 4])) + static_cast<Acc>(row[v + 8]);
}

template <typename T>
void Gauss(const GaussJob<T>& job) {
  using Acc = std::conditional_t<sizeof(T) == 1, int, float>;
  for (int y = 0; y < job.height; ++y) {
    const T* top = RowOf(job.src, job.srcStride, y);
    const T* mid = RowOf(job.src, job.srcStride, y + 1);
    const T* bot = RowOf(job.src, job.srcStride, y + 2);
    T* out = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(job.dst) + y * job.dstStride);
    for (int v = 0; v < 4 * job.width; ++v) {
      const Acc sum = (Across<T, Acc>(top, v) + 2 * Across<T, Acc>(mid, v)) + Across<T, Acc>(bot, v);
      if constexpr (sizeof(T) == 1) {
        out[v] = static_cast<uint8_t>((sum + 8) >> 4);
      } else {
        out[v] = sum * 0.0625f;
      }
    }
  }
}

void Gauss8(const GaussJob8& job) { Gauss(job); }
void GaussF(const GaussJobF& job) { Gauss(job); }

}  // namespace

const GaussKernels kGaussReference = {Gauss8, GaussF};
