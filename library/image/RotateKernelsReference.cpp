// The rotation's reference kernels: the per-pixel arithmetic as it reads.
#include <cstdint>

#include "PixelFacts.h"
#include "RotateKernels.h"

namespace {
#include "RotateKernelsScalar.inc"
}  // namespace

constinit const RotateKernels kRotateReference = {
    Linear8Row<1>, Linear8Row<4>, LinearFloatRow<1>, LinearFloatRow<4>,
    Cubic8Row<1>,  Cubic8Row<4>,  CubicFloatRow<1>,  CubicFloatRow<4>,
};
