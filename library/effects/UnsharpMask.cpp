#include "UnsharpMask.h"

#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    SliderRow(0, "Definition", 0.0f, 100.0f, 0.5f, 1, {0, 0, 198, 30}),
    SliderRow(1, "Strength", 0.0f, 100.0f, 0.5f, 1, {66, 0, 198, 30}),
};

constexpr const char* kToolTips[] = {
    "Sets the boldness of the enhanced lines",
    "Sets intensity of image",
};

constexpr const char* kPresetNames[] = {"Contrast", "Intense", "Reset to None", "Sharpen", "Stark", "Strong"};

// Definition, Strength.
constexpr PresetValue kPresetValues[] = {
    SliderValue(0.1f),   SliderValue(1.0f),    //
    SliderValue(0.885f), SliderValue(1.0f),    //
    SliderValue(0.0f),   SliderValue(0.0f),    //
    SliderValue(0.085f), SliderValue(0.455f),  //
    SliderValue(0.17f),  SliderValue(1.0f),    //
    SliderValue(0.755f), SliderValue(0.465f),  //
};

constexpr EffectTables kTables = {"Detail Enhancer", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kDefinition, kStrength };

using Bgra = BgraOrder;
using Argb = ArgbOrder;

enum class KernelResult { Enhanced, Copied, Failed };

KernelResult UnsharpMask8(const CImageBuffer& src, CImageBuffer& dst, float amount, float definition, bool field,
                          MemoryAllocator* allocator);
template <class Order>
KernelResult UnsharpMask32f(const CImageBuffer& src, CImageBuffer& dst, float amount, float definition, bool field,
                            MemoryAllocator* allocator);

}  // namespace

const EffectTables& CUnsharpMask::Tables() const { return kTables; }

IVideoEffect* CreateDetailEnhancerEffect() { return NewEffect<CUnsharpMask>(); }

bool CUnsharpMask::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                           const RenderTiming* timing) {
  RenderViews views;
  if (!host || !timing || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const float strength = ReadSlider(host, kStrength);
  const float definitionValue = ReadSlider(host, kDefinition);
  const float amount = 2.0f * strength;
  const float definition = definitionValue + 0.01f;
  const bool field = IsFieldRender(*timing);

  KernelResult result;
  if (!(amount > 0.0f) && !(definition > 0.0f)) {
    result = CopyImage(views.src, views.dst) ? KernelResult::Copied : KernelResult::Failed;
  } else {
    switch (views.src.format) {
      case Bgra8:
      case Argb8:
        result = UnsharpMask8(views.src, views.dst, amount, definition, field, &allocator);
        break;
      case Bgra32f:
        result = UnsharpMask32f<Bgra>(views.src, views.dst, amount, definition, field, &allocator);
        break;
      case Argb32f:
        result = UnsharpMask32f<Argb>(views.src, views.dst, amount, definition, field, &allocator);
        break;
      default:
        // No kernel: the destination is not touched, and that is a failure.
        return false;
    }
  }
  if (result == KernelResult::Failed) {
    // A blur that could not be made leaves a plain copy, never a half mix;
    // memory that ran out leaves the destination as it was.
    if (!allocator.outOfMemory) CopyImage(views.src, views.dst);
    return false;
  }
  // The copy and the 8-bit mix have written the source alpha already.
  if (result == KernelResult::Copied || IsFourChannel8(views.src.format)) return true;
  return CarrySourceAlpha(views.src, views.dst);
}

int UnsharpMaskRadius(float definition, int h) {
  long double r = (0.5L * definition + static_cast<long double>(0.1f)) * h * static_cast<long double>(0.3f);
  // The blur takes at most 100 taps; the bound only keeps the conversion
  // defined for absurd inputs.
  if (!(r > 0.0L)) r = 0.0L;
  if (r > 1.0e6L) r = 1.0e6L;
  int radius = static_cast<int>(r);
  radius += radius & 1;
  return radius < 2 ? 2 : radius;
}

namespace {

// The blur of the kernels: a work image of the common area.
KernelResult BlurForMask(const CImageBuffer& src, CImageBuffer& blur, int w, int h, bool bottomUp, float definition,
                         bool field, MemoryAllocator* allocator) {
  const int r = UnsharpMaskRadius(definition, h);
  if (!blur.Allocate(w, h, src.bytesPerPixel, src.format, bottomUp, allocator)) return KernelResult::Failed;
  const float ry = static_cast<float>(r);
  const float rx = field ? 2.0f * ry : ry;
  return BlurImage(src, blur, rx, ry, allocator) ? KernelResult::Enhanced : KernelResult::Failed;
}

// Two tables fold the gain in: out = keep[s] - lift[b] with lift[i] =
// trunc(i k / 10000) and keep[i] = i + lift[i], about s + amount (s - b).
KernelResult UnsharpMask8(const CImageBuffer& src, CImageBuffer& dst, float amount, float definition, bool field,
                          MemoryAllocator* allocator) {
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  if (!(definition > 0.0f) || !(amount > 0.0f)) {
    return CopyImage(src, dst) ? KernelResult::Copied : KernelResult::Failed;
  }
  CImageBuffer blur;
  if (BlurForMask(src, blur, w, h, false, definition, field, allocator) != KernelResult::Enhanced) {
    return KernelResult::Failed;
  }
  float scaled = amount * 10000.0f;
  if (scaled > 20000.0f) scaled = 20000.0f;  // amount is at most 2
  return UnsharpMix8(src, blur, dst, static_cast<int>(scaled)) ? KernelResult::Enhanced : KernelResult::Failed;
}

template <class Order>
KernelResult UnsharpMask32f(const CImageBuffer& src, CImageBuffer& dst, float amount, float definition, bool field,
                            MemoryAllocator* allocator) {
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  if (!(definition > 0.0f) || !(amount > 0.0f)) {
    return CopyImage(src, dst) ? KernelResult::Copied : KernelResult::Failed;
  }
  CImageBuffer blur;
  if (BlurForMask(src, blur, w, h, src.bottomUp, definition, field, allocator) != KernelResult::Enhanced) {
    return KernelResult::Failed;
  }

  const float gain = 1.0f + amount;
  for (int y = 0; y < h; ++y) {
    const float* s = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(y) * src.stride) + Order::FirstColor;
    const float* b =
        reinterpret_cast<const float*>(blur.data + static_cast<ptrdiff_t>(y) * blur.stride) + Order::FirstColor;
    float* out = reinterpret_cast<float*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride) + Order::FirstColor;
    for (int x = 0; x < w; ++x, s += 4, b += 4, out += 4) {
      for (int c = 0; c < 3; ++c) {
        float v = gain * s[c] - amount * b[c];
        // A NaN stays NaN, which the pixel facts' float clamp would make 0.
        if (v < 0.0f) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        out[c] = v;
      }
    }
  }
  return KernelResult::Enhanced;
}

}  // namespace
