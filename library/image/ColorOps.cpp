#include "ColorOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ColorKernels.h"
#include "CopyOps.h"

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

// Byte saturation of a float; NaN gives 0.
inline float Saturate255(float v) {
  v = v > 0.0f ? v : 0.0f;
  return v < 255.0f ? v : 255.0f;
}
inline float Saturate1(float v) {
  v = v > 0.0f ? v : 0.0f;
  return v < 1.0f ? v : 1.0f;
}
inline uint8_t RoundToByte(float v) { return static_cast<uint8_t>(std::nearbyint(Saturate255(v))); }
inline uint8_t TruncToByte(float v) { return static_cast<uint8_t>(Saturate255(v)); }

inline uint8_t SatByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

constexpr float kByteToFloat = 1.0f / 255.0f;

// Hue counted from blue: p1 blue, p2 green, p3 red.
inline void HsvFromRgb(float p1, float p2, float p3, float& hOut, float& sOut, float& vOut) {
  float mx = std::max(p1, std::max(p2, p3));
  float mn = std::min(p1, std::min(p2, p3));
  vOut = mx;
  if (mx == 0.0f || mx == mn) {
    hOut = sOut = 0.0f;
    return;
  }
  float delta = mx - mn;
  sOut = delta / mx;
  float d1 = (mx - p1) / delta;
  float d2 = (mx - p2) / delta;
  float d3 = (mx - p3) / delta;
  float h;
  if (p1 == mx) {
    h = d3 - d2;
  } else if (p2 == mx) {
    h = 2.0f + d1 - d3;
  } else {
    h = 4.0f + d2 - d1;
  }
  h = h * 60.0f;
  if (h < 0.0f) h += 360.0f;
  hOut = h * 0.0027777778f;
}

inline void RgbFromHsv(float hue, float sat, float val, float& p1, float& p2, float& p3) {
  if (sat <= 0.0f) {
    p1 = p2 = p3 = val;
    return;
  }
  float m = (1.0f - sat) * val;
  float c = val - m;
  float h = hue * 360.0f;
  if (h >= 300.0f) h -= 360.0f;
  float hh = h * 0.016666668f;
  if (hh >= -1.0f && hh <= 1.0f) {
    p1 = val;
    float t = c * hh;
    if (t >= 0.0f) {
      p2 = m + t;
      p3 = m;
    } else {
      p2 = m;
      p3 = m - t;
    }
  } else if (hh > 1.0f && hh <= 3.0f) {
    p2 = val;
    float t = (hh - 2.0f) * c;
    if (t >= 0.0f) {
      p3 = m + t;
      p1 = m;
    } else {
      p1 = m - t;
      p3 = m;
    }
  } else if (hh > 3.0f && hh < 5.0f) {
    p3 = val;
    float t = (hh - 4.0f) * c;
    if (t >= 0.0f) {
      p1 = m + t;
      p2 = m;
    } else {
      p2 = m - t;
      p1 = m;
    }
  } else {
    p1 = p2 = p3 = 0.0f;
  }
}

inline float TwistChannel(const ColorTwist& t, int c, float in0, float in1, float in2) {
  return t.m[c][0] * in0 + t.m[c][1] * in1 + t.m[c][2] * in2 + t.m[c][3];
}

// ---- reference kernels ----

void Gray8Ref(const uint8_t* src, int bpp, ChannelRoles roles, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += bpp) {
    dst[x] = static_cast<uint8_t>((1225 * src[roles.r] + 2404 * src[roles.g] + 467 * src[roles.b] + 2048) >> 12);
  }
}

void Gray32fRef(const float* src, ChannelRoles roles, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4) {
    dst[x] = 0.299f * src[roles.r] + 0.587f * src[roles.g] + 0.114f * src[roles.b];
  }
}

void RgbToYCbCr32fRef(const float* src, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float r = src[1], g = src[2], b = src[3];
    float y = 0.299f * r + 0.587f * g + 0.114f * b + 0.0f;
    float cb = -0.168736f * r + -0.331264f * g + 0.5f * b + 0.5f;
    float cr = 0.5f * r + -0.418688f * g + -0.081312f * b + 0.5f;
    dst[1] = y * 0.85882354f + 0.0f;
    dst[2] = cb * 0.87843138f + 0.0627451f;
    dst[3] = cr * 0.87843138f + 0.0627451f;
  }
}

