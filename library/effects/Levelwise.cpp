#include "Levelwise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/image/HistogramOps.h"
#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    SliderRow(0, "Intensity", 0.0f, 100.0f, 0.5001f, 1, {0, 0, 48, 30}),
    SliderRow(1, "Vibrance", -100.0f, 100.0f, 0.5001f, 1, {66, 0, 48, 30}),
};

constexpr const char* kToolTips[] = {
    "Relative strength of contrast",
    "Saturation to boost/decrease natural tones",
};

constexpr const char* kPresetNames[] = {"Big Boost", "Bold",          "Flat",       "Medium",
                                        "Mild",      "Reset to None", "Stark Gray", "Subtle"};

// Intensity, Vibrance.
constexpr PresetValue kPresetValues[] = {
    SliderValue(1.0f),      SliderValue(0.7551f),    //
    SliderValue(0.5f),      SliderValue(1.0f),       //
    SliderValue(0.5001f),   SliderValue(0.0001f),    //
    SliderValue(0.5001f),   SliderValue(0.6251f),    //
    SliderValue(0.249556f), SliderValue(0.265056f),  //
    SliderValue(0.5001f),   SliderValue(0.5001f),    //
    SliderValue(1.0f),      SliderValue(0.0f),       //
    SliderValue(0.1001f),   SliderValue(0.5251f),    //
};

constexpr EffectTables kTables = {"Auto Contrast", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues, true};
static_assert(TablesAgree(kTables));

enum Param { kIntensity, kVibrance };

constexpr int kBins = 256;
constexpr float kByteStep = 0.00392156886f;  // 1/255 as the levels scale
constexpr float kFloatLevelStep = 0.00389105058f;  // 1/257

// trunc(v) within lo..hi; NaN gives lo. A plain truncation for every
// setting the sliders can make.
int TruncToRange(float v, int lo, int hi) {
  if (!(v >= static_cast<float>(lo))) return lo;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

struct LevelSearch {
  bool found = false;
  int black = 0;
  int white = 0;
};

// The lowest bin at which the running total of one of the three histograms
// from below exceeds T, and the highest at which one from above does;
// T = trunc(0.14 x intensity x the fullest bin).
LevelSearch SearchLevels(const int32_t (&hist)[3][kBins], float intensity) {
  int32_t fullest = 0;
  for (const auto& channel : hist) fullest = std::max(fullest, *std::max_element(channel, channel + kBins));
  double t = 0.14 * static_cast<double>(intensity) * fullest;
  if (!(t >= -1.0)) t = t < 0.0 ? -1.0 : 0.0;  // NaN gives 0
  if (t > 2147483647.0) t = 2147483647.0;
  const int64_t threshold = static_cast<int64_t>(t);

  LevelSearch s;
  int64_t below[3] = {0, 0, 0};
  int k = 0;
  for (; k < kBins; ++k) {
    bool over = false;
    for (int c = 0; c < 3; ++c) over |= (below[c] += hist[c][k]) > threshold;
    if (over) break;
  }
  if (k == kBins) return s;
  s.black = k;
  int64_t above[3] = {0, 0, 0};
  for (k = kBins - 1; k >= 0; --k) {
    bool over = false;
    for (int c = 0; c < 3; ++c) over |= (above[c] += hist[c][k]) > threshold;
    if (over) break;
  }
  s.white = k;
  s.found = true;
  return s;
}

// Red, green and blue histograms of the region by the given levels.
template <typename Level>
bool CountRegion(const CImageBuffer& src, int x0, int y0, int width, int height, const Level* levels,
                 int32_t (&hist)[3][kBins]) {
  const ChannelRoles roles = RolesOf(src.format);
  int32_t* counts[4] = {nullptr, nullptr, nullptr, nullptr};
  counts[roles.r] = hist[0];
  counts[roles.g] = hist[1];
  counts[roles.b] = hist[2];
  return HistogramRange(src, ImageRegion{x0, y0, width, height}, levels, kBins + 1, counts);
}

template <class In, class Out, bool CarryAlpha>
void Levels8(const CImageBuffer& src, CImageBuffer& dst, int width, int height, int black, int scale, int kv,
             bool boost);
template <class In, class Out>
void Levels32f(const CImageBuffer& src, CImageBuffer& dst, int width, int height, float black, float scale,
               bool stretch, float kv, bool boost);

}  // namespace

