// The box filter's kernels for processors with AVX2.
#include <cstdint>

#include "BoxFilterKernels.h"

#if !defined(__AVX2__)
#error "BoxFilterKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "BoxFilterKernelsScalar.inc"
}  // namespace

constinit const BoxFilterKernels kBoxFilterAvx2 = {ColumnSums8, ColumnSums32f, Means8, Means32f};
