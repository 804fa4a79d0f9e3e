#include "GradientTint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "BlendModes.h"
#include "LineCompositing.h"
#include "library/image/BoxFilterOps.h"
#include "library/image/CopyOps.h"
#include "library/image/RotateOps.h"

namespace {

constexpr const char* kBlendModeItems[] = {"Normal",  "Pop",         "Screen",     "Multiply", "Lighten",
                                           "Darken",  "Color Dodge", "Color Burn", "Negation", "Hue"};

constexpr ParamRow kParams[] = {
    GroupRow(0, "Gradient", false, {11, 15, -18, 30}),
    PointRow(1, "Center", 0.5f, 0.5f, {11, 18, 198, 30}),
    SliderRow(2, "Angle", 0.0f, 360.0f, 0.0f, 1, {209, 18, 198, 30}),
    SliderRow(3, "Crossfade", 0.0f, 100.0f, 0.24f, 1, {275, 18, 198, 30}),
    GroupRow(4, "Gradient", true, {0, 0, 333, 108}),
    GroupRow(5, "First Tint", false, {11, 135, -18, 30}),
    ColorRow(6, "Color", 0xC95E2B, {11, 131, 66, 30}),
    SliderRow(7, "Blend", 0.0f, 100.0f, 0.5001f, 1, {77, 131, 66, 30}),
    SliderRow(8, "Mask", 0.0f, 100.0f, 0.5001f, 1, {143, 131, 66, 30}),
    GroupRow(9, "First Tint", true, {0, 113, 210, 108}),
    GroupRow(10, "Second Tint", false, {11, 240, -18, 120}),
    ColorRow(11, "Color", 0x00FF00, {11, 244, 66, 30}),
    SliderRow(12, "Blend", 0.0f, 100.0f, 0.5001f, 1, {77, 244, 66, 30}),
    SliderRow(13, "Mask", 0.0f, 100.0f, 0.5001f, 1, {143, 244, 66, 30}),
    GroupRow(14, "Second Tint", true, {0, 226, 210, 108}),
    PopupRow(15, "Blend Mode", 0, kBlendModeItems, {227, 118, 100, 20}),
};

constexpr const char* kToolTips[] = {
    "Sets position and transition between two tints",
    "Sets the position of the gradient",
    "Rotates the gradient",
    "Adjusts transition softness",
    nullptr,
    "Sets color, tint and mask for tint one",
    "Sets tint color",
    "Adjusts mix of tint",
    "Selects what colors to apply tint",
    "Sets color, tint and mask for tint one",
    "Sets color, tint and mask for tint two",
    "Sets tint color",
    "Adjusts mix of tint",
    "Selects what colors to apply tint",
    "Sets color, tint and mask for tint two",
    "Selects how tint impacts source image",
};

constexpr const char* kPresetNames[] = {
    "Bluer Skies",       "Bring out the Best", "Change the Blue",       "Dark and Light",  "Dark Corner",
    "Dark Evil",         "Desert Victory",     "Emerald Touch",         "Fading Film 1",   "Fading Film 2",
    "Fading Film 3",     "Faint Flesh Tones",  "Faux 3D Glasses",       "Fluro",           "Gentle Majesty",
    "Green Yellow Red Show", "Greener Grass",  "Heated Vission",        "Hippie Haze",     "Life on Mars",
    "Light Above",       "Light from Beneath", "Olive",                 "Orange Horizon",  "Pink Haze",
    "Pseudo Thermo",     "Purple Majesty",     "Reset to None",         "Storm Coming",    "Technicolor Divide",
    "Twilight",          "Upper Right Light",  "Very Blue Water",       "Warm Spectrum",   "Yellow Silhouette",
};

// One preset's row: Center, Angle, Crossfade, each tint's Color, Blend and
// Mask, Blend Mode.
struct TintPreset {
  float cx, cy, angle, crossfade;
  COLORREF color1;
  float blend1, mask1;
  COLORREF color2;
  float blend2, mask2;
  uint32_t mode;
};

constexpr TintPreset kPresets[] = {
    {0.5f, 0.4f, 0.0f, 0.3f, 0xFF8000, 0.6f, 0.3f, 0xFFFFFF, 0.0f, 0.0f, kBlendMultiply},        // Bluer Skies
    {0.5f, 0.5f, 0.0f, 0.5f, 0xFFFFFF, 0.4f, 0.0f, 0xFFFFFF, 0.4f, 0.0f, kBlendScreen},          // Bring out the Best
    {0.5f, 0.5f, 0.0f, 0.24f, 0x00FFFF, 0.7f, 0.6f, 0x00FFFF, 0.7f, 0.6f, kBlendHue},            // Change the Blue
    {0.5f, 0.5f, 0.0f, 0.6f, 0x000000, 0.5f, 0.0f, 0xFFFFFF, 0.5f, 0.0f, kBlendNormal},          // Dark and Light
    {0.2f, 0.2f, 0.1251f, 0.3f, 0x000000, 0.7f, 0.0f, 0xFFFFFF, 0.0f, 0.0f, kBlendMultiply},     // Dark Corner
    {0.5f, 0.5f, 0.0f, 0.8f, 0x000040, 0.7f, 0.0f, 0x200000, 0.7f, 0.0f, kBlendMultiply},        // Dark Evil
    {0.5f, 0.45f, 0.0f, 0.3f, 0x60C0FF, 0.5f, 0.0f, 0x3070C0, 0.5f, 0.0f, kBlendPop},            // Desert Victory
    {0.5f, 0.5f, 0.0f, 0.5f, 0x40C000, 0.5f, 0.4f, 0x40C000, 0.5f, 0.4f, kBlendHue},             // Emerald Touch
    {0.5f, 0.5f, 0.0f, 1.0f, 0xA0D0F0, 0.4f, 0.0f, 0xA0D0F0, 0.4f, 0.0f, kBlendNormal},          // Fading Film 1
    {0.5f, 0.5f, 0.25f, 1.0f, 0x80C0E0, 0.5f, 0.0f, 0xC0E0FF, 0.3f, 0.0f, kBlendScreen},         // Fading Film 2
    {0.5f, 0.5f, 0.0f, 0.7f, 0x4090C0, 0.5f, 0.0f, 0xF0F0F0, 0.3f, 0.0f, kBlendLighten},         // Fading Film 3
    {0.5f, 0.5f, 0.0f, 0.24f, 0x80A0FF, 0.3f, 0.7f, 0x80A0FF, 0.3f, 0.7f, kBlendNormal},         // Faint Flesh Tones
    {0.5f, 0.5f, 0.25f, 0.05f, 0x0000FF, 0.6f, 0.0f, 0xFFFF00, 0.6f, 0.0f, kBlendMultiply},      // Faux 3D Glasses
    {0.5f, 0.5f, 0.0f, 0.5f, 0xFF00FF, 0.5f, 0.0f, 0x00FF80, 0.5f, 0.0f, kBlendNegation},        // Fluro
    {0.5f, 0.4f, 0.0f, 0.6f, 0xC080A0, 0.4f, 0.0f, 0x80A0FF, 0.3f, 0.0f, kBlendScreen},          // Gentle Majesty
    {0.5f, 0.5f, 0.25f, 0.9f, 0x00FF00, 0.6f, 0.0f, 0x0000FF, 0.6f, 0.0f, kBlendHue},            // Green Yellow Red Show
    {0.5f, 0.6f, 0.0f, 0.3f, 0xFFFFFF, 0.0f, 0.0f, 0x00FF40, 0.6f, 0.4f, kBlendMultiply},        // Greener Grass
    {0.5f, 0.5f, 0.0f, 0.8f, 0x0040FF, 0.7f, 0.0f, 0x00C0FF, 0.7f, 0.0f, kBlendColorDodge},      // Heated Vission
    {0.5f, 0.5f, 0.125f, 0.9f, 0xFF40C0, 0.5f, 0.0f, 0x40FFFF, 0.5f, 0.0f, kBlendScreen},        // Hippie Haze
    {0.5f, 0.5f, 0.0f, 0.5f, 0x1040C0, 0.7f, 0.0f, 0x2060E0, 0.7f, 0.0f, kBlendMultiply},        // Life on Mars
    {0.50005f, 0.12495f, 0.0001f, 0.12010001f, 0xFFFFFF, 1.0f, 0.0f, 0xFFFFFF, 0.0f, 0.0f, kBlendLighten},
    {0.50005f, 0.62505f, 0.0001f, 0.3501f, 0x000000, 0.9701f, 0.3301f, 0xFFFFFF, 0.3701f, 0.0f, kBlendPop},
    {0.5f, 0.5f, 0.0f, 0.24f, 0x208080, 0.5f, 0.0f, 0x208080, 0.5f, 0.0f, kBlendMultiply},       // Olive
    {0.5f, 0.45f, 0.0f, 0.25f, 0x0080FF, 0.7f, 0.0f, 0xFFFFFF, 0.0f, 0.0f, kBlendMultiply},      // Orange Horizon
    {0.5f, 0.5f, 0.0f, 0.8f, 0xC080FF, 0.4f, 0.0f, 0xC080FF, 0.2f, 0.0f, kBlendScreen},          // Pink Haze
    {0.5f, 0.5f, 0.25f, 1.0f, 0xFF0000, 0.8f, 0.0f, 0x0000FF, 0.8f, 0.0f, kBlendHue},            // Pseudo Thermo
    {0.5f, 0.4f, 0.0f, 0.5f, 0x800080, 0.6f, 0.0f, 0xC060A0, 0.3f, 0.0f, kBlendMultiply},        // Purple Majesty
    {0.5f, 0.5f, 0.0f, 0.24f, 0xC95E2B, 0.0f, 0.5001f, 0x00FF00, 0.0f, 0.5001f, kBlendNormal},   // Reset to None
    {0.5f, 0.4f, 0.0f, 0.4f, 0x404040, 0.7f, 0.0f, 0xFFFFFF, 0.0f, 0.0f, kBlendMultiply},        // Storm Coming
    {0.5f, 0.5f, 0.25f, 0.02f, 0x00FFFF, 0.5f, 0.0f, 0xFF00FF, 0.5f, 0.0f, kBlendNormal},        // Technicolor Divide
    {0.5f, 0.5f, 0.0f, 0.7f, 0x802020, 0.6f, 0.0f, 0x4080FF, 0.5f, 0.0f, kBlendMultiply},        // Twilight
    {0.8f, 0.2f, 0.125f, 0.5f, 0xFFFFFF, 0.8f, 0.0f, 0xFFFFFF, 0.0f, 0.0f, kBlendLighten},       // Upper Right Light
    {0.5f, 0.55f, 0.0f, 0.3f, 0xFFFFFF, 0.0f, 0.0f, 0xFF6000, 0.6f, 0.4f, kBlendMultiply},       // Very Blue Water
    {0.5f, 0.5f, 0.25f, 1.0f, 0x0060FF, 0.5f, 0.0f, 0x00D0FF, 0.5f, 0.0f, kBlendScreen},         // Warm Spectrum
    {0.5f, 0.5f, 0.0f, 0.5f, 0x00FFFF, 0.8f, 0.0f, 0x000000, 0.6f, 0.0f, kBlendMultiply},        // Yellow Silhouette
};
constexpr int kParamCount = 16;
constexpr int kPresetCount = sizeof(kPresets) / sizeof(kPresets[0]);
static_assert(kPresetCount == sizeof(kPresetNames) / sizeof(kPresetNames[0]));

constexpr std::array<PresetValue, kPresetCount * kParamCount> MakePresetValues() {
  std::array<PresetValue, kPresetCount * kParamCount> v{};
  for (int i = 0; i < kPresetCount; ++i) {
    const TintPreset& p = kPresets[i];
    PresetValue* row = v.data() + i * kParamCount;
    for (int group : {0, 4, 5, 9, 10, 14}) row[group] = kGroupFiller;
    row[1] = PointValue(p.cx, p.cy);
    row[2] = SliderValue(p.angle);
    row[3] = SliderValue(p.crossfade);
    row[6] = ColorValue(p.color1);
    row[7] = SliderValue(p.blend1);
    row[8] = SliderValue(p.mask1);
    row[11] = ColorValue(p.color2);
    row[12] = SliderValue(p.blend2);
    row[13] = SliderValue(p.mask2);
    row[15] = ItemValue(p.mode);
  }
  return v;
}
constexpr std::array<PresetValue, kPresetCount * kParamCount> kPresetValues = MakePresetValues();

constexpr EffectTables kTables = {"Gradient Tint", GetStandardEffectFlags(), kParams, kToolTips,
                                  kPresetNames,    kPresetValues,            true};
static_assert(TablesAgree(kTables));

enum Param {
  kCenter = 1,
  kAngle = 2,
  kCrossfade = 3,
  kColor1 = 6,
  kBlend1 = 7,
  kMask1 = 8,
  kColor2 = 11,
  kBlend2 = 12,
  kMask2 = 13,
  kBlendModeParam = 15,
};

constexpr float kByteStep = 0.0039215689f;  // the float nearest 1/255

int TruncToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

template <class T>
T* RowOf(const CImageBuffer& im, int y) {
  return reinterpret_cast<T*>(im.data + static_cast<ptrdiff_t>(y) * im.stride);
}

// A one-channel view of W x H samples with rows of W samples.
void AttachPlane(CImageBuffer* view, uint8_t* data, int w, int h, int c) {
  view->Attach(data, w * c, w, h, c, c == 4 ? Gray32f : Gray8, false);
}

// The colour channels of every pixel of the W x H area set to `colour`
// (three samples in memory order), alpha left alone.
template <class T>
void SetColorChannels(CImageBuffer& image, int w, int h, const T colour[3]) {
  const int first = AlphaChannelOf(image.format) == 0 ? 1 : 0;
  for (int y = 0; y < h; ++y) {
    T* p = RowOf<T>(image, y);
    for (int x = 0; x < w; ++x, p += 4)
      for (int c = 0; c < 3; ++c) p[first + c] = colour[c];
  }
}

// The colour channels of `rows` rows of a four-channel image, `srcStep` and
// `dstStep` bytes apart, alpha left alone.
void CopyColorChannels(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int w, int rows,
                       int format) {
  const int first = AlphaChannelOf(format) == 0 ? 1 : 0;
  const int sample = IsFourChannelFloat(format) ? 4 : 1;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = src + y * srcStep;
    uint8_t* d = dst + y * dstStep;
    for (int x = 0; x < w; ++x) std::memcpy(d + (4 * x + first) * sample, s + (4 * x + first) * sample, 3 * sample);
  }
}

