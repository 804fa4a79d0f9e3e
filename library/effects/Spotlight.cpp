#include "Spotlight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "KeyerRows.h"
#include "SpotlightShape.h"
#include "TintHelpers.h"
#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    GroupRow(0, "Shape", false, {0, 0, -18, 30}),
    PointRow(1, "Center", 0.5f, 0.5f, {11, 19, 180, 30}),
    PointRow(2, "Angle", 0.5f, 0.5f, {11, 224, 180, 30}),
    CheckboxRow(3, "Angle Tracks Center", false, {11, 330, 190, 10}),
    SliderRow(4, "Size", 0.0f, 100.0f, 0.3f, 1, {11, 116, 48, 30}),
    SliderRow(5, "Feather", 0.0f, 100.0f, 0.2f, 1, {77, 116, 48, 30}),
    CheckboxRow(6, "Transparent Background", false, {11, 357, 180, 10}),
    GroupRow(7, "Shape", true, {0, 0, 200, 405}),
    GroupRow(8, "Spotlight", false, {225, 20, -18, 30}),
    ColorRow(9, "Tint", 0x550000, {225, 19, 48, 30}),
    SliderRow(10, "Tint", -100.0f, 100.0f, 0.5f, 1, {291, 19, 48, 30}),
    SliderRow(11, "Color", -100.0f, 100.0f, 0.5f, 1, {357, 19, 48, 30}),
    SliderRow(12, "Brightness", -100.0f, 100.0f, 0.5f, 1, {225, 109, 48, 30}),
    SliderRow(13, "Clarity", 0.0f, 100.0f, 0.0f, 1, {291, 109, 48, 30}),
    SliderRow(14, "Blur", 0.0f, 100.0f, 0.0f, 1, {357, 109, 48, 30}),
    GroupRow(15, "Spotlight", true, {214, 0, 200, 200}),
    GroupRow(16, "Background", false, {205, 310, -18, 30}),
    ColorRow(17, "Tint", 0x005500, {225, 222, 48, 30}),
    SliderRow(18, "Tint", -100.0f, 100.0f, 0.5f, 1, {291, 222, 48, 30}),
    SliderRow(19, "Color", -100.0f, 100.0f, 0.5f, 1, {357, 222, 48, 30}),
    SliderRow(20, "Brightness", -100.0f, 100.0f, 0.5f, 1, {225, 312, 48, 30}),
    SliderRow(21, "Clarity", 0.0f, 100.0f, 0.0f, 1, {291, 312, 48, 30}),
    SliderRow(22, "Blur", 0.0f, 100.0f, 0.0f, 1, {357, 312, 48, 30}),
    GroupRow(23, "Background", true, {214, 205, 200, 200}),
};

constexpr const char* kToolTips[] = {
    "Controls position and dimensions of spotlight",
    "Moves spotlight within image",
    "Changes tilt of spotlight ",
    "Ensures center and angle will always have same relative size",
    "Changes size of spotlight",
    "Softens edges of spotlight",
    "Clears everything around spotlight so it can be used as overlay",
    nullptr,
    "Adjusts inside the borders of spotlight",
    "Sets tint",
    "Adjusts strength of tint",
    "Adjusts saturation",
    "Adjusts brightness",
    "Sets contrast for dynamic range",
    "Adjusts blur and focus",
    nullptr,
    nullptr,
    "Sets tint",
    "Adjusts strength of tint",
    "Adjusts saturation",
    "Adjusts brightness",
    "Sets contrast for dynamic range",
    "Adjusts blur and focus",
    "Adjusts outside the borders of spotlight",
};

constexpr const char* kPresetNames[] = {
    "Arthouse Dreams", "Black N White Center", "Blind Spot",    "Blurred Spot",      "Bright Oval Spot",
    "Bright Spot",     "Burnt Peephole",       "Ceiling Light", "Center Boost",      "Circle Overlay",
    "Classic Portrait", "Classy Emphasis",     "Clear Spot",    "Cross Band",        "Dark Spot",
    "Dark Vignette",   "Focus Attention",      "Frosted Snow Globe", "Glowing Orb",  "Home  Movies",
    "Isolate",         "Lava Lamp",            "Light Vignette", "Monochrome Band",  "Rack Focus",
    "Red Ball",        "Reset to None",        "Searchlight",   "Sepia Sides",       "Show Must Go On",
    "Soft Soother",    "Subtle Accent",        "Swamp Alien Eye", "Sword Slice",
};

