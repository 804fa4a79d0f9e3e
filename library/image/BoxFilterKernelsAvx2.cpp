// The box filter's kernels for processors with AVX2.
#if defined(__x86_64__)
#include <cstdint>

#include "BoxFilterKernels.h"

namespace {
#include "BoxFilterKernelsScalar.inc"
}  // namespace

const BoxFilterKernels kBoxFilterKernelsAvx2 = {ColumnSums8, ColumnSums32f, Means8, Means32f};
#endif
