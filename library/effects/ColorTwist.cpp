#include "ColorTwist.h"

#include <cmath>
#include <cstring>

#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    SliderRow(0, "Contrast", -100.0f, 100.0f, 0.64f, 1, {0, 0, 48, 30}),
    SliderRow(1, "Brightness", -100.0f, 100.0f, 0.4951f, 1, {66, 0, 48, 30}),
    SliderRow(2, "Saturation", -100.0f, 100.0f, 0.0f, 1, {0, 90, 48, 30}),
    SliderRow(3, "Hue", -100.0f, 100.0f, 0.5751f, 1, {66, 90, 48, 30}),
};

constexpr const char* kToolTips[] = {
    "Sets image contrast",
    "Sets overall light level of the image",
    "Adjusts color strength",
    "Shifts colors for subtle changes",
};

constexpr const char* kPresetNames[] = {"Black N White", "Dull",        "Green",         "High Contrast", "Moody",
                                        "Night",         "Pastels",     "Psychedelic",   "Reset to None", "Saturated"};

// Contrast, Brightness, Saturation, Hue.
constexpr PresetValue kPresetValues[] = {
    SliderValue(0.64f),   SliderValue(0.4951f),      SliderValue(0.0f),        SliderValue(0.5751f),
    SliderValue(0.275f),  SliderValue(0.6f),         SliderValue(0.5f),        SliderValue(0.5001f),
    SliderValue(0.775f),  SliderValue(0.49510005f),  SliderValue(0.34f),       SliderValue(0.6901f),
    SliderValue(0.775f),  SliderValue(0.47010005f),  SliderValue(0.5001f),     SliderValue(0.5001f),
    SliderValue(0.745f),  SliderValue(0.4151f),      SliderValue(0.3301f),     SliderValue(0.5001f),
    SliderValue(0.87f),   SliderValue(0.26500002f),  SliderValue(0.19999999f), SliderValue(0.57009995f),
    SliderValue(0.735f),  SliderValue(0.39000002f),  SliderValue(1.0f),        SliderValue(0.5001f),
    SliderValue(0.64f),   SliderValue(0.48f),        SliderValue(1.0f),        SliderValue(0.0f),
    SliderValue(0.5001f), SliderValue(0.5001f),      SliderValue(0.5001f),     SliderValue(0.5001f),
    SliderValue(0.5001f), SliderValue(0.5001f),      SliderValue(0.8301f),     SliderValue(0.5001f),
};

constexpr EffectTables kTables = {"Video Tuneup", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kContrast, kBrightness, kSaturation, kHue };

TuneupMatrix Identity() {
  TuneupMatrix m{};
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
  return m;
}

// a x b, in single precision, summing k from 0.
TuneupMatrix Times(const TuneupMatrix& a, const TuneupMatrix& b) {
  TuneupMatrix r{};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 5; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  }
  return r;
}

void Prepend(TuneupMatrix& m, const TuneupMatrix& n) { m = Times(n, m); }
void Append(TuneupMatrix& m, const TuneupMatrix& n) { m = Times(m, n); }

TuneupMatrix Scale(float k) {
  TuneupMatrix m = Identity();
  m.m[0][0] = m.m[1][1] = m.m[2][2] = k;
  return m;
}

TuneupMatrix Offset(float o) {
  TuneupMatrix m = Identity();
  m.m[4][0] = m.m[4][1] = m.m[4][2] = o;
  return m;
}

// The weights lie on blue, green, red as given; the hue step reverses them.
constexpr float kTwistWeights[3] = {0.3086f, 0.6094f, 0.0820f};

TuneupMatrix Saturation(float s) {
  TuneupMatrix m = Identity();
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) m.m[k][j] = (1.0f - s) * kTwistWeights[k] + (k == j ? s : 0.0f);
  }
  return m;
}

TuneupMatrix Rotate(int a, int b, float degrees) {
  const float t = degrees * 0.0174532924f;
  TuneupMatrix m = Identity();
  m.m[a][a] = m.m[b][b] = std::cos(t);
  m.m[a][b] = std::sin(t);
  m.m[b][a] = -std::sin(t);
  return m;
}

TuneupMatrix Shear(float x) {
  TuneupMatrix m = Identity();
  m.m[1][0] = x;
  return m;
}

