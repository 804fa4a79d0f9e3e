#include "CopyOps.h"

#include <atomic>
#include <cstring>

#include "CopyKernels.h"
#include "platform/CpuFeatures.h"

namespace kernels {

KernelFamily<CopyKernels> g_copy LUMA_KERNEL_FAMILY_INIT{"copy", {&kCopyReference, &kCopySse41, &kCopyAvx2}};

namespace {
// Read on first use, which InitImageLibrary makes happen at load.
std::atomic<size_t>& StreamingThresholdSlot() {
  static std::atomic<size_t> slot{StreamingThresholdFor(platform::LastLevelCacheBytes())};
  return slot;
}
}  // namespace

size_t StreamingThresholdBytes() { return StreamingThresholdSlot().load(std::memory_order_relaxed); }

ScopedStreamingThreshold::ScopedStreamingThreshold(size_t bytes) : saved_(StreamingThresholdBytes()) {
  StreamingThresholdSlot().store(bytes, std::memory_order_relaxed);
}
ScopedStreamingThreshold::~ScopedStreamingThreshold() {
  StreamingThresholdSlot().store(saved_, std::memory_order_relaxed);
}

}  // namespace kernels

using namespace kernels;

namespace {

// What a single-channel operation sees in an image of a given depth.
enum class Channels { None, One, Four };

// The 8-bit view of an image: four channels for Bgra8/Argb8 of 4 bytes, one
// for any image of 1 byte per pixel; any other 4-byte image of a non-float
// format counts as four channels when `anyFourByte` is set.
Channels ByteChannels(const CImageBuffer& im, bool anyFourByte) {
  if (im.bytesPerPixel == 1) return Channels::One;
  if (IsByte4(im)) return Channels::Four;
  if (anyFourByte && im.bytesPerPixel == 4 && !IsFloatFormat(im.format)) return Channels::Four;
  return Channels::None;
}

Channels FloatChannels(const CImageBuffer& im) {
  if (IsFloat4(im)) return Channels::Four;
  if (IsGray32f(im)) return Channels::One;
  return Channels::None;
}

bool Overlap(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes) {
  return a < b + bBytes && b < a + aBytes;
}

bool WantStreaming(Area area, int bytesPerPixel) {
  return static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * static_cast<size_t>(bytesPerPixel) >=
         StreamingThresholdBytes();
}

// Rows copied one after the other. Inside one image the rows may overlap: a
// copy that moves rows down then runs bottom-up so that no source row is
// overwritten before it is read.
void CopyRows(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride, int rows, size_t bytes,
              bool stream) {
  const size_t srcSpan = static_cast<size_t>(rows - 1) * srcStride + bytes;
  const size_t dstSpan = static_cast<size_t>(rows - 1) * dstStride + bytes;
  if (Overlap(src, srcSpan, dst, dstSpan)) {
    if (dst > src) {
      for (int y = rows - 1; y >= 0; --y) std::memmove(dst + y * dstStride, src + y * srcStride, bytes);
    } else {
      for (int y = 0; y < rows; ++y) std::memmove(dst + y * dstStride, src + y * srcStride, bytes);
    }
    return;
  }
  const CopyKernels& k = g_copy();
  StreamingScope streaming(k, stream);
  for (int y = 0; y < rows; ++y) k.copyBytes(src + y * srcStride, dst + y * dstStride, bytes, stream);
}

// Writes `count` pixels of `bpp` bytes, each a copy of `pixel`.
void ReplicatePixel(uint8_t* dst, const uint8_t* pixel, int count, int bpp) {
  if (count < 1) return;
  switch (bpp) {
    case 1:
      std::memset(dst, *pixel, static_cast<size_t>(count));
      break;
    case 4: {
      uint32_t word;
      std::memcpy(&word, pixel, 4);
      // Byte order of the word is memory order on the little-endian targets.
      g_copy().fill4(dst, count, word);
      break;
    }
    case 16: {
      float value[4];
      std::memcpy(value, pixel, 16);
      FillFloatPixels(1, reinterpret_cast<float*>(dst), value, 0, count, false);
      break;
    }
    default:
      for (int i = 0; i < count; ++i)
        std::memcpy(dst + static_cast<ptrdiff_t>(i) * bpp, pixel, static_cast<size_t>(bpp));
  }
}

}  // namespace

// Copies --------------------------------------------------------------------