void YCbCrToRgb32fRef(const float* src, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float y = src[1] * 1.1643835f;
    float cb = (src[2] - 0.0627451f) * 1.1383928f - 0.5f;
    float cr = (src[3] - 0.0627451f) * 1.1383928f - 0.5f;
    dst[1] = y + 1.402f * cr;
    dst[2] = y - 0.344f * cb - 0.714f * cr;
    dst[3] = y + 1.772f * cb;
  }
}

inline int Luma422(int r, int g, int b) { return (16843 * r + 33030 * g + 6423 * b + 1081344) >> 16; }

void RgbToYCbCr422Ref(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 1 < width; x += 2, src += 6, dst += 4) {
    int r = src[0] + src[3], g = src[1] + src[4], b = src[2] + src[5];
    dst[0] = static_cast<uint8_t>(Luma422(src[0], src[1], src[2]));
    dst[1] = static_cast<uint8_t>((-9699 * r - 19071 * g + 28770 * b + 16842752) >> 17);
    dst[2] = static_cast<uint8_t>(Luma422(src[3], src[4], src[5]));
    dst[3] = static_cast<uint8_t>((28770 * r - 24117 * g - 4653 * b + 16842752) >> 17);
  }
  if (x < width) {
    // The last pixel of an odd row has no partner: its own Cb, no Cr.
    dst[0] = static_cast<uint8_t>(Luma422(src[0], src[1], src[2]));
    dst[1] = static_cast<uint8_t>((-9699 * src[0] - 19071 * src[1] + 28770 * src[2] + 8421376) >> 16);
  }
}

inline void Rgb422Pixel(int y, int cb, int cr, uint8_t* out) {
  int luma = 76284 * y;
  out[0] = SatByte((luma + 104595 * cr - 14608761) >> 16);
  out[1] = SatByte((luma - 53281 * cr - 25690 * cb + 8887730) >> 16);
  out[2] = SatByte((luma + 132186 * cb - 18140365) >> 16);
}

void YCbCr422ToRgbRef(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 1 < width; x += 2, src += 4, dst += 6) {
    Rgb422Pixel(src[0], src[1], src[3], dst);
    Rgb422Pixel(src[2], src[1], src[3], dst + 3);
  }
  if (x < width) {
    // The last pixel of an odd row borrows the previous pair's Cr; a row of
    // one pixel has none and takes neutral chroma.
    int cr = x > 0 ? src[-1] : 128;
    Rgb422Pixel(src[0], src[1], cr, dst);
  }
}

void RgbToHsv32fRef(const float* src, ChannelRoles roles, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float h, s, v;
    float a = src[roles.a];
    HsvFromRgb(src[roles.b], src[roles.g], src[roles.r], h, s, v);
    dst[0] = h;
    dst[1] = s;
    dst[2] = v;
    dst[3] = a;
  }
}

void HsvToRgb32fRef(const float* src, ChannelRoles roles, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float b, g, r;
    float a = src[3];
    RgbFromHsv(src[0], src[1], src[2], b, g, r);
    dst[roles.b] = b;
    dst[roles.g] = g;
    dst[roles.r] = r;
    dst[roles.a] = a;
  }
}

void RgbToHsv8Ref(const uint8_t* src, ChannelRoles roles, bool nearest, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float h, s, v;
    uint8_t a = src[roles.a];
    HsvFromRgb(src[roles.b] * kByteToFloat, src[roles.g] * kByteToFloat, src[roles.r] * kByteToFloat, h, s, v);
    if (nearest) {
      dst[0] = RoundToByte(h * 255.0f);
      dst[1] = RoundToByte(s * 255.0f);
      dst[2] = RoundToByte(v * 255.0f);
    } else {
      dst[0] = TruncToByte(h * 255.0f);
      dst[1] = TruncToByte(s * 255.0f);
      dst[2] = TruncToByte(v * 255.0f);
    }
    dst[3] = a;
  }
}

