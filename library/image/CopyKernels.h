// Row kernels of the copy group: one table per instruction-set level. The
// reference table (CopyKernelsReference.cpp) reads like the operations'
// description; the SSE4.1 and AVX2 tables (CopyKernelsSse41.cpp,
// CopyKernelsAvx2.cpp) must match it byte for byte. Widths are pixels unless
// a kernel says it counts bytes or floats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KernelFamily.h"
#include "KernelSupport.h"

namespace kernels {

// Kernels that take `stream` write with streaming (cache-bypassing) stores
// when it is set and the instruction set has them: the operations set it for
// destinations too large to stay in the cache, where reading each line
// before overwriting it would only cost time. The bytes written are the same.
struct CopyKernels {
  // Orders the streaming stores before anything written after them; run
  // once when an operation's streaming kernels are done.
  void (*endStreaming)();

  // `count` bytes; the two ranges do not overlap.
  void (*copyBytes)(const uint8_t* src, uint8_t* dst, size_t count, bool stream);

  // Channel copies: 4 -> 1, 1 -> 4 and 4 -> 4 channels.
  void (*extractByte)(const uint8_t* src, uint8_t* dst, int width, int channel);
  void (*insertByte)(const uint8_t* src, uint8_t* dst, int width, int channel);
  void (*moveByte)(const uint8_t* src, uint8_t* dst, int width, int srcChannel, int dstChannel);
  void (*extractFloat)(const float* src, float* dst, int width, int channel);
  void (*insertFloat)(const float* src, float* dst, int width, int channel);
  void (*moveFloat)(const float* src, float* dst, int width, int srcChannel, int dstChannel);

  void (*setByte)(uint8_t* row, int width, int channel, uint8_t value);
  void (*setFloat)(float* row, int width, int channel, float value);

  // One channel of four, in place.
  void (*invertByteChannel)(uint8_t* row, int width, int channel);
  void (*invertFloatChannel)(float* row, int width, int channel);
  // `count` bytes or floats; src may equal dst.
  void (*invertBytes)(const uint8_t* src, uint8_t* dst, int count, bool stream);
  void (*invertFloats)(const float* src, float* dst, int count);

  // Four-byte pixels, each the bytes of `pixel` in memory order.
  // Plain stores: a filled frame fits the cache, where it is read next.
  void (*fill4)(uint8_t* row, int width, uint32_t pixel);

  // Channel c = channel 3 - c; src may equal dst.
  void (*reverseByte)(const uint8_t* src, uint8_t* dst, int width);
  void (*reverseFloat)(const float* src, float* dst, int width);
  // New channel c = old channel order[c], each order[c] in 0..3.
  void (*swapByte)(uint8_t* row, int width, const int order[4]);

  // f(b) and byte(f) on four channels, optionally reversing their order.
  void (*byteToFloat)(const uint8_t* src, float* dst, int width, bool stream);
  void (*byteToFloatReversed)(const uint8_t* src, float* dst, int width, bool stream);
  void (*floatToByte)(const float* src, uint8_t* dst, int width, bool stream);
  void (*floatToByteReversed)(const float* src, uint8_t* dst, int width, bool stream);

  void (*bgraToRgb)(const uint8_t* src, uint8_t* dst, int width, bool stream);
  void (*rgbToBgra)(const uint8_t* src, uint8_t* dst, int width, uint8_t alpha);

  // `count` floats clamped to [0, 1]; NaN stays NaN.
  void (*clampFloats)(float* row, int count);
};

// Destinations of at least this many bytes are written with streaming
// stores: half the last-level cache, so that a copy whose source and
// destination both fit leaves the destination in the cache for whoever reads
// it next. The cache size is read once; 4 MiB where it cannot be read.
size_t StreamingThresholdBytes();
inline constexpr size_t kFallbackStreamingBytes = size_t{4} << 20;
constexpr size_t StreamingThresholdFor(size_t lastLevelCacheBytes) {
  return lastLevelCacheBytes ? lastLevelCacheBytes / 2 : kFallbackStreamingBytes;
}

// Another threshold for a scope, for tests and benchmarks; not for use while
// other threads render.
class ScopedStreamingThreshold {
 public:
  explicit ScopedStreamingThreshold(size_t bytes);
  ~ScopedStreamingThreshold();
  ScopedStreamingThreshold(const ScopedStreamingThreshold&) = delete;
  ScopedStreamingThreshold& operator=(const ScopedStreamingThreshold&) = delete;

 private:
  size_t saved_;
};

// Runs the table's endStreaming at the end of a scope that streamed.
class StreamingScope {
 public:
  StreamingScope(const CopyKernels& k, bool stream) : k_(k), stream_(stream) {}
  ~StreamingScope() {
    if (stream_) k_.endStreaming();
  }
  StreamingScope(const StreamingScope&) = delete;
  StreamingScope& operator=(const StreamingScope&) = delete;

 private:
  const CopyKernels& k_;
  bool stream_;
};

extern const CopyKernels kCopyReference;
extern const CopyKernels kCopySse41;
extern const CopyKernels kCopyAvx2;

// The family the copy operations call through (CopyOps.cpp).
extern KernelFamily<CopyKernels> g_copy;

}  // namespace kernels
