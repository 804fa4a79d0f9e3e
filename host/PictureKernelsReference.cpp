// Reference kernels of the picture family: one pair or pixel at a time.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "PictureKernels.h"
#include "plugin/HostInterfaces.h"

namespace host {
namespace {
#include "PicturePixels.inc"

void ToYuvRow(const uint8_t* bgra, int32_t width, uint8_t* yuv, uint16_t* alpha) {
  for (int32_t x = 0; x < width; x += 2) {
    const uint8_t* p0 = bgra + 4 * static_cast<size_t>(x);
    PairToYuv(p0, x + 1 < width ? p0 + 4 : p0, yuv + 2 * static_cast<size_t>(x));
  }
  for (int32_t x = 0; alpha && x < width; ++x) alpha[x] = AlphaToHost(bgra[4 * static_cast<size_t>(x) + 3]);
}

void ToBgraRow(const uint8_t* yuv, const uint16_t* alpha, int32_t width, uint8_t* bgra) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* pair = yuv + x / 2 * 4;
    uint8_t* px = bgra + 4 * static_cast<size_t>(x);
    YuvToBgr(x % 2 ? pair[2] : pair[0], pair[1], pair[3], px);
    px[3] = alpha ? AlphaToByte(alpha[x]) : 255;
  }
}

}  // namespace

constinit const PictureKernels kPictureReference = {ToYuvRow, ToBgraRow};

}  // namespace host
