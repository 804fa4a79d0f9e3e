#include "FilterOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "CopyOps.h"
#include "FilterKernels.h"
#include "KernelFamily.h"
#include "PixelFacts.h"

namespace {

// A view whose rows hold `bytesPerPixel`-byte pixels across its whole width.
bool Usable(const CImageBuffer& image) {
  return image.data && image.width > 0 && image.height > 0 && image.bytesPerPixel > 0 &&
         image.stride >= static_cast<int64_t>(image.width) * image.bytesPerPixel;
}

// ---- cubic resize ----

// Cubic convolution (a = -0.5) weights for a sample t in [0, 1) past the
// second of four taps.
void CubicWeights(double t, float out[4]) {
  const double a = -0.5;
  const double t2 = t * t, t3 = t2 * t;
  out[0] = static_cast<float>(a * t3 - 2.0 * a * t2 + a * t);
  out[1] = static_cast<float>((a + 2.0) * t3 - (a + 3.0) * t2 + 1.0);
  out[2] = static_cast<float>(-(a + 2.0) * t3 + (2.0 * a + 3.0) * t2 - a * t);
  out[3] = static_cast<float>(-a * t3 + a * t2);
}

// Pixel centres map onto pixel centres: destination i samples the source at
// (i + 0.5) / factor - 0.5; taps outside the source repeat its edge pixel.
void PlanAxis(int srcSize, int dstSize, double factor, ResizeAxis& axis) {
  for (int i = 0; i < dstSize; ++i) {
    const double s = (i + 0.5) / factor - 0.5;
    double base = std::floor(s);
    base = std::clamp(base, -1.0, static_cast<double>(srcSize - 1));
    const int x0 = static_cast<int>(base);
    CubicWeights(std::clamp(s - base, 0.0, 1.0), axis.weights + 4 * i);
    axis.start[i] = x0 + 1;
    for (int k = 0; k < 4; ++k) axis.taps[4 * i + k] = std::clamp(x0 - 1 + k, 0, srcSize - 1);
  }
}

// A block from the library's aligned allocation, freed on every path.
class WorkBlock {
 public:
  explicit WorkBlock(int64_t bytes) : data_(bytes > 0 && bytes < (int64_t{1} << 40) ? AlignedAlloc(bytes) : nullptr) {}
  ~WorkBlock() { AlignedFree(data_); }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  void* get() const { return data_; }

 private:
  void* data_;
};

}  // namespace

KernelFamily<FilterKernels> g_filter LUMA_KERNEL_FAMILY_INIT{"filter",
                                                             {&kFilterReference, &kFilterSse41, &kFilterAvx2}};