// Rounded to the nearest integer, ties to even, within 0..255; NaN gives 0.
inline uint8_t RoundToByte(float v) { return static_cast<uint8_t>(std::nearbyint(ClampFloat(v, 0.0f, 255.0f))); }

// The same for sums known to lie within +-2^22: adding and taking away
// 1.5 x 2^23 rounds in the current (nearest) mode, and the clamp works on
// integers (ClampByte), so the compiler vectorises it.
inline int32_t RoundedSum(float v) { return static_cast<int32_t>((v + 12582912.0f) - 12582912.0f); }

// Whether every sum of the twist on bytes stays within +-2^22 (false for a
// twist of infinities or NaNs from a damaged setting).
bool SumsStaySmall(const ColorTwist& t) {
  for (const auto& row : t.m) {
    const float bound = 255.0f * (std::fabs(row[0]) + std::fabs(row[1]) + std::fabs(row[2])) + std::fabs(row[3]);
    if (!(bound < 4194304.0f)) return false;
  }
  return true;
}

void Twist8(const CImageBuffer& src, CImageBuffer& dst, int width, int height, const ColorTwist& t);
void Twist32f(const CImageBuffer& src, CImageBuffer& dst, int width, int height, const ColorTwist& t);

}  // namespace

TuneupMatrix BuildTuneupMatrix(float contrast, float brightness, float saturation, float hue, bool floatFormat) {
  const float k = 3.8f * contrast * contrast + 0.2f;
  const float o = floatFormat ? 2.0f * brightness - 1.0f : 512.0f * brightness - 256.0f;
  const float s = 3.0f * std::pow(saturation, 1.58496f);
  const float h = 180.0f - 360.0f * hue;

  TuneupMatrix m = Identity();
  Append(m, Scale(k));
  Prepend(m, Offset(o));
  Prepend(m, Saturation(s));

  // Rotating the hue about the grey axis: turn that axis onto one of the
  // coordinate axes, shear so that the luminance weights stay level, rotate,
  // and turn back.
  TuneupMatrix a = Rotate(0, 1, 45.0f);
  Prepend(a, Rotate(2, 0, -35.0f));
  const float v[4] = {kTwistWeights[2], kTwistWeights[1], kTwistWeights[0], 1.0f};
  float l[4];
  for (int j = 0; j < 4; ++j) {
    l[j] = 0.0f;
    for (int i = 0; i < 4; ++i) l[j] += v[i] * a.m[i][j];
  }
  const float x = l[0] / l[2];
  Prepend(a, Shear(x));
  TuneupMatrix b = Shear(-x);
  Prepend(b, Rotate(2, 0, 35.0f));
  Prepend(b, Rotate(0, 1, -45.0f));

  Prepend(m, a);
  Prepend(m, Rotate(1, 2, h));
  Prepend(m, b);
  return m;
}

ColorTwist TwistTableOf(const TuneupMatrix& matrix) {
  ColorTwist t{};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) t.m[i][k] = matrix.m[k][i];
    t.m[i][3] = matrix.m[4][i];
  }
  return t;
}

const EffectTables& CColorTwist::Tables() const { return kTables; }

IVideoEffect* CreateVideoTuneupEffect() { return NewEffect<CColorTwist>(); }

