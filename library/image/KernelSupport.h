// Small helpers the image operations share: what layout an image has, its
// rows, the common area, and how kernel variants are described.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ImageBuffer.h"
#include "ImageLibrary.h"
#include "platform/CpuFeatures.h"

namespace kernels {

inline bool IsFloatFormat(int format) { return format == Bgra32f || format == Argb32f || format == Gray32f; }

// 8-bit four-channel image of either channel order.
inline bool IsByte4(const CImageBuffer& im) {
  return (im.format == Bgra8 || im.format == Argb8) && im.bytesPerPixel == 4;
}
// Float four-channel image of either channel order.
inline bool IsFloat4(const CImageBuffer& im) {
  return (im.format == Bgra32f || im.format == Argb32f) && im.bytesPerPixel == 16;
}
inline bool IsGray32f(const CImageBuffer& im) { return im.format == Gray32f && im.bytesPerPixel == 4; }

inline bool HasData(const CImageBuffer& im) { return im.data != nullptr; }

inline uint8_t* Row(const CImageBuffer& im, int y) { return im.data + static_cast<ptrdiff_t>(y) * im.stride; }
inline float* FloatRow(const CImageBuffer& im, int y) { return reinterpret_cast<float*>(Row(im, y)); }

struct Area {
  int width = 0;
  int height = 0;
  bool Empty() const { return width < 1 || height < 1; }
};

inline Area CommonArea(const CImageBuffer& a, const CImageBuffer& b) {
  return {std::min(a.width, b.width), std::min(a.height, b.height)};
}
inline Area CommonArea(const CImageBuffer& a, const CImageBuffer& b, const CImageBuffer& c) {
  return {std::min({a.width, b.width, c.width}), std::min({a.height, b.height, c.height})};
}

inline bool ValidChannel(int channel) { return channel >= 0 && channel <= 3; }

// 8-bit to float: the byte times the single-precision constant 1/255.
inline constexpr float kByteToFloat = 1.0f / 255.0f;
inline float ByteToFloat(uint8_t v) { return static_cast<float>(v) * kByteToFloat; }
// Float to 8-bit: clamped to [0, 1] (NaN counts as 0), times 255, plus 0.5,
// truncated.
inline uint8_t FloatToByte(float v) {
  v = v > 0.0f ? v : 0.0f;
  v = v < 1.0f ? v : 1.0f;
  return static_cast<uint8_t>(static_cast<int>(v * 255.0f + 0.5f));
}

// The integer approximation of p / 255 of the compositing arithmetic; equal
// to floor(p / 255) for every p below 65535.
inline uint32_t Div255Approx(uint32_t p) { return (p + 1 + (p >> 8)) >> 8; }

// Which kernel set fits a processor; the reference set always fits.
enum class KernelIsa { Scalar, Sse41, Avx2 };

inline bool IsaFits(KernelIsa isa, int path, const platform::CpuFeatures& features) {
  switch (isa) {
    case KernelIsa::Scalar:
      return true;
    case KernelIsa::Sse41:
      return path >= kPathSse41 && features.sse41;
    case KernelIsa::Avx2:
      return path >= kPathSse41 && features.sse41 && features.avx2;
  }
  return false;
}

}  // namespace kernels
