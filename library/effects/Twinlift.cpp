#include "Twinlift.h"

#include <bit>
#include <cmath>

#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    GroupRow(0, "Balance", false, {0, 0, -18, 30}),
    SliderRow(1, "Center", -100.0f, 100.0f, 0.5f, 1, {11, 19, 48, 30}),
    SliderRow(2, "Blend", 0.0f, 100.0f, 0.5f, 1, {11, 119, 48, 30}),
    CheckboxRow(3, "Test", false, {11, 208, 114, 10}),
    GroupRow(4, "Balance", true, {0, 0, 70, 240}),
    GroupRow(5, "Dark", false, {200, 150, -18, 30}),
    SliderRow(6, "Color", -100.0f, 100.0f, 0.5f, 1, {91, 19, 48, 30}),
    SliderRow(7, "Brightness", -100.0f, 100.0f, 0.5f, 1, {91, 119, 48, 30}),
    GroupRow(8, "Dark", true, {80, 0, 70, 240}),
    GroupRow(9, "Light", false, {200, 240, -18, 30}),
    SliderRow(10, "Color", -100.0f, 100.0f, 0.5f, 1, {171, 19, 48, 30}),
    SliderRow(11, "Brightness", -100.0f, 100.0f, 0.5f, 1, {171, 119, 48, 30}),
    GroupRow(12, "Light", true, {160, 0, 70, 240}),
};

constexpr const char* kToolTips[] = {
    "Defines where luminance is split between Dark and Light bands",
    "Low values for light, high values for dark",
    "Sets gradation of the crossover between light and dark",
    "Test",
    "Defines where luminance is split between Dark and Light bands",
    nullptr,
    "Adjusts amount of color",
    "Adjusts level of brightness ",
    nullptr,
    nullptr,
    "Adjusts amount of color",
    "Adjusts level of brightness ",
    nullptr,
};

constexpr const char* kPresetNames[] = {
    "Add Pop",       "Dark Shadows",   "Faux Snow",         "Horrify",         "Mask of Pain",
    "Monochrome Madness", "Negatron",  "Reset to None",     "Silver Extreme",  "Somewhat Artistic",
    "Unique Contrast", "Weirdish",     "White Out",         "Zest",
};

// The stored check box: off in its low byte, the rest of the word as the
// presets were saved (the upper bytes of the same preset's Blend).
constexpr PresetValue TestBeside(float blend) { return {std::bit_cast<uint32_t>(blend) & 0xFFFFFF00u, 0}; }

constexpr PresetValue kG = kGroupFiller;

// One preset's 13 entries from its six sliders.
#define LUMA_BOOSTER_PRESET(center, blend, test, darkColor, darkBrightness, lightColor, lightBrightness)       \
  kG, SliderValue(center), SliderValue(blend), test, kG, kG, SliderValue(darkColor), SliderValue(darkBrightness), \
      kG, kG, SliderValue(lightColor), SliderValue(lightBrightness), kG

constexpr PresetValue kPresetValues[] = {
    LUMA_BOOSTER_PRESET(0.6101f, 0.4501f, TestBeside(0.4501f), 0.8501f, 0.4251f, 0.4001f, 0.6751f),
    LUMA_BOOSTER_PRESET(0.8751f, 0.8001f, TestBeside(0.8001f), 1.0001f, 0.0f, 0.7001f, 1.0f),
    LUMA_BOOSTER_PRESET(0.0f, 0.40510002f, TestBeside(0.40510002f), 0.605f, 1.0f, 0.585f, 0.2501f),
    LUMA_BOOSTER_PRESET(0.0f, 0.9001f, TestBeside(0.9001f), 1.0f, 1.0f, 1.0f, 0.0f),
    LUMA_BOOSTER_PRESET(0.1251f, 0.5001f, TestBeside(0.5001f), 1.0f, 1.0001f, 1.0f, 0.0001f),
    LUMA_BOOSTER_PRESET(0.4001f, 1.0f, TestBeside(1.0f), 0.0f, 0.9951f, 0.0001f, 0.1001f),
    LUMA_BOOSTER_PRESET(0.0f, 0.7501f, TestBeside(0.7501f), 0.6251f, 0.8751f, 1.0f, 0.0501f),
    LUMA_BOOSTER_PRESET(0.5f, 0.5f, CheckValue(false), 0.5f, 0.5f, 0.5f, 0.5f),
    LUMA_BOOSTER_PRESET(0.6251f, 0.7501f, TestBeside(0.7501f), 0.0001f, 1.0f, 0.0f, 0.0f),
    LUMA_BOOSTER_PRESET(0.2501f, 0.7501f, TestBeside(0.7501f), 0.0001f, 0.4751f, 0.6751f, 0.5251f),
    LUMA_BOOSTER_PRESET(0.5001f, 1.0f, TestBeside(1.0f), 0.7501f, 0.2501f, 0.2501f, 0.7501f),
    LUMA_BOOSTER_PRESET(0.1251f, 0.7501f, TestBeside(0.7501f), 1.0001f, 1.0f, 1.0f, 0.2501f),
    LUMA_BOOSTER_PRESET(0.6501f, 0.0501f, TestBeside(0.0501f), 0.0001f, 1.0f, 1.0f, 0.2501f),
    LUMA_BOOSTER_PRESET(0.4251f, 0.2501f, TestBeside(0.2501f), 1.0f, 0.2501f, 1.0f, 0.8001f),
};

