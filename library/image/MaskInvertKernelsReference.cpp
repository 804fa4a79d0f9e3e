// The masked inversion's reference kernels.
#include <cstdint>

#include "MaskInvertKernels.h"

namespace {
#include "MaskInvertKernelsScalar.inc"
}  // namespace

constinit const MaskInvertKernels kMaskInvertReference = {Invert8, Invert32f};