namespace {

// How the filters treat a source layout.
struct FilterLayout {
  int channels;
  bool isFloat;
  // Four-channel layouts: the alpha channel, and whether the destination's
  // alpha takes the source's at the window centre (alpha-first layouts,
  // whose taps also run mirrored) or is left alone (alpha-last layouts).
  int alpha;
  bool alphaFirst;
  Rounding rounding;
};

bool FilterLayoutOf(const CImageBuffer& src, FilterLayout& out) {
  const int bpp = src.bytesPerPixel;
  if (bpp == 4 && src.format == Bgra8) {
    out = {4, false, 3, false, Rounding::NearestEven};
  } else if (bpp == 16 && src.format == Bgra32f) {
    out = {4, true, 3, false, Rounding::NearestEven};
  } else if (bpp == 1) {
    out = {1, false, -1, false, Rounding::NearestEven};
  } else if (bpp == 4 && src.format == Gray32f) {
    out = {1, true, -1, false, Rounding::NearestEven};
  } else if (bpp == 4 && src.format == Argb8) {
    out = {4, false, 0, true, Rounding::Truncate};
  } else if (bpp == 16 && src.format == Argb32f) {
    out = {4, true, 0, true, Rounding::Truncate};
  } else {
    return false;
  }
  return true;
}

// The window of a line filter, in the terms of the operations: output
// (ox + x, oy + y) from the taps starting `first` pixels or rows into the
// source, all inside both images.
struct LineGeometry {
  int w, h, ox, oy;
};

// Taps in increasing source position: reversed for the alpha-last layouts
// (sum over j of k[j] src(x + 2a - j)), as given for the mirrored ones.
template <typename K>
bool Coefficients(const K* kernel, int n, bool mirrored, K* out) {
  for (int i = 0; i < n; ++i) out[i] = mirrored ? kernel[i] : kernel[n - 1 - i];
  return true;
}

template <typename T, typename K>
bool RunLineFilter(const CImageBuffer& src, CImageBuffer& dst, const K* kernel, int n, int anchor, int border,
                   int divisor, bool vertical) {
  constexpr bool kFloat = std::is_same_v<K, float>;
  if (!kernel || n < 1 || anchor < 0 || anchor >= n || border < 0) return false;
  FilterLayout layout;
  if (!FilterLayoutOf(src, layout) || layout.isFloat != kFloat) return false;
  if (!Usable(src) || !Usable(dst) || dst.bytesPerPixel != src.bytesPerPixel) return false;
  if (!kFloat && layout.rounding == Rounding::NearestEven && divisor == 0) return false;

  // Output size and origin; the taps of output x (or y) start at source
  // position x + first and end at x + 2 * anchor.
  const int64_t first = 2 * static_cast<int64_t>(anchor) - n + 1;
  int64_t w, h, ox, oy;
  if (vertical) {
    w = std::min<int64_t>(dst.width, static_cast<int64_t>(src.width) - 2 * static_cast<int64_t>(border));
    h = std::min<int64_t>(dst.height, static_cast<int64_t>(src.height) - n);
    if (w < 1 || h < 1) return false;
    if (first < 0 || h - 1 + 2 * static_cast<int64_t>(anchor) >= src.height) return false;
    ox = dst.width - w >= 2 * static_cast<int64_t>(border) ? border : 0;
    oy = dst.height - h >= n ? (dst.height - h - n) / 2 + anchor : 0;
  } else {
    w = std::min<int64_t>(dst.width, static_cast<int64_t>(src.width) - 2 * static_cast<int64_t>(n / 2));
    h = std::min<int64_t>(dst.height, static_cast<int64_t>(src.height) - 2 * static_cast<int64_t>(border));
    if (w < 1 || h < 1) return false;
    if (first < 0 || w - 1 + 2 * static_cast<int64_t>(anchor) >= src.width) return false;
    ox = dst.width - w >= n ? (dst.width - w - n) / 2 + anchor : 0;
    oy = dst.height - h >= 2 * static_cast<int64_t>(border) ? border : 0;
  }

  LineJob<T, K> job{};
  job.vertical = vertical;
  job.n = n;
  job.lines = static_cast<int>(h);
  job.pixels = static_cast<int>(w);
  job.channels = layout.channels;
  job.divisor = divisor;
  job.rounding = layout.rounding;
  const int firstX = vertical ? border : static_cast<int>(first);
  const int firstY = vertical ? static_cast<int>(first) : border;
  job.src = reinterpret_cast<const T*>(src.PixelAddress(firstX, firstY, 0));
  job.srcStride = src.stride;
  job.dst = reinterpret_cast<T*>(dst.PixelAddress(static_cast<int>(ox), static_cast<int>(oy), 0));
  job.dstStride = dst.stride;
  job.alphaChannel = layout.channels == 4 ? layout.alpha : -1;
  if (layout.alphaFirst) {
    // The alpha of the window's centre: src(x + a, y + b) or src(x + c, y + a).
    job.alphaSrc = reinterpret_cast<const T*>(vertical ? src.PixelAddress(border, anchor, 0)
                                                       : src.PixelAddress(anchor, border, 0));
    job.alphaStride = src.stride;
  }
  WorkBlock coefficients(static_cast<int64_t>(n) * sizeof(K));
  WorkBlock scratch(LineScratchBytes(job));
  if (!coefficients.get() || !scratch.get()) return false;
  K* c = static_cast<K*>(coefficients.get());
  Coefficients(kernel, n, layout.alphaFirst, c);
  job.c = c;
  job.scratch = scratch.get();
  if constexpr (kFloat) {
    g_filter().linesF(job);
  } else {
    g_filter().lines8(job);
  }
  return true;
}

// nx = trunc(radius) limited to 100; radii below 1 (and NaN) give 0.
int BlurTaps(float radius) {
  if (!(radius >= 1.0f)) return 0;
  if (radius >= static_cast<float>(kMaxBlurTaps)) return kMaxBlurTaps;
  return static_cast<int>(radius);
}

template <typename T, typename K>
bool RunBlur(const CImageBuffer& src, CImageBuffer& dst, int nx, int ny, int channels, Rounding rounding,
             MemoryAllocator* allocator) {
  const int width = std::min(src.width, dst.width), height = std::min(src.height, dst.height);
  // The two outermost rows and columns repeat the third; pictures too small
  // for that keep as much of the rule as fits.
  const int ix = std::min(2, (width - 1) / 2), iy = std::min(2, (height - 1) / 2);
  BlurJob<T, K> job{};
  job.src = reinterpret_cast<const T*>(src.data);
  job.srcStride = src.stride;
  job.width = width;
  job.height = height;
  job.channels = channels;
  job.lx = ix;
  job.hx = width - 1 - ix;
  job.ly = iy;
  job.hy = height - 1 - iy;
  K kx[kMaxBlurTaps], ky[kMaxBlurTaps];
  int sumX, sumY;
  if constexpr (std::is_same_v<K, float>) {
    BuildTriangleKernelFloat(nx, kx);
    BuildTriangleKernelFloat(ny, ky);
    sumX = sumY = 1;
  } else {
    sumX = BuildTriangleKernelInt(nx, kx);
    sumY = BuildTriangleKernelInt(ny, ky);
  }
  // Triangle kernels are symmetric, so the tap order of either layout is
  // the kernel itself.
  job.cx = kx;
  job.nx = nx;
  job.bx = nx / 2;
  job.divisorX = sumX;
  job.cy = ky;
  job.ny = ny;
  job.by = ny / 2;
  job.divisorY = sumY;
  job.rounding = rounding;
  job.dst = reinterpret_cast<T*>(dst.data);
  job.dstStride = dst.stride;
  job.srcAlpha = channels == 4 ? (AlphaChannelOf(src.format)) : -1;
  job.dstAlpha = channels == 4 ? (AlphaChannelOf(dst.format)) : -1;
  job.reverse = channels == 4 && IsAlphaFirst(src.format) && !IsAlphaFirst(dst.format);

  // The passes read the source while they write the destination, so a
  // source that shares memory with it is copied first.
  const uint8_t* srcEnd = src.data + static_cast<intptr_t>(height - 1) * src.stride + width * src.bytesPerPixel;
  const uint8_t* dstEnd = dst.data + static_cast<intptr_t>(height - 1) * dst.stride + width * dst.bytesPerPixel;
  CImageBuffer copy;
  if (src.data < dstEnd && dst.data < srcEnd) {
    if (!copy.Allocate(width, height, src.bytesPerPixel, src.format, false, allocator)) return false;
    for (int y = 0; y < height; ++y) {
      std::memcpy(copy.data + static_cast<intptr_t>(y) * copy.stride, src.data + static_cast<intptr_t>(y) * src.stride,
                  static_cast<size_t>(width) * src.bytesPerPixel);
    }
    job.src = reinterpret_cast<const T*>(copy.data);
    job.srcStride = copy.stride;
  }
  const int64_t scratchBytes = BlurScratchBytes(job);
  void* scratch = nullptr;
  if (scratchBytes > std::numeric_limits<int>::max() ||
      !AllocateMemory(allocator, &scratch, static_cast<int>(scratchBytes))) {
    return false;
  }
  job.scratch = scratch;
  if constexpr (std::is_same_v<K, float>) {
    g_filter().blurF(job);
  } else {
    g_filter().blur8(job);
  }
  FreeMemory(allocator, scratch);
  return true;
}

}  // namespace

