#include "FrameProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

#include "library/image/ColorOps.h"
#include "library/image/CopyOps.h"
#include "library/image/FilterOps.h"
#include "library/image/MixOps.h"

namespace {

bool HasPixels(const FrameRecord* record) { return record && record->data; }

// A record seen as an image buffer; a negative stride is turned round.
bool View(CImageBuffer& image, const FrameRecord* record) { return HasPixels(record) && image.AttachFrame(record); }

// Where each destination column (or row) samples the source, centres
// mapped onto centres and edges clamped: the two neighbours and the weight
// of the second in 1/256.
struct Tap {
  int first;
  int second;
  int weight;
};

std::vector<Tap> LinearTaps(int dstLength, int srcLength) {
  std::vector<Tap> taps(static_cast<size_t>(dstLength));
  const double step = static_cast<double>(srcLength) / dstLength;
  for (int d = 0; d < dstLength; ++d) {
    double at = std::clamp((d + 0.5) * step - 0.5, 0.0, static_cast<double>(srcLength - 1));
    int first = static_cast<int>(at);
    int second = std::min(first + 1, srcLength - 1);
    taps[static_cast<size_t>(d)] = {first, second, static_cast<int>(std::lround((at - first) * 256.0))};
  }
  return taps;
}

std::vector<int> NearestTaps(int dstLength, int srcLength) {
  std::vector<int> taps(static_cast<size_t>(dstLength));
  const double step = static_cast<double>(srcLength) / dstLength;
  for (int d = 0; d < dstLength; ++d) {
    taps[static_cast<size_t>(d)] = std::min(static_cast<int>((d + 0.5) * step), srcLength - 1);
  }
  return taps;
}

template <typename Channel>
const Channel* PixelOf(const CImageBuffer& image, int x, int y) {
  return reinterpret_cast<const Channel*>(image.data + static_cast<ptrdiff_t>(y) * image.stride) + 4 * x;
}

template <typename Channel>
Channel* PixelOf(CImageBuffer& image, int x, int y) {
  return reinterpret_cast<Channel*>(image.data + static_cast<ptrdiff_t>(y) * image.stride) + 4 * x;
}

template <typename Channel>
void ScaleNearest(const CImageBuffer& src, CImageBuffer& dst) {
  const std::vector<int> xs = NearestTaps(dst.width, src.width);
  const std::vector<int> ys = NearestTaps(dst.height, src.height);
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      std::memcpy(PixelOf<Channel>(dst, x, y), PixelOf<Channel>(src, xs[static_cast<size_t>(x)], ys[static_cast<size_t>(y)]),
                  4 * sizeof(Channel));
    }
  }
}

void ScaleLinear8(const CImageBuffer& src, CImageBuffer& dst) {
  const std::vector<Tap> xs = LinearTaps(dst.width, src.width);
  const std::vector<Tap> ys = LinearTaps(dst.height, src.height);
  for (int y = 0; y < dst.height; ++y) {
    const Tap ty = ys[static_cast<size_t>(y)];
    uint8_t* out = PixelOf<uint8_t>(dst, 0, y);
    for (int x = 0; x < dst.width; ++x, out += 4) {
      const Tap tx = xs[static_cast<size_t>(x)];
      const uint8_t* p00 = PixelOf<uint8_t>(src, tx.first, ty.first);
      const uint8_t* p01 = PixelOf<uint8_t>(src, tx.second, ty.first);
      const uint8_t* p10 = PixelOf<uint8_t>(src, tx.first, ty.second);
      const uint8_t* p11 = PixelOf<uint8_t>(src, tx.second, ty.second);
      for (int c = 0; c < 4; ++c) {
        const int top = p00[c] * (256 - tx.weight) + p01[c] * tx.weight;
        const int bottom = p10[c] * (256 - tx.weight) + p11[c] * tx.weight;
        out[c] = static_cast<uint8_t>((top * (256 - ty.weight) + bottom * ty.weight + (1 << 15)) >> 16);
      }
    }
  }
}

void ScaleLinearFloat(const CImageBuffer& src, CImageBuffer& dst) {
  const std::vector<Tap> xs = LinearTaps(dst.width, src.width);
  const std::vector<Tap> ys = LinearTaps(dst.height, src.height);
  for (int y = 0; y < dst.height; ++y) {
    const Tap ty = ys[static_cast<size_t>(y)];
    const float fy = ty.weight / 256.0f;
    float* out = PixelOf<float>(dst, 0, y);
    for (int x = 0; x < dst.width; ++x, out += 4) {
      const Tap tx = xs[static_cast<size_t>(x)];
      const float fx = tx.weight / 256.0f;
      const float* p00 = PixelOf<float>(src, tx.first, ty.first);
      const float* p01 = PixelOf<float>(src, tx.second, ty.first);
      const float* p10 = PixelOf<float>(src, tx.first, ty.second);
      const float* p11 = PixelOf<float>(src, tx.second, ty.second);
      for (int c = 0; c < 4; ++c) {
        const float top = p00[c] + (p01[c] - p00[c]) * fx;
        const float bottom = p10[c] + (p11[c] - p10[c]) * fx;
        out[c] = top + (bottom - top) * fy;
      }
    }
  }
}