bool CopyImage(const CImageBuffer& src, CImageBuffer& dst) {
  if (!HasData(src) || !HasData(dst)) return false;
  int bytes = 0;
  if (IsFloat4(src)) {
    bytes = 16;
  } else if (IsByte4(src) || IsGray32f(src)) {
    bytes = 4;
  } else if (src.bytesPerPixel == 1 && !IsFloatFormat(src.format) && dst.bytesPerPixel == 1) {
    bytes = 1;
  }
  // A destination of another pixel size would be overrun or left half done.
  if (bytes == 0 || dst.bytesPerPixel != bytes) return false;
  Area area = CommonArea(src, dst);
  if (area.Empty()) return false;
  const size_t rowBytes = static_cast<size_t>(area.width) * bytes;
  const bool stream = WantStreaming(area, bytes);
  // Rows without gaps between them go as one block.
  if (static_cast<size_t>(src.stride) == rowBytes && static_cast<size_t>(dst.stride) == rowBytes) {
    CopyRows(src.data, 0, dst.data, 0, 1, rowBytes * static_cast<size_t>(area.height), stream);
    return true;
  }
  CopyRows(src.data, src.stride, dst.data, dst.stride, area.height, rowBytes, stream);
  return true;
}

bool CopyRegion(const CImageBuffer& src, CImageBuffer& dst, int srcX, int srcY, int width, int height, int dstX,
                int dstY) {
  if (!HasData(src) || !HasData(dst)) return false;
  if (src.bytesPerPixel != dst.bytesPerPixel) return false;
  if (srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0) return false;
  if (!IsFloat4(src) && !IsByte4(src) && src.bytesPerPixel != 1 && !IsGray32f(src)) return false;
  const int w = std::min({width, src.width - srcX, dst.width - dstX});
  const int h = std::min({height, src.height - srcY, dst.height - dstY});
  if (w < 1 || h < 1) return false;
  const int bpp = src.bytesPerPixel;
  CopyRows(Row(src, srcY) + static_cast<ptrdiff_t>(srcX) * bpp, src.stride,
           Row(dst, dstY) + static_cast<ptrdiff_t>(dstX) * bpp, dst.stride, h, static_cast<size_t>(w) * bpp,
           WantStreaming({w, h}, bpp));
  return true;
}

// Channels ------------------------------------------------------------------

bool CopyChannel(const CImageBuffer& src, CImageBuffer& dst, int srcChannel, int dstChannel) {
  if (!HasData(src) || !HasData(dst)) return false;
  const bool isFloat = IsFloatFormat(src.format);
  Channels from = isFloat ? FloatChannels(src) : ByteChannels(src, false);
  // The destination must have the source's depth.
  Channels to = isFloat ? (IsFloatFormat(dst.format) ? FloatChannels(dst) : Channels::None)
                        : (IsFloatFormat(dst.format) ? Channels::None : ByteChannels(dst, true));
  if (from == Channels::None || to == Channels::None) return false;
  if (from == Channels::One && to == Channels::One) return false;
  if (from == Channels::Four && !ValidChannel(srcChannel)) return false;
  if (to == Channels::Four && !ValidChannel(dstChannel)) return false;
  Area area = CommonArea(src, dst);
  if (area.Empty()) return false;
  const CopyKernels& k = g_copy();
  for (int y = 0; y < area.height; ++y) {
    if (isFloat) {
      const float* s = FloatRow(src, y);
      float* d = FloatRow(dst, y);
      if (to == Channels::One)
        k.extractFloat(s, d, area.width, srcChannel);
      else if (from == Channels::One)
        k.insertFloat(s, d, area.width, dstChannel);
      else
        k.moveFloat(s, d, area.width, srcChannel, dstChannel);
    } else {
      const uint8_t* s = Row(src, y);
      uint8_t* d = Row(dst, y);
      if (to == Channels::One)
        k.extractByte(s, d, area.width, srcChannel);
      else if (from == Channels::One)
        k.insertByte(s, d, area.width, dstChannel);
      else
        k.moveByte(s, d, area.width, srcChannel, dstChannel);
    }
  }
  return true;
}