int BuildTriangleKernelInt(int n, int32_t* out) {
  // Longer kernels would overflow the 32-bit sum.
  if (n < 1 || n > 65535 || !out) return 0;
  const int h = (n + 1) / 2;
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    out[i] = i < h ? i + 1 : out[n - 1 - i];
    sum += out[i];
  }
  return sum;
}

float BuildTriangleKernelFloat(int n, float* out) {
  if (n < 1 || n > 65535 || !out) return 0.0f;
  const int h = (n + 1) / 2;
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += i < h ? i + 1 : n - i;
  const float total = static_cast<float>(sum);
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(i < h ? i + 1 : n - i) / total;
  return total;
}

bool FilterRow(const CImageBuffer& src, CImageBuffer& dst, const int32_t* kernel, int kernelSize, int anchor,
               int borderY, int divisor) {
  return RunLineFilter<uint8_t>(src, dst, kernel, kernelSize, anchor, borderY, divisor, false);
}
bool FilterRow(const CImageBuffer& src, CImageBuffer& dst, const float* kernel, int kernelSize, int anchor, int borderY,
               int divisor) {
  return RunLineFilter<float>(src, dst, kernel, kernelSize, anchor, borderY, divisor, false);
}
bool FilterColumn(const CImageBuffer& src, CImageBuffer& dst, const int32_t* kernel, int kernelSize, int borderX,
                  int anchor, int divisor) {
  return RunLineFilter<uint8_t>(src, dst, kernel, kernelSize, anchor, borderX, divisor, true);
}
bool FilterColumn(const CImageBuffer& src, CImageBuffer& dst, const float* kernel, int kernelSize, int borderX,
                  int anchor, int divisor) {
  return RunLineFilter<float>(src, dst, kernel, kernelSize, anchor, borderX, divisor, true);
}