// 65535 / dd for every spread of three bytes, so that no pixel divides.
struct HueSteps {
  int32_t f[256];
};
constexpr HueSteps MakeHueSteps() {
  HueSteps t{};
  for (int dd = 1; dd < 256; ++dd) t.f[dd] = 65535 / dd;
  return t;
}
constexpr HueSteps kHueSteps = MakeHueSteps();

// 128 steps per sixth of the circle from blue (>> is an arithmetic shift of
// the signed product).
inline int Hue8(int r, int g, int b) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int dd = mx - mn;
  if (dd <= 0) return 0;
  const int f = dd < 256 ? kHueSteps.f[dd] : 65535 / dd;
  if (b == mx) {
    const int h = ((g - r) * f) >> 9;
    return h < 0 ? h + 768 : h;
  }
  if (g == mx) return (((r - b) * f) >> 9) + 256;
  return (((b - g) * f) >> 9) + 512;
}

// Hues of n pixels held channel by channel, with no branch the data decides
// (so that the compiler can run several pixels a step): the same values as
// Hue8. 65535 / dd in single precision truncates to the integer quotient
// for every dd of 1..255: a quotient short of a whole number falls short by
// at least 1/255, more than half a step of its float.
void HueRow8(const int32_t* r, const int32_t* g, const int32_t* b, int32_t* out, int n) {
  for (int i = 0; i < n; ++i) {
    const int32_t mx = std::max(r[i], std::max(g[i], b[i])), mn = std::min(r[i], std::min(g[i], b[i]));
    const int32_t dd = mx - mn;
    const int32_t f = static_cast<int32_t>(65535.0f / static_cast<float>(dd > 0 ? dd : 1));
    const bool blueTop = b[i] == mx, greenTop = !blueTop && g[i] == mx;
    const int32_t num = blueTop ? g[i] - r[i] : (greenTop ? r[i] - b[i] : b[i] - g[i]);
    const int32_t offset = blueTop ? 0 : (greenTop ? 256 : 512);
    int32_t hue = ((num * f) >> 9) + offset;
    hue += hue < 0 ? 768 : 0;
    out[i] = dd > 0 ? hue : 0;
  }
}