// The w x h pixels from (x, y) of the source stretched over the whole
// destination: 0 nearest neighbour, 2 cubic, anything else linear. Both
// images hold four 8-bit (4 bytes per pixel) or four float (16) channels.
bool ScaleOnto(const CImageBuffer& src, CImageBuffer& dst, int x, int y, int w, int h, int interpolation) {
  if (interpolation == 2) return ResizeRegion(src, dst, x, y, x + w, y + h, 0, 0, dst.width, dst.height);
  const int bpp = src.bytesPerPixel;
  if ((bpp != 4 && bpp != 16) || dst.bytesPerPixel != bpp || w < 1 || h < 1 || dst.width < 1 || dst.height < 1 ||
      !src.data || !dst.data) {
    return false;
  }
  CImageBuffer region;
  region.Attach(src.data + static_cast<ptrdiff_t>(y) * src.stride + static_cast<ptrdiff_t>(x) * bpp, src.stride, w, h,
                bpp, src.format, src.bottomUp);
  if (interpolation == 0) {
    if (bpp == 4) {
      ScaleNearest<uint8_t>(region, dst);
    } else {
      ScaleNearest<float>(region, dst);
    }
  } else if (bpp == 4) {
    ScaleLinear8(region, dst);
  } else {
    ScaleLinearFloat(region, dst);
  }
  return true;
}

// Bytes of one row that belong to the frame's pixels; 0 when the record's
// pixel size, width or stride make no sense together.
size_t PixelBytes(const FrameRecord* record) {
  if (record->width < 1 || record->bytesPerPixel < 1) return 0;
  const int64_t bytes = static_cast<int64_t>(record->width) * record->bytesPerPixel;
  if (bytes > std::abs(static_cast<int64_t>(record->stride)) && record->height > 1) return 0;
  return static_cast<size_t>(bytes);
}

uint8_t* RecordRow(const FrameRecord* record, int y) {
  return record->data + static_cast<ptrdiff_t>(y) * record->stride;
}

}  // namespace