// One group's stored values: tint colour, Tint, Color, Brightness, Clarity,
// Blur.
struct Look {
  COLORREF tintColor;
  float tint, color, brightness, clarity, blur;
};
struct SpotPreset {
  float cx, cy, ax, ay;
  bool tracks;
  float size, feather;
  bool transparent;
  Look inside, outside;
};

constexpr Look kPlain = {0xFFFFFF, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f};

constexpr SpotPreset kPresets[] = {
    // Arthouse Dreams
    {0.5f, 0.5f, 0.62f, 0.5f, false, 0.35f, 0.6f, false,
     {0x4080FF, 0.56f, 0.45f, 0.55f, 0.2f, 0.0f}, {0xFF8000, 0.6f, 0.3f, 0.45f, 0.0f, 0.12f}},
    // Black N White Center
    {0.5f, 0.49995f, 0.5f, 0.5f, true, 0.2701f, 0.175f, false,
     {0xFFFFFF, 0.5001f, 0.0f, 0.57f, 1.0f, 0.0f}, {0xFFFFFF, 0.5001f, 0.6351f, 0.5001f, 0.0f, 0.0f}},
    // Blind Spot
    {0.5f, 0.45f, 0.5f, 0.45f, true, 0.15f, 0.15f, false, {0xFFFFFF, 0.5f, 0.5f, 0.5f, 0.0f, 0.3f}, kPlain},
    // Blurred Spot
    {0.5f, 0.5f, 0.5f, 0.5f, false, 0.3f, 0.26f, false,
     {0x550000, 0.5f, 0.5f, 0.5f, 0.0f, 0.511158f}, {0x005500, 0.5f, 0.5f, 0.5f, 0.326019f, 0.0f}},
    // Bright Oval Spot
    {0.5f, 0.5f, 0.7f, 0.5f, false, 0.25f, 0.3f, false,
     {0xFFFFFF, 0.5f, 0.5f, 0.65f, 0.0f, 0.0f}, {0xFFFFFF, 0.5f, 0.5f, 0.4f, 0.0f, 0.0f}},
    // Bright Spot
    {0.5f, 0.5f, 0.5f, 0.5f, false, 0.3f, 0.3f, false,
     {0xFFFFFF, 0.5f, 0.5f, 0.65f, 0.0f, 0.0f}, {0xFFFFFF, 0.5f, 0.5f, 0.45f, 0.0f, 0.0f}},
    // Burnt Peephole
    {0.5f, 0.5f, 0.5f, 0.5f, true, 0.2f, 0.55f, false,
     {0x2060FF, 0.6f, 0.5f, 0.5f, 0.4f, 0.0f}, {0x000000, 0.9f, 0.3f, 0.3f, 0.0f, 0.0f}},
    // Ceiling Light
    {0.5f, 0.12f, 0.8f, 0.12f, false, 0.25f, 0.5f, false,
     {0xC0E0FF, 0.56f, 0.5f, 0.62f, 0.0f, 0.0f}, {0xFFFFFF, 0.5f, 0.5f, 0.42f, 0.0f, 0.0f}},
    // Center Boost
    {0.5f, 0.5f, 0.5f, 0.5f, true, 0.3f, 0.4f, false, {0xFFFFFF, 0.5f, 0.62f, 0.55f, 0.35f, 0.0f}, kPlain},
    // Circle Overlay
    {0.5f, 0.5f, 0.5f, 0.5f, true, 0.3f, 0.1f, true, kPlain, kPlain},
    // Classic Portrait
    {0.5f, 0.45f, 0.5f, 0.7f, false, 0.22f, 0.5f, false,
     {0xA0C0FF, 0.53f, 0.5f, 0.52f, 0.1f, 0.0f}, {0xFFFFFF, 0.5f, 0.4f, 0.35f, 0.0f, 0.0f}},
    // Classy Emphasis
    {0.5f, 0.5f, 0.6f, 0.5f, false, 0.28f, 0.45f, false,
     {0xFFFFFF, 0.5f, 0.55f, 0.5f, 0.3f, 0.0f}, {0xFFFFFF, 0.5f, 0.25f, 0.45f, 0.0f, 0.0f}},
    // Clear Spot
    {0.5f, 0.5f, 0.5f, 0.5f, false, 0.3f, 0.3f, false, kPlain, {0xFFFFFF, 0.5f, 0.5f, 0.5f, 0.0f, 0.08f}},
    // Cross Band
    {0.5f, 0.5f, 0.9f, 0.5f, false, 0.0f, 0.6f, false,
     {0xFFFFFF, 0.5f, 0.5f, 0.68f, 0.0f, 0.0f}, {0xFFFFFF, 0.5f, 0.5f, 0.45f, 0.0f, 0.0f}},
    // Dark Spot
    {0.5f, 0.5f, 0.5f, 0.5f, false, 0.3f, 0.3f, false, {0xFFFFFF, 0.5f, 0.5f, 0.35f, 0.0f, 0.0f}, kPlain},
    // Dark Vignette
    {0.5f, 0.5f, 0.62f, 0.5f, false, 0.5f, 0.8f, false, kPlain, {0x000000, 0.6f, 0.5f, 0.3f, 0.0f, 0.0f}},
    // Focus Attention
    {0.5f, 0.5f, 0.5f, 0.5f, false, 0.28f, 0.35f, false, kPlain, {0xFFFFFF, 0.5f, 0.35f, 0.42f, 0.0f, 0.05f}},
    // Frosted Snow Globe
    {0.5f, 0.5f, 0.5f, 0.5f, true, 0.35f, 0.25f, false,
     {0xFFE0C0, 0.62f, 0.5f, 0.6f, 0.0f, 0.02f}, {0xFFFFFF, 0.7f, 0.4f, 0.62f, 0.0f, 0.15f}},
    // Glowing Orb
    {0.5f, 0.5f, 0.5f, 0.5f, true, 0.15f, 0.7f, false,
     {0x80FFFF, 0.6f, 0.5f, 0.7f, 0.0f, 0.0f}, {0xFFFFFF, 0.5f, 0.5f, 0.4f, 0.0f, 0.0f}},
    // Home  Movies
    {0.5f, 0.5f, 0.65f, 0.5f, false, 0.4f, 0.9f, false,
     {0x4080FF, 0.55f, 0.45f, 0.5f, 0.15f, 0.0f}, {0x4080FF, 0.6f, 0.35f, 0.45f, 0.0f, 0.0f}},
    // Isolate
    {0.5f, 0.5f, 0.5f, 0.5f, false, 0.3f, 0.2f, false, kPlain, {0xFFFFFF, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f}},
    // Lava Lamp
    {0.5f, 0.5f, 0.5f, 0.75f, false, 0.2f, 0.5f, false,
     {0x0040FF, 0.7f, 0.7f, 0.5f, 0.0f, 0.03f}, {0x800080, 0.6f, 0.5f, 0.4f, 0.0f, 0.0f}},
    // Light Vignette
    {0.5f, 0.5f, 0.62f, 0.5f, false, 0.5f, 0.8f, false, kPlain, {0xFFFFFF, 0.6f, 0.5f, 0.68f, 0.0f, 0.0f}},
    // Monochrome Band
    {0.5f, 0.5f, 0.5f, 0.9f, false, 0.0f, 0.55f, false, {0xFFFFFF, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f}, kPlain},
    // Rack Focus
    {0.35f, 0.45f, 0.35f, 0.45f, false, 0.25f, 0.4f, false, kPlain, {0xFFFFFF, 0.5f, 0.5f, 0.5f, 0.0f, 0.1f}},
    // Red Ball
    {0.5f, 0.5f, 0.5f, 0.5f, true, 0.15f, 0.2f, false, {0x0000FF, 0.8f, 0.7f, 0.5f, 0.0f, 0.0f}, kPlain},
    // Reset to None
    {0.5f, 0.5f, 0.5f, 0.5f, false, 0.3f, 0.2f, false,
     {0xFFFFFF, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f}, {0x000000, 0.615f, 0.5f, 0.5f, 0.0f, 0.0f}},
    // Searchlight
    {0.3f, 0.35f, 0.3f, 0.35f, true, 0.18f, 0.35f, false,
     {0xFFFFFF, 0.55f, 0.5f, 0.62f, 0.0f, 0.0f}, {0x000000, 0.7f, 0.5f, 0.2f, 0.0f, 0.0f}},
    // Sepia Sides
    {0.5f, 0.5f, 0.5f, 0.7f, false, 0.35f, 0.4f, false, kPlain, {0xFF8000, 0.28f, 0.0f, 0.5f, 0.3f, 0.0f}},
    // Show Must Go On
    {0.5f, 0.5f, 0.5f, 0.5f, true, 0.22f, 0.15f, false,
     {0x80C0FF, 0.55f, 0.5f, 0.62f, 0.0f, 0.0f}, {0x000000, 0.8f, 0.5f, 0.15f, 0.0f, 0.0f}},
    // Soft Soother
    {0.5f, 0.5f, 0.6f, 0.5f, false, 0.35f, 0.7f, false,
     {0x80B0FF, 0.53f, 0.5f, 0.52f, 0.0f, 0.0f}, {0xFFFFFF, 0.5f, 0.42f, 0.55f, 0.0f, 0.04f}},
    // Subtle Accent
    {0.5f, 0.5f, 0.5f, 0.5f, false, 0.3f, 0.6f, false,
     {0xFFFFFF, 0.5f, 0.56f, 0.53f, 0.0f, 0.0f}, {0xFFFFFF, 0.5f, 0.46f, 0.48f, 0.0f, 0.0f}},
    // Swamp Alien Eye
    {0.5f, 0.5f, 0.75f, 0.5f, false, 0.12f, 0.4f, false,
     {0x00FF40, 0.75f, 0.75f, 0.5f, 0.5f, 0.0f}, {0x206000, 0.65f, 0.5f, 0.35f, 0.0f, 0.0f}},
    // Sword Slice
    {0.5f, 0.5f, 0.85f, 0.25f, false, 0.0f, 0.3f, false,
     {0xFFFFFF, 0.65f, 0.5f, 0.7f, 0.0f, 0.0f}, {0xFFFFFF, 0.5f, 0.5f, 0.4f, 0.0f, 0.0f}},
};