template <class Order>
void ApplyColorMask8(const CImageBuffer& gradient, const CImageBuffer& source, CImageBuffer& mask, int thr1, int thr2,
                     int w, int h) {
  // A row at a time in runs of pixels held channel by channel.
  constexpr int kRun = 256;
  int32_t sr[kRun], sg[kRun], sb[kRun], gr[kRun], gg[kRun], gb[kRun], hs[kRun], hg[kRun];
  for (int y = 0; y < h; ++y) {
    const uint8_t* g = RowOf<const uint8_t>(gradient, y);
    const uint8_t* s = RowOf<const uint8_t>(source, y);
    uint8_t* m = RowOf<uint8_t>(mask, y);
    for (int x0 = 0; x0 < w; x0 += kRun) {
      const int n = std::min(kRun, w - x0);
      for (int i = 0; i < n; ++i) {
        const uint8_t* sp = s + 4 * (x0 + i);
        const uint8_t* gp = g + 4 * (x0 + i);
        sr[i] = sp[Order::R], sg[i] = sp[Order::G], sb[i] = sp[Order::B];
        gr[i] = gp[Order::R], gg[i] = gp[Order::G], gb[i] = gp[Order::B];
      }
      HueRow8(sr, sg, sb, hs, n);
      HueRow8(gr, gg, gb, hg, n);
      uint8_t* mr = m + x0;
      for (int i = 0; i < n; ++i) {
        int32_t dh = hg[i] - hs[i];
        dh = dh < 0 ? -dh : dh;
        dh = dh > 384 ? 768 - dh : dh;
        const int32_t db = sb[i] - gb[i], dgr = sg[i] - gg[i], dr = sr[i] - gr[i];
        const int32_t d = db * db + dgr * dgr + dr * dr + 512 * dh;
        const int32_t q = d < 98303 ? 255 - ((d * 170) >> 16) : 0;
        const int32_t k1 = std::min(255, thr1 + q), k2 = std::min(255, thr2 + q);
        const int32_t v = mr[i];
        mr[i] = static_cast<uint8_t>(((255 - v) * k2 + v * k1) >> 8);
      }
    }
  }
}