bool CopyChannelAt(const CImageBuffer& src, CImageBuffer& dst, int channel, int x, int y) {
  if (!HasData(src) || !HasData(dst)) return false;
  if (!ValidChannel(channel) || x < 0 || y < 0) return false;
  const bool isFloat = IsFloatFormat(src.format);
  Channels from = isFloat ? FloatChannels(src) : ByteChannels(src, false);
  Channels to = isFloat ? (IsFloatFormat(dst.format) ? FloatChannels(dst) : Channels::None)
                        : (IsFloatFormat(dst.format) ? Channels::None : ByteChannels(dst, true));
  if (from == Channels::None || to == Channels::None || from == to) return false;
  // The placed rectangle is cut to the destination.
  const int w = std::min(src.width, dst.width - x);
  const int h = std::min(src.height, dst.height - y);
  if (w < 1 || h < 1) return false;
  const CopyKernels& k = g_copy();
  const ptrdiff_t dstOffset = static_cast<ptrdiff_t>(x) * dst.bytesPerPixel;
  for (int j = 0; j < h; ++j) {
    const uint8_t* s = Row(src, j);
    uint8_t* d = Row(dst, y + j) + dstOffset;
    if (isFloat) {
      if (to == Channels::One)
        k.extractFloat(reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d), w, channel);
      else
        k.insertFloat(reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d), w, channel);
    } else {
      if (to == Channels::One)
        k.extractByte(s, d, w, channel);
      else
        k.insertByte(s, d, w, channel);
    }
  }
  return true;
}

bool SetChannel(CImageBuffer& image, int channel, uint8_t value) {
  if (!HasData(image) || !ValidChannel(channel)) return false;
  if (image.width < 1 || image.height < 1) return false;
  const CopyKernels& k = g_copy();
  if (IsByte4(image)) {
    for (int y = 0; y < image.height; ++y) k.setByte(Row(image, y), image.width, channel, value);
    return true;
  }
  if (IsFloat4(image)) {
    const float v = ByteToFloat(value);
    for (int y = 0; y < image.height; ++y) k.setFloat(FloatRow(image, y), image.width, channel, v);
    return true;
  }
  return false;
}

bool InvertChannel(CImageBuffer& image, int channel) {
  if (!HasData(image) || image.width < 1 || image.height < 1) return false;
  const CopyKernels& k = g_copy();
  // Only the pixels of each row: the bytes after a row's last pixel may
  // belong to a neighbouring picture when the image is a view.
  if (IsFourChannelFloat(image.format)) {
    if (image.bytesPerPixel != 16 || !ValidChannel(channel)) return false;
    for (int y = 0; y < image.height; ++y) k.invertFloatChannel(FloatRow(image, y), image.width, channel);
    return true;
  }
  if (image.format == Gray32f) {
    if (image.bytesPerPixel != 4) return false;
    for (int y = 0; y < image.height; ++y) k.invertFloats(FloatRow(image, y), FloatRow(image, y), image.width);
    return true;
  }
  if (image.bytesPerPixel == 4) {
    if (!ValidChannel(channel)) return false;
    for (int y = 0; y < image.height; ++y) k.invertByteChannel(Row(image, y), image.width, channel);
    return true;
  }
  if (image.bytesPerPixel == 1) {
    for (int y = 0; y < image.height; ++y) k.invertBytes(Row(image, y), Row(image, y), image.width, false);
    return true;
  }
  return false;
}

bool InvertImage(const CImageBuffer& src, CImageBuffer& dst) {
  if (!HasData(src) || !HasData(dst)) return false;
  Area area = CommonArea(src, dst);
  if (area.Empty()) return false;
  const CopyKernels& k = g_copy();
  int floatsPerPixel = 0;
  if (IsFourChannelFloat(src.format)) {
    if (src.bytesPerPixel != 16 || dst.bytesPerPixel != 16) return false;
    floatsPerPixel = 4;
  } else if (src.format == Gray32f) {
    if (src.bytesPerPixel != 4 || dst.bytesPerPixel != 4) return false;
    floatsPerPixel = 1;
  }
  if (floatsPerPixel) {
    for (int y = 0; y < area.height; ++y)
      k.invertFloats(FloatRow(src, y), FloatRow(dst, y), area.width * floatsPerPixel);
    return true;
  }
  // The byte paths go by the destination's pixel size; the source must match it.
  if ((dst.bytesPerPixel != 4 && dst.bytesPerPixel != 1) || src.bytesPerPixel != dst.bytesPerPixel) return false;
  const bool stream = WantStreaming(area, dst.bytesPerPixel);
  StreamingScope streaming(k, stream);
  for (int y = 0; y < area.height; ++y) k.invertBytes(Row(src, y), Row(dst, y), area.width * dst.bytesPerPixel, stream);
  return true;
}

