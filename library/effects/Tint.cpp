#include "Tint.h"

#include "TintHelpers.h"
#include "library/core/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    ColorRow(0, "Color", 0x000000, {0, 0, 198, 30}),
    SliderRowNoFlag(1, "Tint", -100.0f, 100.0f, 0.5f, {66, 0, 198, 30}),
    SliderRow(2, "Saturation", -100.0f, 100.0f, 0.5f, 1, {132, 0, 198, 30}),
    SliderRow(3, "Brightness", -100.0f, 100.0f, 0.5f, 1, {0, 90, 198, 30}),
    SliderRow(4, "Film Gamma", 0.0f, 100.0f, 0.5f, 1, {66, 90, 198, 30}),
};

constexpr const char* kToolTips[] = {
    "Sets color for tinting",
    "Sets influence of the color",
    "Adjusts color strength",
    "Adjusts brightness of image",
    "Recreates the brightness behavior of film",
};

constexpr const char* kPresetNames[] = {
    "Cool", "Faded Photo", "Flourescent Lights", "Kodachrome", "Night Vision",
    "Reset to None", "Revenge", "Sepia", "Warm",
};

// Color, Tint, Saturation, Brightness, Film Gamma.
constexpr PresetValue kPresetValues[] = {
    ColorValue(0x4080FF), SliderValue(0.235f),  SliderValue(0.66f),   SliderValue(0.47f),   SliderValue(0.475f),
    ColorValue(0x4080FF), SliderValue(0.835f),  SliderValue(0.165f),  SliderValue(0.5f),    SliderValue(0.16f),
    ColorValue(0x3FEE35), SliderValue(0.665f),  SliderValue(0.615f),  SliderValue(0.5601f), SliderValue(0.96f),
    ColorValue(0x4080FF), SliderValue(0.555f),  SliderValue(0.66f),   SliderValue(0.5f),    SliderValue(0.525f),
    ColorValue(0x40FF00), SliderValue(0.815f),  SliderValue(0.2f),    SliderValue(0.4251f), SliderValue(0.0f),
    ColorValue(0xFFFFFF), SliderValue(0.5001f), SliderValue(0.5001f), SliderValue(0.5001f), SliderValue(0.0001f),
    ColorValue(0x000080), SliderValue(0.895f),  SliderValue(0.31f),   SliderValue(0.5001f), SliderValue(0.0f),
    ColorValue(0xFF8000), SliderValue(0.28f),   SliderValue(0.0f),    SliderValue(0.5f),    SliderValue(0.635f),
    ColorValue(0xDA7725), SliderValue(0.4051f), SliderValue(0.865f),  SliderValue(0.5001f), SliderValue(0.0f),
};

constexpr EffectTables kTables = {"Tint", GetStandardEffectFlags, kParams, kToolTips, kPresetNames, kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kColor, kTint, kSaturation, kBrightness, kFilmGamma };

// Channel positions of one four-channel layout.
struct Bgra {
  static constexpr int B = 0, G = 1, R = 2, A = 3;
};
struct Argb {
  static constexpr int A = 0, R = 1, G = 2, B = 3;
};

void BuildTintCurveLut(float t, uint8_t table[256]);
template <class Order>
void MixSaturation8(const CImageBuffer& src, CImageBuffer& dst, float s);
template <class Order>
void MixSaturation32f(const CImageBuffer& src, CImageBuffer& dst, float s);
template <class Order>
void ApplyChannelLuts8(CImageBuffer& image, const uint8_t* lutR, const uint8_t* lutG, const uint8_t* lutB);
template <class Order>
void ApplyTintCurve32f(CImageBuffer& image, float tR, float tG, float tB);
bool ApplyBrightnessAndFilmGammaImage(const CImageBuffer& src, CImageBuffer& dst, float filmGamma, float brightness);

}  // namespace

const EffectTables& CTint::Tables() const { return kTables; }

IVideoEffect* CreateTintEffect() { return NewEffect<CTint>(); }

