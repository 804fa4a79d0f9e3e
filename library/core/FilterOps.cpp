#include "FilterOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "CopyOps.h"
#include "FilterKernels.h"

namespace {

// A view whose rows hold `bytesPerPixel`-byte pixels across its whole width.
bool Usable(const CImageBuffer& image) {
  return image.data && image.width > 0 && image.height > 0 && image.bytesPerPixel > 0 &&
         image.stride >= static_cast<int64_t>(image.width) * image.bytesPerPixel;
}

inline float SaturateByte(float v) {
  v = v > 0.0f ? v : 0.0f;
  return v < 255.0f ? v : 255.0f;
}
inline uint8_t RoundToByte(float v) { return static_cast<uint8_t>(std::nearbyint(SaturateByte(v))); }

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

template <typename T>
const T* SrcPixel(const ResizeJob& job, int x, int y) {
  return reinterpret_cast<const T*>(job.src + y * job.srcStride) + static_cast<intptr_t>(x) * job.channels;
}

template <typename T>
void ResizeDirect(const ResizeJob& job) {
  const int ch = job.channels;
  for (int dy = 0; dy < job.dstHeight; ++dy) {
    const int32_t* ty = job.y.taps + 4 * dy;
    const float* wy = job.y.weights + 4 * dy;
    T* out = reinterpret_cast<T*>(job.dst + dy * job.dstStride);
    for (int dx = 0; dx < job.dstWidth; ++dx) {
      const int32_t* tx = job.x.taps + 4 * dx;
      const float* wx = job.x.weights + 4 * dx;
      for (int c = 0; c < ch; ++c) {
        float across[4];
        for (int r = 0; r < 4; ++r) {
          float h = 0.0f;
          for (int k = 0; k < 4; ++k) {
            const float p = static_cast<float>(SrcPixel<T>(job, tx[k], ty[r])[c]);
            h = k == 0 ? wx[0] * p : h + wx[k] * p;
          }
          across[r] = h;
        }
        const float v = ((wy[0] * across[0] + wy[1] * across[1]) + wy[2] * across[2]) + wy[3] * across[3];
        if constexpr (std::is_same_v<T, float>) {
          out[dx * ch + c] = v;
        } else {
          out[dx * ch + c] = RoundToByte(v);
        }
      }
    }
  }
}

void ResizeReference(const ResizeJob& job) {
  if (job.isFloat) {
    ResizeDirect<float>(job);
  } else {
    ResizeDirect<uint8_t>(job);
  }
}

// ---- plain row kernels of the cached resize ----

template <typename T>
void AcrossPlain(const T* padded, int channels, const int32_t* start, const float* weights, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    const T* p = padded + static_cast<intptr_t>(start[i]) * channels;
    const float* w = weights + 4 * i;
    for (int c = 0; c < channels; ++c) {
      out[i * channels + c] = ((w[0] * static_cast<float>(p[c]) + w[1] * static_cast<float>(p[channels + c])) +
                               w[2] * static_cast<float>(p[2 * channels + c])) +
                              w[3] * static_cast<float>(p[3 * channels + c]);
    }
  }
}

void Across8x4Plain(const uint8_t* padded, const int32_t* start, const float* weights, float* out, int count) {
  AcrossPlain(padded, 4, start, weights, out, count);
}
void Across32fx4Plain(const float* padded, const int32_t* start, const float* weights, float* out, int count) {
  AcrossPlain(padded, 4, start, weights, out, count);
}
void Down8Plain(const float* const rows[4], const float* w, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    out[i] = RoundToByte(((w[0] * rows[0][i] + w[1] * rows[1][i]) + w[2] * rows[2][i]) + w[3] * rows[3][i]);
  }
}
void Down32fPlain(const float* const rows[4], const float* w, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    out[i] = ((w[0] * rows[0][i] + w[1] * rows[1][i]) + w[2] * rows[2][i]) + w[3] * rows[3][i];
  }
}

template <typename T>
void PadRow(const T* row, int width, int channels, T* padded) {
  std::memcpy(padded + 2 * channels, row, static_cast<size_t>(width) * channels * sizeof(T));
  for (int c = 0; c < channels; ++c) {
    padded[c] = padded[channels + c] = row[c];
    for (int k = 0; k < 3; ++k) padded[(width + 2 + k) * channels + c] = row[(width - 1) * channels + c];
  }
}