bool FillImage(CImageBuffer& image, uint32_t colour) {
  if (!HasData(image) || image.width < 1 || image.height < 1) return false;
  const uint8_t b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF, a = colour >> 24;
  const CopyKernels& k = g_copy();
  auto fillWords = [&](uint32_t pixel) {
    for (int y = 0; y < image.height; ++y) k.fill4(Row(image, y), image.width, pixel);
  };
  auto fillFloats = [&](float c0, float c1, float c2, float c3) {
    const float value[4] = {c0, c1, c2, c3};
    for (int y = 0; y < image.height; ++y) FillFloatPixels(1, FloatRow(image, y), value, 0, image.width, false);
  };
  if (image.format == Bgra8 && image.bytesPerPixel == 4) {
    fillWords(colour);  // 0xAARRGGBB is B, G, R, A in memory
  } else if (image.format == Argb8 && image.bytesPerPixel == 4) {
    fillWords(__builtin_bswap32(colour));
  } else if (image.format == Bgra32f && image.bytesPerPixel == 16) {
    fillFloats(ByteToFloat(b), ByteToFloat(g), ByteToFloat(r), ByteToFloat(a));
  } else if (image.format == Argb32f && image.bytesPerPixel == 16) {
    fillFloats(ByteToFloat(a), ByteToFloat(r), ByteToFloat(g), ByteToFloat(b));
  } else if (IsFloatFormat(image.format) && image.bytesPerPixel == 4) {
    const float value = ByteToFloat(b);
    for (int y = 0; y < image.height; ++y) FillFloatPixels(1, FloatRow(image, y), &value, 0, image.width, true);
  } else if (!IsFloatFormat(image.format) && image.bytesPerPixel == 1) {
    for (int y = 0; y < image.height; ++y) std::memset(Row(image, y), b, static_cast<size_t>(image.width));
  } else {
    return false;
  }
  return true;
}

// Channel order -------------------------------------------------------------

bool ReverseChannels(const CImageBuffer& src, CImageBuffer& dst) {
  if (!HasData(src) || !HasData(dst)) return false;
  const bool isByte = IsByte4(src);
  if (!isByte && !IsFloat4(src)) return false;
  if (dst.bytesPerPixel != src.bytesPerPixel) return false;
  // One buffer: the whole image is turned round where it lies.
  const bool inPlace = src.data == dst.data;
  if (inPlace && src.stride != dst.stride) return false;
  Area area = inPlace ? Area{src.width, src.height} : CommonArea(src, dst);
  if (area.Empty()) return false;
  const CopyKernels& k = g_copy();
  for (int y = 0; y < area.height; ++y) {
    if (isByte)
      k.reverseByte(Row(src, y), Row(inPlace ? src : dst, y), area.width);
    else
      k.reverseFloat(FloatRow(src, y), FloatRow(inPlace ? src : dst, y), area.width);
  }
  return true;
}

bool SwapChannelsInPlace(CImageBuffer& image, const int order[4]) {
  if (!order || !HasData(image) || !IsByte4(image)) return false;
  for (int c = 0; c < 4; ++c) {
    if (!ValidChannel(order[c])) return false;
  }
  if (image.width < 1 || image.height < 1) return false;
  const CopyKernels& k = g_copy();
  for (int y = 0; y < image.height; ++y) k.swapByte(Row(image, y), image.width, order);
  return true;
}

// Format conversions --------------------------------------------------------

bool ConvertPixelFormat(const CImageBuffer& src, CImageBuffer& dst) {
  if (!HasData(src) || !HasData(dst)) return false;
  const int from = src.format, to = dst.format;
  const CopyKernels& k = g_copy();
  void (*toFloat)(const uint8_t*, float*, int, bool) = nullptr;
  void (*toByte)(const float*, uint8_t*, int, bool) = nullptr;
  if ((from == Bgra8 && to == Bgra32f) || (from == Argb8 && to == Argb32f)) {
    toFloat = k.byteToFloat;
  } else if (from == Bgra8 && to == Argb32f) {
    toFloat = k.byteToFloatReversed;
  } else if ((from == Bgra32f && to == Bgra8) || (from == Argb32f && to == Argb8)) {
    toByte = k.floatToByte;
  } else if (from == Argb32f && to == Bgra8) {
    toByte = k.floatToByteReversed;
  } else if ((from == Bgra8 && to == Argb8) || (from == Argb8 && to == Bgra8) || (from == Bgra32f && to == Argb32f) ||
             (from == Argb32f && to == Bgra32f)) {
    return ReverseChannels(src, dst);
  } else {
    return false;
  }
  if (toFloat && (src.bytesPerPixel != 4 || dst.bytesPerPixel != 16)) return false;
  if (toByte && (src.bytesPerPixel != 16 || dst.bytesPerPixel != 4)) return false;
  Area area = CommonArea(src, dst);
  if (area.Empty()) return false;
  const bool stream = WantStreaming(area, dst.bytesPerPixel);
  StreamingScope streaming(k, stream);
  for (int y = 0; y < area.height; ++y) {
    if (toFloat)
      toFloat(Row(src, y), FloatRow(dst, y), area.width, stream);
    else
      toByte(FloatRow(src, y), Row(dst, y), area.width, false);
  }
  return true;
}

