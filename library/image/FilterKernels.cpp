// The fast filter algorithms (running sums, cached rows) and their portable
// inner loops. They give the reference kernels' results exactly.
#include "FilterKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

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
    out[i] = RoundFloatToByte(((w[0] * rows[0][i] + w[1] * rows[1][i]) + w[2] * rows[2][i]) + w[3] * rows[3][i]);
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
  float* cacheBase = reinterpret_cast<float*>(
      static_cast<uint8_t*>(job.work) + ((static_cast<int64_t>(job.srcWidth) + 5) * ch * sizeof(float) + 31) / 32 * 32);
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

// ---- plain inner loops of the line filters ----

void Sums8Plain(const uint8_t* const* taps, const int32_t* c, int n, int count, int32_t* out) {
  for (int v = 0; v < count; ++v) out[v] = c[0] * taps[0][v];
  for (int i = 1; i < n; ++i) {
    const uint8_t* t = taps[i];
    const int32_t w = c[i];
    for (int v = 0; v < count; ++v) out[v] += w * t[v];
  }
}

void SumsFPlain(const float* const* taps, const float* c, int n, int count, float* out) {
  for (int v = 0; v < count; ++v) out[v] = c[0] * taps[0][v];
  for (int i = 1; i < n; ++i) {
    const float* t = taps[i];
    const float w = c[i];
    for (int v = 0; v < count; ++v) out[v] = out[v] + w * t[v];
  }
}

void Running8Plain(const uint8_t* const* taps, const int32_t* e, int m, int count, int32_t* d, int32_t* t) {
  for (int v = 0; v < count; ++v) {
    int32_t s = 0;
    for (int j = 0; j < m; ++j) s += e[j] * taps[j][v];
    d[v] += s;
    t[v] += d[v];
  }
}

void RunningRow8Plain(const uint8_t* in, int channels, const int32_t* c, int n, const int32_t* eAt, const int32_t* e,
                      int m, int pixels, int32_t* out, int32_t*) {
  for (int ch = 0; ch < channels; ++ch) {
    const uint8_t* p = in + ch;
    int32_t t0 = 0, t1 = 0;
    for (int i = 0; i < n; ++i) t0 += c[i] * p[i * channels];
    out[ch] = t0;
    if (pixels < 2) continue;
    for (int i = 0; i < n; ++i) t1 += c[i] * p[(i + 1) * channels];
    out[channels + ch] = t1;
    int32_t d = t1 - t0, t = t1;
    for (int x = 2; x < pixels; ++x) {
      int32_t s = 0;
      for (int j = 0; j < m; ++j) s += e[j] * p[(x - 2 + eAt[j]) * channels];
      d += s;
      t += d;
      out[x * channels + ch] = t;
    }
  }
}

// Float division rounds these quotients exactly when the sums stay below
// 2^22 and the divisor below 2^15 (no quotient then lies within rounding
// distance of a half), double division for any 32-bit sum.
void Store8Plain(const int32_t* sums, int count, int divisor, Rounding rounding, bool exactFloat, uint8_t* out) {
  const bool truncate = rounding == Rounding::Truncate;
  if (truncate ? divisor == 0 : divisor == 1) {
    for (int v = 0; v < count; ++v) out[v] = SaturateByteInt(sums[v]);
  } else if (exactFloat) {
    const float d = static_cast<float>(divisor);
    for (int v = 0; v < count; ++v) {
      const float q = static_cast<float>(sums[v]) / d;
      out[v] = SaturateByteInt(static_cast<int32_t>(truncate ? q : std::nearbyint(q)));
    }
  } else {
    const double d = static_cast<double>(divisor);
    for (int v = 0; v < count; ++v) {
      const double q = static_cast<double>(sums[v]) / d;
      out[v] = SaturateByteInt(static_cast<int64_t>(truncate ? q : std::nearbyint(q)));
    }
  }
}

void RunningStore8Plain(const uint8_t* const* taps, const int32_t* e, int m, int count, int32_t* d, int32_t* t,
                        int divisor, Rounding rounding, bool exactFloat, uint8_t* out) {
  Running8Plain(taps, e, m, count, d, t);
  Store8Plain(t, count, divisor, rounding, exactFloat, out);
}

void Store8AlphaPlain(const int32_t* sums, int pixels, int divisor, Rounding rounding, bool exactFloat,
                      const uint8_t* alphaFrom, int alpha, uint8_t* out) {
  for (int p = 0; p < pixels; ++p) {
    const uint8_t a = alphaFrom[4 * p + alpha];
    Store8Plain(sums + 4 * p, 4, divisor, rounding, exactFloat, out + 4 * p);
    out[4 * p + alpha] = a;
  }
}

inline uint8_t Round3x3(float v) {
  if (v >= 255.0f) return 255;
  if (v > 0.5f) return static_cast<uint8_t>(static_cast<int>(v + 0.5f));
  return 0;
}

template <typename T>
void Filter3x3Plain(const Filter3x3Job<T>& job, float* acc) {
  const int count = job.width * job.channels;
  for (int y = 0; y < job.height; ++y) {
    for (int j = 0; j < 3; ++j) {
      const T* row =
          reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(job.src) + (y + 2 - j) * job.srcStride);
      for (int i = 0; i < 3; ++i) {
        const T* t = row + (2 - i) * job.channels;
        const float w = job.k[3 * j + i];
        if (i == 0 && j == 0) {
          for (int v = 0; v < count; ++v) acc[v] = w * static_cast<float>(t[v]);
        } else {
          for (int v = 0; v < count; ++v) acc[v] = acc[v] + w * static_cast<float>(t[v]);
        }
      }
    }
    T* out = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(job.dst) + y * job.dstStride);
    if constexpr (std::is_same_v<T, float>) {
      std::memcpy(out, acc, count * sizeof(float));
    } else {
      for (int v = 0; v < count; ++v) out[v] = Round3x3(acc[v]);
    }
  }
}

void Filter3x3_8Plain(const Filter3x3Job<uint8_t>& job) { Filter3x3Plain(job, job.scratch); }
void Filter3x3FPlain(const Filter3x3Job<float>& job) { Filter3x3Plain(job, job.scratch); }

// ---- the fast algorithms ----

// A kernel whose second differences are few is applied with running sums:
// with e = the second differences of c, T(l) - 2 T(l-1) + T(l-2) equals
// sum_m e[m] s(l - 2 + m), exact in integers.
struct Sparse {
  int32_t at[8];
  int32_t e[8];
  int m = 0;
  bool use = false;
};

Sparse SparseSecondDifferences(const int32_t* c, int n) {
  Sparse s;
  if (n < 8) return s;
  for (int i = 0; i <= n + 1; ++i) {
    const int64_t v = (i < n ? c[i] : 0) - 2 * static_cast<int64_t>(i >= 1 && i - 1 < n ? c[i - 1] : 0) +
                      (i >= 2 && i - 2 < n ? c[i - 2] : 0);
    if (v == 0) continue;
    if (s.m == 8 || v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return Sparse{};
    s.at[s.m] = i;
    s.e[s.m] = static_cast<int32_t>(v);
    ++s.m;
  }
  s.use = s.m <= 6;
  return s;
}

// Whether every partial sum fits 32 bits, and whether float division rounds
// the sums exactly (|sum| < 2^22 and a divisor below 2^15).
struct SumBounds {
  bool fits32;
  bool exactFloat;
};

SumBounds BoundsOf(const int32_t* c, int n, const Sparse& sparse, int divisor) {
  int64_t absSum = 0;
  for (int i = 0; i < n; ++i) absSum += std::llabs(static_cast<int64_t>(c[i]));
  int64_t absE = 0;
  for (int j = 0; j < sparse.m; ++j) absE += std::llabs(static_cast<int64_t>(sparse.e[j]));
  SumBounds b;
  b.fits32 = 255 * (2 * absSum + absE) < (int64_t{1} << 31);
  b.exactFloat = 255 * absSum < (int64_t{1} << 22) && divisor > 0 && divisor < (1 << 15);
  return b;
}

template <typename T>
T* Offset(T* p, intptr_t bytes) {
  return reinterpret_cast<T*>(reinterpret_cast<std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>*>(p) +
                              bytes);
}

// The alpha channel of a four-channel line: kept as it was, or taken from
// the job's alpha source.
template <typename T, typename K>
void SaveAlpha(const LineJob<T, K>& job, int line, T* dstRow, T* saved) {
  if (job.channels != 4 || job.alphaChannel < 0) return;
  const T* from = job.alphaSrc ? Offset(job.alphaSrc, line * job.alphaStride) : dstRow;
  for (int p = 0; p < job.pixels; ++p) saved[p] = from[4 * p + job.alphaChannel];
}
template <typename T, typename K>
void RestoreAlpha(const LineJob<T, K>& job, T* dstRow, const T* saved) {
  if (job.channels != 4 || job.alphaChannel < 0) return;
  for (int p = 0; p < job.pixels; ++p) dstRow[4 * p + job.alphaChannel] = saved[p];
}

struct Scratch {
  explicit Scratch(void* base) : next(static_cast<uint8_t*>(base)) {}
  template <typename T>
  T* Take(int64_t count) {
    T* p = reinterpret_cast<T*>(next);
    next += (count * static_cast<int64_t>(sizeof(T)) + 31) / 32 * 32;
    return p;
  }
  uint8_t* next;
};

}  // namespace

ResizeRowKernels PlainResizeRowKernels() { return {Across8x4Plain, Across32fx4Plain, Down8Plain, Down32fPlain}; }

int64_t ResizeWorkBytes(int channels, int srcWidth, int dstWidth) {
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

FilterInnerKernels PlainFilterInnerKernels() {
  FilterInnerKernels k{};
  k.sums8 = Sums8Plain;
  k.sumsF = SumsFPlain;
  k.running8 = Running8Plain;
  k.runningRow8 = RunningRow8Plain;
  k.store8 = Store8Plain;
  k.store8Alpha = Store8AlphaPlain;
  k.runningStore8 = RunningStore8Plain;
  k.filter3x3_8 = Filter3x3_8Plain;
  k.filter3x3F = Filter3x3FPlain;
  return k;
}

void FastLines8(const LineJob8& job, const FilterInnerKernels& inner) {
  const Sparse sparse = SparseSecondDifferences(job.c, job.n);
  const SumBounds bounds = BoundsOf(job.c, job.n, sparse, job.divisor);
  if (!bounds.fits32) {
    ReferenceFilterKernels().lines8(job);
    return;
  }
  const int count = job.pixels * job.channels;
  Scratch scratch(job.scratch);
  int32_t* sums = scratch.Take<int32_t>(count + 16);
  int32_t* d = scratch.Take<int32_t>(count + 16);
  int32_t* wide =
      job.vertical ? nullptr : scratch.Take<int32_t>(static_cast<int64_t>(job.pixels + job.n + 2) * job.channels + 16);
  const uint8_t* taps[kMaxLineTaps];
  const bool direct = !sparse.use;
  const int n = job.n;
  if (direct && n > kMaxLineTaps) {
    ReferenceFilterKernels().lines8(job);
    return;
  }
  for (int l = 0; l < job.lines; ++l) {
    const uint8_t* line = Offset(job.src, l * job.srcStride);
    if (job.vertical) {
      if (direct || l < 2) {
        if (direct) {
          for (int i = 0; i < n; ++i) taps[i] = Offset(job.src, (l + i) * job.srcStride);
          inner.sums8(taps, job.c, n, count, sums);
        } else {
          // The first two lines start the recursion from direct sums.
          std::fill(sums, sums + count, 0);
          for (int i = 0; i < n; ++i) {
            const uint8_t* row = Offset(job.src, (l + i) * job.srcStride);
            for (int v = 0; v < count; ++v) sums[v] += job.c[i] * row[v];
          }
          if (l == 0) {
            std::memcpy(d, sums, count * sizeof(int32_t));
          } else {
            for (int v = 0; v < count; ++v) d[v] = sums[v] - d[v];
          }
        }
      } else {
        for (int j = 0; j < sparse.m; ++j) taps[j] = Offset(job.src, (l - 2 + sparse.at[j]) * job.srcStride);
        inner.running8(taps, sparse.e, sparse.m, count, d, sums);
      }
    } else if (direct) {
      for (int i = 0; i < n; ++i) taps[i] = line + i * job.channels;
      inner.sums8(taps, job.c, n, count, sums);
    } else {
      inner.runningRow8(line, job.channels, job.c, n, sparse.at, sparse.e, sparse.m, job.pixels, sums, wide);
    }
    uint8_t* out = Offset(job.dst, l * job.dstStride);
    if (job.channels == 4 && job.alphaChannel >= 0) {
      const uint8_t* alphaFrom = job.alphaSrc ? Offset(job.alphaSrc, l * job.alphaStride) : out;
      inner.store8Alpha(sums, job.pixels, job.divisor, job.rounding, bounds.exactFloat, alphaFrom, job.alphaChannel,
                        out);
    } else {
      inner.store8(sums, count, job.divisor, job.rounding, bounds.exactFloat, out);
    }
  }
}

void FastLinesF(const LineJobF& job, const FilterInnerKernels& inner) {
  if (job.n > kMaxLineTaps) {
    ReferenceFilterKernels().linesF(job);
    return;
  }
  const int count = job.pixels * job.channels;
  Scratch scratch(job.scratch);
  float* saved = scratch.Take<float>(job.pixels + 16);
  const float* taps[kMaxLineTaps];
  for (int l = 0; l < job.lines; ++l) {
    for (int i = 0; i < job.n; ++i) {
      taps[i] = job.vertical ? Offset(job.src, (l + i) * job.srcStride)
                             : Offset(job.src, l * job.srcStride) + i * job.channels;
    }
    float* out = Offset(job.dst, l * job.dstStride);
    SaveAlpha(job, l, out, saved);
    inner.sumsF(taps, job.c, job.n, count, out);
    RestoreAlpha(job, out, saved);
  }
}

namespace {

template <typename T, typename K>
void FastBlur(const BlurJob<T, K>& job, const FilterInnerKernels& inner) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  const int ch = job.channels;
  const int workColumns = job.hx - job.lx + 1;
  const int countV = workColumns * ch;
  const int countH = job.width * ch;
  Sparse sparseY, sparseX;
  bool exactY = false, exactX = false;
  if constexpr (!kFloat) {
    sparseY = SparseSecondDifferences(job.cy, job.ny);
    sparseX = SparseSecondDifferences(job.cx, job.nx);
    const SumBounds by = BoundsOf(job.cy, job.ny, sparseY, job.divisorY);
    const SumBounds bx = BoundsOf(job.cx, job.nx, sparseX, job.divisorX);
    if (!by.fits32 || !bx.fits32) {
      ReferenceFilterKernels().blur8(job);
      return;
    }
    exactY = by.exactFloat;
    exactX = bx.exactFloat;
  }
  Scratch scratch(job.scratch);
  using Sum = std::conditional_t<kFloat, float, int32_t>;
  Sum* sums = scratch.Take<Sum>(countH + 16);
  int32_t* d = scratch.Take<int32_t>(countV + 16);
  int32_t* t = scratch.Take<int32_t>(countV + 16);
  T* column = scratch.Take<T>(countV + 16);
  T* padded = scratch.Take<T>(static_cast<int64_t>(job.width + job.nx) * ch + 16);
  T* reversed = scratch.Take<T>(countH + 16);
  int32_t* wide = scratch.Take<int32_t>(static_cast<int64_t>(job.width + job.nx + 2) * ch + 16);
  const T* taps[kMaxBlurTaps + 8];

  // The vertical pass, one row of C at a time (line l is row ly + l), each
  // row consumed by the horizontal pass before the next is made.
  auto sourceRow = [&](int q) {
    const int y = std::clamp(job.ly + q + job.by - job.ny + 1, job.ly, job.hy);
    return Offset(job.src, y * job.srcStride) + job.lx * ch;
  };
  auto verticalLine = [&](int l) {
    if constexpr (kFloat) {
      for (int i = 0; i < job.ny; ++i) taps[i] = sourceRow(l + i);
      inner.sumsF(taps, job.cy, job.ny, countV, column);
    } else {
      if (!sparseY.use) {
        for (int i = 0; i < job.ny; ++i) taps[i] = sourceRow(l + i);
        inner.sums8(taps, job.cy, job.ny, countV, t);
      } else if (l < 2) {
        // The first two lines start the recursion from direct sums.
        for (int i = 0; i < job.ny; ++i) taps[i] = sourceRow(l + i);
        inner.sums8(taps, job.cy, job.ny, countV, t);
        if (l == 0) {
          std::memcpy(d, t, countV * sizeof(int32_t));
        } else {
          for (int v = 0; v < countV; ++v) d[v] = t[v] - d[v];
        }
      } else {
        for (int j = 0; j < sparseY.m; ++j) taps[j] = sourceRow(l - 2 + sparseY.at[j]);
        inner.runningStore8(taps, sparseY.e, sparseY.m, countV, d, t, job.divisorY, job.rounding, exactY, column);
        return;
      }
      inner.store8(t, countV, job.divisorY, job.rounding, exactY, column);
    }
  };

  const int lead = job.bx - job.nx + 1;
  const bool alphaInPlace = ch == 4 && !job.reverse && job.srcAlpha == job.dstAlpha;
  int made = -1;
  for (int y = 0; y < job.height; ++y) {
    const int l = std::clamp(y, job.ly, job.hy) - job.ly;
    if (l != made) {
      while (made < l) verticalLine(++made);
      // padded[q] = C(clamp(q + lead, lx, hx)): the edge pixels repeated on
      // both sides of one copied run.
      const int total = job.width + job.nx - 1;
      const int runStart = std::clamp(job.lx - lead, 0, total), runEnd = std::clamp(job.hx - lead + 1, 0, total);
      for (int q = 0; q < runStart; ++q) std::memcpy(padded + q * ch, column, ch * sizeof(T));
      if (runEnd > runStart) {
        std::memcpy(padded + runStart * ch, column + (runStart + lead - job.lx) * ch,
                    (runEnd - runStart) * ch * sizeof(T));
      }
      const T* last = column + (workColumns - 1) * ch;
      for (int q = std::max(runEnd, runStart); q < total; ++q) std::memcpy(padded + q * ch, last, ch * sizeof(T));
    }
    const T* srcRow = Offset(job.src, y * job.srcStride);
    T* dstRow = Offset(job.dst, y * job.dstStride);
    T* out = (ch == 4 && !alphaInPlace) ? reversed : dstRow;
    if constexpr (kFloat) {
      for (int i = 0; i < job.nx; ++i) taps[i] = padded + i * ch;
      inner.sumsF(taps, job.cx, job.nx, countH, out);
    } else {
      if (!sparseX.use) {
        for (int i = 0; i < job.nx; ++i) taps[i] = padded + i * ch;
        inner.sums8(taps, job.cx, job.nx, countH, sums);
      } else {
        inner.runningRow8(padded, ch, job.cx, job.nx, sparseX.at, sparseX.e, sparseX.m, job.width, sums, wide);
      }
      if (alphaInPlace) {
        inner.store8Alpha(sums, job.width, job.divisorX, job.rounding, exactX, srcRow, job.srcAlpha, out);
      } else {
        inner.store8(sums, countH, job.divisorX, job.rounding, exactX, out);
      }
    }
    if (ch != 4) continue;
    if (alphaInPlace) {
      if constexpr (kFloat) {
        for (int x = 0; x < job.width; ++x) dstRow[4 * x + job.dstAlpha] = srcRow[4 * x + job.srcAlpha];
      }
    } else if (job.reverse) {
      for (int x = 0; x < job.width; ++x) {
        T* p = dstRow + 4 * x;
        const T* r = reversed + 4 * x;
        p[0] = r[3], p[1] = r[2], p[2] = r[1], p[3] = srcRow[4 * x + job.srcAlpha];
      }
    } else {
      for (int x = 0; x < job.width; ++x) {
        T* p = dstRow + 4 * x;
        std::memcpy(p, reversed + 4 * x, 4 * sizeof(T));
        p[job.dstAlpha] = srcRow[4 * x + job.srcAlpha];
      }
    }
  }
}

}  // namespace

void FastBlur8(const BlurJob8& job, const FilterInnerKernels& inner) { FastBlur(job, inner); }
void FastBlurF(const BlurJobF& job, const FilterInnerKernels& inner) { FastBlur(job, inner); }
