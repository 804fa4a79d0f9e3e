// The copy group's kernels compiled for SSE4.1 and for AVX2. The bodies are
// shared (CopyKernelsFast.inc); each copy lives in its own namespace and is
// only called on processors that have its instruction set.
#include "CopyKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "KernelTarget.h"

namespace kernels {

LUMA_TARGET_BEGIN_SSE41
namespace sse41 {
namespace {
#define LUMA_KERNEL_SET_NAME "sse4.1"
#define LUMA_KERNEL_SET_ISA KernelIsa::Sse41
#define LUMA_SIMD_LEVEL 1
#include "CopyKernelsFast.inc"
#undef LUMA_KERNEL_SET_NAME
#undef LUMA_KERNEL_SET_ISA
#undef LUMA_SIMD_LEVEL
}  // namespace
}  // namespace sse41
LUMA_TARGET_END

LUMA_TARGET_BEGIN_AVX2
namespace avx2 {
namespace {
#define LUMA_KERNEL_SET_NAME "avx2"
#define LUMA_KERNEL_SET_ISA KernelIsa::Avx2
#define LUMA_SIMD_LEVEL 2
#include "CopyKernelsFast.inc"
#undef LUMA_KERNEL_SET_NAME
#undef LUMA_KERNEL_SET_ISA
#undef LUMA_SIMD_LEVEL
}  // namespace
}  // namespace avx2
LUMA_TARGET_END

constinit const CopyKernelSet kSse41CopyKernels = sse41::kSet;
constinit const CopyKernelSet kAvx2CopyKernels = avx2::kSet;

}  // namespace kernels

#endif
