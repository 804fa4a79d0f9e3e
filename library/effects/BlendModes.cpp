#include "BlendModes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "LineCompositing.h"
#include "library/image/AlphaPlusOps.h"
#include "library/image/ColorOps.h"
#include "library/image/CopyOps.h"
#include "library/image/MixOps.h"
#include "library/image/PixelFacts.h"

// ---------------------------------------------------------------------------
// Per-channel functions
// ---------------------------------------------------------------------------

int BlendPop8u(int a, int b) { return std::clamp(2 * a + b - 256, 0, 255); }
int BlendScreen8u(int a, int b) { return 255 - (((255 - a) * (255 - b)) >> 8); }
int BlendMultiply8u(int a, int b) { return (a * b) >> 8; }
int BlendLighten8u(int a, int b) { return std::max(a, b); }
int BlendDarken8u(int a, int b) { return std::min(a, b); }
int BlendColorDodge8u(int a, int b) {
  if (b > 254) return 255;
  return std::min(255, (a * 256) / (255 - b));
}
int BlendColorBurn8u(int a, int b) {
  if (b < 1) return 0;
  const int v = ((a - 255) * 256) / b + 255;
  return v <= 0 ? 0 : v;
}
int BlendNegation8u(int a, int b) { return a + b <= 255 ? a + b : 510 - (a + b); }

float BlendPop32f(float a, float b) {
  return static_cast<float>(std::clamp(2.0 * a + static_cast<double>(b) - 1.0, 0.0, 1.0));
}
float BlendScreen32f(float a, float b) { return static_cast<float>(1.0 - (1.0 - a) * (1.0 - static_cast<double>(b))); }
float BlendMultiply32f(float a, float b) { return static_cast<float>(static_cast<double>(a) * b); }
float BlendLighten32f(float a, float b) { return a > b ? a : b; }
float BlendDarken32f(float a, float b) { return a < b ? a : b; }
float BlendColorDodge32f(float a, float b) {
  if (b >= 1.0f) return 1.0f;
  const double v = a / (1.0 - b);
  return v >= 1.0 ? 1.0f : static_cast<float>(v);
}
float BlendColorBurn32f(float a, float b) {
  if (b <= 0.0f) return 0.0f;
  const double v = 1.0 - (1.0 - a) / static_cast<double>(b);
  return v <= 0.0 ? 0.0f : static_cast<float>(v);
}
float BlendNegation32f(float a, float b) {
  return static_cast<float>(1.0 - std::fabs(1.0 - a - static_cast<double>(b)));
}

namespace {

int TruncToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

bool IsGray8(const CImageBuffer& im) { return im.format == Gray8 && im.bytesPerPixel == 1; }
bool IsGray32f(const CImageBuffer& im) { return im.format == Gray32f && im.bytesPerPixel == 4; }

template <class T>
T* RowOf(const CImageBuffer& im, int y) {
  return reinterpret_cast<T*>(im.data + static_cast<ptrdiff_t>(y) * im.stride);
}

// gradient c := f(picture c, gradient c) on the colour channels.
template <class T, class Order, class F>
void ApplyChannelFunction(const CImageBuffer& picture, CImageBuffer& gradient, F f) {
  const int w = std::min(picture.width, gradient.width), h = std::min(picture.height, gradient.height);
  for (int y = 0; y < h; ++y) {
    const T* p = RowOf<const T>(picture, y);
    T* g = RowOf<T>(gradient, y);
    for (int x = 0; x < w; ++x, p += 4, g += 4) {
      for (int c = Order::FirstColor; c < Order::FirstColor + 3; ++c) g[c] = static_cast<T>(f(p[c], g[c]));
    }
  }
}

template <class T, class Order>
bool ApplyModeFunction(int mode, const CImageBuffer& picture, CImageBuffer& gradient) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  auto run = [&](auto f8, auto f32) {
    if constexpr (kFloat) {
      ApplyChannelFunction<T, Order>(picture, gradient, f32);
    } else {
      ApplyChannelFunction<T, Order>(picture, gradient, [f8](uint8_t a, uint8_t b) { return f8(a, b); });
    }
    return true;
  };
  switch (mode) {
    case kBlendPop:
      return run(BlendPop8u, BlendPop32f);
    case kBlendScreen:
      return run(BlendScreen8u, BlendScreen32f);
    case kBlendMultiply:
      return run(BlendMultiply8u, BlendMultiply32f);
    case kBlendLighten:
      return run(BlendLighten8u, BlendLighten32f);
    case kBlendDarken:
      return run(BlendDarken8u, BlendDarken32f);
    case kBlendColorDodge:
      return run(BlendColorDodge8u, BlendColorDodge32f);
    case kBlendColorBurn:
      return run(BlendColorBurn8u, BlendColorBurn32f);
    case kBlendNegation:
      return run(BlendNegation8u, BlendNegation32f);
    default:
      return false;
  }
}

