// The box filter's reference kernels.
#include <cstdint>

#include "BoxFilterKernels.h"

namespace {
#include "BoxFilterKernelsScalar.inc"
}  // namespace

const BoxFilterKernels kBoxFilterKernelsReference = {ColumnSums8, ColumnSums32f, Means8, Means32f};
