// The plus composite's kernel for processors with AVX2.
#if defined(__x86_64__)
#include <cstdint>

#include "AlphaPlusKernels.h"

namespace {
#include "AlphaPlusKernelsScalar.inc"
}  // namespace

const AlphaPlusKernels kAlphaPlusKernelsAvx2 = {PlusBgra8};
#endif