bool BlurImage(const CImageBuffer& src, CImageBuffer& dst, float radiusX, float radiusY, MemoryAllocator* allocator) {
  const int nx = BlurTaps(radiusX), ny = BlurTaps(radiusY);
  if (nx < 1 || ny < 1) return CopyImage(src, dst);
  if (src.bytesPerPixel != dst.bytesPerPixel) return false;
  if (!Usable(src) || !Usable(dst)) return false;
  const int bpp = src.bytesPerPixel;
  if (bpp == 4 && IsFourChannel8(src.format)) {
    // The work images take the destination's layout, and with it the
    // rounding of its filter path.
    if (!IsFourChannel8(dst.format)) return false;
    const Rounding rounding = IsAlphaFirst(dst.format) ? Rounding::Truncate : Rounding::NearestEven;
    return RunBlur<uint8_t, int32_t>(src, dst, nx, ny, 4, rounding, allocator);
  }
  if (bpp == 16 && IsFourChannelFloat(src.format)) {
    if (!IsFourChannelFloat(dst.format)) return false;
    return RunBlur<float, float>(src, dst, nx, ny, 4, Rounding::NearestEven, allocator);
  }
  if (bpp == 1 && src.format == Gray8)
    return RunBlur<uint8_t, int32_t>(src, dst, nx, ny, 1, Rounding::NearestEven, allocator);
  if (bpp == 4 && src.format == Gray32f && dst.format == Gray32f) {
    return RunBlur<float, float>(src, dst, nx, ny, 1, Rounding::NearestEven, allocator);
  }
  return false;
}

bool Filter3x3(const CImageBuffer& src, CImageBuffer& dst, const float kernel[9]) {
  if (!kernel || !Usable(src) || !Usable(dst) || dst.bytesPerPixel != src.bytesPerPixel) return false;
  const int bpp = src.bytesPerPixel;
  int channels;
  bool isFloat;
  if (bpp == 4 && IsFourChannel8(src.format)) {
    channels = 4, isFloat = false;
  } else if (bpp == 16 && IsFourChannelFloat(src.format)) {
    channels = 4, isFloat = true;
  } else if (bpp == 1) {
    channels = 1, isFloat = false;
  } else {
    return false;
  }
  const int w = src.width - 2, h = src.height - 2;
  if (w < 1 || h < 1 || dst.width < w || dst.height < h) return false;
  WorkBlock scratch(Filter3x3ScratchBytes(w, channels));
  if (!scratch.get()) return false;
  if (isFloat) {
    Filter3x3Job<float> job{reinterpret_cast<const float*>(src.data),
                            src.stride,
                            reinterpret_cast<float*>(dst.data),
                            dst.stride,
                            w,
                            h,
                            channels,
                            kernel,
                            static_cast<float*>(scratch.get())};
    g_filter().filter3x3F(job);
  } else {
    Filter3x3Job<uint8_t> job{
        src.data, src.stride, dst.data, dst.stride, w, h, channels, kernel, static_cast<float*>(scratch.get())};
    g_filter().filter3x3_8(job);
  }
  return true;
}

