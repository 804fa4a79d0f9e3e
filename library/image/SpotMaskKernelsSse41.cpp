// The spot mask rows built for SSE4.1: the build compiles this file with
// its flags, and the bodies, shared with the other vector level, come from
// SpotMaskKernelsFast.inc. Only the table leaves this file.
#include <cstring>

#include "SpotMaskKernels.h"

#if !defined(__SSE4_1__)
#error "SpotMaskKernelsSse41.cpp needs the SSE4.1 compiler flags"
#endif

namespace {
#include "SpotMaskKernelsFast.inc"
}  // namespace

constinit const SpotMaskKernels kSpotMaskSse41 = {SpotRow8, SpotRow32f};
