// The running-sum tent filters, compiled for SSE4.1.
#include <cstdint>
#include <type_traits>

#include "TentKernels.h"

namespace {
#include "TentKernelsFast.inc"
}  // namespace

const TentKernels kTentSse41 = {FastRows8, FastColumns8, FastRowsF, FastColumnsF};