bool FindLevels8(const CImageBuffer& src, int x0, int y0, int* black, int* white, float intensity, int width,
                 int height) {
  if (!black || !white) return false;
  int32_t levels[kBins + 1];
  for (int k = 0; k <= kBins; ++k) levels[k] = k;
  int32_t hist[3][kBins];
  if (!CountRegion(src, x0, y0, width, height, levels, hist)) return false;
  const LevelSearch s = SearchLevels(hist, intensity);
  *black = *white = 0;
  if (!s.found) return true;
  *black = TruncToRange(std::min(static_cast<float>(s.black), 255.0f * intensity), 0, 255);
  *white = TruncToRange(std::max(static_cast<float>(s.white), 256.0f - 128.0f * intensity), 0, 256);
  return true;
}

bool FindLevels32f(const CImageBuffer& src, int x0, int y0, float* black, float* white, float intensity, int width,
                   int height) {
  if (!black || !white) return false;
  // Boundaries k / 257 by repeated addition, as they have always been made:
  // the top one falls just short of 256 / 257, and white lies above it.
  float levels[kBins + 1];
  levels[0] = 0.0f;
  for (int k = 1; k <= kBins; ++k) levels[k] = levels[k - 1] + kFloatLevelStep;
  int32_t hist[3][kBins];
  if (!CountRegion(src, x0, y0, width, height, levels, hist)) return false;
  const LevelSearch s = SearchLevels(hist, intensity);
  *black = *white = 0.0f;
  if (!s.found) return true;
  *black = std::min(static_cast<float>(s.black), 255.0f * intensity) * kByteStep;
  *white = std::max(static_cast<float>(s.white) * kByteStep, 1.0f - 0.5f * intensity);
  return true;
}

namespace {

bool BothOfDepth(const CImageBuffer& src, const CImageBuffer& dst, bool isFloat) {
  if (!src.data || !dst.data) return false;
  const int bpp = isFloat ? 16 : 4;
  auto fits = [&](const CImageBuffer& im) {
    return (isFloat ? IsFourChannelFloat(im.format) : IsFourChannel8(im.format)) && im.bytesPerPixel == bpp;
  };
  return fits(src) && fits(dst);
}

// The kernel for a pair of channel orders.
template <class Fn, template <class, class> class Pick>
Fn KernelFor(int srcFormat, int dstFormat) {
  const bool inArgb = IsAlphaFirst(srcFormat), outArgb = IsAlphaFirst(dstFormat);
  if (inArgb) return outArgb ? Pick<ArgbOrder, ArgbOrder>::kFn : Pick<ArgbOrder, BgraOrder>::kFn;
  return outArgb ? Pick<BgraOrder, ArgbOrder>::kFn : Pick<BgraOrder, BgraOrder>::kFn;
}

using Levels8Fn = void (*)(const CImageBuffer&, CImageBuffer&, int, int, int, int, int, bool);
using Levels32fFn = void (*)(const CImageBuffer&, CImageBuffer&, int, int, float, float, bool, float, bool);
template <class In, class Out>
struct Pick8 {
  static constexpr Levels8Fn kFn = Levels8<In, Out, false>;
};
// The same with the source's alpha written as well, for Process, which
// would copy it over next.
template <class In, class Out>
struct Pick8CarryingAlpha {
  static constexpr Levels8Fn kFn = Levels8<In, Out, true>;
};

bool MapLevels8(const CImageBuffer& src, CImageBuffer& dst, float vibrance, int black, int white, bool carryAlpha);
template <class In, class Out>
struct Pick32f {
  static constexpr Levels32fFn kFn = Levels32f<In, Out>;
};

}  // namespace

bool ApplyLevels8(const CImageBuffer& src, CImageBuffer& dst, float vibrance, int black, int white) {
  return MapLevels8(src, dst, vibrance, black, white, false);
}

namespace {

bool MapLevels8(const CImageBuffer& src, CImageBuffer& dst, float vibrance, int black, int white, bool carryAlpha) {
  if (!BothOfDepth(src, dst, false)) return false;
  const int w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
  // A flat frame has no range to stretch.
  black = std::clamp(black, 0, 255);
  white = std::clamp(white, 0, 256);
  const int scale = white > black ? 65280 / (white - black) : 0;
  const int kv = TruncToRange(std::fabs(vibrance - 0.5f) * 1024.0f, 0, 16384);
  const bool boost = vibrance > 0.5f;
  const Levels8Fn kernel = carryAlpha ? KernelFor<Levels8Fn, Pick8CarryingAlpha>(src.format, dst.format)
                                      : KernelFor<Levels8Fn, Pick8>(src.format, dst.format);
  kernel(src, dst, w, h, black, scale, kv, boost);
  return true;
}

}  // namespace

