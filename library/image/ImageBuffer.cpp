#include "ImageBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uintptr_t kAlignment = 32;

bool SupportedBytesPerPixel(int bpp) { return bpp == 1 || bpp == 2 || bpp == 3 || bpp == 4 || bpp == 16; }

}  // namespace

void* AlignedAlloc(int64_t bytes) {
  if (bytes <= 0) return nullptr;
  // The heap block's own address is kept just before the aligned start.
  const int64_t extra = static_cast<int64_t>(kAlignment + sizeof(void*));
  if (bytes > std::numeric_limits<int64_t>::max() - extra) return nullptr;
  void* base = std::malloc(static_cast<size_t>(bytes + extra));
  if (!base) return nullptr;
  uintptr_t start = (reinterpret_cast<uintptr_t>(base) + sizeof(void*) + kAlignment - 1) & ~(kAlignment - 1);
  std::memcpy(reinterpret_cast<void*>(start - sizeof(void*)), &base, sizeof(void*));
  return reinterpret_cast<void*>(start);
}

void AlignedFree(void* data) {
  if (!data) return;
  void* base;
  std::memcpy(&base, static_cast<uint8_t*>(data) - sizeof(void*), sizeof(void*));
  std::free(base);
}

MemoryAllocator::MemoryAllocator(IUnknown* host) {
  if (host) {
    void* out = nullptr;
    if (host->QueryInterface(IID_IHostAllocator, &out) == S_OK && out) {
      hostAllocator = static_cast<IHostAllocator*>(out);
    }
  }
}

MemoryAllocator::~MemoryAllocator() {
  if (hostAllocator) hostAllocator->Release();
}

bool MemoryAllocator::AllocateImage(void** out, int width, int height, int bytesPerPixel, int* strideOut) {
  if (!out || !strideOut || width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
  *out = nullptr;
  if (hostAllocator) {
    hostAllocator->AllocImage(out, width, height, bytesPerPixel, strideOut);
    if (!*out) outOfMemory = true;
    return *out != nullptr;
  }
  if (!SupportedBytesPerPixel(bytesPerPixel)) return false;
  // Strides and offsets are 32-bit everywhere, so the whole image must be.
  int64_t stride = (static_cast<int64_t>(width) * bytesPerPixel + 31) & ~int64_t{31};
  int64_t total = stride * height;
  if (stride > std::numeric_limits<int32_t>::max() || total > std::numeric_limits<int32_t>::max()) {
    outOfMemory = true;
    return false;
  }
  void* block = AlignedAlloc(total);
  if (!block) {
    outOfMemory = true;
    return false;
  }
  *out = block;
  *strideOut = static_cast<int>(stride);
  return true;
}

bool AllocateImageMemory(MemoryAllocator* allocator, void** out, int width, int height, int bytesPerPixel,
                         int* strideOut) {
  if (allocator) return allocator->AllocateImage(out, width, height, bytesPerPixel, strideOut);
  MemoryAllocator plain;
  return plain.AllocateImage(out, width, height, bytesPerPixel, strideOut);
}

void FreeImageMemory(MemoryAllocator* allocator, void* data) {
  if (!data) return;
  if (allocator && allocator->hostAllocator) {
    allocator->hostAllocator->FreeImage(data);
  } else {
    AlignedFree(data);
  }
}

bool AllocateMemory(MemoryAllocator* allocator, void** out, int size) {
  if (!out || size <= 0) return false;
  *out = nullptr;
  if (allocator && allocator->hostAllocator) {
    allocator->hostAllocator->Alloc(out, size);
  } else {
    *out = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  }
  if (!*out && allocator) allocator->outOfMemory = true;
  return *out != nullptr;
}

void FreeMemory(MemoryAllocator* allocator, void* data) {
  if (!data) return;
  if (allocator && allocator->hostAllocator) {
    allocator->hostAllocator->Free(data);
  } else {
    delete[] static_cast<uint8_t*>(data);
  }
}

void CImageBuffer::Release() {
  if (owned && data) FreeImageMemory(allocator, data);
  data = nullptr;
  width = height = stride = stridePixels = bytesPerPixel = 0;
  owned = false;
  bottomUp = false;
  format = 0;
  allocator = nullptr;
}

bool CImageBuffer::Allocate(int w, int h, int bpp, int fmt, bool isBottomUp, MemoryAllocator* alloc) {
  Release();
  width = w;
  height = h;
  bytesPerPixel = bpp;
  allocator = alloc;
  owned = true;
  void* block = nullptr;
  int rowStride = 0;
  if (AllocateImageMemory(alloc, &block, w, h, bpp, &rowStride)) {
    data = static_cast<uint8_t*>(block);
    stride = rowStride;
  }
  stridePixels = bpp > 0 ? stride / bpp : 0;
  format = bpp == 1 ? Gray8 : fmt;
  bottomUp = isBottomUp;
  return data != nullptr;
}

bool CImageBuffer::Attach(void* d, int s, int w, int h, int bpp, int fmt, bool isBottomUp) {
  Release();
  auto* bytes = static_cast<uint8_t*>(d);
  if (s < 0) {
    if (bytes && h > 0) bytes += static_cast<intptr_t>(h - 1) * s;
    s = -s;
    isBottomUp = !isBottomUp;
  }
  data = bytes;
  stride = s;
  width = w;
  height = h;
  bytesPerPixel = bpp;
  format = fmt;
  bottomUp = isBottomUp;
  stridePixels = bpp > 0 ? s / bpp : 0;
  return true;
}

bool CImageBuffer::AttachFrame(const FrameRecord* record) {
  if (!record) return false;
  return Attach(record->data, record->stride, record->width, record->height, record->bytesPerPixel, record->format,
                record->bottomUp != 0);
}

void CImageBuffer::ToFrame(FrameRecord* out) const {
  if (!out) return;
  out->data = data;
  out->width = width;
  out->height = height;
  out->stride = stride;
  out->bytesPerPixel = bytesPerPixel;
  out->reserved1 = 0;
  out->reserved2 = 0;
  out->format = format;
  out->bottomUp = bottomUp ? 1 : 0;
}

uint8_t* CImageBuffer::PixelAddress(int x, int y, int channel) const {
  if (!data) return nullptr;
  return data + static_cast<intptr_t>(y) * stride + static_cast<intptr_t>(x) * bytesPerPixel + channel;
}

void FillFloatPixels(int rows, float* firstRow, const float* value, int rowStepFloats, int count, bool oneChannel) {
  if (rows < 1 || !firstRow || !value || count < 1) return;
  float* row = firstRow;
  for (int r = 0; r < rows; ++r, row += rowStepFloats) {
    if (oneChannel) {
      for (int i = 0; i < count; ++i) row[i] = value[0];
    } else {
      for (int i = 0; i < count; ++i) std::memcpy(row + 4 * i, value, 4 * sizeof(float));
    }
  }
}
