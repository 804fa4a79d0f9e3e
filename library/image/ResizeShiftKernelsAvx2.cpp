// ResizeWithShift's kernels for processors with AVX2.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ResizeShiftKernels.h"

#if !defined(__AVX2__)
#error "ResizeShiftKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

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

constinit const ResizeShiftKernels kResizeShiftAvx2 = {Row8OrCopy<1>, Row8OrCopy<4>, RowFloat<1>, RowFloat<4>};
