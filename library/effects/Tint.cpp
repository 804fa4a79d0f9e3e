#include "Tint.h"

#include <algorithm>
#include <cstring>

#include "TintHelpers.h"
#include "library/image/ImageOps.h"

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

constexpr EffectTables kTables = {"Tint", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames, kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kColor, kTint, kSaturation, kBrightness, kFilmGamma };

using Bgra = BgraOrder;
using Argb = ArgbOrder;

void BuildTintCurveLut(float t, uint8_t table[256]);
void ComposeLuts(uint8_t table[256], const uint8_t then[256]);
int SaturationWeight(float s);
template <class Order>
void MixSaturationAndApplyLuts8(const CImageBuffer& src, CImageBuffer& dst, int k, const uint8_t* lutR,
                                const uint8_t* lutG, const uint8_t* lutB);
template <class Order>
void ApplyChannelLuts8(const CImageBuffer& src, CImageBuffer& dst, const uint8_t* lutR, const uint8_t* lutG,
                       const uint8_t* lutB);
template <class Order>
void MixSaturation32f(const CImageBuffer& src, CImageBuffer& dst, float s);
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

  switch (views.src.format) {
    case Bgra8:
    case Argb8: {
      // The brightness curve is a table too: folded into the tint tables,
      // saturation, tint and brightness run in one pass with the result of
      // three.
      uint8_t brightnessLut[256];
      BuildBrightnessAndFilmGammaLut(filmGamma, brightness, brightnessLut);
      ComposeLuts(lutR, brightnessLut);
      ComposeLuts(lutG, brightnessLut);
      ComposeLuts(lutB, brightnessLut);
      const int k = SaturationWeight(s);
      if (k == 0) {
        // Without the luminance term the mix is c * 127 >> 7, a table of its
        // own: folded in front, each channel is one look-up.
        uint8_t mix[256];
        for (int i = 0; i < 256; ++i) mix[i] = static_cast<uint8_t>(i * 127 >> 7);
        uint8_t foldedR[256], foldedG[256], foldedB[256];
        for (int i = 0; i < 256; ++i) foldedR[i] = lutR[mix[i]], foldedG[i] = lutG[mix[i]], foldedB[i] = lutB[mix[i]];
        if (views.src.format == Bgra8) {
          ApplyChannelLuts8<Bgra>(views.src, views.dst, foldedR, foldedG, foldedB);
        } else {
          ApplyChannelLuts8<Argb>(views.src, views.dst, foldedR, foldedG, foldedB);
        }
      } else if (views.src.format == Bgra8) {
        MixSaturationAndApplyLuts8<Bgra>(views.src, views.dst, k, lutR, lutG, lutB);
      } else {
        MixSaturationAndApplyLuts8<Argb>(views.src, views.dst, k, lutR, lutG, lutB);
      }
      return true;
    }
    case Bgra32f:
      MixSaturation32f<Bgra>(views.src, views.dst, s);
      ApplyTintCurve32f<Bgra>(views.dstArea, tR, tG, tB);
      break;
    case Argb32f:
      MixSaturation32f<Argb>(views.src, views.dst, s);
      ApplyTintCurve32f<Argb>(views.dstArea, tR, tG, tB);
      break;
    default:
      // The brightness pass has nothing to do for other formats.
      CopyImage(views.src, views.dst);
      return false;
  }
  ApplyBrightnessAndFilmGammaImage(views.dstArea, views.dstArea, filmGamma, brightness);
  return true;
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

// A NaN stays NaN here, which the pixel facts' float clamp would make 0.
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

constexpr int kRowChunk = 512;

void ComposeLuts(uint8_t table[256], const uint8_t then[256]) {
  for (int i = 0; i < 256; ++i) table[i] = then[table[i]];
}

// k = trunc(-s * 127), -127..127.
int SaturationWeight(float s) {
  float kf = -s * 127.0f;
  if (!(kf > -127.0f)) kf = -127.0f;  // NaN too
  if (kf > 127.0f) kf = 127.0f;
  return static_cast<int>(kf);
}

