#include "HostFrame.h"

#include <memory>
#include <new>

namespace host {
namespace {

// Larger pictures than any editor makes are refused.
constexpr int32_t kMaxSide = 16384;

}  // namespace

HostFormat* HostFormat::Create(const FormatDesc& desc) {
  try {
    return new HostFormat(desc);
  } catch (...) {
    return nullptr;
  }
}

HRESULT HostFormat::GetSize(int32_t* width, int32_t* height) {
  if (!width || !height) return E_POINTER;
  *width = desc_.width;
  *height = desc_.height;
  return S_OK;
}

HRESULT HostFormat::GetPixelAspect(int32_t* numerator, int32_t* denominator) {
  if (!numerator || !denominator) return E_POINTER;
  *numerator = desc_.aspectNumerator;
  *denominator = desc_.aspectDenominator;
  return S_OK;
}

HRESULT HostFormat::GetFrameRate(int32_t* numerator, int32_t* denominator) {
  if (!numerator || !denominator) return E_POINTER;
  *numerator = desc_.rateNumerator;
  *denominator = desc_.rateDenominator;
  return S_OK;
}

HRESULT HostFormat::SetDepth(int32_t bits) {
  if (bits != kYuv422Bits && bits != kBgraBits) return E_FAIL;
  desc_.bits = bits;
  return S_OK;
}

HRESULT HostFormat::SetSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return E_FAIL;
  desc_.width = width;
  desc_.height = height;
  return S_OK;
}

HRESULT HostFormat::Clone(IHvpFormat** out) {
  if (!out) return E_POINTER;
  *out = Create(desc_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

const FormatDesc* DescOf(IHvpFormat* format) {
  auto* ours = dynamic_cast<HostFormat*>(format);
  return ours ? &ours->Desc() : nullptr;
}

HostFrame* HostFrame::Create(const FormatDesc& desc, uint32_t flags, int32_t rowAlignment) {
  // The plug-ins' BGRA working frames carry one spare row below the picture.
  const int32_t maxHeight = desc.bits == kBgraBits ? kMaxSide + 1 : kMaxSide;
  if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxSide || desc.height > maxHeight) return nullptr;
  if (desc.bits != kYuv422Bits && desc.bits != kBgraBits) return nullptr;
  if (rowAlignment < 1 || rowAlignment > 4096) return nullptr;
  try {
    std::unique_ptr<HostFrame> frame(new HostFrame(desc, flags));
    // An odd last pixel still gets a whole pair.
    int32_t row = desc.bits == kYuv422Bits ? (desc.width + 1) / 2 * 4 : desc.width * 4;
    frame->stride_ = (row + rowAlignment - 1) / rowAlignment * rowAlignment;
    frame->reportedStride_ = frame->stride_;
    frame->pixels_.assign(static_cast<size_t>(frame->stride_) * static_cast<size_t>(desc.height), 0);
    if (desc.alpha && desc.bits == kYuv422Bits) {
      frame->alpha_.assign(static_cast<size_t>(desc.width) * static_cast<size_t>(desc.height), 0);
    } else {
      frame->desc_.alpha = false;
    }
    return frame.release();
  } catch (...) {
    return nullptr;
  }
}

HRESULT HostFrame::GetFormat(IHvpFormat** out) {
  if (!out) return E_POINTER;
  *out = HostFormat::Create(desc_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HostFrame* FrameOf(IHvpVideoFrame* frame) { return dynamic_cast<HostFrame*>(frame); }

HostBlob* HostBlob::Create() {
  try {
    return new HostBlob();
  } catch (...) {
    return nullptr;
  }
}

void* HostBlob::Allocate(uint32_t size) {
  try {
    bytes_.assign(size, 0);
  } catch (...) {
    bytes_.clear();
    return nullptr;
  }
  return bytes_.empty() ? nullptr : bytes_.data();
}

}  // namespace host
