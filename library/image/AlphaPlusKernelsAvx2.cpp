// The plus composite's kernel for processors with AVX2.
#include <cstdint>

#include "AlphaPlusKernels.h"

#if !defined(__AVX2__)
#error "AlphaPlusKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "AlphaPlusKernelsScalar.inc"
}  // namespace

constinit const AlphaPlusKernels kAlphaPlusAvx2 = {PlusBgra8};
