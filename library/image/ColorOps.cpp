#include "ColorOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ColorKernels.h"
#include "CopyOps.h"
#include "KernelFamily.h"
#include "PixelFacts.h"

namespace {

// A view whose rows hold `bytesPerPixel`-byte pixels across its whole width.
bool Usable(const CImageBuffer& image, int bytesPerPixel) {
  return image.data && image.width > 0 && image.height > 0 && image.bytesPerPixel == bytesPerPixel &&
         image.stride >= static_cast<int64_t>(image.width) * bytesPerPixel;
}

template <typename T = uint8_t>
const T* Row(const CImageBuffer& image, int y) {
  return reinterpret_cast<const T*>(image.data + static_cast<intptr_t>(y) * image.stride);
}
template <typename T = uint8_t>
T* Row(CImageBuffer& image, int y) {
  return reinterpret_cast<T*>(image.data + static_cast<intptr_t>(y) * image.stride);
}

int CommonWidth(const CImageBuffer& a, const CImageBuffer& b) { return std::min(a.width, b.width); }
int CommonHeight(const CImageBuffer& a, const CImageBuffer& b) { return std::min(a.height, b.height); }

}  // namespace

KernelFamily<ColorKernels> g_color LUMA_KERNEL_FAMILY_INIT{"colour", {&kColorReference, nullptr, &kColorAvx2}};

bool ConvertToGray(const CImageBuffer& src, CImageBuffer& dst) {
  const int bpp = src.bytesPerPixel;
  if (bpp == 3 || bpp == 4) {
    ChannelRoles roles;
    if (bpp == 3) {
      roles = ChannelRoles{2, 1, 0, 0};
    } else if (IsFourChannel8(src.format)) {
      roles = RolesOf(src.format);
    } else {
      return false;
    }
    if (!Usable(src, bpp) || !Usable(dst, 1)) return false;
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    for (int y = 0; y < h; ++y) g_color().gray8(Row(src, y), bpp, roles, Row(dst, y), w);
    return true;
  }
  if (bpp == 16) {
    if (!IsFourChannelFloat(src.format) || dst.format != Gray32f) return false;
    if (!Usable(src, 16) || !Usable(dst, 4)) return false;
    const ChannelRoles roles = RolesOf(src.format);
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    for (int y = 0; y < h; ++y) g_color().gray32f(Row<float>(src, y), roles, Row<float>(dst, y), w);
    return true;
  }
  return false;
}

namespace {

bool BothArgb32f(const CImageBuffer& src, const CImageBuffer& dst) {
  return src.format == Argb32f && dst.format == Argb32f && Usable(src, 16) && Usable(dst, 16);
}

}  // namespace

bool ConvertRgbToYCbCr(const CImageBuffer& src, CImageBuffer& dst) {
  if (!BothArgb32f(src, dst)) return false;
  const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
  for (int y = 0; y < h; ++y) g_color().rgbToYCbCr32f(Row<float>(src, y), Row<float>(dst, y), w);
  return true;
}

bool ConvertYCbCrToRgb(const CImageBuffer& src, CImageBuffer& dst) {
  if (!BothArgb32f(src, dst)) return false;
  const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
  for (int y = 0; y < h; ++y) g_color().yCbCrToRgb32f(Row<float>(src, y), Row<float>(dst, y), w);
  return true;
}

bool ConvertRgbToYCbCr422(const CImageBuffer& src, CImageBuffer& dst) {
  if (!Usable(src, 3) || !Usable(dst, 2)) return false;
  const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
  for (int y = 0; y < h; ++y) g_color().rgbToYCbCr422(Row(src, y), Row(dst, y), w);
  return true;
}

bool ConvertYCbCr422ToRgb(const CImageBuffer& src, CImageBuffer& dst) {
  if (!Usable(src, 2) || !Usable(dst, 3)) return false;
  const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
  for (int y = 0; y < h; ++y) g_color().yCbCr422ToRgb(Row(src, y), Row(dst, y), w);
  return true;
}

bool ConvertRgbToHsv(const CImageBuffer& src, CImageBuffer& dst) {
  switch (src.format) {
    case Bgra32f:
    case Argb32f: {
      if (!Usable(src, 16) || !Usable(dst, 16)) return false;
      const ChannelRoles roles = RolesOf(src.format);
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) g_color().rgbToHsv32f(Row<float>(src, y), roles, Row<float>(dst, y), w);
      return true;
    }
    case Bgra8:
    case Argb8: {
      if (!Usable(src, 4) || !Usable(dst, 4)) return false;
      const bool bgra = src.format == Bgra8;
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) {
        g_color().rgbToHsv8(Row(src, y), bgra ? kBgraRoles : kArgbRoles, bgra, Row(dst, y), w);
      }
      return true;
    }
    default:
      return false;
  }
}

bool ConvertHsvToRgb(const CImageBuffer& src, CImageBuffer& dst) {
  switch (dst.format) {
    case Bgra32f:
    case Argb32f: {
      if (!Usable(src, 16) || !Usable(dst, 16)) return false;
      const ChannelRoles roles = RolesOf(dst.format);
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) g_color().hsvToRgb32f(Row<float>(src, y), roles, Row<float>(dst, y), w);
      return true;
    }
    case Bgra8:
    case Argb8: {
      if (!Usable(src, 4) || !Usable(dst, 4)) return false;
      const bool bgra = dst.format == Bgra8;
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) {
        g_color().hsvToRgb8(Row(src, y), bgra ? kBgraRoles : kArgbRoles, bgra, Row(dst, y), w);
      }
      return true;
    }
    default:
      return false;
  }
}

ColorTwist BuildBrightnessSaturationTwist(int format, float brightness, float saturation) {
  const float s = 3.0f * std::pow(saturation, 1.58496f);
  const float b = IsFourChannelFloat(format) ? 2.0f * brightness - 1.0f : 512.0f * brightness - 256.0f;
  const float k = 0.9953638f;
  // Blue takes the largest weight: the weights are laid on the channels in
  // memory order of the alpha-last layout.
  const float weights[3] = {0.3086f, 0.6094f, 0.082f};
  ColorTwist twist{};
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 3; ++j) twist.m[c][j] = k * ((1.0f - s) * weights[j] + (j == c ? s : 0.0f));
    twist.m[c][3] = k * b;
  }
  return twist;
}

bool AdjustBrightnessSaturation(const CImageBuffer& src, CImageBuffer& dst, float brightness, float saturation,
                                MemoryAllocator*) {
  const ColorTwist twist = BuildBrightnessSaturationTwist(src.format, brightness, saturation);
  switch (src.format) {
    case Bgra8:
    case Argb8: {
      if (!Usable(src, 4) || !Usable(dst, 4)) return false;
      const ChannelRoles roles = RolesOf(src.format);
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) g_color().twist8(Row(src, y), roles, twist, Row(dst, y), w);
      return true;
    }
    case Bgra32f:
    case Argb32f: {
      if (!Usable(src, 16) || !Usable(dst, 16)) return false;
      const ChannelRoles roles = RolesOf(src.format);
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) g_color().twist32f(Row<float>(src, y), roles, twist, Row<float>(dst, y), w);
      return true;
    }
    default:
      return CopyImage(src, dst);
  }
}