bool CColorTwist::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                          const RenderTiming*) {
  RenderViews views;
  if (!host || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const float contrast = ReadSlider(host, kContrast);
  const float brightness = ReadSlider(host, kBrightness);
  const float saturation = ReadSlider(host, kSaturation);
  const float hue = ReadSlider(host, kHue);

  const int format = views.src.format;
  if (!IsFourChannel8(format) && !IsFourChannelFloat(format)) {
    CopyImage(views.src, views.dst);
    return false;
  }
  const bool isFloat = IsFourChannelFloat(format);
  const ColorTwist twist = TwistTableOf(BuildTuneupMatrix(contrast, brightness, saturation, hue, isFloat));
  const int w = views.Width(), h = views.Height();
  auto apply = [&](const CImageBuffer& from, CImageBuffer& to) {
    if (isFloat) {
      Twist32f(from, to, w, h, twist);
    } else {
      Twist8(from, to, w, h, twist);
    }
  };

  if (format == Bgra8 || format == Bgra32f) {
    apply(views.src, views.dst);
    return true;
  }
  // Alpha first: turned into the alpha-last order the matrix is laid out
  // for, and back. Both work images are had before anything is written.
  const int bpp = isFloat ? 16 : 4;
  const int workFormat = isFloat ? Bgra32f : Bgra8;
  CImageBuffer forward, twisted;
  if (!forward.Allocate(w, h, bpp, workFormat, views.src.bottomUp, &allocator) ||
      !twisted.Allocate(w, h, bpp, workFormat, views.src.bottomUp, &allocator)) {
    return false;
  }
  ReverseChannels(views.src, forward);
  apply(forward, twisted);
  ReverseChannels(twisted, views.dst);
  CarrySourceAlpha(views.src, views.dst);
  return true;
}

namespace {

constexpr int kChunk = 256;

// Alpha-last pixels: colour bytes through the twist, alpha carried over.
void Twist8(const CImageBuffer& src, CImageBuffer& dst, int width, int height, const ColorTwist& t) {
  // Local copies: the byte stores below could alias the table otherwise,
  // and the compiler would reload it for every pixel.
  const float m00 = t.m[0][0], m01 = t.m[0][1], m02 = t.m[0][2], m03 = t.m[0][3];
  const float m10 = t.m[1][0], m11 = t.m[1][1], m12 = t.m[1][2], m13 = t.m[1][3];
  const float m20 = t.m[2][0], m21 = t.m[2][1], m22 = t.m[2][2], m23 = t.m[2][3];
  const bool small = SumsStaySmall(t);
  uint32_t pixels[kChunk];
  float c0[kChunk], c1[kChunk], c2[kChunk];
  uint8_t d0[kChunk], d1[kChunk], d2[kChunk];
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    for (int x0 = 0; x0 < width; x0 += kChunk) {
      const int n = width - x0 < kChunk ? width - x0 : kChunk;
      std::memcpy(pixels, in + 4 * static_cast<ptrdiff_t>(x0), 4 * static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        c0[i] = static_cast<float>(pixels[i] & 0xFF);
        c1[i] = static_cast<float>((pixels[i] >> 8) & 0xFF);
        c2[i] = static_cast<float>((pixels[i] >> 16) & 0xFF);
      }
      if (small) {
        for (int i = 0; i < n; ++i) {
          d0[i] = ClampByte(RoundedSum(m00 * c0[i] + m01 * c1[i] + m02 * c2[i] + m03));
          d1[i] = ClampByte(RoundedSum(m10 * c0[i] + m11 * c1[i] + m12 * c2[i] + m13));
          d2[i] = ClampByte(RoundedSum(m20 * c0[i] + m21 * c1[i] + m22 * c2[i] + m23));
        }
      } else {
        for (int i = 0; i < n; ++i) {
          d0[i] = RoundToByte(m00 * c0[i] + m01 * c1[i] + m02 * c2[i] + m03);
          d1[i] = RoundToByte(m10 * c0[i] + m11 * c1[i] + m12 * c2[i] + m13);
          d2[i] = RoundToByte(m20 * c0[i] + m21 * c1[i] + m22 * c2[i] + m23);
        }
      }
      for (int i = 0; i < n; ++i) {
        pixels[i] = (pixels[i] & 0xFF000000u) | d0[i] | (uint32_t{d1[i]} << 8) | (uint32_t{d2[i]} << 16);
      }
      std::memcpy(out + 4 * static_cast<ptrdiff_t>(x0), pixels, 4 * static_cast<size_t>(n));
    }
  }
}

// The same sum on floats, each colour result clamped to 0..1.
void Twist32f(const CImageBuffer& src, CImageBuffer& dst, int width, int height, const ColorTwist& t) {
  for (int y = 0; y < height; ++y) {
    const float* in = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(y) * src.stride);
    float* out = reinterpret_cast<float*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride);
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      const float s0 = in[0], s1 = in[1], s2 = in[2], a = in[3];
      out[0] = ClampFloat(t.m[0][0] * s0 + t.m[0][1] * s1 + t.m[0][2] * s2 + t.m[0][3]);
      out[1] = ClampFloat(t.m[1][0] * s0 + t.m[1][1] * s1 + t.m[1][2] * s2 + t.m[1][3]);
      out[2] = ClampFloat(t.m[2][0] * s0 + t.m[2][1] * s1 + t.m[2][2] * s2 + t.m[2][3]);
      out[3] = a;
    }
  }
}

}  // namespace
