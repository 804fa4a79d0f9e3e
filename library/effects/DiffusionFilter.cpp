#include "DiffusionFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include "library/image/GlowOps.h"
#include "library/image/ImageOps.h"
#include "library/image/ScaleOps.h"
#include "library/image/TentOps.h"

namespace {

constexpr COLORREF Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

constexpr ParamRow kParams[] = {
    ColorRow(0, "Color", Rgb(255, 255, 255), {0, 0, 48, 30}),
    SliderRow(1, "Blur", 0.0f, 100.0f, 0.485f, 1, {66, 0, 48, 30}),
    SliderRow(2, "Glow", 0.0f, 100.0f, 0.87f, 1, {132, 0, 48, 30}),
    SliderRow(3, "Ambience", 0.0f, 100.0f, 0.65f, 1, {198, 0, 48, 30}),
    SliderRow(4, "Dim", 0.0f, 100.0f, 0.0f, 1, {264, 0, 48, 30}),
};

constexpr const char* kToolTips[] = {
    "Sets glow color, from white to surreal fuchsia",
    "Adjusts glow softness",
    "Adjusts strength",
    "Adjusts how much of scene is impacted by glow",
    "Clamps headlights to retain detail",
};

constexpr const char* kPresetNames[] = {
    "After Life",  "Blacklight Night",    "Blue Light Special", "Cinedramatic",   "Crimson Aura",
    "Cyan Spirit", "Ectoplasmic Accents", "Golden Dream",       "Moody Nature",   "Nostalgic Cast",
    "Pink Sky",    "Reset to None",       "Rich Sunlight",      "Romantic Dream", "Toxic Crush",
};

// One row per preset, as the settings window lists them.
struct DiffusionPreset {
  COLORREF colour;
  float blur, glow, ambience, dim;
};
constexpr DiffusionPreset kPresets[] = {
    {Rgb(255, 255, 255), 0.2501f, 1.0001f, 1.0f, 1.0f},
    {Rgb(101, 0, 202), 0.4001f, 0.98010004f, 0.9901f, 0.7501f},
    {Rgb(0, 0, 255), 0.5001f, 0.7501f, 0.1001f, 0.0101f},
    {Rgb(255, 255, 255), 0.0101f, 0.98010004f, 0.8001f, 1.0001f},
    {Rgb(220, 20, 60), 0.0901f, 0.8501f, 0.1001f, 0.2501f},
    {Rgb(0, 64, 128), 0.1501f, 0.9501f, 0.0501f, 0.0101f},
    {Rgb(0, 128, 0), 0.0501f, 1.0001f, 0.12f, 1.0f},
    {Rgb(255, 242, 0), 0.0661f, 0.3331f, 0.77809995f, 0.2051f},
    {Rgb(157, 164, 84), 0.0101f, 0.5501f, 0.2001f, 0.5001f},
    {Rgb(158, 154, 107), 0.1001f, 0.4601f, 0.5501f, 0.5501f},
    {Rgb(128, 0, 0), 1.0f, 0.3101f, 0.8601f, 0.1201f},
    {Rgb(255, 255, 255), 0.0f, 0.0f, 0.0f, 0.0f},
    {Rgb(255, 128, 0), 0.1401f, 0.26009998f, 0.84010005f, 0.1501f},
    {Rgb(255, 255, 255), 0.1801f, 0.2001f, 0.5001f, 0.0701f},
    {Rgb(74, 187, 0), 1.0f, 0.4801f, 0.7301f, 0.5001f},
};
constexpr size_t kPresetCount = std::size(kPresets);
static_assert(kPresetCount == std::size(kPresetNames));

// The stored values, preset-major in the parameter order Color, Blur, Glow,
// Ambience, Dim.
constexpr std::array<PresetValue, kPresetCount* 5> kPresetValues = [] {
  std::array<PresetValue, kPresetCount * 5> v{};
  for (size_t i = 0; i < kPresetCount; ++i) {
    const DiffusionPreset& p = kPresets[i];
    v[5 * i] = ColorValue(p.colour);
    v[5 * i + 1] = SliderValue(p.blur);
    v[5 * i + 2] = SliderValue(p.glow);
    v[5 * i + 3] = SliderValue(p.ambience);
    v[5 * i + 4] = SliderValue(p.dim);
  }
  return v;
}();

constexpr EffectTables kTables = {
    "Diffusion", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames, kPresetValues, true};
static_assert(TablesAgree(kTables));

enum Param { kColor, kBlur, kGlow, kAmbience, kDim };

// trunc(v) toward zero, with NaN giving 0 and the value held inside
// +-limit, so that no conversion leaves the integers.
int64_t TruncHeld(double v, double limit) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -limit, limit));
}