bool CTint::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                    const RenderTiming*) {
  RenderViews views;
  if (!host || !views.Attach(source, destination)) return false;

  const COLORREF color = ReadParam(host, kColor).value;
  const float tint = ReadSlider(host, kTint);
  const float saturation = ReadSlider(host, kSaturation);
  const float brightness = ReadSlider(host, kBrightness);
  const float filmGamma = ReadSlider(host, kFilmGamma);

  const float s = 2.0f * saturation - 1.0f;
  const float t = 4.0f * tint - 2.0f;
  const float tR = (static_cast<float>(color & 0xFF) * kByteStep - 0.5f) * t;
  const float tG = (static_cast<float>((color >> 8) & 0xFF) * kByteStep - 0.5f) * t;
  const float tB = (static_cast<float>((color >> 16) & 0xFF) * kByteStep - 0.5f) * t;

  uint8_t lutR[256], lutG[256], lutB[256];
  BuildTintCurveLut(tR, lutR);
  BuildTintCurveLut(tG, lutG);
  BuildTintCurveLut(tB, lutB);

  bool done = true;
  switch (views.src.format) {
    case Bgra8:
      MixSaturation8<Bgra>(views.src, views.dst, s);
      ApplyChannelLuts8<Bgra>(views.dstArea, lutR, lutG, lutB);
      break;
    case Argb8:
      MixSaturation8<Argb>(views.src, views.dst, s);
      ApplyChannelLuts8<Argb>(views.dstArea, lutR, lutG, lutB);
      break;
    case Bgra32f:
      MixSaturation32f<Bgra>(views.src, views.dst, s);
      ApplyTintCurve32f<Bgra>(views.dstArea, tR, tG, tB);
      break;
    case Argb32f:
      MixSaturation32f<Argb>(views.src, views.dst, s);
      ApplyTintCurve32f<Argb>(views.dstArea, tR, tG, tB);
      break;
    default:
      CopyImage(views.src, views.dst);
      done = false;
      break;
  }
  ApplyBrightnessAndFilmGammaImage(views.dstArea, views.dstArea, filmGamma, brightness);
  return done;
}

namespace {

// Extended precision, each entry truncated and kept as its low byte.
void BuildTintCurveLut(float t, uint8_t table[256]) {
  for (int i = 0; i < 256; ++i) {
    const long double x = static_cast<long double>(i) * static_cast<long double>(kByteStep);
    long double v;
    if (t >= 0.0f) {
      const long double g = static_cast<long double>(t) / 2.0L;
      v = (x * (1.0L - g) + g) * 255.0L;
    } else {
      const long double h = -static_cast<long double>(t) / 2.0L;
      v = x < h ? 0.0L : (x - h) / (1.0L - h) * 255.0L;
    }
    table[i] = LowByteOfTrunc(v);
  }
}

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Weights that sum to 127, so even k = 0 darkens by a step: 255 -> 253.
template <class Order>
void MixSaturation8(const CImageBuffer& src, CImageBuffer& dst, float s) {
  float kf = -s * 127.0f;
  if (!(kf > -127.0f)) kf = -127.0f;  // NaN too
  if (kf > 127.0f) kf = 127.0f;
  const int k = static_cast<int>(kf);
  const int keep = 127 - k;
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    for (int x = 0; x < w; ++x, in += 4, out += 4) {
      const int r = in[Order::R], g = in[Order::G], b = in[Order::B];
      const int lum = (76 * r + 149 * g + 30 * b) >> 8;
      const uint8_t a = in[Order::A];
      out[Order::R] = ClampToByte((r * keep + lum * k) >> 7);
      out[Order::G] = ClampToByte((g * keep + lum * k) >> 7);
      out[Order::B] = ClampToByte((b * keep + lum * k) >> 7);
      out[Order::A] = a;
    }
  }
}

