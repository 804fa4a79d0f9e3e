#include "ResizeShiftOps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KernelFamily.h"
#include "PixelFacts.h"
#include "ResizeShiftKernels.h"

KernelFamily<ResizeShiftKernels> g_resizeShift LUMA_KERNEL_FAMILY_INIT{"resize_shift", {&kResizeShiftReference, nullptr, &kResizeShiftAvx2}};

namespace {

// The destination span [first, last) whose centres map inside [0, n) of
// the source, and where each of its members reads: its centre mapped back,
// moved to pixel-centre coordinates and kept on the source.
struct Span {
  int first = 0, last = 0;
  std::vector<int32_t> i0, i1, w8;  // 8-bit: on a grid of 1/128 pixel
  std::vector<int32_t> f0, f1;      // float: the position as it is
  std::vector<float> wf;
};

Span MapSpan(int dstSize, int srcSize, double factor, double shift) {
  Span span;
  // Centre X + 0.5 maps to (X + 0.5 - shift) / factor, inside when in
  // [0, srcSize); rising with X, so the inside pixels are one run.
  int first = dstSize, last = 0;
  for (int X = 0; X < dstSize; ++X) {
    const double x = (X + 0.5 - shift) / factor;
    if (x >= 0.0 && x < srcSize) {
      first = std::min(first, X);
      last = X + 1;
    }
  }
  if (first >= last) return span;
  span.first = first;
  span.last = last;
  const size_t n = static_cast<size_t>(last - first);
  span.i0.resize(n), span.i1.resize(n), span.w8.resize(n), span.f0.resize(n), span.f1.resize(n), span.wf.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const double x = (static_cast<double>(first) + static_cast<double>(k) + 0.5 - shift) / factor;
    const double v = std::clamp(x - 0.5, 0.0, static_cast<double>(srcSize - 1));
    const int q = static_cast<int>(std::floor(v * 128.0 + 0.5));
    span.i0[k] = q >> 7;
    span.w8[k] = q & 127;
    span.i1[k] = span.w8[k] ? span.i0[k] + 1 : span.i0[k];
    const int i = static_cast<int>(v);
    span.wf[k] = static_cast<float>(v - i);
    span.f0[k] = i;
    span.f1[k] = span.wf[k] > 0.0f ? i + 1 : i;
  }
  return span;
}

}  // namespace

bool ResizeWithShift(const CImageBuffer& src, CImageBuffer& dst, double xFactor, double yFactor, double xShift,
                     double yShift, uint32_t interpolation) {
  if (!src.data || !dst.data || src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1) return false;
  if (interpolation != kInterLinear) return false;
  if (!(std::isfinite(xFactor) && xFactor > 0.0 && std::isfinite(yFactor) && yFactor > 0.0)) return false;
  if (!std::isfinite(xShift) || !std::isfinite(yShift)) return false;
  // Grid positions are ints of 1/128 pixel.
  if (src.width > (1 << 23) || src.height > (1 << 23)) return false;

  bool isFloat;
  int channels;
  if (IsFourChannel8(src.format) && src.bytesPerPixel == 4) {
    isFloat = false, channels = 4;
  } else if (IsFourChannelFloat(src.format) && src.bytesPerPixel == 16) {
    isFloat = true, channels = 4;
  } else if (src.format == Gray32f && src.bytesPerPixel == 4) {
    isFloat = true, channels = 1;
  } else if (src.bytesPerPixel == 1) {
    isFloat = false, channels = 1;
  } else {
    return false;
  }
  if (dst.bytesPerPixel != src.bytesPerPixel) return false;

  const Span cols = MapSpan(dst.width, src.width, xFactor, xShift);
  const Span rows = MapSpan(dst.height, src.height, yFactor, yShift);
  if (cols.first >= cols.last || rows.first >= rows.last) return true;

  ResizeColumns c{};
  c.count = cols.last - cols.first;
  c.copies = true;
  for (int k = 0; k < c.count; ++k) {
    if (cols.w8[static_cast<size_t>(k)] != 0 || cols.i0[static_cast<size_t>(k)] != cols.i0[0] + k) c.copies = false;
  }
  const ResizeShiftKernels& kernels = g_resizeShift();
  for (int Y = rows.first; Y < rows.last; ++Y) {
    const size_t k = static_cast<size_t>(Y - rows.first);
    uint8_t* out = dst.data + static_cast<ptrdiff_t>(Y) * dst.stride + static_cast<ptrdiff_t>(cols.first) * dst.bytesPerPixel;
    if (isFloat) {
      c.x0 = cols.f0.data(), c.x1 = cols.f1.data(), c.weightF = cols.wf.data();
      const auto* r0 = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(rows.f0[k]) * src.stride);
      const auto* r1 = reinterpret_cast<const float*>(src.data + static_cast<ptrdiff_t>(rows.f1[k]) * src.stride);
      (channels == 4 ? kernels.row32fC4 : kernels.row32fC1)(r0, r1, rows.wf[k], c, reinterpret_cast<float*>(out));
    } else {
      c.x0 = cols.i0.data(), c.x1 = cols.i1.data(), c.weight8 = cols.w8.data();
      const uint8_t* r0 = src.data + static_cast<ptrdiff_t>(rows.i0[k]) * src.stride;
      const uint8_t* r1 = src.data + static_cast<ptrdiff_t>(rows.i1[k]) * src.stride;
      (channels == 4 ? kernels.row8C4 : kernels.row8C1)(r0, r1, rows.w8[k], c, out);
    }
  }
  return true;
}
