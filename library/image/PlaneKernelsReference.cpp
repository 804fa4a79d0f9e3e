// The plane operations' reference kernels.
#include <cstdint>

#include "PlaneKernels.h"

namespace {
#include "PlaneKernelsScalar.inc"
}  // namespace

constinit const PlaneKernels kPlaneReference = kPlaneScalarTable;
