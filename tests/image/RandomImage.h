// Test images with their own storage: random or marked pixels, padding after
// every row and guard bytes around the block, so that a test sees any byte
// an operation writes outside its image. A view may be made with a negative
// stride, the way a bottom-up frame arrives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/image/ImageBuffer.h"

namespace testimage {

inline constexpr uint8_t kMarker = 0xA5;

// Index of the first byte where two results differ, -1 when they are equal
// (a short failure message instead of two whole blocks).
inline long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

class TestImage {
 public:
  TestImage(int width, int height, int bytesPerPixel, int format, bool negativeStride = false, int rowPadding = -1)
      : width_(width), height_(height), bpp_(bytesPerPixel), format_(format) {
    // Three pixels of padding unless told otherwise.
    if (rowPadding < 0) rowPadding = 3 * bytesPerPixel;
    stride_ = width * bytesPerPixel + rowPadding;
    const size_t rows = height > 0 ? static_cast<size_t>(height) : 0;
    storage_.assign(kGuard * 2 + rows * static_cast<size_t>(stride_), kMarker);
    uint8_t* first = storage_.data() + kGuard;
    if (negativeStride) {
      view.Attach(first + (rows ? rows - 1 : 0) * stride_, -stride_, width, height, bytesPerPixel, format, false);
    } else {
      view.Attach(first, stride_, width, height, bytesPerPixel, format, false);
    }
  }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  // Random bytes, or for float images random floats in [-0.25, 1.25] (so
  // that clamps have work); padding and guards keep the marker.
  void FillRandom(uint32_t seed) {
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return state;
    };
    const bool isFloat = format_ == Bgra32f || format_ == Argb32f || format_ == Gray32f;
    for (int y = 0; y < height_; ++y) {
      uint8_t* row = view.data + static_cast<ptrdiff_t>(y) * view.stride;
      const int bytes = width_ * bpp_;
      if (isFloat && bytes % 4 == 0) {
        for (int i = 0; i < bytes / 4; ++i) {
          float v = static_cast<float>(next() % 24001) / 16000.0f - 0.25f;
          std::memcpy(row + 4 * i, &v, 4);
        }
      } else {
        for (int i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(next() >> 24);
      }
    }
  }

  // Every pixel the same bytes.
  void FillPixel(const void* pixel) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) std::memcpy(Pixel(x, y), pixel, static_cast<size_t>(bpp_));
    }
  }

  uint8_t* Pixel(int x, int y) const {
    return view.data + static_cast<ptrdiff_t>(y) * view.stride + static_cast<ptrdiff_t>(x) * bpp_;
  }
  float* FloatPixel(int x, int y) const { return reinterpret_cast<float*>(Pixel(x, y)); }

  // True when no byte outside the pixels (row padding, guards) was touched.
  bool OutsideUntouched() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (storage_[i] != kMarker || storage_[storage_.size() - 1 - i] != kMarker) return false;
    }
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = view.data + static_cast<ptrdiff_t>(y) * view.stride;
      for (int i = width_ * bpp_; i < stride_; ++i) {
        if (row[i] != kMarker) return false;
      }
    }
    return true;
  }

  // The whole block, pixels, padding and guards, for exact comparisons.
  const std::vector<uint8_t>& Bytes() const { return storage_; }
  void SetBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.size() == storage_.size()) std::memcpy(storage_.data(), bytes.data(), bytes.size());
  }
  int Stride() const { return stride_; }

  CImageBuffer view;

 private:
  static constexpr size_t kGuard = 64;
  int width_, height_, bpp_, format_;
  int stride_ = 0;
  std::vector<uint8_t> storage_;
};

}  // namespace testimage
