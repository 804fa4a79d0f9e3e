// The fast spot mask rows built for AVX2.
#include "SpotMaskKernels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)

namespace {
#include "SpotMaskKernelsFast.inc"
}  // namespace

const SpotMaskKernels kSpotMaskAvx2 = {SpotRow8, SpotRow32f};

#endif
