// ResizeWithShift's reference kernels.
#include <cstdint>

#include "ResizeShiftKernels.h"

namespace {
#include "ResizeShiftKernelsScalar.inc"
}  // namespace

constinit const ResizeShiftKernels kResizeShiftReference = {Row8<1>, Row8<4>, RowFloat<1>, RowFloat<4>};
