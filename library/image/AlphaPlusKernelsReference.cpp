// The plus composite's reference kernel.
#include <cstdint>

#include "AlphaPlusKernels.h"

namespace {
#include "AlphaPlusKernelsScalar.inc"
}  // namespace

constinit const AlphaPlusKernels kAlphaPlusReference = {PlusBgra8};
