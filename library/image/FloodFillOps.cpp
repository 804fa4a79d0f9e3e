#include "FloodFillOps.h"

#include <cstring>

#include "FloodFillKernels.h"
#include "KernelFamily.h"

KernelFamily<FloodFillKernels> g_floodFill LUMA_KERNEL_FAMILY_INIT{"flood fill",
                                                                   {&kFloodFillReference, nullptr, nullptr}};

namespace {

// The span stack in blocks of the library's aligned memory, doubled as
// needed; `owner` holds the current block so that it is freed after.
struct SpanStack {
  FloodSpan* block = nullptr;
  ~SpanStack() { AlignedFree(block); }

  static FloodSpan* Grow(void* owner, FloodSpan* old, size_t count, size_t* capacity) {
    auto* self = static_cast<SpanStack*>(owner);
    const size_t wanted = *capacity ? *capacity * 2 : 1024;
    auto* grown = static_cast<FloodSpan*>(AlignedAlloc(static_cast<int64_t>(wanted * sizeof(FloodSpan))));
    if (!grown) return nullptr;
    if (count) std::memcpy(grown, old, count * sizeof(FloodSpan));
    AlignedFree(self->block);
    self->block = grown;
    *capacity = wanted;
    return grown;
  }
};

bool Inside(const CImageBuffer& image, int x, int y) {
  return image.data && image.width > 0 && image.height > 0 && x >= 0 && y >= 0 && x < image.width && y < image.height;
}

}  // namespace

bool FloodFill4(CImageBuffer& image, int x, int y, uint8_t value) {
  if (!Inside(image, x, y) || image.bytesPerPixel != 1) return false;
  uint8_t* seed = image.data + static_cast<ptrdiff_t>(y) * image.stride + x;
  if (*seed == value) return true;
  SpanStack stack;
  const FloodJob8 job{image.data, image.stride, image.width, image.height, x, y, value, &stack, SpanStack::Grow};
  return g_floodFill().fill8(job);
}

bool FloodFill4(CImageBuffer& image, int x, int y, float value) {
  if (!Inside(image, x, y) || image.format != Gray32f || image.bytesPerPixel != 4) return false;
  float* seed = reinterpret_cast<float*>(image.data + static_cast<ptrdiff_t>(y) * image.stride) + x;
  // A value equal to the seed's (0 and -0 alike) would match the filled
  // pixels again; it changes nothing.
  if (*seed == value) return true;
  SpanStack stack;
  const FloodJobF job{reinterpret_cast<float*>(image.data),
                      image.stride,
                      image.width,
                      image.height,
                      x,
                      y,
                      value,
                      &stack,
                      SpanStack::Grow};
  return g_floodFill().fillF(job);
}