constexpr size_t kParamCount = sizeof(kParams) / sizeof(kParams[0]);
constexpr size_t kPresetCount = sizeof(kPresetNames) / sizeof(kPresetNames[0]);
static_assert(sizeof(kPresets) / sizeof(kPresets[0]) == kPresetCount);

constexpr void PutLook(PresetValue* row, int first, const Look& look) {
  row[first] = ColorValue(look.tintColor);
  row[first + 1] = SliderValue(look.tint);
  row[first + 2] = SliderValue(look.color);
  row[first + 3] = SliderValue(look.brightness);
  row[first + 4] = SliderValue(look.clarity);
  row[first + 5] = SliderValue(look.blur);
}

// Preset-major, one entry per parameter; group entries hold filler.
constexpr std::array<PresetValue, kPresetCount * kParamCount> ExpandPresets() {
  std::array<PresetValue, kPresetCount * kParamCount> values{};
  for (size_t i = 0; i < kPresetCount; ++i) {
    const SpotPreset& p = kPresets[i];
    PresetValue* row = values.data() + i * kParamCount;
    for (size_t j = 0; j < kParamCount; ++j) row[j] = kGroupFiller;
    row[1] = PointValue(p.cx, p.cy);
    row[2] = PointValue(p.ax, p.ay);
    row[3] = CheckValue(p.tracks);
    row[4] = SliderValue(p.size);
    row[5] = SliderValue(p.feather);
    row[6] = CheckValue(p.transparent);
    PutLook(row, 9, p.inside);
    PutLook(row, 17, p.outside);
  }
  return values;
}

