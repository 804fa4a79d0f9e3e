// Small generated frames for the effect tests, in any pixel format, with
// padded rows so that a kernel that ignores the stride shows up.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "library/core/LumaInterfaces.h"

struct TestFrame {
  TestFrame(int w, int h, int fmt, int bpp = 0) : width(w), height(h), format(fmt) {
    bytesPerPixel = bpp ? bpp : DefaultBytesPerPixel(fmt);
    stride = width * bytesPerPixel + 3 * bytesPerPixel + 4;  // padded rows
    bytes.assign(static_cast<size_t>(stride) * height, 0);
  }

  static int DefaultBytesPerPixel(int fmt) {
    switch (fmt) {
      case Bgra32f:
      case Argb32f:
        return 16;
      case Gray8:
        return 1;
      default:
        return 4;
    }
  }
  bool IsFloat() const { return format == Bgra32f || format == Argb32f || format == Gray32f; }
  int Channels() const { return (format == Gray8 || format == Gray32f) ? 1 : 4; }

  // Rows of the picture run top to bottom in memory unless bottomUp.
  FrameRecord Record() { return {bytes.data(), width, height, stride, bytesPerPixel, 0, 0, format, bottomUp}; }
  // The same pixels described from the last row with a negative stride.
  FrameRecord ReversedRecord() {
    return {bytes.data() + static_cast<size_t>(height - 1) * stride, width, height, -stride, bytesPerPixel, 0, 0,
            format, static_cast<uint8_t>(bottomUp ? 0 : 1)};
  }

  uint8_t* Pixel(int x, int y) { return bytes.data() + static_cast<size_t>(y) * stride + x * bytesPerPixel; }
  const uint8_t* Pixel(int x, int y) const {
    return bytes.data() + static_cast<size_t>(y) * stride + x * bytesPerPixel;
  }

  // A channel as a value in 0..255 (8-bit) or 0..1 (float).
  double Get(int x, int y, int c) const {
    if (!IsFloat()) return Pixel(x, y)[c];
    float v;
    std::memcpy(&v, Pixel(x, y) + 4 * c, 4);
    return v;
  }
  void Set(int x, int y, int c, double v) {
    if (!IsFloat()) {
      Pixel(x, y)[c] = static_cast<uint8_t>(v);
    } else {
      float f = static_cast<float>(v);
      std::memcpy(Pixel(x, y) + 4 * c, &f, 4);
    }
  }
  // Every channel of every pixel (8-bit values; floats get value / 255).
  void Fill(const std::vector<double>& pixel) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < Channels(); ++c) Set(x, y, c, IsFloat() ? pixel[c] / 255.0 : pixel[c]);
  }
  // Repeatable noise; floats are byte steps / 255.
  void Noise(uint32_t seed) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < Channels(); ++c) {
          seed = seed * 1664525u + 1013904223u;
          const int v = static_cast<int>(seed >> 24);
          Set(x, y, c, IsFloat() ? v / 255.0 : v);
        }
  }
  // Every byte, padding included, set to a marker.
  void Mark(uint8_t marker = 0xA5) { std::memset(bytes.data(), marker, bytes.size()); }

  // The picture with its rows stored in the opposite order and the flag
  // inverted: the same image, the other orientation.
  TestFrame Flipped() const {
    TestFrame out = *this;
    for (int y = 0; y < height; ++y)
      std::memcpy(out.Pixel(0, y), Pixel(0, height - 1 - y), static_cast<size_t>(width) * bytesPerPixel);
    out.bottomUp = bottomUp ? 0 : 1;
    return out;
  }

  // The bytes between each row's last pixel and the next row.
  bool PaddingIs(uint8_t marker) const {
    for (int y = 0; y < height; ++y)
      for (int i = width * bytesPerPixel; i < stride; ++i)
        if (bytes[static_cast<size_t>(y) * stride + i] != marker) return false;
    return true;
  }

  // Pixel bytes only (no padding) equal.
  bool SamePixels(const TestFrame& other) const {
    if (other.width != width || other.height != height || other.bytesPerPixel != bytesPerPixel) return false;
    for (int y = 0; y < height; ++y)
      if (std::memcmp(Pixel(0, y), other.Pixel(0, y), static_cast<size_t>(width) * bytesPerPixel) != 0) return false;
    return true;
  }

  int width, height, format, bytesPerPixel, stride;
  uint8_t bottomUp = 0;
  std::vector<uint8_t> bytes;
};

inline int AlphaOf(int format) { return (format == Argb8 || format == Argb32f) ? 0 : 3; }

inline RenderTiming ProgressiveTiming() {
  RenderTiming t{};
  t.size = 56;
  t.flags = 0x3F;
  t.frameRate = 25.0;
  t.scale = 1.0;
  t.fieldOrder = 3;
  return t;
}

inline RenderTiming FieldTiming(int16_t fieldOrder, bool orderValid = true) {
  RenderTiming t = ProgressiveTiming();
  t.fieldOrder = fieldOrder;
  if (!orderValid) t.flags &= ~0x20u;
  return t;
}