template <class Order>
void ApplyColorMask32f(const CImageBuffer& gradient, const CImageBuffer& source, CImageBuffer& mask, int thr1,
                       int thr2, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const float* g = RowOf<const float>(gradient, y);
    const float* s = RowOf<const float>(source, y);
    float* m = RowOf<float>(mask, y);
    for (int x = 0; x < w; ++x, g += 4, s += 4) {
      float dh = std::fabs(GetHue32f(g[Order::R], g[Order::G], g[Order::B]) -
                           GetHue32f(s[Order::R], s[Order::G], s[Order::B]));
      if (dh > 0.5f) dh = 1.0f - dh;
      const float db = s[Order::B] - g[Order::B], dg = s[Order::G] - g[Order::G], dr = s[Order::R] - g[Order::R];
      const float d = db * db + dg * dg + dr * dr + 6.0f * dh;
      const float e = d * 0.16666667f;
      const float q = e <= 0.25f ? 1.0f - 4.0f * e : 0.0f;
      const float k1 = std::min(1.0f, thr1 * kByteStep + q), k2 = std::min(1.0f, thr2 * kByteStep + q);
      m[x] = k2 * (1.0f - m[x]) + k1 * m[x];
    }
  }
}

}  // namespace

bool GetTintColor32f(int format, COLORREF color, float t, float out[3]) {
  if (!out) return false;
  if (format != Bgra32f && format != Argb32f) return true;
  const float r = (color & 0xFF) * kByteStep * t + (1.0f - t);
  const float g = ((color >> 8) & 0xFF) * kByteStep * t + (1.0f - t);
  const float b = ((color >> 16) & 0xFF) * kByteStep * t + (1.0f - t);
  const float bgr[3] = {b, g, r}, rgb[3] = {r, g, b};
  std::memcpy(out, format == Bgra32f ? bgr : rgb, sizeof(bgr));
  return true;
}