bool Filter3x3Replicate(const CImageBuffer& src, CImageBuffer& dst, const float kernel[9], bool keepAlpha,
                        MemoryAllocator* allocator) {
  if (!kernel || !Usable(src) || !Usable(dst) || dst.bytesPerPixel != src.bytesPerPixel) return false;
  const int bpp = src.bytesPerPixel;
  int channels;
  bool isFloat;
  if (bpp == 4 && IsFourChannel8(src.format)) {
    channels = 4, isFloat = false;
  } else if (bpp == 16 && IsFourChannelFloat(src.format)) {
    channels = 4, isFloat = true;
  } else if (bpp == 1) {
    channels = 1, isFloat = false;
  } else {
    return false;
  }
  const int w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
  // Rows of float pixels with one more on either side.
  CImageBuffer rows;
  if (!rows.Allocate(w + 2, 3, 4 * channels, channels == 4 ? Bgra32f : Gray32f, false, allocator)) return false;
  const int alpha = channels == 4 && keepAlpha ? AlphaChannelOf(src.format) : -1;
  float* rowData = reinterpret_cast<float*>(rows.data);
  const intptr_t rowStride = rows.stride / static_cast<intptr_t>(sizeof(float));
  if (isFloat) {
    const Filter3x3EdgeJob<float> job{reinterpret_cast<const float*>(src.data),
                                      src.stride,
                                      reinterpret_cast<float*>(dst.data),
                                      dst.stride,
                                      w,
                                      h,
                                      channels,
                                      kernel,
                                      alpha,
                                      rowData,
                                      rowStride};
    g_filter().filter3x3EdgesF(job);
  } else {
    const Filter3x3EdgeJob<uint8_t> job{src.data, src.stride, dst.data, dst.stride, w,        h,
                                        channels, kernel,     alpha,    rowData,    rowStride};
    g_filter().filter3x3Edges8(job);
  }
  return true;
}