bool ApplyLevels32f(const CImageBuffer& src, CImageBuffer& dst, float vibrance, float black, float white) {
  if (!BothOfDepth(src, dst, true)) return false;
  const int w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
  const bool stretch = white > black;
  const float scale = stretch ? 1.0f / (white - black) : 1.0f;
  const float kv = std::fabs(vibrance - 0.5f);
  const bool boost = vibrance > 0.5f;
  KernelFor<Levels32fFn, Pick32f>(src.format, dst.format)(src, dst, w, h, black, scale, stretch, kv, boost);
  return true;
}

const EffectTables& CLevelwise::Tables() const { return kTables; }

IVideoEffect* CreateAutoContrastEffect() { return NewEffect<CLevelwise>(); }

bool CLevelwise::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                         const RenderTiming* timing) {
  if (!host || !timing || !IsUsableFrame(source) || !IsUsableFrame(destination)) return false;
  // The 8-bit path when the source is Bgra8 or the destination Argb8; both
  // images must then be 8-bit, and float on the other path, or a kernel
  // would read or write past one of them.
  const bool path8 = source->format == Bgra8 || destination->format == Argb8;
  const auto fits = [&](int format) { return path8 ? IsFourChannel8(format) : IsFourChannelFloat(format); };
  if (!fits(source->format) || !fits(destination->format)) return false;
  CImageBuffer src, dst;
  if (!src.AttachFrame(source) || !dst.AttachFrame(destination)) return false;

  const float intensity = ReadSlider(host, kIntensity);
  const float vibrance = ReadSlider(host, kVibrance);

  const int w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
  // The centre without a border of 5 % on each side.
  const int x0 = static_cast<int>(0.05 * w), y0 = static_cast<int>(0.05 * h);
  const int rw = static_cast<int>(0.9 * w), rh = static_cast<int>(0.9 * h);
  if (path8) {
    int black = 0, white = 0;
    if (!FindLevels8(src, x0, y0, &black, &white, intensity, rw, rh)) return false;
    // The source alpha goes along in the same pass.
    return MapLevels8(src, dst, vibrance, black, white, true);
  }
  float black = 0.0f, white = 0.0f;
  if (!FindLevels32f(src, x0, y0, &black, &white, intensity, rw, rh)) return false;
  if (!ApplyLevels32f(src, dst, vibrance, black, white)) return false;
  return CopyChannel(src, dst, AlphaChannelOf(src.format), AlphaChannelOf(dst.format));
}

