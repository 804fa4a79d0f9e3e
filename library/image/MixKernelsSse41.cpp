// The mix kernels built for SSE4.1: the build compiles this file with its
// flags, and the bodies, shared with the other vector level, come from
// MixKernelsFast.inc. Only the table leaves this file.
#include <immintrin.h>

#include <cstring>

#include "MixKernels.h"

#if !defined(__SSE4_1__)
#error "MixKernelsSse41.cpp needs the SSE4.1 compiler flags"
#endif

namespace kernels {
namespace {
#include "MixKernelsFast.inc"
}  // namespace

constinit const MixKernels kMixSse41 = kTable;

}  // namespace kernels
