// Small generated images for the filter and colour operation tests: owned
// storage with a marker in every row's padding, viewed through a
// CImageBuffer (optionally attached with a negative stride).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "library/image/ImageBuffer.h"

namespace opstest {

inline constexpr uint8_t kMarker = 0xA5;

class TestImage {
 public:
  TestImage(int width, int height, int bytesPerPixel, int format, bool negativeStride = false, int padBytes = 12)
      : width_(width), height_(height), bpp_(bytesPerPixel), rowBytes_(width * bytesPerPixel + padBytes) {
    // Rows of whole floats so that float views stay aligned.
    rowBytes_ = (rowBytes_ + 15) / 16 * 16;
    storage_.assign(static_cast<size_t>(rowBytes_) * (height > 0 ? height : 1) + 16, kMarker);
    uint8_t* base = Base();
    if (negativeStride && height > 0) {
      image.Attach(base + static_cast<size_t>(height - 1) * rowBytes_, -rowBytes_, width, height, bytesPerPixel, format,
                   true);
    } else {
      image.Attach(base, rowBytes_, width, height, bytesPerPixel, format, false);
    }
  }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  uint8_t* At(int x, int y) { return image.data + static_cast<size_t>(y) * image.stride + x * bpp_; }
  float* AtF(int x, int y) { return reinterpret_cast<float*>(At(x, y)); }

  void Fill(std::initializer_list<uint8_t> pixel) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) std::memcpy(At(x, y), pixel.begin(), pixel.size());
  }
  void FillF(std::initializer_list<float> pixel) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) std::memcpy(At(x, y), pixel.begin(), pixel.size() * sizeof(float));
  }
  // Noise bytes over the pixels (the padding keeps its marker).
  void FillRandom(uint32_t seed) {
    for (int y = 0; y < height_; ++y)
      for (int i = 0; i < width_ * bpp_; ++i) At(0, y)[i] = static_cast<uint8_t>(Next(seed) >> 24);
  }
  // Floats in [lo, hi] over the pixels.
  void FillRandomFloat(uint32_t seed, float lo = 0.0f, float hi = 1.0f) {
    for (int y = 0; y < height_; ++y) {
      float* row = AtF(0, y);
      for (int i = 0; i < width_ * bpp_ / 4; ++i)
        row[i] = lo + (hi - lo) * static_cast<float>(Next(seed) >> 8) / 16777215.0f;
    }
  }
  // Every byte of the storage, padding included.
  const std::vector<uint8_t>& Bytes() const { return storage_; }
  bool PaddingIntact() const {
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = Base() + static_cast<size_t>(y) * rowBytes_;
      for (int i = width_ * bpp_; i < rowBytes_; ++i)
        if (row[i] != kMarker) return false;
    }
    return true;
  }

  CImageBuffer image;

 private:
  static uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
  }
  uint8_t* Base() {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage_.data()) + 15) & ~uintptr_t{15});
  }
  const uint8_t* Base() const {
    return reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(storage_.data()) + 15) & ~uintptr_t{15});
  }

  int width_, height_, bpp_, rowBytes_;
  std::vector<uint8_t> storage_;
};

// A host whose allocator refuses every request.
class RefusingAllocator final : public IHostAllocator {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  bool Alloc(void** out, int) override {
    *out = nullptr;
    return false;
  }
  void Free(void*) override {}
  bool AllocImage(void** out, int, int, int, int*) override {
    *out = nullptr;
    return false;
  }
  void FreeImage(void*) override {}
};
class RefusingHost final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IHostAllocator ? static_cast<IHostAllocator*>(&allocator) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  RefusingAllocator allocator;
};

}  // namespace opstest