namespace {

constexpr int kChunk = 256;

// c1 = ((c - black) x scale) >> 8 (c itself when scale is 0), then each
// channel moved away from (boost) or towards the pixel's mean by kv / 1024
// of its distance, within 0..255. The destination's alpha stays.
template <class In, class Out, bool CarryAlpha>
void Levels8(const CImageBuffer& src, CImageBuffer& dst, int width, int height, int black, int scale, int kv,
             bool boost) {
  constexpr int inR = 8 * In::R, inG = 8 * In::G, inB = 8 * In::B;
  constexpr int outR = 8 * Out::R, outG = 8 * Out::G, outB = 8 * Out::B;
  constexpr uint32_t keepAlpha = 0xFFu << (8 * Out::A);
  // The stretch depends on the byte alone: one table.
  int32_t stretched[256];
  for (int v = 0; v < 256; ++v) stretched[v] = scale != 0 ? ((v - black) * scale) >> 8 : v;
  // Without vibrance (kv 0, as at 0.5001) each channel is its table.
  uint32_t placedR[256], placedG[256], placedB[256];
  for (int v = 0; v < 256; ++v) {
    const uint32_t c = ClampByte(stretched[v]);
    placedR[v] = c << outR;
    placedG[v] = c << outG;
    placedB[v] = c << outB;
  }
  // d, or -d by two's complement: no multiply per pixel.
  const int32_t flip = boost ? 0 : -1;
  int32_t largest = 0;
  for (int32_t v : stretched) largest = std::max(largest, v < 0 ? -v : v);
  // |c1 - mean| is at most twice the largest stretched value.
  const bool exactInFloat = 2 * static_cast<int64_t>(largest) * kv < (int64_t{1} << 24);
  uint32_t pixels[kChunk], under[kChunk];
  int32_t r[kChunk], g[kChunk], b[kChunk];
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = src.data + static_cast<ptrdiff_t>(y) * src.stride;
    uint8_t* out = dst.data + static_cast<ptrdiff_t>(y) * dst.stride;
    for (int x0 = 0; x0 < width; x0 += kChunk) {
      const int n = width - x0 < kChunk ? width - x0 : kChunk;
      std::memcpy(pixels, in + 4 * static_cast<ptrdiff_t>(x0), 4 * static_cast<size_t>(n));
      if constexpr (CarryAlpha) {
        for (int i = 0; i < n; ++i) under[i] = ((pixels[i] >> (8 * In::A)) & 0xFF) << (8 * Out::A);
      } else {
        std::memcpy(under, out + 4 * static_cast<ptrdiff_t>(x0), 4 * static_cast<size_t>(n));
      }
      if (kv == 0) {
        for (int i = 0; i < n; ++i) {
          const uint32_t p = pixels[i];
          pixels[i] = (under[i] & keepAlpha) | placedR[(p >> inR) & 0xFF] | placedG[(p >> inG) & 0xFF] |
                      placedB[(p >> inB) & 0xFF];
        }
      } else {
        for (int i = 0; i < n; ++i) {
          r[i] = stretched[(pixels[i] >> inR) & 0xFF];
          g[i] = stretched[(pixels[i] >> inG) & 0xFF];
          b[i] = stretched[(pixels[i] >> inB) & 0xFF];
        }
        if (exactInFloat) {
          // The same integers through float multiplies, which vectorise
          // better than 32-bit integer ones: every product is below 2^24
          // and so exact, and the sum over 3 lies far enough from the
          // next integer for its truncation to be the integer quotient.
          const float kvf = static_cast<float>(kv);
          for (int i = 0; i < n; ++i) {
            const float fr = static_cast<float>(r[i]), fg = static_cast<float>(g[i]), fb = static_cast<float>(b[i]);
            const float mean = static_cast<float>(static_cast<int32_t>((fr + fg + fb) * (1.0f / 3.0f)));
            r[i] += ((static_cast<int32_t>((fr - mean) * kvf) >> 10) ^ flip) - flip;
            g[i] += ((static_cast<int32_t>((fg - mean) * kvf) >> 10) ^ flip) - flip;
            b[i] += ((static_cast<int32_t>((fb - mean) * kvf) >> 10) ^ flip) - flip;
          }
        } else {
          for (int i = 0; i < n; ++i) {
            const int32_t mean = (r[i] + g[i] + b[i]) / 3;
            r[i] += ((((r[i] - mean) * kv) >> 10) ^ flip) - flip;
            g[i] += ((((g[i] - mean) * kv) >> 10) ^ flip) - flip;
            b[i] += ((((b[i] - mean) * kv) >> 10) ^ flip) - flip;
          }
        }
        for (int i = 0; i < n; ++i) {
          const uint32_t cr = ClampByte(r[i]), cg = ClampByte(g[i]), cb = ClampByte(b[i]);
          pixels[i] = (under[i] & keepAlpha) | (cr << outR) | (cg << outG) | (cb << outB);
        }
      }
      std::memcpy(out + 4 * static_cast<ptrdiff_t>(x0), pixels, 4 * static_cast<size_t>(n));
    }
  }
}

template <class In, class Out>
void Levels32f(const CImageBuffer& src, CImageBuffer& dst, int width, int height, float black, float scale,
               bool stretch, float kv, bool boost) {
  for (int y = 0; y < height; ++y) {
    const float* in = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(y) * src.stride);
    float* out = reinterpret_cast<float*>(dst.data + static_cast<ptrdiff_t>(y) * dst.stride);
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      float r = in[In::R], g = in[In::G], b = in[In::B];
      if (stretch) {
        r = (r - black) * scale;
        g = (g - black) * scale;
        b = (b - black) * scale;
      }
      const float mean = (r + g + b) * 0.33333f;
      if (boost) {
        r = r + (r - mean) * kv;
        g = g + (g - mean) * kv;
        b = b + (b - mean) * kv;
      } else {
        r = r - (r - mean) * kv;
        g = g - (g - mean) * kv;
        b = b - (b - mean) * kv;
      }
      out[Out::R] = ClampFloat(r);
      out[Out::G] = ClampFloat(g);
      out[Out::B] = ClampFloat(b);
    }
  }
}

}  // namespace
