// The copy kernels built for SSE4.1: the build compiles this file with its
// flags, and the bodies, shared with the other vector level, come from
// CopyKernelsFast.inc. Only the table leaves this file.
#include <immintrin.h>

#include <cstring>

#include "CopyKernels.h"

#if !defined(__SSE4_1__)
#error "CopyKernelsSse41.cpp needs the SSE4.1 compiler flags"
#endif

namespace kernels {
namespace {
#include "CopyKernelsFast.inc"
}  // namespace

constinit const CopyKernels kCopySse41 = kTable;

}  // namespace kernels