bool GetTintColor8(int format, COLORREF color, float t, uint8_t out[3]) {
  if (!out) return false;
  if (format != Bgra8 && format != Argb8) return true;
  auto fade = [t](uint32_t v) {
    return static_cast<uint8_t>(std::clamp(TruncToInt(static_cast<float>(v) * t + (1.0f - t) * 255.0f), 0, 255));
  };
  const uint8_t r = fade(color & 0xFF), g = fade((color >> 8) & 0xFF), b = fade((color >> 16) & 0xFF);
  const uint8_t bgr[3] = {b, g, r}, rgb[3] = {r, g, b};
  std::memcpy(out, format == Bgra8 ? bgr : rgb, 3);
  return true;
}

int GetHue8u(int r, int g, int b) { return Hue8(r, g, b); }

float GetHue32f(float r, float g, float b) {
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float dd = mx - mn;
  if (!(dd > 0.0f)) return 0.0f;
  if (b == mx) {
    float q = (g - r) / dd;
    if (q < 0.0f) q += 6.0f;
    return q * 0.16666667f;
  }
  if (g == mx) return ((r - b) / dd + 2.0f) * 0.16666667f;
  return ((b - g) / dd + 4.0f) * 0.16666667f;
}

bool BuildRampRows(CImageBuffer* image, int n) {
  if (!image || !image->data) return false;
  const bool isFloat = image->format == Gray32f && image->bytesPerPixel == 4;
  if (!isFloat && !(image->format == Gray8 && image->bytesPerPixel == 1)) return false;
  std::memset(image->data, 0, static_cast<size_t>(image->stride) * image->height);
  if (n <= 0 || image->height < 1) return true;
  const int count = std::min(n, image->width);
  int k = count;
  for (int i = 0; i < count; ++i) {
    if (isFloat) {
      const float v = 1.0f - static_cast<float>(i) / static_cast<float>(n);
      if (!(v > 0.0f)) {
        k = i;
        break;
      }
      RowOf<float>(*image, 0)[i] = v;
    } else {
      image->data[i] = static_cast<uint8_t>(TruncToInt(255.0f - static_cast<float>(i) * 255.0f / static_cast<float>(n)));
    }
  }
  const size_t bytes = static_cast<size_t>(std::min(k + 1, image->width)) * image->bytesPerPixel;
  for (int y = 1; y < image->height; ++y) std::memcpy(RowOf<uint8_t>(*image, y), image->data, bytes);
  return true;
}

