#include "Jagless.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "library/image/GaussOps.h"
#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    SliderRow(0, "Strength", 0.0f, 100.0f, 0.605f, 1, {0, 0, 48, 30}),
    CheckboxRow(1, "Show changed pixels", false, {66, 0, 130, 10}),
    CheckboxRow(2, "Soften straight lines", false, {66, 30, 130, 10}),
};

constexpr const char* kToolTips[] = {
    "Adjusts how much of edge is smoothed",
    "Highlights area impacted",
    "Use if lines appears uneven",
};

constexpr const char* kPresetNames[] = {"Font Smoothing - Medium", "Font Smoothing - Strong", "Font Smoothing - Weak",
                                        "Reset to None", "Smooth SD to HD Upres"};

// The check boxes as the words the table has always held; a box is on when
// the lowest byte is not 0.
constexpr PresetValue Word(uint32_t v) { return {v, 0}; }

// Strength, Show changed pixels, Soften straight lines.
constexpr PresetValue kPresetValues[] = {
    SliderValue(0.5001f), Word(0x3F000600), Word(0x3F000601),  //
    SliderValue(1.0f),    Word(0x3F800000), Word(0x3F800001),  //
    SliderValue(0.2501f), Word(0x3E800D00), Word(0x3E800D01),  //
    SliderValue(0.0f),    Word(0x3E800000), Word(0x3F000000),  //
    SliderValue(0.975f),  Word(0x3F800000), Word(0x3F800000),  //
};

constexpr EffectTables kTables = {"Edge Smoother", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues, true};
static_assert(TablesAgree(kTables));

enum Param { kStrength, kShowChanged, kSoftenStraight };

template <typename T>
struct Rgb {
  T c[3];  // R, G, B
};

// The picture's pixels with the channel roles of a format; colours are read
// as R, G, B.
template <class Order, typename T>
struct PixelsOf {
  explicit PixelsOf(const CImageBuffer& im) : data(im.data), stride(im.stride) {}
  const T* At(int x, int y) const {
    return reinterpret_cast<const T*>(data + static_cast<ptrdiff_t>(y) * stride) + 4 * static_cast<ptrdiff_t>(x);
  }
  Rgb<T> Colour(int x, int y) const {
    const T* p = At(x, y);
    return {{p[Order::R], p[Order::G], p[Order::B]}};
  }
  const uint8_t* data;
  ptrdiff_t stride;
};

template <typename T>
using Tolerance = std::conditional_t<sizeof(T) == 1, int, float>;

template <typename T>
bool Within(T a, T b, Tolerance<T> t) {
  if constexpr (sizeof(T) == 1) {
    return std::abs(static_cast<int>(a) - static_cast<int>(b)) <= t;
  } else {
    return std::fabs(a - b) <= t;
  }
}

// Every channel within the tolerance.
template <typename T>
bool Matches(const Rgb<T>& p, const Rgb<T>& ref, Tolerance<T> t) {
  return Within(p.c[0], ref.c[0], t) && Within(p.c[1], ref.c[1], t) && Within(p.c[2], ref.c[2], t);
}
// Every channel off by more than the tolerance.
template <typename T>
bool Far(const Rgb<T>& p, const Rgb<T>& ref, Tolerance<T> t) {
  return !Within(p.c[0], ref.c[0], t) && !Within(p.c[1], ref.c[1], t) && !Within(p.c[2], ref.c[2], t);
}

template <class Order, typename T>
void Classify(const CImageBuffer& image, uint8_t lines[3][6], const Rgb<T>& before, const Rgb<T>& after,
              Tolerance<T> t, bool acrossColumns, int x0, int y0) {
  const PixelsOf<Order, T> px(image);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 6; ++j) {
      const int x = acrossColumns ? x0 + k : x0 + j;
      const int y = acrossColumns ? y0 + j : y0 + k;
      lines[k][j] = Matches(px.Colour(x, y), j < 3 ? before : after, t) ? 0 : 1;
    }
}

template <typename T>
constexpr T Full() {
  if constexpr (sizeof(T) == 1) {
    return 255;
  } else {
    return 1.0f;
  }
}

// Steps of consecutive positions (2, 1, 0 back; 3, 4, 5 on) where the
// centre line is not flagged and a neighbour line is: the larger over the
// two neighbours.
int StepRun(const uint8_t lines[3][6], int first, int step) {
  int best = 0;
  for (int n : {0, 2}) {
    int count = 0;
    for (int j = first; count < 3 && lines[1][j] == 0 && lines[n][j] == 1; j += step) ++count;
    best = std::max(best, count);
  }
  return best;
}

template <class Order, typename T>
struct Scanner {
  Scanner(const CImageBuffer& src, CImageBuffer& dst, const CImageBuffer& smoothed, bool soften, bool show,
          Tolerance<T> tolerance, int w, int h)
      : src(src), in(src), dst(dst), smoothed(smoothed), soften(soften), show(show), t(tolerance), w(w), h(h) {}