#undef LUMA_BOOSTER_PRESET

constexpr EffectTables kTables = {"Dual Booster", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues, true};
static_assert(TablesAgree(kTables));

enum Param {
  kCenter = 1,
  kBlend = 2,
  kTest = 3,
  kDarkColor = 6,
  kDarkBrightness = 7,
  kLightColor = 10,
  kLightBrightness = 11,
};

// trunc(v) within lo..hi; NaN gives lo. A plain truncation for every
// setting the sliders can make.
int TruncToRange(float v, int lo, int hi) {
  if (!(v >= static_cast<float>(lo))) return lo;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

template <class Order>
void LumaMask8(const CImageBuffer& src, CImageBuffer& mask, int width, int height, int center, int slope);
template <class Order>
void LumaMask32f(const CImageBuffer& src, CImageBuffer& mask, int width, int height, float center, float slope);
void BlendBands(const CImageBuffer& mask, const CImageBuffer& dark, CImageBuffer& dst, int width, int height);

}  // namespace

float MapBoosterSlider(float x) {
  if (x <= 0.5f) {
    const float t = 2.0f * (0.5f - x);
    return 0.5f - 0.5f * t * t;
  }
  const float t = 2.0f * (x - 0.5f);
  return 0.5f + 0.5f * t * t;
}

const EffectTables& CTwinlift::Tables() const { return kTables; }

IVideoEffect* CreateDualBoosterEffect() { return NewEffect<CTwinlift>(); }

bool CTwinlift::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                        const RenderTiming* timing) {
  RenderViews views;
  if (!host || !timing || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);

  const float center = ReadSlider(host, kCenter);
  const float blend = 1.5f - 0.3f * ReadSlider(host, kBlend);
  const float slope = blend * blend * blend;
  const float darkSaturation = MapBoosterSlider(ReadSlider(host, kDarkColor));
  const float darkBrightness = MapBoosterSlider(ReadSlider(host, kDarkBrightness));
  const float lightSaturation = MapBoosterSlider(ReadSlider(host, kLightColor));
  const float lightBrightness = MapBoosterSlider(ReadSlider(host, kLightBrightness));
  const bool test = CheckboxOf(ReadParam(host, kTest));

  // One-channel frames have no colour to split; the 8-bit mask would read
  // them as four-byte pixels.
  const int format = views.src.format;
  if (!IsFourChannel8(format) && !IsFourChannelFloat(format)) {
    CopyImage(views.src, views.dst);
    return false;
  }
  const bool isFloat = IsFourChannelFloat(format);
  const int w = views.Width(), h = views.Height();
  CImageBuffer mask, dark;
  if (!mask.Allocate(w, h, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8, false, &allocator) ||
      !dark.Allocate(w, h, isFloat ? 16 : 4, format, false, &allocator)) {
    return false;
  }

  // Within +-2^15 (the sliders give 0..256 and 442..864), so that
  // (Y - c) x e stays within 32 bits whatever a damaged setting says.
  const int center8 = TruncToRange(256.0f * center, -32768, 32768);
  const int slope8 = TruncToRange(256.0f * slope, -32768, 32768);
  switch (format) {
    case Bgra8:
      LumaMask8<BgraOrder>(views.src, mask, w, h, center8, slope8);
      break;
    case Argb8:
      LumaMask8<ArgbOrder>(views.src, mask, w, h, center8, slope8);
      break;
    case Bgra32f:
      LumaMask32f<BgraOrder>(views.src, mask, w, h, center, slope);
      break;
    default:
      LumaMask32f<ArgbOrder>(views.src, mask, w, h, center, slope);
      break;
  }

  if (test) {
    const int first = AlphaChannelOf(format) == 3 ? 0 : 1;
    for (int c = first; c < first + 3; ++c) CopyChannel(mask, views.dst, 0, c);
  } else {
    AdjustBrightnessSaturation(views.src, views.dst, lightBrightness, lightSaturation, &allocator);
    AdjustBrightnessSaturation(views.src, dark, darkBrightness, darkSaturation, &allocator);
    BlendBands(mask, dark, views.dstArea, w, h);
  }
  CarrySourceAlpha(views.src, views.dst);
  return true;
}