bool ApplyModeFunctionByFormat(int mode, const CImageBuffer& picture, CImageBuffer& gradient) {
  switch (picture.format) {
    case Bgra8:
      return ApplyModeFunction<uint8_t, BgraOrder>(mode, picture, gradient);
    case Argb8:
      return ApplyModeFunction<uint8_t, ArgbOrder>(mode, picture, gradient);
    case Bgra32f:
      return ApplyModeFunction<float, BgraOrder>(mode, picture, gradient);
    case Argb32f:
      return ApplyModeFunction<float, ArgbOrder>(mode, picture, gradient);
    default:
      return false;
  }
}

// The hue of the gradient mixed into the picture by the strength, as plain
// numbers: hues near 0.95 and 0.05 mix through 0.5, not through 0.
bool ApplyHue(CImageBuffer* picture, CImageBuffer* gradient, CImageBuffer* result, CImageBuffer* ramp,
              CImageBuffer* scratch, float blend1, float blend2) {
  if (!scratch) return false;
  if (!ConvertRgbToHsv(*gradient, *result) || !ConvertRgbToHsv(*picture, *gradient)) return false;
  if (!CopyChannel(*result, *scratch, 0, 0)) return false;
  const bool isFloat = IsFourChannelFloat(picture->format);
  const int c = isFloat ? 4 : 1;
  const int w = std::min(picture->width, gradient->width), h = std::min(picture->height, gradient->height);
  CImageBuffer v1, v2;
  v1.Attach(result->data, w * c, w, h, c, isFloat ? Gray32f : Gray8, false);
  v2.Attach(result->data + static_cast<ptrdiff_t>(w) * c * h, w * c, w, h, c, isFloat ? Gray32f : Gray8, false);
  if (!CopyChannel(*gradient, v1, 0, 0)) return false;
  if (!MapBlendAmount(ramp, blend1, blend2)) return false;
  if (!MixByMask(scratch, &v1, ramp, &v2)) return false;
  if (!CopyChannel(v2, *gradient, 0, 0)) return false;
  return ConvertHsvToRgb(*gradient, *result);
}

}  // namespace

bool MapBlendAmount(CImageBuffer* image, float blend1, float blend2) {
  if (!image || !image->data) return false;
  if (IsGray8(*image)) {
    const int k1 = TruncToInt(blend1 * 256.0), k2 = TruncToInt(blend2 * 256.0);
    for (int y = 0; y < image->height; ++y) {
      uint8_t* p = RowOf<uint8_t>(*image, y);
      for (int x = 0; x < image->width; ++x) {
        const int64_t v = p[x];
        p[x] = ClampByte((v * k1 + (255 - v) * k2) >> 8);
      }
    }
    return true;
  }
  if (IsGray32f(*image)) {
    for (int y = 0; y < image->height; ++y) {
      float* p = RowOf<float>(*image, y);
      for (int x = 0; x < image->width; ++x) p[x] = p[x] * blend1 + (1.0f - p[x]) * blend2;
    }
    return true;
  }
  return false;
}