template <typename T>
void ResizeCachedTyped(const ResizeJob& job, const ResizeRowKernels& kernels) {
  const int ch = job.channels;
  const int64_t rowValues = static_cast<int64_t>(job.dstWidth) * ch;
  T* padded = static_cast<T*>(job.work);
  float* cacheBase =
      reinterpret_cast<float*>(static_cast<uint8_t*>(job.work) +
                               ((static_cast<int64_t>(job.srcWidth) + 5) * ch * sizeof(float) + 31) / 32 * 32);
  float* cache[4];
  int cachedRow[4] = {-1, -1, -1, -1};
  for (int s = 0; s < 4; ++s) cache[s] = cacheBase + s * ((rowValues + 7) / 8 * 8);

  for (int dy = 0; dy < job.dstHeight; ++dy) {
    const int32_t* ty = job.y.taps + 4 * dy;
    const float* rows[4];
    for (int r = 0; r < 4; ++r) {
      int slot = -1;
      for (int s = 0; s < 4; ++s)
        if (cachedRow[s] == ty[r]) slot = s;
      if (slot < 0) {
        // Reuse a slot that none of this row's taps needs.
        for (int s = 0; s < 4 && slot < 0; ++s) {
          if (std::find(ty, ty + 4, cachedRow[s]) == ty + 4) slot = s;
        }
        const T* srcRow = reinterpret_cast<const T*>(job.src + ty[r] * job.srcStride);
        PadRow(srcRow, job.srcWidth, ch, padded);
        float* out = cache[slot];
        if (ch == 4) {
          if constexpr (std::is_same_v<T, float>) {
            kernels.across32fx4(padded, job.x.start, job.x.weights, out, job.dstWidth);
          } else {
            kernels.across8x4(padded, job.x.start, job.x.weights, out, job.dstWidth);
          }
        } else {
          AcrossPlain(padded, 1, job.x.start, job.x.weights, out, job.dstWidth);
        }
        cachedRow[slot] = ty[r];
      }
      rows[r] = cache[slot];
    }
    uint8_t* out = job.dst + dy * job.dstStride;
    if constexpr (std::is_same_v<T, float>) {
      kernels.down32f(rows, job.y.weights + 4 * dy, reinterpret_cast<float*>(out), static_cast<int>(rowValues));
    } else {
      kernels.down8(rows, job.y.weights + 4 * dy, out, static_cast<int>(rowValues));
    }
  }
}

}  // namespace

// ---- kernel tables ----

FilterKernelTable g_filterKernels = ReferenceFilterKernels();

FilterKernelTable ReferenceFilterKernels() {
  FilterKernelTable t{};
  t.resize = ResizeReference;
  return t;
}

FilterKernelTable FilterKernelsFor(KernelLevel level) {
  FilterKernelTable t = ReferenceFilterKernels();
  if (level == KernelLevel::Avx2) InstallAvx2FilterKernels(t);
  return t;
}

bool BindFilterKernels(int, const platform::CpuFeatures& features) {
  g_filterKernels = FilterKernelsFor(KernelLevelRuns(KernelLevel::Avx2, features) ? KernelLevel::Avx2
                                                                                   : KernelLevel::Reference);
  return true;
}

ResizeRowKernels PlainResizeRowKernels() { return {Across8x4Plain, Across32fx4Plain, Down8Plain, Down32fPlain}; }

int64_t ResizeWorkBytes(int channels, bool, int srcWidth, int dstWidth) {
  const int64_t padded = (static_cast<int64_t>(srcWidth) + 5) * channels * sizeof(float);
  const int64_t row = (static_cast<int64_t>(dstWidth) * channels + 7) / 8 * 8 * sizeof(float);
  return (padded + 31) / 32 * 32 + 4 * row;
}

void ResizeCached(const ResizeJob& job, const ResizeRowKernels& kernels) {
  if (job.isFloat) {
    ResizeCachedTyped<float>(job, kernels);
  } else {
    ResizeCachedTyped<uint8_t>(job, kernels);
  }
}

// ---- operations ----

int BuildTriangleKernelInt(int, int32_t*) { return 0; }
float BuildTriangleKernelFloat(int, float*) { return 0.0f; }
bool FilterRow(const CImageBuffer&, CImageBuffer&, const int32_t*, int, int, int, int) { return false; }
bool FilterRow(const CImageBuffer&, CImageBuffer&, const float*, int, int, int, int) { return false; }
bool FilterColumn(const CImageBuffer&, CImageBuffer&, const int32_t*, int, int, int, int) { return false; }
bool FilterColumn(const CImageBuffer&, CImageBuffer&, const float*, int, int, int, int) { return false; }
bool BlurImage(const CImageBuffer&, CImageBuffer&, float, float, MemoryAllocator*) { return false; }
bool Filter3x3(const CImageBuffer&, CImageBuffer&, const float[9]) { return false; }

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
  } else if (bpp == 4 && (src.format == Bgra8 || src.format == Argb8)) {
    channels = 4, isFloat = false;
  } else if (bpp == 16 && (src.format == Bgra32f || src.format == Argb32f)) {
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
  const int64_t workBytes = ResizeWorkBytes(channels, isFloat, static_cast<int>(sw), static_cast<int>(dw));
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

  g_filterKernels.resize(job);
  AlignedFree(block);
  return true;
}
