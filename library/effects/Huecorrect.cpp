#include "Huecorrect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/image/ImageOps.h"

namespace {

constexpr COLORREF Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

constexpr ParamRow kParams[] = {
    ColorRow(0, "Sample", Rgb(128, 128, 255), {0, 0, 198, 30}),
    SliderRow(1, "Correction", 0.0f, 100.0f, 0.1f, 1, {66, 0, 198, 30}),
    SliderRow(2, "Saturation", -100.0f, 100.0f, 0.5f, 1, {132, 0, 198, 30}),
    SliderRow(3, "Brightness", -100.0f, 100.0f, 0.5f, 1, {0, 90, 198, 30}),
    SliderRow(4, "Film Gamma", 0.0f, 100.0f, 0.5f, 1, {66, 90, 198, 30}),
};

constexpr const char* kToolTips[] = {
    "Use to locate white value",
    "Sets strength of color correction",
    "Adjusts color strength",
    "Adjusts brightness of image",
    "Recreates the brightness behavior of film",
};

constexpr const char* kPresetNames[] = {"Cool", "Indoors", "Outdoors", "Reset to None", "Sepia", "Vibrant", "Warm"};

// Sample, Correction, Saturation, Brightness, Film Gamma.
constexpr PresetValue kPresetValues[] = {
    ColorValue(Rgb(201, 160, 86)),  SliderValue(1.0f),   SliderValue(0.3851f), SliderValue(0.5001f),
    SliderValue(0.7151f),  //
    ColorValue(Rgb(253, 207, 163)), SliderValue(1.0f),   SliderValue(0.59f),   SliderValue(0.5f),
    SliderValue(0.505f),  //
    ColorValue(Rgb(189, 213, 254)), SliderValue(1.0f),   SliderValue(0.59f),   SliderValue(0.5f),
    SliderValue(0.505f),  //
    ColorValue(Rgb(255, 255, 255)), SliderValue(0.0f),   SliderValue(0.5001f), SliderValue(0.5001f),
    SliderValue(0.0001f),  //
    ColorValue(Rgb(29, 118, 226)),  SliderValue(1.0f),   SliderValue(0.135f),  SliderValue(0.49500003f),
    SliderValue(1.0f),  //
    ColorValue(Rgb(189, 213, 254)), SliderValue(0.245f), SliderValue(0.575f),  SliderValue(0.425f),
    SliderValue(1.0f),  //
    ColorValue(Rgb(84, 84, 203)),   SliderValue(1.0f),   SliderValue(0.5151f), SliderValue(0.5001f),
    SliderValue(0.4851f),  //
};

constexpr EffectTables kTables = {"Color Fixer Plus", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kSample, kCorrection, kSaturation, kBrightness, kFilmGamma };

// i / 255 as the curves' tables step through the byte values.
constexpr float kByteStep = 0.00392156886f;
constexpr float kPi = 3.14159265f;

// trunc(v) within lo..hi; NaN gives lo. Equal to a plain truncation inside
// the range, so only settings from a damaged blob ever reach the limits.
int TruncToRange(float v, int lo, int hi) {
  if (!(v >= static_cast<float>(lo))) return lo;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

float FilmCurve(float film, float x) {
  return (1.0f - film) * x + film * 0.5f * (1.0f + std::sin((x - 0.5f) * kPi));
}

// The exponent of the gamma curve for b.
float GammaExponent(float b) { return std::pow(0.5f, 2.0f * b - 1.0f); }

// What the three channel kernels share, read once per render.
struct Settings {
  COLORREF sample;
  float c;  // correction 0..1
  float s;  // saturation -1..1
  float b;  // brightness around 0.5, narrowed to 0.15..0.85
  float f;  // film gamma 0..1
};

// Gains that turn the sample grey, red, green, blue; the 8-bit kernels work
// on the sample's bytes, the float kernel on them divided by 255.
struct Gains {
  float red, green, blue;
};

Gains SampleGains(const Settings& p, bool floatKernel) {
  float rgb[3] = {static_cast<float>(p.sample & 0xFF), static_cast<float>((p.sample >> 8) & 0xFF),
                  static_cast<float>((p.sample >> 16) & 0xFF)};
  if (floatKernel) {
    for (float& v : rgb) v /= 255.0f;
  }
  const float brightnessGain = std::pow(1.5f, 2.0f * p.b - 1.0f);
  const float mean = (rgb[0] + rgb[1] + rgb[2]) * 0.333333343f;
  // A channel of 0 would make its gain infinite.
  const float floor = floatKernel ? 0.00001f : 1.0f;
  float gain[3];
  for (int i = 0; i < 3; ++i) {
    float x = rgb[i];
    if (floatKernel) {
      x = x > 0.00001f ? x : 0.00001f;
    } else if (x == 0.0f) {
      x = 1.0f;
    }
    float target = mean + p.c * (x - mean);
    target = target > floor ? target : floor;
    const float g = mean * brightnessGain / target;
    gain[i] = g > 0.0f ? g : 0.0f;
  }
  return {gain[0], gain[1], gain[2]};
}

struct Correction8 {
  int gainR, gainG, gainB;  // 8.8 fixed point
  int k;                    // saturation weight of the luma, -127..127
  uint8_t curve[256];       // film gamma, then gamma
};

template <class Order>
void CorrectColor8(const CImageBuffer& src, CImageBuffer& dst, int width, int height, const Correction8& p);
template <class Order>
void CorrectColor32f(const CImageBuffer& src, CImageBuffer& dst, int width, int height, const Gains& gains,
                     const Settings& p);

}  // namespace

CHuecorrect::CHuecorrect() { BuildFilmGammaLut(0.0f); }

const EffectTables& CHuecorrect::Tables() const { return kTables; }

IVideoEffect* CreateColorFixerPlusEffect() { return NewEffect<CHuecorrect>(); }

void CHuecorrect::BuildFilmGammaLut(float film) {
  if (film == filmGammaLutKey_) return;
  filmGammaLutKey_ = film;
  for (int i = 0; i < 256; ++i) {
    const float x = static_cast<float>(i) * kByteStep;
    filmGammaLut_[i] = static_cast<uint8_t>(TruncToRange(255.0f * FilmCurve(film, x) + 0.5f, 0, 255));
  }
  ++filmGammaLutBuilds_;
}

float ApplyFilmGamma(float film, float x) { return ClampFloat(FilmCurve(film, x)); }

float ApplyGamma(float x, float b) { return ClampFloat(std::pow(x, GammaExponent(b))); }

void BuildGammaLut(float b, uint8_t table[256]) {
  const float e = GammaExponent(b);
  for (int i = 0; i < 256; ++i) {
    const float x = static_cast<float>(i) * kByteStep;
    table[i] = static_cast<uint8_t>(TruncToRange(255.0f * std::pow(x, e) + 0.5f, 0, 255));
  }
}

bool CHuecorrect::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                          const RenderTiming*) {
  RenderViews views;
  if (!host || !views.Attach(source, destination)) return false;

  Settings p;
  p.sample = ReadParam(host, kSample).value;
  p.c = ReadSlider(host, kCorrection);
  p.s = 2.0f * ReadSlider(host, kSaturation) - 1.0f;
  p.b = 0.5f + 0.7f * (ReadSlider(host, kBrightness) - 0.5f);
  p.f = ReadSlider(host, kFilmGamma);

  const int w = views.Width(), h = views.Height();
  switch (views.src.format) {
    case Bgra8:
    case Argb8: {
      BuildFilmGammaLut(p.f);
      uint8_t gamma[256];
      BuildGammaLut(p.b, gamma);
      const Gains gains = SampleGains(p, false);
      Correction8 c;
      c.gainR = TruncToRange(256.0f * gains.red + 0.5f, 0, 1 << 20);
      c.gainG = TruncToRange(256.0f * gains.green + 0.5f, 0, 1 << 20);
      c.gainB = TruncToRange(256.0f * gains.blue + 0.5f, 0, 1 << 20);
      c.k = TruncToRange(-127.0f * p.s, -127, 127);
      for (int i = 0; i < 256; ++i) c.curve[i] = gamma[filmGammaLut_[i]];
      if (views.src.format == Bgra8) {
        CorrectColor8<BgraOrder>(views.src, views.dst, w, h, c);
      } else {
        CorrectColor8<ArgbOrder>(views.src, views.dst, w, h, c);
      }
      return true;
    }
    case Bgra32f:
      CorrectColor32f<BgraOrder>(views.src, views.dst, w, h, SampleGains(p, true), p);
      return true;
    case Argb32f:
      CorrectColor32f<ArgbOrder>(views.src, views.dst, w, h, SampleGains(p, true), p);
      return true;
    default:
      CopyImage(views.src, views.dst);
      return false;
  }
}

