#include "PlaneOps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BoxFilterOps.h"
#include "KernelFamily.h"
#include "PixelFacts.h"
#include "PlaneKernels.h"

KernelFamily<PlaneKernels> g_plane LUMA_KERNEL_FAMILY_INIT{"plane", {&kPlaneReference, nullptr, &kPlaneAvx2}};

namespace {

bool IsByteImage(const CImageBuffer& image) { return image.data && image.bytesPerPixel == 1; }
bool IsFloatPlane(const CImageBuffer& image) {
  return image.data && image.bytesPerPixel == 4 && image.format == Gray32f;
}

uint8_t* Row(const CImageBuffer& image, int y) { return image.data + static_cast<ptrdiff_t>(y) * image.stride; }

}  // namespace

bool ThresholdLessThan(CImageBuffer& image, uint8_t level, uint8_t value) {
  if (!IsByteImage(image) || image.width < 1 || image.height < 1) return false;
  const PlaneKernels& k = g_plane();
  for (int y = 0; y < image.height; ++y) k.thresholdLess8(Row(image, y), image.width, level, value);
  return true;
}

bool ThresholdLessThanFloat(CImageBuffer& image, float level, float value) {
  if (!IsFloatPlane(image) || image.width < 1 || image.height < 1) return false;
  const PlaneKernels& k = g_plane();
  for (int y = 0; y < image.height; ++y)
    k.thresholdLess32f(reinterpret_cast<float*>(Row(image, y)), image.width, level, value);
  return true;
}

bool SubtractSaturate(const CImageBuffer& src, CImageBuffer& srcDst) {
  if (!IsByteImage(src) || !IsByteImage(srcDst)) return false;
  const ImageArea area = CommonArea(src, srcDst);
  if (area.Empty()) return false;
  const PlaneKernels& k = g_plane();
  for (int y = 0; y < area.height; ++y) k.subtractSaturate8(Row(src, y), Row(srcDst, y), area.width);
  return true;
}

bool MirrorImage(const CImageBuffer& src, CImageBuffer& dst, MirrorAxis axis) {
  if (!IsByteImage(src) || !IsByteImage(dst) || src.data == dst.data) return false;
  const ImageArea area = CommonArea(src, dst);
  if (area.Empty()) return false;
  const PlaneKernels& k = g_plane();
  const bool flipRows = axis != MirrorAxis::Vertical, flipColumns = axis != MirrorAxis::Horizontal;
  for (int y = 0; y < area.height; ++y) {
    const uint8_t* s = Row(src, flipRows ? area.height - 1 - y : y);
    if (flipColumns)
      k.reverseRow8(s, Row(dst, y), area.width);
    else
      std::memmove(Row(dst, y), s, static_cast<size_t>(area.width));
  }
  return true;
}

bool MirrorImageInPlace(CImageBuffer& image, MirrorAxis axis) {
  if (!IsByteImage(image) || image.width < 1 || image.height < 1) return false;
  const int w = image.width, h = image.height;
  const PlaneKernels& k = g_plane();
  std::vector<uint8_t> a(static_cast<size_t>(w)), b(static_cast<size_t>(w));
  if (axis == MirrorAxis::Vertical) {
    for (int y = 0; y < h; ++y) {
      std::memcpy(a.data(), Row(image, y), a.size());
      k.reverseRow8(a.data(), Row(image, y), w);
    }
    return true;
  }
  const bool flipColumns = axis == MirrorAxis::Both;
  // Rows y and h - 1 - y trade places; the middle row of an odd height
  // trades with itself.
  for (int y = 0; y < (h + 1) / 2; ++y) {
    const int z = h - 1 - y;
    std::memcpy(a.data(), Row(image, y), a.size());
    std::memcpy(b.data(), Row(image, z), b.size());
    if (flipColumns) {
      k.reverseRow8(b.data(), Row(image, y), w);
      k.reverseRow8(a.data(), Row(image, z), w);
    } else {
      std::memcpy(Row(image, y), b.data(), b.size());
      std::memcpy(Row(image, z), a.data(), a.size());
    }
  }
  return true;
}

bool FilterGauss5x5(const CImageBuffer& src, CImageBuffer& dst) {
  if (!IsByteImage(src) || !IsByteImage(dst) || src.data == dst.data) return false;
  const int w = std::min(dst.width, src.width - 4), h = std::min(dst.height, src.height - 4);
  if (w < 1 || h < 1) return false;
  const PlaneKernels& k = g_plane();
  for (int y = 0; y < h; ++y) {
    const uint8_t* rows[5] = {Row(src, y), Row(src, y + 1), Row(src, y + 2), Row(src, y + 3), Row(src, y + 4)};
    k.gauss5x5Row8(rows, Row(dst, y), w);
  }
  return true;
}

bool BoxFilterInPlace(CImageBuffer& image, int x, int y, int width, int height, int maskWidth, int maskHeight,
                      int anchorX, int anchorY) {
  if (!image.data || width < 1 || height < 1 || maskWidth < 1 || maskHeight < 1) return false;
  if (anchorX < 0 || anchorY < 0 || anchorX >= maskWidth || anchorY >= maskHeight) return false;
  if (image.bytesPerPixel != 1 && !IsFloatPlane(image)) return false;
  const int64_t x0 = int64_t{x} - anchorX, y0 = int64_t{y} - anchorY;
  if (x < 0 || y < 0 || x0 < 0 || y0 < 0) return false;
  if (x0 + width + maskWidth - 1 > image.width || y0 + height + maskHeight - 1 > image.height) return false;
  if (int64_t{x} + width > image.width || int64_t{y} + height > image.height) return false;
  // The filter reads an overlapping source from a copy, so the windows see
  // the values from before the call.
  CImageBuffer window, region;
  const int bpp = image.bytesPerPixel;
  if (!window.Attach(Row(image, static_cast<int>(y0)) + x0 * bpp, image.stride, width + maskWidth - 1,
                     height + maskHeight - 1, bpp, image.format, false) ||
      !region.Attach(Row(image, y) + static_cast<ptrdiff_t>(x) * bpp, image.stride, width, height, bpp, image.format,
                     false))
    return false;
  return BoxFilter(window, region, maskWidth, maskHeight);
}