// Each colour channel through its table, the alpha kept: the table entries
// placed at their bytes and or-ed into the pixel.
template <class Order>
void ApplyChannelLuts8(const CImageBuffer& src, CImageBuffer& dst, const uint8_t* lutR, const uint8_t* lutG,
                       const uint8_t* lutB) {
  constexpr int shiftR = 8 * Order::R, shiftG = 8 * Order::G, shiftB = 8 * Order::B;
  constexpr uint32_t alphaMask = 0xFFu << (8 * Order::A);
  uint32_t placedR[256], placedG[256], placedB[256];
  for (int i = 0; i < 256; ++i) {
    placedR[i] = uint32_t{lutR[i]} << shiftR;
    placedG[i] = uint32_t{lutG[i]} << shiftG;
    placedB[i] = uint32_t{lutB[i]} << shiftB;
  }
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, in + 4 * x, 4);
      const uint32_t q = (p & alphaMask) | placedR[(p >> shiftR) & 0xFF] | placedG[(p >> shiftG) & 0xFF] |
                         placedB[(p >> shiftB) & 0xFF];
      std::memcpy(out + 4 * x, &q, 4);
    }
  }
}

// Saturation weights that sum to 127, so even k = 0 darkens by a step
// (255 -> 253); then each colour channel through its table.
template <class Order>
void MixSaturationAndApplyLuts8(const CImageBuffer& src, CImageBuffer& dst, int k, const uint8_t* lutR,
                                const uint8_t* lutG, const uint8_t* lutB) {
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  // Row by row in chunks: the channels apart, the saturation mix in 16-bit
  // lanes the compiler vectorises, then the look-ups back into pixels.
  // c' = (c (127 - k) + Y k) >> 7 = c + ((k (Y - c) - c) >> 7), whose
  // inner term fits 16 bits; the clamp to a byte comes last.
  constexpr int shiftR = 8 * Order::R, shiftG = 8 * Order::G, shiftB = 8 * Order::B;
  constexpr uint32_t alphaMask = 0xFFu << (8 * Order::A);
  const int16_t k16 = static_cast<int16_t>(k);
  uint32_t placedR[256], placedG[256], placedB[256];  // table entries at their byte
  for (int i = 0; i < 256; ++i) {
    placedR[i] = uint32_t{lutR[i]} << shiftR;
    placedG[i] = uint32_t{lutG[i]} << shiftG;
    placedB[i] = uint32_t{lutB[i]} << shiftB;
  }
  int16_t r[kRowChunk], g[kRowChunk], b[kRowChunk];
  uint8_t mr[kRowChunk], mg[kRowChunk], mb[kRowChunk];
  uint32_t pixels[kRowChunk];
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    for (int x0 = 0; x0 < w; x0 += kRowChunk) {
      const int n = w - x0 < kRowChunk ? w - x0 : kRowChunk;
      const uint8_t* chunk = in + 4 * static_cast<ptrdiff_t>(x0);
      for (int i = 0; i < n; ++i) {
        std::memcpy(&pixels[i], chunk + 4 * i, 4);
        r[i] = static_cast<int16_t>((pixels[i] >> shiftR) & 0xFF);
        g[i] = static_cast<int16_t>((pixels[i] >> shiftG) & 0xFF);
        b[i] = static_cast<int16_t>((pixels[i] >> shiftB) & 0xFF);
      }
      for (int i = 0; i < n; ++i) {
        const uint16_t weighted = static_cast<uint16_t>(76 * r[i] + 149 * g[i] + 30 * b[i]);
        const int16_t lum = static_cast<int16_t>(weighted >> 8);
        mr[i] = ClampByte(static_cast<int16_t>(r[i] + (static_cast<int16_t>(k16 * (lum - r[i]) - r[i]) >> 7)));
        mg[i] = ClampByte(static_cast<int16_t>(g[i] + (static_cast<int16_t>(k16 * (lum - g[i]) - g[i]) >> 7)));
        mb[i] = ClampByte(static_cast<int16_t>(b[i] + (static_cast<int16_t>(k16 * (lum - b[i]) - b[i]) >> 7)));
      }
      uint8_t* chunkOut = out + 4 * static_cast<ptrdiff_t>(x0);
      for (int i = 0; i < n; ++i) {
        const uint32_t q = (pixels[i] & alphaMask) | placedR[mr[i]] | placedG[mg[i]] | placedB[mb[i]];
        std::memcpy(chunkOut + 4 * i, &q, 4);
      }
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

// The float pass; the 8-bit paths take the curve through their tables.
bool ApplyBrightnessAndFilmGammaImage(const CImageBuffer& src, CImageBuffer& dst, float filmGamma,
                                      float brightness) {
  if (!src.data || !dst.data) return false;
  if (src.format != dst.format) return false;
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  if (src.format == Bgra32f) {
    Brightness32f<Bgra>(src, dst, w, h, filmGamma, brightness);
  } else if (src.format == Argb32f) {
    Brightness32f<Argb>(src, dst, w, h, filmGamma, brightness);
  }
  return true;
}

}  // namespace