void HsvToRgb8Ref(const uint8_t* src, ChannelRoles roles, bool nearest, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float b, g, r;
    uint8_t a = src[3];
    RgbFromHsv(src[0] * kByteToFloat, src[1] * kByteToFloat, src[2] * kByteToFloat, b, g, r);
    if (nearest) {
      dst[roles.b] = RoundToByte(b * 255.0f);
      dst[roles.g] = RoundToByte(g * 255.0f);
      dst[roles.r] = RoundToByte(r * 255.0f);
    } else {
      dst[roles.b] = TruncToByte(b * 255.0f);
      dst[roles.g] = TruncToByte(g * 255.0f);
      dst[roles.r] = TruncToByte(r * 255.0f);
    }
    dst[roles.a] = a;
  }
}

void Twist8Ref(const uint8_t* src, ChannelRoles roles, const ColorTwist& twist, uint8_t* dst, int width) {
  const int at[3] = {roles.b, roles.g, roles.r};
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float in0 = src[roles.b], in1 = src[roles.g], in2 = src[roles.r];
    uint8_t a = src[roles.a];
    for (int c = 0; c < 3; ++c) dst[at[c]] = RoundToByte(TwistChannel(twist, c, in0, in1, in2));
    dst[roles.a] = a;
  }
}

void Twist32fRef(const float* src, ChannelRoles roles, const ColorTwist& twist, float* dst, int width) {
  const int at[3] = {roles.b, roles.g, roles.r};
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float in0 = src[roles.b], in1 = src[roles.g], in2 = src[roles.r];
    float a = src[roles.a];
    for (int c = 0; c < 3; ++c) dst[at[c]] = Saturate1(TwistChannel(twist, c, in0, in1, in2));
    dst[roles.a] = a;
  }
}

bool IsFloatFormat(int format) { return format == Bgra32f || format == Argb32f; }

}  // namespace

ColorKernelTable g_colorKernels = ReferenceColorKernels();

ColorKernelTable ReferenceColorKernels() {
  ColorKernelTable t{};
  t.gray8 = Gray8Ref;
  t.gray32f = Gray32fRef;
  t.rgbToYCbCr32f = RgbToYCbCr32fRef;
  t.yCbCrToRgb32f = YCbCrToRgb32fRef;
  t.rgbToYCbCr422 = RgbToYCbCr422Ref;
  t.yCbCr422ToRgb = YCbCr422ToRgbRef;
  t.rgbToHsv32f = RgbToHsv32fRef;
  t.hsvToRgb32f = HsvToRgb32fRef;
  t.rgbToHsv8 = RgbToHsv8Ref;
  t.hsvToRgb8 = HsvToRgb8Ref;
  t.twist8 = Twist8Ref;
  t.twist32f = Twist32fRef;
  return t;
}

ColorKernelTable ColorKernelsFor(KernelLevel level) {
  ColorKernelTable t = ReferenceColorKernels();
  if (level == KernelLevel::Avx2) InstallAvx2ColorKernels(t);
  return t;
}

bool BindColorKernels(int, const platform::CpuFeatures& features) {
  g_colorKernels =
      ColorKernelsFor(KernelLevelRuns(KernelLevel::Avx2, features) ? KernelLevel::Avx2 : KernelLevel::Reference);
  return true;
}

