// Reference kernels of the copy group: one pixel at a time, as the
// operations describe them.
#include <cstring>

#include "CopyKernels.h"

namespace kernels {
namespace {

void EndStreaming() {}

void CopyBytes(const uint8_t* src, uint8_t* dst, size_t count, bool) { std::memcpy(dst, src, count); }

void ExtractByte(const uint8_t* src, uint8_t* dst, int width, int channel) {
  for (int x = 0; x < width; ++x) dst[x] = src[4 * x + channel];
}

void InsertByte(const uint8_t* src, uint8_t* dst, int width, int channel) {
  for (int x = 0; x < width; ++x) dst[4 * x + channel] = src[x];
}

void MoveByte(const uint8_t* src, uint8_t* dst, int width, int srcChannel, int dstChannel) {
  for (int x = 0; x < width; ++x) dst[4 * x + dstChannel] = src[4 * x + srcChannel];
}

void ExtractFloat(const float* src, float* dst, int width, int channel) {
  for (int x = 0; x < width; ++x) dst[x] = src[4 * x + channel];
}

void InsertFloat(const float* src, float* dst, int width, int channel) {
  for (int x = 0; x < width; ++x) dst[4 * x + channel] = src[x];
}

void MoveFloat(const float* src, float* dst, int width, int srcChannel, int dstChannel) {
  for (int x = 0; x < width; ++x) dst[4 * x + dstChannel] = src[4 * x + srcChannel];
}

void SetByte(uint8_t* row, int width, int channel, uint8_t value) {
  for (int x = 0; x < width; ++x) row[4 * x + channel] = value;
}

void SetFloat(float* row, int width, int channel, float value) {
  for (int x = 0; x < width; ++x) row[4 * x + channel] = value;
}

void InvertByteChannel(uint8_t* row, int width, int channel) {
  for (int x = 0; x < width; ++x) row[4 * x + channel] = static_cast<uint8_t>(255 - row[4 * x + channel]);
}

void InvertFloatChannel(float* row, int width, int channel) {
  for (int x = 0; x < width; ++x) row[4 * x + channel] = 1.0f - row[4 * x + channel];
}

void InvertBytes(const uint8_t* src, uint8_t* dst, int count, bool) {
  for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(255 - src[i]);
}

void InvertFloats(const float* src, float* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = 1.0f - src[i];
}

void Fill4(uint8_t* row, int width, uint32_t pixel) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) row[4 * x + c] = static_cast<uint8_t>(pixel >> (8 * c));
  }
}

void ReverseByte(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    uint8_t p[4] = {src[4 * x], src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]};
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = p[3 - c];
  }
}

void ReverseFloat(const float* src, float* dst, int width) {
  for (int x = 0; x < width; ++x) {
    float p[4] = {src[4 * x], src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]};
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = p[3 - c];
  }
}

void SwapByte(uint8_t* row, int width, const int order[4]) {
  for (int x = 0; x < width; ++x) {
    uint8_t old[4] = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    for (int c = 0; c < 4; ++c) row[4 * x + c] = old[order[c]];
  }
}

void ByteToFloat4(const uint8_t* src, float* dst, int width, bool) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = ByteToFloat(src[4 * x + c]);
  }
}

void ByteToFloat4Reversed(const uint8_t* src, float* dst, int width, bool) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = ByteToFloat(src[4 * x + 3 - c]);
  }
}

void FloatToByte4(const float* src, uint8_t* dst, int width, bool) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = FloatToByte(src[4 * x + c]);
  }
}

void FloatToByte4Reversed(const float* src, uint8_t* dst, int width, bool) {
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) dst[4 * x + c] = FloatToByte(src[4 * x + 3 - c]);
  }
}

void BgraToRgb(const uint8_t* src, uint8_t* dst, int width, bool) {
  for (int x = 0; x < width; ++x) {
    dst[3 * x] = src[4 * x + 2];
    dst[3 * x + 1] = src[4 * x + 1];
    dst[3 * x + 2] = src[4 * x];
  }
}

void RgbToBgra(const uint8_t* src, uint8_t* dst, int width, uint8_t alpha) {
  for (int x = 0; x < width; ++x) {
    dst[4 * x] = src[3 * x + 2];
    dst[4 * x + 1] = src[3 * x + 1];
    dst[4 * x + 2] = src[3 * x];
    dst[4 * x + 3] = alpha;
  }
}

// NaN stays NaN (ClampFloat would make it 0).
void ClampFloats(float* row, int count) {
  for (int i = 0; i < count; ++i) {
    float v = row[i];
    if (v < 0.0f) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    row[i] = v;
  }
}

}  // namespace

constinit const CopyKernels kCopyReference = {
    .endStreaming = EndStreaming,
    .copyBytes = CopyBytes,
    .extractByte = ExtractByte,
    .insertByte = InsertByte,
    .moveByte = MoveByte,
    .extractFloat = ExtractFloat,
    .insertFloat = InsertFloat,
    .moveFloat = MoveFloat,
    .setByte = SetByte,
    .setFloat = SetFloat,
    .invertByteChannel = InvertByteChannel,
    .invertFloatChannel = InvertFloatChannel,
    .invertBytes = InvertBytes,
    .invertFloats = InvertFloats,
    .fill4 = Fill4,
    .reverseByte = ReverseByte,
    .reverseFloat = ReverseFloat,
    .swapByte = SwapByte,
    .byteToFloat = ByteToFloat4,
    .byteToFloatReversed = ByteToFloat4Reversed,
    .floatToByte = FloatToByte4,
    .floatToByteReversed = FloatToByte4Reversed,
    .bgraToRgb = BgraToRgb,
    .rgbToBgra = RgbToBgra,
    .clampFloats = ClampFloats,
};

}  // namespace kernels
