// The rotation's kernels for processors with AVX2 (for now the reference
// arithmetic compiled for them).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "PixelFacts.h"
#include "RotateKernels.h"

#if !defined(__AVX2__)
#error "RotateKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "RotateKernelsScalar.inc"
}  // namespace

constinit const RotateKernels kRotateAvx2 = {
    Linear8Row<1>, Linear8Row<4>, LinearFloatRow<1>, LinearFloatRow<4>,
    Cubic8Row<1>,  Cubic8Row<4>,  CubicFloatRow<1>,  CubicFloatRow<4>,
};