namespace {

// m = ((Y - c) x e >> 8) + c with an arithmetic shift, within 0..255.
template <class Order>
void LumaMask8(const CImageBuffer& src, CImageBuffer& mask, int width, int height, int center, int slope) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = mask.data + static_cast<ptrdiff_t>(y) * mask.stride;
    for (int x = 0; x < width; ++x, in += 4) {
      const int32_t luma = (76 * in[Order::R] + 149 * in[Order::G] + 30 * in[Order::B]) >> 8;
      const int32_t m = (((luma - center) * slope) >> 8) + center;
      out[x] = ClampByte(m);
    }
  }
}

template <class Order>
void LumaMask32f(const CImageBuffer& src, CImageBuffer& mask, int width, int height, float center, float slope) {
  for (int y = 0; y < height; ++y) {
    const float* in = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(y) * src.stride);
    float* out = reinterpret_cast<float*>(mask.data + static_cast<ptrdiff_t>(y) * mask.stride);
    for (int x = 0; x < width; ++x, in += 4) {
      const float luma = 0.298f * in[Order::R] + 0.586f * in[Order::G] + 0.113f * in[Order::B];
      out[x] = ClampFloat(center + (luma - center) * slope);
    }
  }
}

// The light rendition (in the destination) laid over the dark one with the
// mask as its alpha, by the over composite of the mixing operations: the
// same arithmetic as AlphaComposite, which would refuse frames whose row
// step is not a whole number of pixels.
void BlendBands(const CImageBuffer& mask, const CImageBuffer& dark, CImageBuffer& dst, int width, int height) {
  const int alpha = AlphaChannelOf(dst.format);
  for (int y = 0; y < height; ++y) {
    const uint8_t* m = mask.data + static_cast<ptrdiff_t>(y) * mask.stride;
    const uint8_t* under = dark.data + static_cast<ptrdiff_t>(y) * dark.stride;
    uint8_t* over = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    switch (dst.format) {
      case Bgra8:
        for (int x = 0; x < width; ++x, under += 4, over += 4) {
          const uint32_t a = m[x], b = under[3];
          for (int c = 0; c < 3; ++c) {
            over[c] = static_cast<uint8_t>(Div255Approx(over[c] * a) + Div255Approx(Div255Approx(under[c] * b) * (255 - a)));
          }
        }
        break;
      case Argb8:
        for (int x = 0; x < width; ++x, under += 4, over += 4) {
          const uint32_t a = m[x];
          uint32_t k = under[0] * (255 - a) / 255;
          k = k < 255 ? k : 255;
          for (int c = 1; c < 4; ++c) {
            const uint32_t v = (over[c] * a + under[c] * k) / 255;
            over[c] = static_cast<uint8_t>(v < 255 ? v : 255);
          }
        }
        break;
      default: {
        const float* fm = reinterpret_cast<const float*>(m);
        const float* fu = reinterpret_cast<const float*>(under);
        float* fo = reinterpret_cast<float*>(over);
        const int first = alpha == 3 ? 0 : 1;
        for (int x = 0; x < width; ++x, fu += 4, fo += 4) {
          const float a = fm[x];
          const float f = (1.0f - a) * fu[alpha];
          for (int c = first; c < first + 3; ++c) fo[c] = fo[c] * a + fu[c] * f;
        }
        break;
      }
    }
  }
}

}  // namespace