bool ConvertToGray(const CImageBuffer& src, CImageBuffer& dst) {
  const int bpp = src.bytesPerPixel;
  if (bpp == 3 || bpp == 4) {
    ChannelRoles roles;
    if (bpp == 3) {
      roles = ChannelRoles{2, 1, 0, 0};
    } else if (src.format == Bgra8) {
      roles = kBgraRoles;
    } else if (src.format == Argb8) {
      roles = kArgbRoles;
    } else {
      return false;
    }
    if (!Usable(src, bpp) || !Usable(dst, 1)) return false;
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    for (int y = 0; y < h; ++y) g_colorKernels.gray8(Row(src, y), bpp, roles, Row(dst, y), w);
    return true;
  }
  if (bpp == 16) {
    if (!IsFloatFormat(src.format) || dst.format != Gray32f) return false;
    if (!Usable(src, 16) || !Usable(dst, 4)) return false;
    const ChannelRoles roles = src.format == Bgra32f ? kBgraRoles : kArgbRoles;
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    for (int y = 0; y < h; ++y) g_colorKernels.gray32f(Row<float>(src, y), roles, Row<float>(dst, y), w);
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
  for (int y = 0; y < h; ++y) g_colorKernels.rgbToYCbCr32f(Row<float>(src, y), Row<float>(dst, y), w);
  return true;
}

bool ConvertYCbCrToRgb(const CImageBuffer& src, CImageBuffer& dst) {
  if (!BothArgb32f(src, dst)) return false;
  const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
  for (int y = 0; y < h; ++y) g_colorKernels.yCbCrToRgb32f(Row<float>(src, y), Row<float>(dst, y), w);
  return true;
}

bool ConvertRgbToYCbCr422(const CImageBuffer& src, CImageBuffer& dst) {
  if (!Usable(src, 3) || !Usable(dst, 2)) return false;
  const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
  for (int y = 0; y < h; ++y) g_colorKernels.rgbToYCbCr422(Row(src, y), Row(dst, y), w);
  return true;
}

bool ConvertYCbCr422ToRgb(const CImageBuffer& src, CImageBuffer& dst) {
  if (!Usable(src, 2) || !Usable(dst, 3)) return false;
  const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
  for (int y = 0; y < h; ++y) g_colorKernels.yCbCr422ToRgb(Row(src, y), Row(dst, y), w);
  return true;
}

bool ConvertRgbToHsv(const CImageBuffer& src, CImageBuffer& dst) {
  switch (src.format) {
    case Bgra32f:
    case Argb32f: {
      if (!Usable(src, 16) || !Usable(dst, 16)) return false;
      const ChannelRoles roles = src.format == Bgra32f ? kBgraRoles : kArgbRoles;
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) g_colorKernels.rgbToHsv32f(Row<float>(src, y), roles, Row<float>(dst, y), w);
      return true;
    }
    case Bgra8:
    case Argb8: {
      if (!Usable(src, 4) || !Usable(dst, 4)) return false;
      const bool bgra = src.format == Bgra8;
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) {
        g_colorKernels.rgbToHsv8(Row(src, y), bgra ? kBgraRoles : kArgbRoles, bgra, Row(dst, y), w);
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
      const ChannelRoles roles = dst.format == Bgra32f ? kBgraRoles : kArgbRoles;
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) g_colorKernels.hsvToRgb32f(Row<float>(src, y), roles, Row<float>(dst, y), w);
      return true;
    }
    case Bgra8:
    case Argb8: {
      if (!Usable(src, 4) || !Usable(dst, 4)) return false;
      const bool bgra = dst.format == Bgra8;
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) {
        g_colorKernels.hsvToRgb8(Row(src, y), bgra ? kBgraRoles : kArgbRoles, bgra, Row(dst, y), w);
      }
      return true;
    }
    default:
      return false;
  }
}

ColorTwist BuildBrightnessSaturationTwist(int format, float brightness, float saturation) {
  const float s = 3.0f * std::pow(saturation, 1.58496f);
  const float b = IsFloatFormat(format) ? 2.0f * brightness - 1.0f : 512.0f * brightness - 256.0f;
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
      const ChannelRoles roles = src.format == Bgra8 ? kBgraRoles : kArgbRoles;
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) g_colorKernels.twist8(Row(src, y), roles, twist, Row(dst, y), w);
      return true;
    }
    case Bgra32f:
    case Argb32f: {
      if (!Usable(src, 16) || !Usable(dst, 16)) return false;
      const ChannelRoles roles = src.format == Bgra32f ? kBgraRoles : kArgbRoles;
      const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
      for (int y = 0; y < h; ++y) g_colorKernels.twist32f(Row<float>(src, y), roles, twist, Row<float>(dst, y), w);
      return true;
    }
    default:
      return CopyImage(src, dst);
  }
}