constexpr std::array<PresetValue, kPresetCount* kParamCount> kPresetValues = ExpandPresets();

constexpr EffectTables kTables = {"Spotlight",  GetKeyerEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues, true};
static_assert(TablesAgree(kTables));

enum Param {
  kCenter = 1,
  kAngle = 2,
  kAngleTracksCenter = 3,
  kSize = 4,
  kFeather = 5,
  kTransparentBackground = 6,
  kInsideTint = 9,    // colour, then Tint, Color, Brightness, Clarity, Blur
  kOutsideTint = 17,  // the same for the background
};

// The two sides' values, read in the order the effect has always read them.
struct SideValues {
  SpotAdjustment adjustment;
  float blur;
};

// A NaN stays NaN here, as in Tint, which the pixel facts' float clamp
// would make 0.
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The brightness and film-gamma curve of Tint with pi and pi / 2 in single
// precision, as this effect computes it.
constexpr double kSpotPi = static_cast<double>(3.1415927f);
constexpr double kSpotHalfPi = static_cast<double>(1.5707964f);

double SpotBrightnessExponent(float brightness) { return std::pow(0.5, 2.0 * brightness - 1.0); }

double SpotFilmGamma(double y, float filmGamma) {
  return y * (1.0 - filmGamma) + filmGamma * 0.5 * (1.0 + std::sin(kSpotPi * y - kSpotHalfPi));
}