bool MixByMask(const CImageBuffer* a, const CImageBuffer* b, const CImageBuffer* mask, CImageBuffer* out) {
  if (!a || !b || !mask || !out || !a->data || !b->data || !mask->data || !out->data) return false;
  const int w = std::min({a->width, b->width, mask->width, out->width});
  const int h = std::min({a->height, b->height, mask->height, out->height});
  if (IsGray8(*a)) {
    if (b->bytesPerPixel != 1 || mask->bytesPerPixel != 1 || out->bytesPerPixel != 1) return false;
    for (int y = 0; y < h; ++y) {
      const uint8_t *pa = RowOf<const uint8_t>(*a, y), *pb = RowOf<const uint8_t>(*b, y),
                    *pm = RowOf<const uint8_t>(*mask, y);
      uint8_t* po = RowOf<uint8_t>(*out, y);
      for (int x = 0; x < w; ++x) po[x] = static_cast<uint8_t>((pa[x] * pm[x] + (255 - pm[x]) * pb[x]) >> 8);
    }
    return true;
  }
  if (IsGray32f(*a)) {
    if (b->bytesPerPixel != 4 || mask->bytesPerPixel != 4 || out->bytesPerPixel != 4) return false;
    for (int y = 0; y < h; ++y) {
      const float *pa = RowOf<const float>(*a, y), *pb = RowOf<const float>(*b, y), *pm = RowOf<const float>(*mask, y);
      float* po = RowOf<float>(*out, y);
      for (int x = 0; x < w; ++x) po[x] = pm[x] * pa[x] + (1.0f - pm[x]) * pb[x];
    }
    return true;
  }
  return false;
}

bool CompositePlus(const FrameRecord* first, const FrameRecord* second, const FrameRecord* destination) {
  if (!first || !second || !destination) return false;
  switch (first->format) {
    case Bgra8: {
      CImageBuffer a, b, d;
      a.AttachFrame(first);
      b.AttachFrame(second);
      d.AttachFrame(destination);
      return AlphaCompositePlus(a, b, d);
    }
    case Argb8:
    case Bgra32f:
    case Argb32f:
      return CompositeOpaque(first, second, destination);
    default: {
      FrameRecord out = *destination;
      return AlphaCompositeFrames(first, second, &out, false);
    }
  }
}

bool CompositePlusImages(CImageBuffer* destination, const CImageBuffer* first, const CImageBuffer* second) {
  if (!destination || !first || !second) return false;
  FrameRecord d{}, f{}, s{};
  destination->ToFrame(&d);
  first->ToFrame(&f);
  second->ToFrame(&s);
  return CompositePlus(&f, &s, &d);
}

bool MixLayersByRamp(const CImageBuffer* ramp, CImageBuffer* first, CImageBuffer* second, CImageBuffer* destination,
                     CImageBuffer* scratch) {
  if (!ramp || !first || !second || !destination || !scratch) return false;
  const int a = AlphaChannelOf(first->format);
  return CopyChannel(*ramp, *first, 0, a) && InvertImage(*ramp, *scratch) && CopyChannel(*scratch, *second, 0, a) &&
         CompositePlusImages(destination, first, second);
}

bool ApplyBlendMode(int mode, CImageBuffer* picture, CImageBuffer* gradient, CImageBuffer* result, CImageBuffer* ramp,
                    CImageBuffer* scratch, float blend1, float blend2) {
  if (!picture || !gradient || !result || !ramp) return false;
  if (mode < kBlendNormal || mode > kBlendHue) return false;
  if (mode == kBlendHue) return ApplyHue(picture, gradient, result, ramp, scratch, blend1, blend2);
  if (mode != kBlendNormal && !ApplyModeFunctionByFormat(mode, *picture, *gradient)) return false;
  return MapBlendAmount(ramp, blend1, blend2) && MixLayersByRamp(ramp, gradient, picture, result, scratch);
}
