// Reference kernels of the picture family: one pair or pixel at a time.
#include <algorithm>
#include <utility>
#include <cmath>
#include <cstddef>

#include "PictureKernels.h"
#include "plugin/HostInterfaces.h"

namespace host {
namespace {
#include "PicturePixels.inc"

template <bool kRgba>
void ToYuvRow(const uint8_t* pixels, int32_t width, uint8_t* yuv, uint16_t* alpha) {
  for (int32_t x = 0; x < width; x += 2) {
    const uint8_t* p0 = pixels + 4 * static_cast<size_t>(x);
    PairToYuvIn<kRgba>(p0, x + 1 < width ? p0 + 4 : p0, yuv + 2 * static_cast<size_t>(x));
  }
  for (int32_t x = 0; alpha && x < width; ++x) alpha[x] = AlphaToHost(pixels[4 * static_cast<size_t>(x) + 3]);
}

template <bool kRgba>
void ToPixelRow(const uint8_t* yuv, const uint16_t* alpha, int32_t width, uint8_t* pixels) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* pair = yuv + x / 2 * 4;
    uint8_t* px = pixels + 4 * static_cast<size_t>(x);
    YuvToPixel<kRgba>(x % 2 ? pair[2] : pair[0], pair[1], pair[3], px);
    px[3] = alpha ? AlphaToByte(alpha[x]) : 255;
  }
}

}  // namespace

constinit const PictureKernels kPictureReference = {ToYuvRow<false>, ToPixelRow<false>, ToYuvRow<true>,
                                                    ToPixelRow<true>};

}  // namespace host
