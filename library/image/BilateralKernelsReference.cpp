// The bilateral filter as it reads: every window pixel weighted by its
// distance and by how close its value is to the centre's.
#include <cstdlib>

#include "BilateralKernels.h"

namespace {

void Filter8(const BilateralJob& job) {
  const BilateralWeights& t = *job.weights;
  const int hx = t.kx / 2, hy = t.ky / 2;
  for (int y = 0; y < job.height; ++y) {
    for (int x = 0; x < job.width; ++x) {
      const uint8_t* centre = job.src + y * job.srcStride + x;
      const int c = *centre;
      uint64_t n = 0, d = 0;
      for (int j = 0; j < t.ky; ++j) {
        const uint8_t* row = centre + (j - hy) * job.srcStride - hx;
        for (int i = 0; i < t.kx; ++i) {
          const int q = row[i];
          const uint32_t w = (static_cast<uint32_t>(t.space[j * t.kx + i]) * t.range[std::abs(q - c)]) >> t.shift;
          n += static_cast<uint64_t>(w) * static_cast<uint64_t>(q);
          d += w;
        }
      }
      job.dst[y * job.dstStride + x] = static_cast<uint8_t>((2 * n + d) / (2 * d));
    }
  }
}

}  // namespace

const BilateralKernels kBilateralReference = {Filter8};
