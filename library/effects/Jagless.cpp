#include "Jagless.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "library/image/GaussOps.h"
#include "library/image/ImageOps.h"
#include "library/image/StaircaseOps.h"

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

constexpr EffectTables kTables = {
    "Edge Smoother", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames, kPresetValues, true};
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
void Classify(const CImageBuffer& image, uint8_t lines[3][6], const Rgb<T>& before, const Rgb<T>& after, Tolerance<T> t,
              bool acrossColumns, int x0, int y0) {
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

// The scans mark the pixels they replace; the marks are applied after, in
// memory order.
template <class Order, typename T>
struct Scanner {
  Scanner(const CImageBuffer& src, CImageBuffer& marks, bool soften, Tolerance<T> tolerance, int w, int h)
      : src(src), in(src), marks(marks), soften(soften), t(tolerance), w(w), h(h) {}

  void Replace(int x, int y) { marks.data[static_cast<ptrdiff_t>(y) * marks.stride + x] = 255; }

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
  CImageBuffer& marks;
  bool soften;
  Tolerance<T> t;
  int w, h;
  Rgb<T> ref{{0, 0, 0}};  // carried from column to column and into the rows
};

// dst = the smoothed colour (or magenta) where marked, else the source's;
// alpha the source's. Rows y0 .. y0 + rows of the picture; `smoothed` holds
// those rows from its own row 0.
template <class Order>
void ApplyMarks32f(const CImageBuffer& src, CImageBuffer& dst, const CImageBuffer& smoothed, const CImageBuffer& marks,
                   bool show, int w, int y0, int rows) {
  for (int r = 0; r < rows; ++r) {
    const int y = y0 + r;
    const float* s = PixelsOf<Order, float>(src).At(0, y);
    const float* g = PixelsOf<Order, float>(smoothed).At(0, r);
    float* d = const_cast<float*>(PixelsOf<Order, float>(dst).At(0, y));
    const uint8_t* m = marks.data + static_cast<ptrdiff_t>(y) * marks.stride;
    for (int x = 0; x < w; ++x, s += 4, g += 4, d += 4) {
      const float* from = m[x] ? g : s;
      const bool magenta = m[x] && show;
      d[Order::R] = magenta ? 1.0f : from[Order::R];
      d[Order::G] = magenta ? 0.0f : from[Order::G];
      d[Order::B] = magenta ? 1.0f : from[Order::B];
      d[Order::A] = s[Order::A];
    }
  }
}

// Rows at a time: the Gaussian of the source's rows (edges repeated) or
// magenta, laid where marked.
bool ApplyMarksFloat(const CImageBuffer& src, CImageBuffer& dst, const CImageBuffer& marks, bool show, int w, int h,
                     MemoryAllocator* allocator) {
  constexpr int kBand = 32;
  CImageBuffer band;
  if (!band.Allocate(w, std::min(h, kBand), src.bytesPerPixel, src.format, false, allocator)) return false;
  CImageBuffer whole;
  whole.Attach(src.data, src.stride, w, h, src.bytesPerPixel, src.format, false);
  for (int y0 = 0; y0 < h; y0 += kBand) {
    const int rows = std::min(kBand, h - y0);
    CImageBuffer part;
    part.Attach(band.data, band.stride, w, rows, band.bytesPerPixel, band.format, false);
    if (!FilterGauss3x3Band(whole, y0, part)) return false;
    if (src.format == Bgra32f) {
      ApplyMarks32f<BgraOrder>(src, dst, part, marks, show, w, y0, rows);
    } else {
      ApplyMarks32f<ArgbOrder>(src, dst, part, marks, show, w, y0, rows);
    }
  }
  return true;
}

template <typename T>
bool Replace(const CImageBuffer& src, CImageBuffer& dst, bool soften, bool show, int threshold,
             MemoryAllocator* allocator) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  if (!src.data || !dst.data) return false;
  const bool byteFormat = src.format == Bgra8 || src.format == Argb8;
  const bool floatFormat = src.format == Bgra32f || src.format == Argb32f;
  if (kFloat ? !floatFormat : !byteFormat) return false;
  const int bpp = kFloat ? 16 : 4;
  if (src.bytesPerPixel != bpp || dst.bytesPerPixel != bpp || dst.format != src.format) return false;
  const int w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
  if (w < 1 || h < 1) return false;
  CImageBuffer marks;
  if (!marks.Allocate(w, h, 1, Gray8, false, allocator)) return false;
  if constexpr (kFloat) {
    if (!FillImage(marks, 0)) return false;
    const float t = static_cast<float>(threshold) * 0.003921569f;
    if (src.format == Bgra32f) {
      Scanner<BgraOrder, float>(src, marks, soften, t, w, h).Scan();
    } else {
      Scanner<ArgbOrder, float>(src, marks, soften, t, w, h).Scan();
    }
    return ApplyMarksFloat(src, dst, marks, show, w, h, allocator);
  } else {
    // All work memory first: nothing reaches the destination unless the
    // whole render can be had.
    const int64_t scratchBytes = StaircaseScratchSize(w, h);
    CImageBuffer scratch;
    if (scratchBytes > std::numeric_limits<int>::max() - 3 ||
        !scratch.Allocate(static_cast<int>((scratchBytes + 3) / 4), 1, 4, Bgra8, false, allocator))
      return false;
    CImageBuffer area;
    area.Attach(const_cast<uint8_t*>(src.data), src.stride, w, h, 4, src.format, false);
    return FindStaircases8(area, marks, scratch.data, scratchBytes, soften, threshold) &&
           LayStaircaseColours8(area, marks, show, dst);
  }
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

bool ReplaceStaircases8u(const CImageBuffer& src, CImageBuffer& dst, bool softenStraight, bool showChanged,
                         int threshold, MemoryAllocator* allocator) {
  return Replace<uint8_t>(src, dst, softenStraight, showChanged, threshold, allocator);
}

bool ReplaceStaircases32f(const CImageBuffer& src, CImageBuffer& dst, bool softenStraight, bool showChanged,
                          int threshold, MemoryAllocator* allocator) {
  return Replace<float>(src, dst, softenStraight, showChanged, threshold, allocator);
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
  // The scans read the source only; the smoothed colours come band by band
  // from the unmodified source, never from pixels already written.
  return IsFourChannel8(format) ? ReplaceStaircases8u(views.src, views.dstArea, soften, show, threshold, &allocator)
                                : ReplaceStaircases32f(views.src, views.dstArea, soften, show, threshold, &allocator);
}