HRESULT FrameProcessor::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_FAIL;
  if (iid == IID_IUnknown || iid == IID_IFrameProcessor) {
    *out = static_cast<IFrameProcessor*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t FrameProcessor::AddRef() { return static_cast<uint32_t>(platform::InterlockedIncrement(refCount_)); }

uint32_t FrameProcessor::Release() {
  const int32_t count = platform::InterlockedDecrement(refCount_);
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

bool FrameProcessor::GrowWorkImage(const CImageBuffer& src) {
  if (src.width > workImage_.width || src.height > workImage_.height || !workImage_.data) {
    workImage_.Release();
    return workImage_.Allocate(src.width, src.height, 3, Bgra8, false, nullptr);
  }
  return true;
}

bool FrameProcessor::Copy(const FrameRecord* src, FrameRecord* dst) {
  if (!HasPixels(src) || !HasPixels(dst)) return false;
  CImageBuffer s, d;
  s.Attach(src->data, src->stride, src->width, src->height, src->bytesPerPixel, Bgra8, false);
  d.Attach(dst->data, dst->stride, dst->width, dst->height, dst->bytesPerPixel, Bgra8, false);
  return CopyImage(s, d);
}

bool FrameProcessor::Resize(const FrameRecord* src, FrameRecord* dst, int interpolation) {
  if (!HasPixels(src) || !HasPixels(dst)) return false;
  // Four 8-bit channels whatever the format says; other pixel sizes do not fit.
  if (src->bytesPerPixel != 4 || dst->bytesPerPixel != 4) return false;
  CImageBuffer s, d;
  s.Attach(src->data, src->stride, src->width, src->height, 4, Bgra8, false);
  d.Attach(dst->data, dst->stride, dst->width, dst->height, 4, Bgra8, false);
  return ScaleOnto(s, d, 0, 0, s.width, s.height, interpolation);
}

bool FrameProcessor::ReverseChannels(const FrameRecord* src, FrameRecord* dst) {
  CImageBuffer s, d;
  return View(s, src) && View(d, dst) && ::ReverseChannels(s, d);
}

bool FrameProcessor::ConvertYCbCr422ToBgra(const FrameRecord* src, FrameRecord* dst, uint8_t alpha, int) {
  CImageBuffer s, d;
  if (!View(s, src) || !View(d, dst) || !GrowWorkImage(s)) return false;
  // Only the part of the work image this source filled goes on: the rest
  // may hold pixels of an earlier, larger frame.
  CImageBuffer rgb;
  rgb.Attach(workImage_.data, workImage_.stride, s.width, s.height, 3, Bgra8, false);
  return ConvertYCbCr422ToRgb(s, rgb) && ConvertRgbToBgra(rgb, d, alpha);
}

bool FrameProcessor::ConvertBgraToYCbCr422(const FrameRecord* src, FrameRecord* dst, int) {
  CImageBuffer s, d;
  if (!View(s, src) || !View(d, dst) || !GrowWorkImage(s)) return false;
  CImageBuffer rgb;
  rgb.Attach(workImage_.data, workImage_.stride, s.width, s.height, 3, Bgra8, false);
  return ConvertBgraToRgb(s, rgb) && ConvertRgbToYCbCr422(rgb, d);
}

bool FrameProcessor::SetChannel(FrameRecord* frame, int channel, uint8_t value) {
  CImageBuffer image;
  return View(image, frame) && ::SetChannel(image, channel, value);
}

bool FrameProcessor::AlphaComposite(FrameRecord* dst, const FrameRecord* over, const FrameRecord* under,
                                    bool premultiplied) {
  CImageBuffer d, a, b;
  return View(d, dst) && View(a, over) && View(b, under) && ::AlphaComposite(d, a, b, premultiplied);
}

bool FrameProcessor::SwapChannelsInPlace(FrameRecord* frame, const int order[4]) {
  CImageBuffer image;
  return View(image, frame) && ::SwapChannelsInPlace(image, order);
}

bool FrameProcessor::PremultiplyAlpha(FrameRecord* frame) {
  CImageBuffer image;
  return View(image, frame) && ::PremultiplyAlpha(image, image);
}

bool FrameProcessor::ConvertYCbCrToRgb(const FrameRecord* src, FrameRecord* dst) {
  CImageBuffer s, d;
  return View(s, src) && View(d, dst) && ::ConvertYCbCrToRgb(s, d);
}

bool FrameProcessor::ConvertRgbToYCbCr(const FrameRecord* src, FrameRecord* dst) {
  CImageBuffer s, d;
  return View(s, src) && View(d, dst) && ::ConvertRgbToYCbCr(s, d);
}

bool FrameProcessor::FlipVertical(FrameRecord* frame) {
  if (!HasPixels(frame)) return false;
  if (frame->height < 2) return true;
  // The pixels of each row only: the bytes after them may not be ours.
  const size_t bytes = PixelBytes(frame);
  if (bytes == 0) return false;
  for (int i = 0; i < frame->height / 2; ++i) {
    uint8_t* top = RecordRow(frame, i);
    std::swap_ranges(top, top + bytes, RecordRow(frame, frame->height - 1 - i));
  }
  return true;
}

bool FrameProcessor::CopyFlipped(const FrameRecord* src, FrameRecord* dst) {
  if (!HasPixels(src) || !HasPixels(dst)) return false;
  const int rows = std::min(src->height, dst->height);
  const size_t bytes = std::min(PixelBytes(src), PixelBytes(dst));
  if (rows < 1 || bytes == 0) return false;
  for (int i = 0; i < rows; ++i) std::memmove(RecordRow(dst, rows - 1 - i), RecordRow(src, i), bytes);
  return true;
}

bool FrameProcessor::CopyChannel(const FrameRecord* src, FrameRecord* dst, int srcChannel, int dstChannel) {
  CImageBuffer s, d;
  return View(s, src) && View(d, dst) && ::CopyChannel(s, d, srcChannel, dstChannel);
}

bool FrameProcessor::InvertChannel(FrameRecord* frame, int channel) {
  CImageBuffer image;
  return View(image, frame) && ::InvertChannel(image, channel);
}

bool FrameProcessor::ResizeRect(const FrameRecord* src, const RECT* rect, FrameRecord* dst, int interpolation) {
  if (!rect || !HasPixels(src) || !HasPixels(dst)) return false;
  const bool byte4 = (src->format == Bgra8 || src->format == Argb8) && src->bytesPerPixel == 4;
  const bool float4 = (src->format == Bgra32f || src->format == Argb32f) && src->bytesPerPixel == 16;
  if (!byte4 && !float4) return false;
  // Corners are inclusive; the part outside the source is cut off.
  const int64_t left = std::max<int64_t>(rect->left, 0), top = std::max<int64_t>(rect->top, 0);
  const int64_t right = std::min<int64_t>(rect->right, src->width - 1);
  const int64_t bottom = std::min<int64_t>(rect->bottom, src->height - 1);
  if (right < left || bottom < top) return false;
  const int w = static_cast<int>(std::min<int64_t>(right - left + 1, dst->width));
  const int h = static_cast<int>(std::min<int64_t>(bottom - top + 1, dst->height));
  if (w < 1 || h < 1) return false;
  // The region as the record describes it: from row `top` of the record
  // (data + top x stride), `h` rows in the record's row order.
  CImageBuffer region, d;
  region.Attach(RecordRow(src, static_cast<int>(top)) + left * src->bytesPerPixel, src->stride, w, h,
                src->bytesPerPixel, src->format, src->bottomUp != 0);
  d.AttachFrame(dst);
  return ScaleOnto(region, d, 0, 0, w, h, interpolation);
}
