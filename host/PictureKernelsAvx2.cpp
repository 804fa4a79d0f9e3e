// AVX2 kernels of the picture family: the integer rows of PictureRows.inc
// as the compiler vectorises them with AVX2. The build compiles this file
// with the AVX2 flags; only the table leaves it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "PictureKernels.h"
#include "plugin/HostInterfaces.h"

#if !defined(__AVX2__)
#error "PictureKernelsAvx2.cpp needs the AVX2 compiler flags"
#endif

namespace host {
namespace {
#include "PicturePixels.inc"
#include "PictureRows.inc"
}  // namespace

constinit const PictureKernels kPictureAvx2 = {FastToYuvRow, FastToBgraRow};

}  // namespace host
