// The rotation's kernels for processors with AVX2 (for now the reference
// arithmetic compiled for them).
#if defined(__x86_64__)
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "PixelFacts.h"
#include "RotateKernels.h"

namespace {
#include "RotateKernelsScalar.inc"
}  // namespace

const RotateKernels kRotateKernelsAvx2 = {
    Linear8Row<1>, Linear8Row<4>, LinearFloatRow<1>, LinearFloatRow<4>,
    Cubic8Row<1>,  Cubic8Row<4>,  CubicFloatRow<1>,  CubicFloatRow<4>,
};
#endif