float ApplySpotBrightnessAndFilmGamma(float x, float filmGamma, float brightness) {
  const double y = std::pow(static_cast<double>(x), SpotBrightnessExponent(brightness));
  return static_cast<float>(SpotFilmGamma(y, filmGamma));
}

void BuildSpotBrightnessAndFilmGammaLut(float filmGamma, float brightness, uint8_t table[256]) {
  const double e = SpotBrightnessExponent(brightness);
  for (int i = 0; i < 256; ++i) {
    const float x = static_cast<float>(i) * kByteStep;
    const double y = std::pow(static_cast<double>(x), e);
    table[i] = LowByteOfTrunc(0.5 + SpotFilmGamma(y, filmGamma) * 255.0);
  }
}

// Per channel strength (C / 255 - 0.5) t with t = 4 T - 2.
struct TintStrengths {
  float t, r, g, b;
};
TintStrengths TintStrengthsOf(const SpotAdjustment& a) {
  const float t = 4.0f * a.tint - 2.0f;
  const COLORREF c = a.tintColor;
  return {t, (static_cast<float>(c & 0xFF) * kByteStep - 0.5f) * t,
          (static_cast<float>((c >> 8) & 0xFF) * kByteStep - 0.5f) * t,
          (static_cast<float>((c >> 16) & 0xFF) * kByteStep - 0.5f) * t};
}

bool SaturationActs(float m) { return m != 0.0f; }
bool BrightnessActs(const SpotAdjustment& a) { return !(a.clarity == 0.0f && a.brightness == 0.5f); }

// k = trunc(m x 127), held to the weights' range.
int SaturationWeight(float m) {
  float kf = m * 127.0f;
  if (!(kf > -127.0f)) kf = -127.0f;  // NaN too
  if (kf > 127.0f) kf = 127.0f;
  return static_cast<int>(kf);
}

// One side's adjustments on 8-bit pixels: the integer saturation mix, then
// the brightness and tint tables folded into one table per channel.
class SpotAdjuster8 {
 public:
  explicit SpotAdjuster8(const SpotAdjustment& adj) {
    const TintStrengths t = TintStrengthsOf(adj);
    uint8_t brightness[256], tintR[256], tintG[256], tintB[256];
    BuildSpotTintCurveLut(t.r, tintR);
    BuildSpotTintCurveLut(t.g, tintG);
    BuildSpotTintCurveLut(t.b, tintB);
    BuildSpotBrightnessAndFilmGammaLut(adj.clarity, adj.brightness, brightness);
    const float m = 1.0f - 2.0f * adj.saturation;
    saturate_ = SaturationActs(m);
    const bool brighten = BrightnessActs(adj);
    const bool tint = t.t != 0.0f;
    for (int i = 0; i < 256; ++i) {
      const int mid = brighten ? brightness[i] : i;
      lutR_[i] = tint ? tintR[mid] : static_cast<uint8_t>(mid);
      lutG_[i] = tint ? tintG[mid] : static_cast<uint8_t>(mid);
      lutB_[i] = tint ? tintB[mid] : static_cast<uint8_t>(mid);
    }
    k_ = SaturationWeight(m);
    copies_ = !saturate_ && !brighten && !tint;
  }

