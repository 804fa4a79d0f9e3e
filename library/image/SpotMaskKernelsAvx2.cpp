// The spot mask rows built for AVX2: the build compiles this file with
// its flags, and the bodies, shared with the other vector level, come from
// SpotMaskKernelsFast.inc. Only the table leaves this file.
#include <cstring>

#include "SpotMaskKernels.h"

#if !defined(__AVX2__)
#error "SpotMaskKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace {
#include "SpotMaskKernelsFast.inc"
}  // namespace

constinit const SpotMaskKernels kSpotMaskAvx2 = {SpotRow8, SpotRow32f};
