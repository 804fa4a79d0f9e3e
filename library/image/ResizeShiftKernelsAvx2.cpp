// ResizeWithShift's kernels for processors with AVX2.
#if defined(__x86_64__)
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ResizeShiftKernels.h"

namespace {
#include "ResizeShiftKernelsScalar.inc"

// A row that lands on whole source pixels is a copy.
template <int C>
void Row8OrCopy(const uint8_t* r0, const uint8_t* r1, int fy, const ResizeColumns& cols, uint8_t* dst) {
  if (cols.copies && fy == 0) {
    std::memcpy(dst, r0 + static_cast<ptrdiff_t>(cols.x0[0]) * C, static_cast<size_t>(cols.count) * C);
    return;
  }
  Row8<C>(r0, r1, fy, cols, dst);
}

}  // namespace

const ResizeShiftKernels kResizeShiftKernelsAvx2 = {Row8OrCopy<1>, Row8OrCopy<4>, RowFloat<1>, RowFloat<4>};
#endif