  void Replace(int x, int y) {
    T* out = const_cast<T*>(PixelsOf<Order, T>(dst).At(x, y));
    if (show) {
      out[Order::R] = Full<T>();
      out[Order::G] = 0;
      out[Order::B] = Full<T>();
      return;
    }
    const T* s = PixelsOf<Order, T>(smoothed).At(x, y);
    out[Order::R] = s[Order::R];
    out[Order::G] = s[Order::G];
    out[Order::B] = s[Order::B];
  }

  // Down column x from y; returns the next y to test.
  int ColumnStep(int x, int y) {
    const Rgb<T> p = in.Colour(x, y);
    if (Matches(p, ref, t)) return y + 1;
    // No staircase can start unless the centre above matches the colour
    // before the step and a neighbour above differs from it, and a
    // neighbour beside p differs from p: the block is classified only then.
    const bool possible = Matches(in.Colour(x, y - 1), ref, t) &&
                          (!Matches(in.Colour(x - 1, y - 1), ref, t) || !Matches(in.Colour(x + 1, y - 1), ref, t)) &&
                          (!Matches(in.Colour(x - 1, y), p, t) || !Matches(in.Colour(x + 1, y), p, t));
    if (possible) {
      uint8_t lines[3][6];
      Classify<Order, T>(src, lines, ref, p, t, true, x - 1, y - 3);
      const int back = StepRun(lines, 2, -1), fwd = StepRun(lines, 3, 1);
      if (back > 0 && fwd > 0) {
        for (int i = 1; i <= back; ++i) Replace(x, y - i);
        for (int i = 0; i < fwd; ++i) Replace(x, y + i);
        ref = in.Colour(x, y + fwd - 1);
        return y + fwd + 1;
      }
    }
    if (soften && !Matches(in.Colour(x - 1, y), ref, t) && !Far(in.Colour(x - 1, y - 1), ref, t) &&
        !Matches(in.Colour(x + 1, y), ref, t) && !Far(in.Colour(x + 1, y - 1), ref, t)) {
      Replace(x - 1, y - 1);
      Replace(x, y - 1);
      Replace(x + 1, y - 1);
    }
    ref = p;
    return y + 1;
  }

  // Along row y from x; returns the next x to test.
  int RowStep(int x, int y) {
    const Rgb<T> p = in.Colour(x, y);
    if (Matches(p, ref, t)) return x + 1;
    const bool possible = Matches(in.Colour(x - 1, y), ref, t) &&
                          (!Matches(in.Colour(x - 1, y - 1), ref, t) || !Matches(in.Colour(x - 1, y + 1), ref, t)) &&
                          (!Matches(in.Colour(x, y - 1), p, t) || !Matches(in.Colour(x, y + 1), p, t));
    if (possible) {
      uint8_t lines[3][6];
      Classify<Order, T>(src, lines, ref, p, t, false, x - 3, y - 1);
      const int back = StepRun(lines, 2, -1), fwd = StepRun(lines, 3, 1);
      if (back > 0 && fwd > 0) {
        for (int i = 1; i <= back; ++i) Replace(x - i, y);
        for (int i = 0; i < fwd; ++i) Replace(x + i, y);
        ref = in.Colour(x + fwd - 1, y);
        return x + fwd + 1;
      }
    }
    if (soften && !Matches(in.Colour(x, y - 1), ref, t) && !Far(in.Colour(x - 1, y - 1), ref, t) &&
        !Matches(in.Colour(x, y + 1), ref, t) && !Far(in.Colour(x - 1, y + 1), ref, t)) {
      Replace(x - 1, y - 1);
      Replace(x - 1, y);
      Replace(x - 1, y + 1);
    }
    ref = p;
    return x + 1;
  }

  void Scan() {
    if (w > 2 && h > 6) {
      for (int x = 1; x <= w - 2; ++x)
        for (int y = 3; y <= h - 4;) y = ColumnStep(x, y);
    }
    if (h > 2 && w > 6) {
      for (int y = 1; y <= h - 2; ++y)
        for (int x = 3; x <= w - 4;) x = RowStep(x, y);
    }
  }

  const CImageBuffer& src;
  PixelsOf<Order, T> in;
  CImageBuffer& dst;
  const CImageBuffer& smoothed;
  bool soften, show;
  Tolerance<T> t;
  int w, h;
  Rgb<T> ref{{0, 0, 0}};  // carried from column to column and into the rows
};

template <typename T>
bool Replace(const CImageBuffer& src, CImageBuffer& dst, const CImageBuffer& smoothed, bool soften, bool show,
             int threshold) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  if (!src.data || !dst.data || !smoothed.data) return false;
  const bool byteFormat = src.format == Bgra8 || src.format == Argb8;
  const bool floatFormat = src.format == Bgra32f || src.format == Argb32f;
  if (kFloat ? !floatFormat : !byteFormat) return false;
  const int bpp = kFloat ? 16 : 4;
  if (src.bytesPerPixel != bpp || dst.bytesPerPixel != bpp || smoothed.bytesPerPixel != bpp) return false;
  const int w = std::min({src.width, dst.width, smoothed.width}), h = std::min({src.height, dst.height, smoothed.height});
  Tolerance<T> t;
  if constexpr (kFloat) {
    t = static_cast<float>(threshold) * 0.003921569f;
  } else {
    t = threshold;
  }
  if (src.format == Bgra8 || src.format == Bgra32f) {
    Scanner<BgraOrder, T>(src, dst, smoothed, soften, show, t, w, h).Scan();
  } else {
    Scanner<ArgbOrder, T>(src, dst, smoothed, soften, show, t, w, h).Scan();
  }
  return true;
}

