// The library's image: a rectangle of pixels that owns its memory or views
// someone else's, and the allocator that decides where memory comes from.
#pragma once

#include <algorithm>
#include <cstdint>

#include "library/core/LumaInterfaces.h"

class MemoryAllocator {
 public:
  // Asks `host` (may be null) for its allocator interface.
  explicit MemoryAllocator(IUnknown* host = nullptr);
  ~MemoryAllocator();
  MemoryAllocator(const MemoryAllocator&) = delete;
  MemoryAllocator& operator=(const MemoryAllocator&) = delete;

  // Rows padded to 32 bytes, start 32-byte aligned. False, nothing written,
  // for null outputs, sizes below 1, an unsupported bytes-per-pixel or a size
  // that does not fit 32 bits.
  bool AllocateImage(void** out, int width, int height, int bytesPerPixel, int* strideOut);

  IHostAllocator* hostAllocator = nullptr;
  // Set by the first allocation through this allocator that finds no
  // memory, so that a caller can tell running out of memory from its other
  // failures.
  bool outOfMemory = false;
};

// The allocator argument may be null: it then acts as one without a host.
bool AllocateImageMemory(MemoryAllocator* allocator, void** out, int width, int height, int bytesPerPixel,
                         int* strideOut);
void FreeImageMemory(MemoryAllocator* allocator, void* data);
bool AllocateMemory(MemoryAllocator* allocator, void** out, int size);
void FreeMemory(MemoryAllocator* allocator, void* data);

// The library's own aligned allocation (no host), for callers that never
// take a host allocator.
void* AlignedAlloc(int64_t bytes);
void AlignedFree(void* data);

class CImageBuffer {
 public:
  CImageBuffer() = default;
  ~CImageBuffer() { Release(); }
  CImageBuffer(const CImageBuffer&) = delete;
  CImageBuffer& operator=(const CImageBuffer&) = delete;

  void Release();
  bool Allocate(int width, int height, int bytesPerPixel, int format, bool bottomUp, MemoryAllocator* allocator);
  // A view; a negative stride is turned round (lowest row first, the stride
  // made positive and bottomUp inverted).
  bool Attach(void* data, int stride, int width, int height, int bytesPerPixel, int format, bool bottomUp);
  bool AttachFrame(const FrameRecord* record);
  void ToFrame(FrameRecord* out) const;
  // No bounds are checked.
  uint8_t* PixelAddress(int x, int y, int channel) const;

  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  int32_t stridePixels = 0;
  int32_t bytesPerPixel = 0;
  bool owned = false;
  bool bottomUp = false;
  int32_t format = 0;
  MemoryAllocator* allocator = nullptr;
};

// The rectangle from pixel (0, 0) that every image of an operation has: the
// smallest width and the smallest height.
struct ImageArea {
  int width = 0;
  int height = 0;
  bool Empty() const { return width < 1 || height < 1; }
};

inline ImageArea CommonArea(const CImageBuffer& a, const CImageBuffer& b) {
  return {std::min(a.width, b.width), std::min(a.height, b.height)};
}
inline ImageArea CommonArea(const CImageBuffer& a, const CImageBuffer& b, const CImageBuffer& c) {
  return {std::min({a.width, b.width, c.width}), std::min({a.height, b.height, c.height})};
}

// Writes `count` pixels of four floats (or `count` single floats) on each
// of `rows` rows, stepping `rowStepFloats` floats from row to row.
void FillFloatPixels(int rows, float* firstRow, const float* value, int rowStepFloats, int count, bool oneChannel);