  // Every step at its neutral value: the pixels pass unchanged.
  bool Copies() const { return copies_; }

  // The three colours of one pixel, in the order's positions; alpha copied.
  template <class Order>
  void Apply(const uint8_t* in, uint8_t* out) const {
    int r = in[Order::R], g = in[Order::G], b = in[Order::B];
    if (saturate_) {
      const int lum = (76 * r + 149 * g + 30 * b) >> 8;
      r = ClampToByte((r * (127 - k_) + lum * k_) >> 7);
      g = ClampToByte((g * (127 - k_) + lum * k_) >> 7);
      b = ClampToByte((b * (127 - k_) + lum * k_) >> 7);
    }
    const uint8_t alpha = in[Order::A];
    out[Order::R] = lutR_[r];
    out[Order::G] = lutG_[g];
    out[Order::B] = lutB_[b];
    out[Order::A] = alpha;
  }

 private:
  uint8_t lutR_[256], lutG_[256], lutB_[256];
  bool saturate_ = false;
  bool copies_ = true;
  int k_ = 0;
};

// The same steps on float pixels, each result held to [0, 1].
class SpotAdjuster32f {
 public:
  explicit SpotAdjuster32f(const SpotAdjustment& adj) : adj_(adj), t_(TintStrengthsOf(adj)) {
    const float m = 1.0f - 2.0f * adj.saturation;
    saturate_ = SaturationActs(m);
    brighten_ = BrightnessActs(adj);
    tint_ = t_.t != 0.0f;
    wa_ = m / 2.0f;
    wb_ = 0.5f - wa_;
  }

  bool Copies() const { return !saturate_ && !brighten_ && !tint_; }

  template <class Order>
  void Apply(const float* in, float* out) const {
    float c[3] = {in[Order::R], in[Order::G], in[Order::B]};
    if (saturate_) {
      const float lum = 0.298f * c[0] + 0.586f * c[1] + 0.113f * c[2];
      for (float& v : c) v = Clamp01(2.0f * (lum * wa_ + v * wb_));
    }
    if (brighten_) {
      for (float& v : c) v = Clamp01(ApplySpotBrightnessAndFilmGamma(v, adj_.clarity, adj_.brightness));
    }
    if (tint_) {
      c[0] = Clamp01(ApplyTintCurve(t_.r, c[0]));
      c[1] = Clamp01(ApplyTintCurve(t_.g, c[1]));
      c[2] = Clamp01(ApplyTintCurve(t_.b, c[2]));
    }
    const float alpha = in[Order::A];
    out[Order::R] = c[0];
    out[Order::G] = c[1];
    out[Order::B] = c[2];
    out[Order::A] = alpha;
  }

 private:
  SpotAdjustment adj_;
  TintStrengths t_;
  bool saturate_ = false, brighten_ = false, tint_ = false;
  float wa_ = 0.0f, wb_ = 0.0f;
};

template <class Adjuster, class Order, class Sample>
void AdjustRows(const Adjuster& adjuster, const CImageBuffer& src, CImageBuffer& dst, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const Sample* in = reinterpret_cast<const Sample*>(src.data + static_cast<ptrdiff_t>(y) * src.stride);
    Sample* out = reinterpret_cast<Sample*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride);
    if (adjuster.Copies()) {
      std::memmove(out, in, static_cast<size_t>(w) * 4 * sizeof(Sample));
      continue;
    }
    for (int x = 0; x < w; ++x) adjuster.template Apply<Order>(in + 4 * x, out + 4 * x);
  }
}

using keyer_rows::CopyAlpha;
using keyer_rows::PutChannel;

// The inside laid over the outside through the mask, row by row: the inside
// row gets the mask as its alpha and AlphaComposite lays it over the
// destination (not premultiplied), then the result's alpha comes from the
// mask or the source. The inside comes from its own image, or, without one,
// straight from the source through its adjuster.
struct SpotLayers {
  const CImageBuffer* src;
  const CImageBuffer* mask;
  const CImageBuffer* inside;  // null: adjust the source on the fly
  CImageBuffer* dst;           // holds the outside
  CImageBuffer* row;           // one row of the source's layout
  bool alphaFromMask;
};