template <typename T, typename Reference>
bool ClassifyBlock(const CImageBuffer& image, uint8_t lines[3][6], const Reference* r, bool acrossColumns,
                   ptrdiff_t offset) {
  if (!image.data || !lines || !r || image.stride <= 0) return false;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 6; ++j) lines[k][j] = 0;
  const ptrdiff_t bytes = offset * static_cast<ptrdiff_t>(sizeof(T));
  const int y0 = static_cast<int>(bytes / image.stride);
  const int x0 = static_cast<int>(bytes % image.stride) / (4 * static_cast<int>(sizeof(T)));
  const Rgb<T> before{{r->oldRgb[0], r->oldRgb[1], r->oldRgb[2]}}, after{{r->newRgb[0], r->newRgb[1], r->newRgb[2]}};
  if (image.format == Argb8 || image.format == Argb32f) {
    Classify<ArgbOrder, T>(image, lines, before, after, r->threshold, acrossColumns, x0, y0);
  } else {
    Classify<BgraOrder, T>(image, lines, before, after, r->threshold, acrossColumns, x0, y0);
  }
  return true;
}

}  // namespace

const EffectTables& CJagless::Tables() const { return kTables; }

IVideoEffect* CreateEdgeSmootherEffect() { return NewEffect<CJagless>(); }

bool ClassifyStepBlock8u(const CImageBuffer& image, uint8_t lines[3][6], const StepReference8* reference,
                         bool acrossColumns, ptrdiff_t offset) {
  return ClassifyBlock<uint8_t>(image, lines, reference, acrossColumns, offset);
}

bool ClassifyStepBlock32f(const CImageBuffer& image, uint8_t lines[3][6], const StepReference32f* reference,
                          bool acrossColumns, ptrdiff_t offset) {
  return ClassifyBlock<float>(image, lines, reference, acrossColumns, offset);
}

bool ReplaceStaircases8u(const CImageBuffer& src, CImageBuffer& dst, const CImageBuffer& smoothed,
                         bool softenStraight, bool showChanged, int threshold) {
  return Replace<uint8_t>(src, dst, smoothed, softenStraight, showChanged, threshold);
}

bool ReplaceStaircases32f(const CImageBuffer& src, CImageBuffer& dst, const CImageBuffer& smoothed,
                          bool softenStraight, bool showChanged, int threshold) {
  return Replace<float>(src, dst, smoothed, softenStraight, showChanged, threshold);
}

bool CJagless::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                       const RenderTiming* timing) {
  RenderViews views;
  if (!host || !timing || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const bool show = CheckboxOf(ReadParam(host, kShowChanged));
  const float strength = ReadSlider(host, kStrength);
  const bool soften = CheckboxOf(ReadParam(host, kSoftenStraight));
  // trunc((1 - Strength) x 255), held in 0..255 for sliders out of range.
  const float level = (1.0f - strength) * 255.0f;
  const int threshold = level >= 0.0f ? (level <= 255.0f ? static_cast<int>(level) : 255) : 0;

  const int format = views.src.format;
  if (!IsFourChannel8(format) && !IsFourChannelFloat(format)) {
    CopyImage(views.src, views.dst);
    CarrySourceAlpha(views.src, views.dst);
    return true;
  }
  const int w = views.Width(), h = views.Height();
  const int bpp = views.src.bytesPerPixel;

  // The smoothed picture from a bordered copy of the source, into an image
  // of its own: the filter reads pixels the result would otherwise have
  // overwritten already.
  CImageBuffer bordered, smoothed, inner;
  if (!bordered.Allocate(w + 4, h + 4, bpp, format, false, &allocator) ||
      !smoothed.Allocate(w, h, bpp, format, false, &allocator)) {
    return false;
  }
  if (!CopyReplicateBorder(views.src, bordered, 2, 2)) return false;
  inner.Attach(bordered.data + bordered.stride + bpp, bordered.stride, w + 2, h + 2, bpp, format, false);
  if (!FilterGauss3x3(inner, smoothed)) return false;

  // The destination starts as the source, alpha included, and only colour
  // channels of staircase pixels change after.
  if (!CopyImage(views.src, views.dstArea)) return false;
  return IsFourChannel8(format)
             ? ReplaceStaircases8u(views.src, views.dstArea, smoothed, soften, show, threshold)
             : ReplaceStaircases32f(views.src, views.dstArea, smoothed, soften, show, threshold);
}