bool ConvertBgraToRgb(const CImageBuffer& src, CImageBuffer& dst) {
  if (!HasData(src) || !HasData(dst)) return false;
  if (src.bytesPerPixel != 4 || dst.bytesPerPixel != 3) return false;
  Area area = CommonArea(src, dst);
  if (area.Empty()) return false;
  const CopyKernels& k = g_copy();
  const bool stream = WantStreaming(area, 3);
  StreamingScope streaming(k, stream);
  for (int y = 0; y < area.height; ++y) k.bgraToRgb(Row(src, y), Row(dst, y), area.width, stream);
  return true;
}

bool ConvertRgbToBgra(const CImageBuffer& src, CImageBuffer& dst, uint8_t alpha) {
  if (!HasData(src) || !HasData(dst)) return false;
  if (src.bytesPerPixel != 3 || dst.bytesPerPixel != 4) return false;
  Area area = CommonArea(src, dst);
  if (area.Empty()) return false;
  const CopyKernels& k = g_copy();
  for (int y = 0; y < area.height; ++y) k.rgbToBgra(Row(src, y), Row(dst, y), area.width, alpha);
  return true;
}

// Borders and clamping ------------------------------------------------------

bool CopyReplicateBorder(const CImageBuffer& src, CImageBuffer& dst, int borderX, int borderY) {
  if (!HasData(src) || !HasData(dst) || borderX < 0 || borderY < 0) return false;
  if (IsFloatFormat(src.format)) {
    if (src.bytesPerPixel != dst.bytesPerPixel || (src.bytesPerPixel != 16 && src.bytesPerPixel != 4)) return false;
  } else if (!((IsByte4(src) && dst.bytesPerPixel == 4) || (src.bytesPerPixel == 1 && dst.bytesPerPixel == 1))) {
    return false;
  }
  const bool inPlace = src.data == dst.data;
  if (inPlace && src.stride != dst.stride) return false;
  // The region: the inner rectangle of the source when the two images are
  // one buffer or of one size, else the whole source.
  int rx = 0, ry = 0, rw = src.width, rh = src.height;
  if (inPlace || (src.width == dst.width && src.height == dst.height)) {
    rx = borderX;
    ry = borderY;
    rw = src.width - 2 * borderX;
    rh = src.height - 2 * borderY;
  }
  if (rw < 1 || rh < 1) return false;
  if (dst.width - borderX < rw || dst.height - borderY < rh) return false;

  const int bpp = src.bytesPerPixel;
  const size_t regionBytes = static_cast<size_t>(rw) * bpp;
  const CopyKernels& k = g_copy();
  const bool stream = WantStreaming({dst.width, dst.height}, bpp);
  StreamingScope streaming(k, stream);
  const int right = dst.width - borderX - rw;
  // Region rows first, with their left and right margins...
  for (int j = 0; j < rh; ++j) {
    const uint8_t* s = Row(src, ry + j) + static_cast<ptrdiff_t>(rx) * bpp;
    uint8_t* d = Row(dst, borderY + j);
    uint8_t* inner = d + static_cast<ptrdiff_t>(borderX) * bpp;
    if (!inPlace) k.copyBytes(s, inner, regionBytes, stream);
    ReplicatePixel(d, inner, borderX, bpp);
    ReplicatePixel(inner + regionBytes, inner + regionBytes - bpp, right, bpp);
  }
  // ...then the rows above and below repeat the finished first and last row.
  const size_t rowBytes = static_cast<size_t>(dst.width) * bpp;
  const uint8_t* first = Row(dst, borderY);
  const uint8_t* last = Row(dst, borderY + rh - 1);
  for (int y = 0; y < borderY; ++y) k.copyBytes(first, Row(dst, y), rowBytes, stream);
  for (int y = borderY + rh; y < dst.height; ++y) k.copyBytes(last, Row(dst, y), rowBytes, stream);
  return true;
}

bool ClampFloatImage(CImageBuffer& image) {
  if (!HasData(image) || image.format != Bgra32f || image.bytesPerPixel != 16) return false;
  if (image.width < 1 || image.height < 1) return false;
  const CopyKernels& k = g_copy();
  for (int y = 0; y < image.height; ++y) k.clampFloats(FloatRow(image, y), 4 * image.width);
  return true;
}