template <class Order, class Sample, class Adjuster>
void ComposeSpot(const SpotLayers& l, const Adjuster& adjustInside, int w, int h) {
  const CImageBuffer& src = *l.src;
  auto rowOf = [](const CImageBuffer& im, int y) { return im.data + static_cast<ptrdiff_t>(y) * im.stride; };
  Sample* over = reinterpret_cast<Sample*>(l.row->data);
  for (int y = 0; y < h; ++y) {
    const Sample* s = reinterpret_cast<const Sample*>(rowOf(src, y));
    const Sample* m = reinterpret_cast<const Sample*>(rowOf(*l.mask, y));
    Sample* d = reinterpret_cast<Sample*>(rowOf(*l.dst, y));
    if (l.inside) {
      std::memcpy(over, rowOf(*l.inside, y), static_cast<size_t>(w) * 4 * sizeof(Sample));
    } else if (adjustInside.Copies()) {
      std::memcpy(over, s, static_cast<size_t>(w) * 4 * sizeof(Sample));
    } else {
      for (int x = 0; x < w; ++x) adjustInside.template Apply<Order>(s + 4 * x, over + 4 * x);
    }
    PutChannel<Order>(over, m, w);
    CImageBuffer under;
    // One row: its stride is its own length, a whole number of pixels.
    under.Attach(d, w * l.dst->bytesPerPixel, w, 1, l.dst->bytesPerPixel, l.dst->format, false);
    AlphaComposite(under, *l.row, under, false);
    if (l.alphaFromMask) {
      PutChannel<Order>(d, m, w);
    } else {
      CopyAlpha<Order>(d, s, w);
    }
  }
}

// A side's blur from one image into another (or in place): the horizontal
// length follows the source frame's width, the vertical one is halved for a
// field. Without a blur nothing is done.
bool BlurSide(const CImageBuffer& from, CImageBuffer& to, float blur, int sourceWidth, bool field,
              MemoryAllocator* allocator) {
  if (!(blur > 0.0f)) return true;
  const float rx = static_cast<float>(sourceWidth) * blur * 0.1f;
  const float ry = field ? rx * 0.5f : rx;
  return BlurImage(from, to, rx, ry, allocator);
}

}  // namespace

const EffectTables& CSpotlight::Tables() const { return kTables; }

IVideoEffect* CreateSpotlightEffect() { return NewEffect<CSpotlight>(); }

void BuildSpotTintCurveLut(float t, uint8_t table[256]) {
  for (int i = 0; i < 256; ++i) {
    const long double x = static_cast<long double>(i) * static_cast<long double>(kByteStep);
    long double v;
    if (t >= 0.0f) {
      const long double g = static_cast<long double>(t) / 2.0L;
      v = (x * (1.0L - g) + g) * 255.0L;
    } else {
      const long double h = -static_cast<long double>(t) / 2.0L;
      const long double keep = 1.0L - h == 0.0L ? 1e-7L : 1.0L - h;
      v = x < h ? 0.0L : (x - h) * (1.0L / keep) * 255.0L;
    }
    table[i] = LowByteOfTrunc(v);
  }
}

bool AdjustSpotRegion(const SpotAdjustment& adjustment, const CImageBuffer& src, CImageBuffer& dst) {
  if (!src.data || !dst.data || src.format != dst.format || src.bytesPerPixel != dst.bytesPerPixel) return false;
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  return WithFourChannelLayout(src.format, [&](auto layout) {
    using L = decltype(layout);
    if constexpr (L::isFloat) {
      AdjustRows<SpotAdjuster32f, typename L::Order, float>(SpotAdjuster32f(adjustment), src, dst, w, h);
    } else {
      AdjustRows<SpotAdjuster8, typename L::Order, uint8_t>(SpotAdjuster8(adjustment), src, dst, w, h);
    }
  });
}

