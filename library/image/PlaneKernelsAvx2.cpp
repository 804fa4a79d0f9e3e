// The plane operations' kernels for processors with AVX2: the plain loops,
// which the compiler vectorises with the wider registers.
#include <cstdint>

#include "PlaneKernels.h"

#if !defined(__AVX2__)
#error "PlaneKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "PlaneKernelsScalar.inc"
}  // namespace

constinit const PlaneKernels kPlaneAvx2 = kPlaneScalarTable;
