// The box filter's reference kernels.
#include <cstdint>

#include "BoxFilterKernels.h"

namespace {
#include "BoxFilterKernelsScalar.inc"
}  // namespace

constinit const BoxFilterKernels kBoxFilterReference = {ColumnSums8, ColumnSums32f, Means8, Means32f};
