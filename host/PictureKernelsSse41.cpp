// SSE4.1 kernels of the picture family: the integer rows of PictureRows.inc
// as the compiler vectorises them with SSE4.1. The build compiles this file
// with the SSE4.1 flags; only the table leaves it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "PictureKernels.h"
#include "plugin/HostInterfaces.h"

#if !defined(__SSE4_1__)
#error "PictureKernelsSse41.cpp needs the SSE4.1 compiler flags"
#endif

namespace host {
namespace {
#include "PicturePixels.inc"
#include "PictureRows.inc"
}  // namespace

constinit const PictureKernels kPictureSse41 = {FastToYuvRow<false>, FastToBgraRow<false>, FastToYuvRow<true>,
                                                FastToBgraRow<true>};

}  // namespace host