bool CSpotlight::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                         const RenderTiming* timing) {
  if (!host || !source || !destination || !timing) return false;
  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);

  const bool field = timing->fieldOrder != 3;
  const bool secondField = timing->fieldOrder == 2;
  const bool isFloat = IsFourChannelFloat(views.src.format);
  const int w = views.Width(), h = views.Height();

  const ParamValue center = ReadParam(host, kCenter);
  const ParamValue anglePoint = ReadParam(host, kAngle);
  const bool tracks = CheckboxOf(ReadParam(host, kAngleTracksCenter));
  const float size = ReadSlider(host, kSize);
  const float feather = ReadSlider(host, kFeather);
  SideValues sides[2];
  for (int side = 0; side < 2; ++side) {
    const int first = side == 0 ? kInsideTint : kOutsideTint;
    SpotAdjustment& a = sides[side].adjustment;
    a.tintColor = ReadParam(host, first).value;
    a.tint = ReadSlider(host, first + 1);
    a.saturation = ReadSlider(host, first + 2);
    a.brightness = ReadSlider(host, first + 3);
    a.clarity = ReadSlider(host, first + 4);
    sides[side].blur = ReadSlider(host, first + 5);
  }
  const bool transparentBackground = CheckboxOf(ReadParam(host, kTransparentBackground));

  // Mask rows count from the first row in memory; a frame that is not
  // flagged bottom-up has its points mirrored.
  float cx = SliderOf(center), cy = std::bit_cast<float>(center.value2);
  float ax = SliderOf(anglePoint), ay = std::bit_cast<float>(anglePoint.value2);
  if (source->bottomUp == 0) {
    cy = 1.0f - cy;
    ay = 1.0f - ay;
  }
  if (tracks) {
    ax = ax + cx - 0.5f;
    ay = ay + cy - 0.5f;
  }
  const float s = 0.6f * size;
  const float f = static_cast<float>(w) * feather * feather * 0.7f;

  CImageBuffer mask;
  if (!mask.Allocate(w, h, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8, false, &allocator)) return false;
  if (!BuildSpotlightMask(&mask, cx, cy, ax, ay, s, f, field, secondField)) return false;

  if (!IsFourChannel8(views.src.format) && !isFloat) return false;
  CImageBuffer row;
  if (!row.Allocate(w, 1, views.src.bytesPerPixel, views.src.format, false, &allocator)) return false;
  // The inside gets an image of its own only to be blurred; otherwise it is
  // adjusted on the way into the composite.
  CImageBuffer inside;
  bool blurred = true;
  if (sides[0].blur > 0.0f) {
    if (!inside.Allocate(w, h, views.src.bytesPerPixel, views.src.format, false, &allocator)) return false;
    if (!AdjustSpotRegion(sides[0].adjustment, views.src, inside)) return false;
    // A blur that could not be done is reported once the picture is
    // complete; memory that ran out leaves the destination as it was.
    blurred = BlurSide(inside, inside, sides[0].blur, source->width, field, &allocator);
    if (allocator.outOfMemory) return false;
  }
  if (sides[1].blur > 0.0f) {
    // The blurred outside is adjusted into an image of its own and blurred
    // from there into the destination, so that the blur has its memory
    // before the destination is written.
    CImageBuffer outside;
    if (!outside.Allocate(w, h, views.src.bytesPerPixel, views.src.format, false, &allocator)) return false;
    if (!AdjustSpotRegion(sides[1].adjustment, views.src, outside)) return false;
    const bool outsideBlurred = BlurSide(outside, views.dstArea, sides[1].blur, source->width, field, &allocator);
    if (allocator.outOfMemory) return false;
    if (!outsideBlurred && !CopyImage(outside, views.dstArea)) return false;
    blurred = outsideBlurred && blurred;
  } else if (!AdjustSpotRegion(sides[1].adjustment, views.src, views.dstArea)) {
    return false;
  }

  const SpotLayers layers{&views.src, &mask, inside.data ? &inside : nullptr, &views.dstArea, &row,
                          transparentBackground};
  WithFourChannelLayout(views.src.format, [&](auto layout) {
    using L = decltype(layout);
    if constexpr (L::isFloat) {
      ComposeSpot<typename L::Order, float>(layers, SpotAdjuster32f(sides[0].adjustment), w, h);
    } else {
      ComposeSpot<typename L::Order, uint8_t>(layers, SpotAdjuster8(sides[0].adjustment), w, h);
    }
  });
  return blurred;
}