bool BuildColorMask(const CImageBuffer* gradient, const CImageBuffer* source, CImageBuffer* mask, int threshold1,
                    int threshold2, MemoryAllocator* allocator, int width, int height) {
  if (!gradient || !source || !mask || !gradient->data || !source->data || !mask->data) return false;
  const int w = std::min({width, gradient->width, source->width, mask->width});
  const int h = std::min({height, gradient->height, source->height, mask->height});
  const int thr1 = std::clamp(threshold1, 0, 255), thr2 = std::clamp(threshold2, 0, 255);
  const int c = IsFourChannelFloat(gradient->format) ? 4 : 1;
  switch (gradient->format) {
    case Bgra8:
      ApplyColorMask8<BgraOrder>(*gradient, *source, *mask, thr1, thr2, w, h);
      break;
    case Argb8:
      ApplyColorMask8<ArgbOrder>(*gradient, *source, *mask, thr1, thr2, w, h);
      break;
    case Bgra32f:
      ApplyColorMask32f<BgraOrder>(*gradient, *source, *mask, thr1, thr2, w, h);
      break;
    case Argb32f:
      ApplyColorMask32f<ArgbOrder>(*gradient, *source, *mask, thr1, thr2, w, h);
      break;
    default:
      return false;
  }
  if (w < 1 || h < 1) return true;
  // Softening over a window of about 5 % of the frame, the edges repeated
  // beyond the frame. A softening that cannot be done is a failure: the
  // mask would keep hard selection edges.
  const int kb = TruncToInt(std::min(w, h) * 0.05) | 1, half = kb >> 1;
  CImageBuffer area, bordered;
  area.Attach(mask->data, mask->stride, w, h, c, mask->format, false);
  if (!bordered.Allocate(w + 2 * half, h + 2 * half, c, mask->format, false, allocator)) return false;
  if (!CopyReplicateBorder(area, bordered, half, half)) return false;
  return BoxFilter(bordered, area, kb, kb);
}

const EffectTables& CDusktone::Tables() const { return kTables; }

IVideoEffect* CreateGradientTintEffect() { return NewEffect<CDusktone>(); }

bool CDusktone::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                        const RenderTiming* timing) {
  if (!host || !source || !destination || !timing) return false;
  MemoryAllocator allocator(host);
  // The frames are checked before anything is asked of the host.
  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  const int format = views.src.format;
  const bool isFloat = IsFourChannelFloat(format);
  if (!isFloat && !IsFourChannel8(format)) return false;

  const float angle = ReadSlider(host, kAngle);
  const ParamValue centre = ReadParam(host, kCenter);
  const float crossfade = ReadSlider(host, kCrossfade);
  const COLORREF color1 = ReadParam(host, kColor1).value;
  const float blend1 = ReadSlider(host, kBlend1);
  const float mask1 = ReadSlider(host, kMask1);
  const float blend2 = ReadSlider(host, kBlend2);
  const COLORREF color2 = ReadParam(host, kColor2).value;
  const float mask2 = ReadSlider(host, kMask2);
  const int mode = static_cast<int>(ReadParam(host, kBlendModeParam).value);

  float a = angle * 360.0f + 90.0f;
  if (a >= 360.0f) a -= 360.0f;
  float cy = 1.0f - std::bit_cast<float>(centre.value2);
  const float cx = std::bit_cast<float>(centre.value);
  // The view's flag: a record seen from its last row with a negative
  // stride describes the same picture and renders the same.
  if (views.src.bottomUp) {
    cy = 1.0f - cy;
    a = 360.0f - a;
  }

  const int c = isFloat ? 4 : 1;
  const int alpha = AlphaChannelOf(format);
  const int maskFormat = isFloat ? Gray32f : Gray8;

  const bool field = timing->fieldOrder != 3;
  const int W = views.Width(), H = views.Height();
  const int H2 = field ? 2 * H : H;
  const int shortSide = std::min(W, H2), big = std::max(W, H2);

  const int n = TruncToInt(crossfade * 1.5f * static_cast<float>(shortSide));
  const StripPoint centrePixel{TruncToInt(static_cast<float>(W) * cx), TruncToInt(static_cast<float>(H2) * cy)};
  const int thr1 = std::clamp(TruncToInt((1.0f - mask1) * 255.0f), 0, 255);
  const int thr2 = std::clamp(TruncToInt((1.0f - mask2) * 255.0f), 0, 255);
  const int D = TruncToInt(std::sqrt(2.0 * big * big));

  // R holds the strip, then (once the strip is turned) the three planes
  // P1..P3; tiny frames need more rows for those than the strip has.
  const int stripWidth = D + (D >> 1);
  const int64_t planeRows = (3 * int64_t{W} * H2 + stripWidth - 1) / stripWidth;
  CImageBuffer R, T1, T2, T3owned;
  if (!R.Allocate(stripWidth, static_cast<int>(std::max<int64_t>(2 * D, planeRows)), c, maskFormat, false,
                  &allocator) ||
      !T1.Allocate(W, H2, 4 * c, format, false, &allocator) || !T2.Allocate(W, H2, 4 * c, format, false, &allocator)) {
    return false;
  }
  // The third layer is never the destination itself: the softening below
  // allocates after it is written, and memory that runs out must leave the
  // destination as it was.
  if (!T3owned.Allocate(W, H2, 4 * c, format, false, &allocator)) return false;
  CImageBuffer& T3 = T3owned;
  const ptrdiff_t plane = static_cast<ptrdiff_t>(W) * c * H2;
  CImageBuffer P1, P2, P3, P4;
  AttachPlane(&P1, R.data, W, H2, c);
  AttachPlane(&P2, R.data + plane, W, H2, c);
  AttachPlane(&P3, R.data + 2 * plane, W, H2, c);
  AttachPlane(&P4, T1.data, W, H2, c);

  // The band: the ramp strip turned onto the line, full on the first tint's
  // side, 0 beyond the band.
  double xShift = 0.0, yShift = 0.0;
  const StripSize frame{W, H2};
  if (!ComputeStripShift(&centrePixel, &frame, &xShift, &yShift, a, n)) return false;
  if (!BuildRampRows(&R, n)) return false;
  if (isFloat) {
    std::fill_n(reinterpret_cast<float*>(P4.data), plane / 4, 1.0f);
  } else {
    std::memset(P4.data, 255, static_cast<size_t>(plane));
  }
  if (!RotateImage(R, P4, a, xShift, yShift, kInterCubic | kInterSmoothEdge)) return false;
  if (!CopyImage(P4, P2) || !CopyImage(P4, P3)) return false;

  // The two tints and the gradient between them.
  if (isFloat) {
    float t1[3], t2[3];
    GetTintColor32f(format, color1, blend1, t1);
    GetTintColor32f(format, color2, blend2, t2);
    SetColorChannels(T1, W, H2, t1);
    SetColorChannels(T3, W, H2, t2);
  } else {
    uint8_t t1[3], t2[3];
    GetTintColor8(format, color1, blend1, t1);
    GetTintColor8(format, color2, blend2, t2);
    SetColorChannels(T1, W, H2, t1);
    SetColorChannels(T3, W, H2, t2);
  }
  if (!MixLayersByRamp(&P2, &T1, &T3, &T2, &P1)) return false;

  // The picture.
  if (field) {
    CopyColorChannels(views.src.data, views.src.stride, T3.data, 2 * static_cast<ptrdiff_t>(T3.stride), W, H, format);
    CopyColorChannels(views.src.data, views.src.stride, T3.data + T3.stride, 2 * static_cast<ptrdiff_t>(T3.stride), W,
                      H, format);
  } else if (!CopyImage(views.src, T3)) {
    return false;
  }

  if (!BuildColorMask(&T2, &T3, &P3, thr1, thr2, &allocator, W, H2)) return false;
  if (!ApplyBlendMode(mode, &T3, &T2, &T1, &P2, &P1, blend1, blend2)) return false;
  if (!MixLayersByRamp(&P3, &T1, &T3, &T2, &P1)) return false;

  if (field) {
    CopyColorChannels(T2.data, 2 * static_cast<ptrdiff_t>(T2.stride), views.dst.data, views.dst.stride, W, H, format);
  } else if (!CopyImage(T2, views.dst)) {
    return false;
  }
  return CopyChannel(views.src, views.dst, alpha, alpha);
}