// The glow levels of 8-bit images.
int32_t LowLevel(float ambience) { return static_cast<int32_t>(TruncHeld(320.0f * (1.0f - ambience), 2000.0)); }
int32_t HighLevel(float glow) { return static_cast<int32_t>(TruncHeld(385.0f * (1.0f - glow) + 321.0f, 2000.0)); }

template <class Order>
void GlowMask32f(CImageBuffer& mask, const CImageBuffer& image, float ambience, float glow) {
  const float low = 320.999f * (1.0f - ambience) / 255.0f;
  const float high = (385.0f * (1.0f - glow) + 321.0f) / 255.0f;
  for (int y = 0; y < image.height; ++y) {
    const float* p =
        reinterpret_cast<const float*>(image.data + static_cast<ptrdiff_t>(y) * image.stride) + Order::FirstColor;
    float* m = reinterpret_cast<float*>(mask.data + static_cast<ptrdiff_t>(y) * mask.stride);
    for (int x = 0; x < image.width; ++x, p += 4) {
      const float s = p[0] + p[1] + p[2];
      // A value equal to a level takes the next branch.
      const float v = s < low ? 0.0f : (s < high ? s - low : 2.0f * s - high);
      const float g = v * 0.33333f;
      m[x] = g < 1.0f ? g : 1.0f;
    }
  }
}

struct Tint {
  int r, g, b;
};

template <class Order>
void TintedGlow32f(CImageBuffer& image, const CImageBuffer& mask, Tint t, int w, int h) {
  const float tr = static_cast<float>(t.r), tg = static_cast<float>(t.g), tb = static_cast<float>(t.b);
  for (int y = 0; y < h; ++y) {
    float* p = reinterpret_cast<float*>(image.data + static_cast<ptrdiff_t>(y) * image.stride);
    const float* m = reinterpret_cast<const float*>(mask.data + static_cast<ptrdiff_t>(y) * mask.stride);
    for (int x = 0; x < w; ++x, p += 4) {
      p[Order::R] = std::min(p[Order::R] + m[x] * tr, 1.0f);
      p[Order::G] = std::min(p[Order::G] + m[x] * tg, 1.0f);
      p[Order::B] = std::min(p[Order::B] + m[x] * tb, 1.0f);
    }
  }
}

bool IsMaskFor(const CImageBuffer& mask, int imageFormat) {
  if (IsFourChannel8(imageFormat)) return mask.format == Gray8 && mask.bytesPerPixel == 1;
  return mask.format == Gray32f && mask.bytesPerPixel == 4;
}

}  // namespace

const EffectTables& CDiffusionFilter::Tables() const { return kTables; }

IVideoEffect* CreateDiffusionEffect() { return NewEffect<CDiffusionFilter>(); }

DiffusionKernelSizes DiffusionKernelSizesFor(int width, float blur, bool field) {
  // w x Blur in single precision, then times 0.3; absurd sliders are held so
  // that the conversion stays defined (the tent refuses such lengths).
  const float span = static_cast<float>(static_cast<unsigned>(width)) * blur;
  DiffusionKernelSizes s{};
  s.k = static_cast<int>(std::max<int64_t>(TruncHeld(static_cast<double>(span) * 0.3, 1.0e9), 0)) | 1;
  s.r = s.k >> 1;
  s.kv = field ? s.k / 2 : s.k;
  s.rv = s.kv >> 1;
  return s;
}

int BuildTentKernel(CImageBuffer& kernel, int n) {
  if (!kernel.data || kernel.bytesPerPixel != 4) return -1;
  if (n > kernel.width) return -2;
  if (n < 0) return 0;
  const int half = (n + 1) >> 1;
  int64_t sum = 0;
  if (kernel.format == Gray32f) {
    float* e = reinterpret_cast<float*>(kernel.data);
    for (int i = 0; i < n; ++i) {
      e[i] = static_cast<float>(i < half ? i + 1 : n - i);
      sum += i < half ? i + 1 : n - i;
    }
    if (sum != 0) {
      const float total = static_cast<float>(sum);
      for (int i = 0; i < n; ++i) e[i] /= total;
    }
  } else {
    int32_t* e = reinterpret_cast<int32_t*>(kernel.data);
    for (int i = 0; i < n; ++i) {
      e[i] = i < half ? i + 1 : n - i;
      sum += e[i];
    }
  }
  return sum > INT32_MAX ? -1 : static_cast<int>(sum);
}