template <class Order>
void MixSaturation32f(const CImageBuffer& src, CImageBuffer& dst, float s) {
  const float a = -s / 2.0f;
  const float b = 0.5f - a;
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  for (int y = 0; y < h; ++y) {
    const float* in = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(y) * src.stride);
    float* out = reinterpret_cast<float*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride);
    for (int x = 0; x < w; ++x, in += 4, out += 4) {
      const float r = in[Order::R], g = in[Order::G], bl = in[Order::B], alpha = in[Order::A];
      const float lum = 0.298f * r + 0.586f * g + 0.113f * bl;
      out[Order::R] = Clamp01(2.0f * (lum * a + r * b));
      out[Order::G] = Clamp01(2.0f * (lum * a + g * b));
      out[Order::B] = Clamp01(2.0f * (lum * a + bl * b));
      out[Order::A] = alpha;
    }
  }
}

template <class Order>
void ApplyChannelLuts8(CImageBuffer& image, const uint8_t* lutR, const uint8_t* lutG, const uint8_t* lutB) {
  for (int y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + static_cast<ptrdiff_t>(y) * image.stride;
    for (int x = 0; x < image.width; ++x, p += 4) {
      p[Order::R] = lutR[p[Order::R]];
      p[Order::G] = lutG[p[Order::G]];
      p[Order::B] = lutB[p[Order::B]];
    }
  }
}

template <class Order>
void ApplyTintCurve32f(CImageBuffer& image, float tR, float tG, float tB) {
  for (int y = 0; y < image.height; ++y) {
    float* p = reinterpret_cast<float*>(image.data + static_cast<ptrdiff_t>(y) * image.stride);
    for (int x = 0; x < image.width; ++x, p += 4) {
      p[Order::R] = ApplyTintCurve(tR, p[Order::R]);
      p[Order::G] = ApplyTintCurve(tG, p[Order::G]);
      p[Order::B] = ApplyTintCurve(tB, p[Order::B]);
    }
  }
}

template <class Order>
void BrightnessLut8(const CImageBuffer& src, CImageBuffer& dst, int w, int h, const uint8_t* lut) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    for (int x = 0; x < w; ++x, in += 4, out += 4) {
      const uint8_t r = in[Order::R], g = in[Order::G], b = in[Order::B], a = in[Order::A];
      out[Order::R] = lut[r];
      out[Order::G] = lut[g];
      out[Order::B] = lut[b];
      out[Order::A] = a;
    }
  }
}

template <class Order>
void Brightness32f(const CImageBuffer& src, CImageBuffer& dst, int w, int h, float filmGamma, float brightness) {
  for (int y = 0; y < h; ++y) {
    const float* in = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(y) * src.stride);
    float* out = reinterpret_cast<float*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride);
    for (int x = 0; x < w; ++x, in += 4, out += 4) {
      const float r = in[Order::R], g = in[Order::G], b = in[Order::B], a = in[Order::A];
      out[Order::R] = ApplyBrightnessAndFilmGamma(r, filmGamma, brightness);
      out[Order::G] = ApplyBrightnessAndFilmGamma(g, filmGamma, brightness);
      out[Order::B] = ApplyBrightnessAndFilmGamma(b, filmGamma, brightness);
      out[Order::A] = a;
    }
  }
}

bool ApplyBrightnessAndFilmGammaImage(const CImageBuffer& src, CImageBuffer& dst, float filmGamma,
                                      float brightness) {
  uint8_t lut[256];
  BuildBrightnessAndFilmGammaLut(filmGamma, brightness, lut);
  if (!src.data || !dst.data) return false;
  if (src.format != dst.format) return false;
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  switch (src.format) {
    case Bgra8:
      BrightnessLut8<Bgra>(src, dst, w, h, lut);
      break;
    case Argb8:
      BrightnessLut8<Argb>(src, dst, w, h, lut);
      break;
    case Bgra32f:
      Brightness32f<Bgra>(src, dst, w, h, filmGamma, brightness);
      break;
    case Argb32f:
      Brightness32f<Argb>(src, dst, w, h, filmGamma, brightness);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace
