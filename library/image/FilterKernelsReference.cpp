// The reference filter kernels: each output value computed on its own, the
// way the operations describe it. Slow, plain and the measure of the
// faster tables.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "FilterKernels.h"
#include "ImageBuffer.h"
#include "PixelFacts.h"

namespace {

// The exact integer rule of a filter's 8-bit result.
uint8_t RoundSum8(int64_t sum, int64_t divisor, Rounding rounding) {
  if (rounding == Rounding::Truncate) return ClampByte(divisor == 0 ? sum : sum / divisor);
  if (divisor == 1) return ClampByte(sum);
  if (divisor < 0) sum = -sum, divisor = -divisor;
  int64_t q = sum / divisor, r = sum % divisor;
  if (r < 0) q -= 1, r += divisor;
  if (2 * r > divisor || (2 * r == divisor && (q & 1) != 0)) q += 1;
  return ClampByte(q);
}

// Nearest integer, ties to even, of a value saturated to 0..255 (NaN 0).
uint8_t RoundFloatToByte(float v) { return static_cast<uint8_t>(std::nearbyint(ClampFloat(v, 0.0f, 255.0f))); }

template <typename T>
const T* At(const T* base, intptr_t stride, int y) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) + y * stride);
}
template <typename T>
T* At(T* base, intptr_t stride, int y) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) + y * stride);
}

// ---- cubic resize ----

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
          const T* row = reinterpret_cast<const T*>(job.src + ty[r] * job.srcStride);
          float h = 0.0f;
          for (int k = 0; k < 4; ++k) {
            const float p = static_cast<float>(row[static_cast<intptr_t>(tx[k]) * ch + c]);
            h = k == 0 ? wx[0] * p : h + wx[k] * p;
          }
          across[r] = h;
        }
        const float v = ((wy[0] * across[0] + wy[1] * across[1]) + wy[2] * across[2]) + wy[3] * across[3];
        if constexpr (std::is_same_v<T, float>) {
          out[dx * ch + c] = v;
        } else {
          out[dx * ch + c] = RoundFloatToByte(v);
        }
      }
    }
  }
}

void Resize(const ResizeJob& job) {
  if (job.isFloat) {
    ResizeDirect<float>(job);
  } else {
    ResizeDirect<uint8_t>(job);
  }
}

// ---- line filters ----

template <typename T, typename K>
void LinesReference(const LineJob<T, K>& job) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  const int ch = job.channels;
  for (int l = 0; l < job.lines; ++l) {
    T* out = At(job.dst, job.dstStride, l);
    for (int p = 0; p < job.pixels; ++p) {
      for (int c = 0; c < ch; ++c) {
        const int v = p * ch + c;
        if (ch == 4 && c == job.alphaChannel) {
          if (job.alphaSrc) out[v] = At(job.alphaSrc, job.alphaStride, l)[v];
          continue;
        }
        using Acc = std::conditional_t<kFloat, float, int64_t>;
        Acc sum = 0;
        for (int i = 0; i < job.n; ++i) {
          const T* in =
              job.vertical ? At(job.src, job.srcStride, l + i) + v : At(job.src, job.srcStride, l) + v + i * ch;
          const Acc term = static_cast<Acc>(job.c[i]) * static_cast<Acc>(*in);
          sum = i == 0 ? term : sum + term;
        }
        if constexpr (kFloat) {
          out[v] = sum;
        } else {
          out[v] = RoundSum8(sum, job.divisor, job.rounding);
        }
      }
    }
  }
}

void Lines8(const LineJob8& job) { LinesReference(job); }
void LinesF(const LineJobF& job) { LinesReference(job); }

// ---- blur ----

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

template <typename T, typename K>
void BlurReference(const BlurJob<T, K>& job) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  using Acc = std::conditional_t<kFloat, float, int64_t>;
  const int ch = job.channels;
  auto finish = [&](Acc sum, int divisor) -> T {
    if constexpr (kFloat) {
      return sum;
    } else {
      return RoundSum8(sum, divisor, job.rounding);
    }
  };
  // The vertical pass, columns lx..hx and rows ly..hy.
  const int workWidth = job.hx - job.lx + 1;
  const intptr_t workStride = static_cast<intptr_t>(workWidth) * ch;
  WorkBlock block(static_cast<int64_t>(workStride) * (job.hy - job.ly + 1) * static_cast<int64_t>(sizeof(T)));
  if (!block.get()) return;
  T* work = static_cast<T*>(block.get());
  for (int y = job.ly; y <= job.hy; ++y) {
    T* out = work + (y - job.ly) * workStride;
    for (int x = job.lx; x <= job.hx; ++x) {
      for (int c = 0; c < ch; ++c) {
        Acc sum = 0;
        for (int i = 0; i < job.ny; ++i) {
          const int sy = std::clamp(y + job.by - job.ny + 1 + i, job.ly, job.hy);
          const Acc term = static_cast<Acc>(job.cy[i]) * static_cast<Acc>(At(job.src, job.srcStride, sy)[x * ch + c]);
          sum = i == 0 ? term : sum + term;
        }
        out[(x - job.lx) * ch + c] = finish(sum, job.divisorY);
      }
    }
  }
  for (int y = 0; y < job.height; ++y) {
    const T* row = work + (std::clamp(y, job.ly, job.hy) - job.ly) * workStride;
    const T* src = At(job.src, job.srcStride, y);
    T* dst = At(job.dst, job.dstStride, y);
    for (int x = 0; x < job.width; ++x) {
      T r[4];
      for (int c = 0; c < ch; ++c) {
        Acc sum = 0;
        for (int i = 0; i < job.nx; ++i) {
          const int sx = std::clamp(x + job.bx - job.nx + 1 + i, job.lx, job.hx) - job.lx;
          const Acc term = static_cast<Acc>(job.cx[i]) * static_cast<Acc>(row[sx * ch + c]);
          sum = i == 0 ? term : sum + term;
        }
        r[c] = finish(sum, job.divisorX);
      }
      T* p = dst + x * ch;
      if (ch == 1) {
        p[0] = r[0];
        continue;
      }
      const T alpha = src[x * 4 + job.srcAlpha];
      if (job.reverse) {
        p[0] = r[3], p[1] = r[2], p[2] = r[1], p[3] = alpha;
      } else {
        for (int c = 0; c < 4; ++c) p[c] = r[c];
        p[job.dstAlpha] = alpha;
      }
    }
  }
}

void Blur8(const BlurJob8& job) { BlurReference(job); }
void BlurF(const BlurJobF& job) { BlurReference(job); }

// ---- 3 x 3 ----

template <typename T>
void Filter3x3Reference(const Filter3x3Job<T>& job) {
  const int ch = job.channels;
  for (int y = 0; y < job.height; ++y) {
    T* out = At(job.dst, job.dstStride, y);
    for (int x = 0; x < job.width; ++x) {
      for (int c = 0; c < ch; ++c) {
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j) {
          for (int i = 0; i < 3; ++i) {
            const float term =
                job.k[3 * j + i] * static_cast<float>(At(job.src, job.srcStride, y + 2 - j)[(x + 2 - i) * ch + c]);
            sum = (i == 0 && j == 0) ? term : sum + term;
          }
        }
        if constexpr (std::is_same_v<T, float>) {
          out[x * ch + c] = sum;
        } else {
          out[x * ch + c] = sum >= 255.0f ? 255 : (sum > 0.5f ? static_cast<uint8_t>(static_cast<int>(sum + 0.5f)) : 0);
        }
      }
    }
  }
}

void Filter3x3_8(const Filter3x3Job<uint8_t>& job) { Filter3x3Reference(job); }
void Filter3x3F(const Filter3x3Job<float>& job) { Filter3x3Reference(job); }

template <typename T>
void Filter3x3EdgesReference(const Filter3x3EdgeJob<T>& job) {
  const int ch = job.channels;
  for (int y = 0; y < job.height; ++y) {
    T* out = At(job.dst, job.dstStride, y);
    for (int x = 0; x < job.width; ++x) {
      for (int c = 0; c < ch; ++c) {
        if (c == job.alpha) {
          out[x * ch + c] = At(job.src, job.srcStride, y)[x * ch + c];
          continue;
        }
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j) {
          const T* row = At(job.src, job.srcStride, std::clamp(y + 1 - j, 0, job.height - 1));
          for (int i = 0; i < 3; ++i) {
            const float term =
                job.k[3 * j + i] * static_cast<float>(row[std::clamp(x + 1 - i, 0, job.width - 1) * ch + c]);
            sum = (i == 0 && j == 0) ? term : sum + term;
          }
        }
        if constexpr (std::is_same_v<T, float>) {
          out[x * ch + c] = sum;
        } else {
          out[x * ch + c] = sum >= 255.0f ? 255 : (sum > 0.5f ? static_cast<uint8_t>(static_cast<int>(sum + 0.5f)) : 0);
        }
      }
    }
  }
}

void Filter3x3Edges8(const Filter3x3EdgeJob<uint8_t>& job) { Filter3x3EdgesReference(job); }
void Filter3x3EdgesF(const Filter3x3EdgeJob<float>& job) { Filter3x3EdgesReference(job); }

// ---- unsharp mix ----

// keep[s] - lift[b] with keep[i] = i + lift[i].
void Unsharp8(const UnsharpRow8& row) {
  for (int i = 0; i < row.count; ++i) {
    const int s = row.s[i], b = row.b[i];
    row.out[i] = i % 4 == row.alpha ? row.s[i] : ClampByte(s + row.lift[s] - row.lift[b]);
  }
}

}  // namespace

extern const FilterKernels kFilterReference = {Resize,      Lines8,     LinesF,          Blur8,           BlurF,
                                               Filter3x3_8, Filter3x3F, Filter3x3Edges8, Filter3x3EdgesF, Unsharp8};
