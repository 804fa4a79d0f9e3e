#include "MixOps.h"

#include <algorithm>
#include <cmath>

#include "MixKernels.h"

namespace kernels {
KernelFamily<MixKernels> g_mix LUMA_KERNEL_FAMILY_INIT{"mix", {&kMixReference, &kMixSse41, &kMixAvx2}};
}  // namespace kernels

using namespace kernels;

namespace {

bool SameBytesPerPixel(int bpp, const CImageBuffer& a, const CImageBuffer& b, const CImageBuffer& c) {
  return a.bytesPerPixel == bpp && b.bytesPerPixel == bpp && c.bytesPerPixel == bpp;
}

// trunc(w x 255 + 0.5) limited to 0..255: the float-to-byte rule.
int ByteWeight(float w) { return FloatToByte(w); }

// Not ClampFloat: a weight of -0.0 stays -0.0, which can decide the sign of a
// zero result.
float UnitWeight(float w) { return w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w); }

}  // namespace

bool MixImages(const CImageBuffer& a, const CImageBuffer& b, CImageBuffer& dst, float weightA, float weightB) {
  if (!HasData(a) || !HasData(b) || !HasData(dst)) return false;
  if (std::isnan(weightA) || std::isnan(weightB)) return false;
  const int bpp = BytesPerPixelOf(a.format);
  const bool isFloat = IsFloatFormat(a.format);
  if (bpp == 0) return false;
  // b and the destination must have a's layout, or the rows would be overrun.
  if (!SameBytesPerPixel(bpp, a, b, dst)) return false;
  Area area = CommonArea(a, b, dst);
  if (area.Empty()) return false;
  const MixKernels& k = g_mix();
  if (isFloat) {
    const float wa = UnitWeight(weightA), wb = UnitWeight(weightB);
    const bool limit = wa + wb > 1.0f;
    const int count = area.width * (bpp / 4);
    for (int y = 0; y < area.height; ++y)
      k.mixFloats(FloatRow(a, y), FloatRow(b, y), FloatRow(dst, y), count, wa, wb, limit);
  } else {
    const int wa = ByteWeight(weightA), wb = ByteWeight(weightB);
    const int count = area.width * bpp;
    for (int y = 0; y < area.height; ++y) k.mixBytes(Row(a, y), Row(b, y), Row(dst, y), count, wa, wb);
  }
  return true;
}

bool MultiplyByColor(const CImageBuffer& src, CImageBuffer& dst, const float factors[4]) {
  if (!factors || !HasData(src) || !HasData(dst)) return false;
  Area area = CommonArea(src, dst);
  const MixKernels& k = g_mix();
  if (IsFloat4(src)) {
    if (dst.bytesPerPixel != 16 || area.Empty()) return false;
    for (int y = 0; y < area.height; ++y) k.multiplyFloats(FloatRow(src, y), FloatRow(dst, y), area.width, factors);
    return true;
  }
  if (IsByte4(src)) {
    if (dst.bytesPerPixel != 4 || area.Empty()) return false;
    uint8_t v[4];
    for (int c = 0; c < 4; ++c) {
      // A factor whose byte would wrap (outside 0..1, or NaN) is refused.
      const float scaled = factors[c] * 255.0f;
      if (!(scaled > -1.0f && scaled < 256.0f)) return false;
      v[c] = static_cast<uint8_t>(static_cast<int>(scaled));
    }
    for (int y = 0; y < area.height; ++y) k.multiplyBytes(Row(src, y), Row(dst, y), area.width, v);
    return true;
  }
  return false;
}

bool AlphaCompositeFrames(const FrameRecord* over, const FrameRecord* under, FrameRecord* dst, bool premultiplied) {
  if (!over || !under || !dst || !over->data || !under->data || !dst->data) return false;
  const int bpp = IsFourChannelFloat(over->format) ? 16 : 4;
  // One-channel records have no alpha to lay over anything.
  if (IsOneChannel(over->format)) return false;
  if (over->bytesPerPixel != bpp || under->bytesPerPixel != bpp || dst->bytesPerPixel != bpp) return false;
  const int width = std::min({over->width, under->width, dst->width});
  const int height = std::min({over->height, under->height, dst->height});
  if (width < 1 || height < 1) return false;
  // Rows step by whole pixels; a stride that is not a whole number of pixels
  // would put the rows elsewhere than the record says.
  for (const FrameRecord* r : {over, under, static_cast<const FrameRecord*>(dst)}) {
    if (r->stride % bpp != 0) return false;
  }
  const ptrdiff_t stepA = over->stride, stepB = under->stride, stepD = dst->stride;
  const MixKernels& k = g_mix();
  for (int y = 0; y < height; ++y) {
    const uint8_t* A = over->data + y * stepA;
    const uint8_t* B = under->data + y * stepB;
    uint8_t* D = dst->data + y * stepD;
    switch (over->format) {
      case Bgra32f:
      case Argb32f: {
        const int alpha = over->format == Bgra32f ? 3 : 0;
        auto* fa = reinterpret_cast<const float*>(A);
        auto* fb = reinterpret_cast<const float*>(B);
        auto* fd = reinterpret_cast<float*>(D);
        if (premultiplied)
          k.overFloatPremultiplied(fa, fb, fd, width, alpha);
        else
          k.overFloat(fa, fb, fd, width, alpha);
        break;
      }
      case Argb8:
        if (premultiplied)
          k.overArgb8Premultiplied(A, B, D, width);
        else
          k.overArgb8(A, B, D, width);
        break;
      default:
        if (premultiplied)
          k.overBgra8Premultiplied(A, B, D, width);
        else
          k.overBgra8(A, B, D, width);
    }
  }
  return true;
}

bool AlphaComposite(CImageBuffer& dst, const CImageBuffer& over, const CImageBuffer& under, bool premultiplied) {
  FrameRecord a{}, b{}, d{};
  over.ToFrame(&a);
  under.ToFrame(&b);
  dst.ToFrame(&d);
  return AlphaCompositeFrames(&a, &b, &d, premultiplied);
}

bool PremultiplyAlpha(const CImageBuffer& src, CImageBuffer& dst) {
  if (!HasData(src) || !HasData(dst)) return false;
  Area area = CommonArea(src, dst);
  if (area.Empty()) return false;
  const MixKernels& k = g_mix();
  if (IsByte4(src)) {
    if (dst.bytesPerPixel != 4) return false;
    auto kernel = src.format == Bgra8 ? k.premultiplyBgra8 : k.premultiplyArgb8;
    for (int y = 0; y < area.height; ++y) kernel(Row(src, y), Row(dst, y), area.width);
    return true;
  }
  if (IsFloat4(src)) {
    if (dst.bytesPerPixel != 16) return false;
    const int alpha = src.format == Bgra32f ? 3 : 0;
    for (int y = 0; y < area.height; ++y) k.premultiplyFloat(FloatRow(src, y), FloatRow(dst, y), area.width, alpha);
    return true;
  }
  return false;
}
