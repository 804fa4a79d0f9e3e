// The copy kernels built for AVX2: the build compiles this file with its
// flags, and the bodies, shared with the other vector level, come from
// CopyKernelsFast.inc. Only the table leaves this file.
#include <immintrin.h>

#include <cstring>

#include "CopyKernels.h"

#if !defined(__AVX2__)
#error "CopyKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace kernels {
namespace {
#include "CopyKernelsFast.inc"
}  // namespace

constinit const CopyKernels kCopyAvx2 = kTable;

}  // namespace kernels