bool ResizeRegion(const CImageBuffer& src, CImageBuffer& dst, int srcX0, int srcY0, int srcX1, int srcY1, int dstX0,
                  int dstY0, int dstX1, int dstY1) {
  if (src.bytesPerPixel != dst.bytesPerPixel) return false;
  int channels;
  bool isFloat;
  const int bpp = src.bytesPerPixel;
  if (bpp == 4 && src.format == Gray32f) {
    channels = 1, isFloat = true;
  } else if (bpp == 1) {
    channels = 1, isFloat = false;
  } else if (bpp == 4 && IsFourChannel8(src.format)) {
    channels = 4, isFloat = false;
  } else if (bpp == 16 && IsFourChannelFloat(src.format)) {
    channels = 4, isFloat = true;
  } else {
    return false;
  }
  if (!Usable(src) || !Usable(dst)) return false;
  // 64-bit differences: the corners may be anything a caller computed.
  const int64_t sw = static_cast<int64_t>(srcX1) - srcX0, sh = static_cast<int64_t>(srcY1) - srcY0;
  const int64_t dw = static_cast<int64_t>(dstX1) - dstX0, dh = static_cast<int64_t>(dstY1) - dstY0;
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return false;
  // Nothing outside either image is read or written.
  if (srcX0 < 0 || srcY0 < 0 || srcX1 > src.width || srcY1 > src.height) return false;
  if (dstX0 < 0 || dstY0 < 0 || dstX1 > dst.width || dstY1 > dst.height) return false;

  const int64_t axisBytes = (dw + dh) * 9 * static_cast<int64_t>(sizeof(int32_t));
  const int64_t workBytes = ResizeWorkBytes(channels, static_cast<int>(sw), static_cast<int>(dw));
  const int64_t total = (axisBytes + 31) / 32 * 32 + workBytes;
  if (total > std::numeric_limits<int32_t>::max()) return false;
  void* block = AlignedAlloc(total);
  if (!block) return false;

  auto* ints = static_cast<int32_t*>(block);
  ResizeJob job{};
  job.channels = channels;
  job.isFloat = isFloat;
  job.srcWidth = static_cast<int>(sw);
  job.srcHeight = static_cast<int>(sh);
  job.dstWidth = static_cast<int>(dw);
  job.dstHeight = static_cast<int>(dh);
  job.src = src.data + static_cast<intptr_t>(srcY0) * src.stride + static_cast<intptr_t>(srcX0) * bpp;
  job.srcStride = src.stride;
  job.dst = dst.data + static_cast<intptr_t>(dstY0) * dst.stride + static_cast<intptr_t>(dstX0) * bpp;
  job.dstStride = dst.stride;
  job.x = {ints, ints + 4 * dw, reinterpret_cast<float*>(ints + 5 * dw)};
  ints += 9 * dw;
  job.y = {ints, ints + 4 * dh, reinterpret_cast<float*>(ints + 5 * dh)};
  job.work = static_cast<uint8_t*>(block) + (axisBytes + 31) / 32 * 32;
  PlanAxis(job.srcWidth, job.dstWidth, static_cast<double>(dw) / static_cast<double>(sw), job.x);
  PlanAxis(job.srcHeight, job.dstHeight, static_cast<double>(dh) / static_cast<double>(sh), job.y);

  g_filter().resize(job);
  AlignedFree(block);
  return true;
}

UnsharpLiftStep UnsharpLiftStepFor(int k) {
  // trunc(i k / 10000) = whole i + trunc(i r) with r = k / 10000 - whole in
  // [0, 1). The smallest fraction / 65536 at or above every trunc(i r) / i
  // stays below every (trunc(i r) + 1) / i: those bounds are neighbouring
  // fractions of denominators up to 255, more than 1 / 65536 apart.
  UnsharpLiftStep step{k / 10000, 0};
  uint32_t fraction = 0;
  for (int i = 1; i < 256; ++i) {
    const uint32_t rest = static_cast<uint32_t>(i * k / 10000 - step.whole * i);
    const uint32_t atLeast = (rest * 65536u + static_cast<uint32_t>(i) - 1) / static_cast<uint32_t>(i);
    if (atLeast > fraction) fraction = atLeast;
  }
  step.fraction = static_cast<uint16_t>(fraction);
  return step;
}

bool UnsharpMix8(const CImageBuffer& src, const CImageBuffer& blur, CImageBuffer& dst, int gain) {
  if (gain < 0 || gain > 20000) return false;
  if (!Usable(src) || !Usable(blur) || !Usable(dst)) return false;
  if (src.bytesPerPixel != 4 || blur.bytesPerPixel != 4 || dst.bytesPerPixel != 4) return false;
  if (!IsFourChannel8(src.format)) return false;
  const int w = std::min({src.width, blur.width, dst.width});
  const int h = std::min({src.height, blur.height, dst.height});
  int32_t lift[256];
  for (int i = 0; i < 256; ++i) lift[i] = i * gain / 10000;
  const UnsharpLiftStep step = UnsharpLiftStepFor(gain);
  UnsharpRow8 row{};
  row.count = 4 * w;
  row.lift = lift;
  row.whole = step.whole;
  row.fraction = step.fraction;
  row.alpha = AlphaChannelOf(src.format);
  const FilterKernels& kernels = g_filter();
  for (int y = 0; y < h; ++y) {
    row.s = src.data + static_cast<intptr_t>(y) * src.stride;
    row.b = blur.data + static_cast<intptr_t>(y) * blur.stride;
    row.out = dst.data + static_cast<intptr_t>(y) * dst.stride;
    kernels.unsharp8(row);
  }
  return true;
}