namespace {

constexpr int kChunk = 256;

// In chunks of a row: the gains as one table per channel (u depends on the
// byte alone), the saturation mix in 16-bit lanes the compiler vectorises,
// then the curve looked up straight into place. The mix is rewritten as
// ((127 - k) u + k Y) >> 7 = u + ((k (Y - u) - u) >> 7), whose inner term
// fits 16 bits.
template <class Order>
void CorrectColor8(const CImageBuffer& src, CImageBuffer& dst, int width, int height, const Correction8& p) {
  constexpr int shiftR = 8 * Order::R, shiftG = 8 * Order::G, shiftB = 8 * Order::B;
  constexpr uint32_t alphaMask = 0xFFu << (8 * Order::A);
  uint8_t gainedR[256], gainedG[256], gainedB[256];
  uint32_t placedR[256], placedG[256], placedB[256];
  for (int v = 0; v < 256; ++v) {
    gainedR[v] = static_cast<uint8_t>(std::min((v * p.gainR) >> 8, 255));
    gainedG[v] = static_cast<uint8_t>(std::min((v * p.gainG) >> 8, 255));
    gainedB[v] = static_cast<uint8_t>(std::min((v * p.gainB) >> 8, 255));
    placedR[v] = uint32_t{p.curve[v]} << shiftR;
    placedG[v] = uint32_t{p.curve[v]} << shiftG;
    placedB[v] = uint32_t{p.curve[v]} << shiftB;
  }
  if (p.k == 0) {
    // Saturation at its middle leaves the luma out: each channel is then
    // one table from source byte to result, ((127 u) >> 7) through the
    // curve.
    for (int v = 0; v < 256; ++v) {
      placedR[v] = uint32_t{p.curve[(127 * gainedR[v]) >> 7]} << shiftR;
      placedG[v] = uint32_t{p.curve[(127 * gainedG[v]) >> 7]} << shiftG;
      placedB[v] = uint32_t{p.curve[(127 * gainedB[v]) >> 7]} << shiftB;
    }
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
      uint8_t* out = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
      for (int x = 0; x < width; ++x) {
        uint32_t q;
        std::memcpy(&q, in + 4 * static_cast<ptrdiff_t>(x), 4);
        q = (q & alphaMask) | placedR[(q >> shiftR) & 0xFF] | placedG[(q >> shiftG) & 0xFF] |
            placedB[(q >> shiftB) & 0xFF];
        std::memcpy(out + 4 * static_cast<ptrdiff_t>(x), &q, 4);
      }
    }
    return;
  }
  const int16_t k = static_cast<int16_t>(p.k);
  // Gains below 256 (65536 in 8.8) fit 16-bit lanes; larger ones (a sample
  // channel near 0 at full correction) go through the tables.
  const bool gainsFit16 = p.gainR <= 65535 && p.gainG <= 65535 && p.gainB <= 65535;
  const uint16_t gr = static_cast<uint16_t>(p.gainR), gg = static_cast<uint16_t>(p.gainG),
                 gb = static_cast<uint16_t>(p.gainB);
  uint32_t pixels[kChunk];
  uint16_t r[kChunk], g[kChunk], b[kChunk];
  int16_t ur[kChunk], ug[kChunk], ub[kChunk];
  uint8_t wr[kChunk], wg[kChunk], wb[kChunk];
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    for (int x0 = 0; x0 < width; x0 += kChunk) {
      const int n = width - x0 < kChunk ? width - x0 : kChunk;
      std::memcpy(pixels, in + 4 * static_cast<ptrdiff_t>(x0), 4 * static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const uint32_t q = pixels[i];
        r[i] = static_cast<uint16_t>((q >> shiftR) & 0xFF);
        g[i] = static_cast<uint16_t>((q >> shiftG) & 0xFF);
        b[i] = static_cast<uint16_t>((q >> shiftB) & 0xFF);
      }
      if (gainsFit16) {
        // (v x g) >> 8 as the high half of (v << 8) x g, in 16-bit lanes.
        for (int i = 0; i < n; ++i) {
          ur[i] = static_cast<int16_t>(std::min<uint32_t>((uint32_t{static_cast<uint16_t>(r[i] << 8)} * gr) >> 16, 255));
          ug[i] = static_cast<int16_t>(std::min<uint32_t>((uint32_t{static_cast<uint16_t>(g[i] << 8)} * gg) >> 16, 255));
          ub[i] = static_cast<int16_t>(std::min<uint32_t>((uint32_t{static_cast<uint16_t>(b[i] << 8)} * gb) >> 16, 255));
        }
      } else {
        for (int i = 0; i < n; ++i) {
          ur[i] = gainedR[r[i]];
          ug[i] = gainedG[g[i]];
          ub[i] = gainedB[b[i]];
        }
      }
      for (int i = 0; i < n; ++i) {
        const int16_t luma = static_cast<int16_t>(static_cast<uint16_t>(76 * r[i] + 149 * g[i] + 30 * b[i]) >> 8);
        wr[i] = ClampByte(ur[i] + (static_cast<int16_t>(k * (luma - ur[i]) - ur[i]) >> 7));
        wg[i] = ClampByte(ug[i] + (static_cast<int16_t>(k * (luma - ug[i]) - ug[i]) >> 7));
        wb[i] = ClampByte(ub[i] + (static_cast<int16_t>(k * (luma - ub[i]) - ub[i]) >> 7));
      }
      for (int i = 0; i < n; ++i) pixels[i] = (pixels[i] & alphaMask) | placedR[wr[i]] | placedG[wg[i]] | placedB[wb[i]];
      std::memcpy(out + 4 * static_cast<ptrdiff_t>(x0), pixels, 4 * static_cast<size_t>(n));
    }
  }
}

template <class Order>
void CorrectColor32f(const CImageBuffer& src, CImageBuffer& dst, int width, int height, const Gains& gains,
                     const Settings& p) {
  const float lumaWeight = -0.498f * p.s;
  const float e = GammaExponent(p.b);
  auto channel = [&](float v, float gain, float luma) {
    float u = v * gain;
    u = u < 1.0f ? u : 1.0f;
    const float w = ClampFloat(2.0f * (u * 0.498f * (1.0f + p.s) + luma));
    return ClampFloat(std::pow(ClampFloat(FilmCurve(p.f, w)), e));
  };
  for (int y = 0; y < height; ++y) {
    const float* in = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(y) * src.stride);
    float* out = reinterpret_cast<float*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride);
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      const float r = in[Order::R], g = in[Order::G], b = in[Order::B], a = in[Order::A];
      const float luma = (0.298f * r + 0.586f * g + 0.113f * b) * lumaWeight;
      out[Order::R] = channel(r, gains.red, luma);
      out[Order::G] = channel(g, gains.green, luma);
      out[Order::B] = channel(b, gains.blue, luma);
      out[Order::A] = ClampFloat(a);
    }
  }
}

}  // namespace
