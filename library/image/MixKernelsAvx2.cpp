// The mix kernels built for AVX2: the build compiles this file with its
// flags, and the bodies, shared with the other vector level, come from
// MixKernelsFast.inc. Only the table leaves this file.
#include <immintrin.h>

#include <cstring>

#include "MixKernels.h"

#if !defined(__AVX2__)
#error "MixKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace kernels {
namespace {
#include "MixKernelsFast.inc"
}  // namespace

constinit const MixKernels kMixAvx2 = kTable;

}  // namespace kernels