bool BuildGlowMask(CImageBuffer& mask, const CImageBuffer& image, float ambience, float glow) {
  if (!mask.data || !image.data) return false;
  if (mask.width != image.width || mask.height != image.height) return false;
  if (!IsFourChannel8(image.format) && !IsFourChannelFloat(image.format)) return false;
  if (!IsMaskFor(mask, image.format)) return false;
  switch (image.format) {
    case Bgra8:
    case Argb8:
      return GlowMaskBytes(mask, image, LowLevel(ambience), HighLevel(glow));
    case Bgra32f:
      GlowMask32f<BgraOrder>(mask, image, ambience, glow);
      break;
    default:
      GlowMask32f<ArgbOrder>(mask, image, ambience, glow);
      break;
  }
  return true;
}

bool AddTintedGlow(CImageBuffer& image, const CImageBuffer& mask, COLORREF colour) {
  if (!image.data || !mask.data) return false;
  if (!IsFourChannel8(image.format) && !IsFourChannelFloat(image.format)) return false;
  if (!IsMaskFor(mask, image.format)) return false;
  const int w = std::min(image.width, mask.width), h = std::min(image.height, mask.height);
  if (w < 1 || h < 1) return false;
  const Tint t{static_cast<int>((colour & 0xFF) >> 6), static_cast<int>((colour >> 8 & 0xFF) >> 6),
               static_cast<int>((colour >> 16 & 0xFF) >> 6)};
  switch (image.format) {
    case Bgra8:
    case Argb8: {
      const uint8_t times[3] = {static_cast<uint8_t>(t.r), static_cast<uint8_t>(t.g), static_cast<uint8_t>(t.b)};
      return AddTintBytes(image, mask, times);
    }
    case Bgra32f:
      TintedGlow32f<BgraOrder>(image, mask, t, w, h);
      break;
    default:
      TintedGlow32f<ArgbOrder>(image, mask, t, w, h);
      break;
  }
  return true;
}

bool CDiffusionFilter::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*,
                               FrameRecord* destination, const RenderTiming* timing) {
  // Null records used to reach the host as a crash; they fail here with
  // nothing written, as every other effect does.
  RenderViews views;
  if (!host || !timing || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const float blur = ReadSlider(host, kBlur);
  const float glow = ReadSlider(host, kGlow);
  const COLORREF colour = ReadParam(host, kColor).value;
  const float ambience = ReadSlider(host, kAmbience);
  const float dim = ReadSlider(host, kDim);
  // Only the field order is consulted, not its validity bit.
  const bool field = timing->fieldOrder != 3;

  const int format = views.src.format;
  if (!IsFourChannel8(format) && !IsFourChannelFloat(format)) {
    CopyImage(views.src, views.dst);
    return false;
  }
  const bool bytes = IsFourChannel8(format);
  const int w = views.Width(), h = views.Height();

  // The dimmed frame; the glow is made from it. Alpha is multiplied by 1,
  // which keeps the source's alpha exactly, so no copy of it is needed later.
  // Every work image is had before the destination is first written, so
  // that memory running out leaves it as it was.
  const DiffusionKernelSizes size = DiffusionKernelSizesFor(w, blur, field);
  const int maskFormat = bytes ? Gray8 : Gray32f;
  const int maskBytes = bytes ? 1 : 4;
  CImageBuffer mask, work, kernel;
  if (!mask.Allocate(w, h, maskBytes, maskFormat, false, &allocator) ||
      !kernel.Allocate(size.k + 4, 1, 4, maskFormat, false, &allocator) ||
      !work.Allocate(w, h, maskBytes, maskFormat, false, &allocator)) {
    return false;
  }

  const float keep = std::isfinite(dim) ? 1.0f - 0.5f * dim : 1.0f;
  float factors[4] = {keep, keep, keep, keep};
  factors[AlphaChannelOf(format)] = 1.0f;
  if (!MultiplyByColor(views.src, views.dst, factors)) return false;

  if (!BuildGlowMask(mask, views.dstArea, ambience, glow)) return false;
  if (BuildTentKernel(kernel, size.k) < 0 && size.k != 0) return false;

  // The glow in `glowing`, the other image free for the next pass.
  CImageBuffer* glowing = &mask;
  CImageBuffer* spare = &work;
  if (size.k > 1) {
    if (!TentFilterRows(*glowing, *spare, size.k, size.r)) return false;
    std::swap(glowing, spare);
  }
  if (size.kv != size.k && BuildTentKernel(kernel, size.kv) < 0 && size.kv != 0) return false;
  if (size.kv > 1) {
    if (!TentFilterColumns(*glowing, *spare, size.kv, size.rv)) return false;
    std::swap(glowing, spare);
  }

  if (bytes) {
    const uint8_t strength = static_cast<uint8_t>(TruncHeld(glow * 255.0f, 2147483647.0) & 0xFF);
    if (!MultiplyConstScaled(*glowing, strength, 8)) return false;
  } else if (!MultiplyConst(*glowing, glow)) {
    return false;
  }
  return AddTintedGlow(views.dstArea, *glowing, colour);
}
