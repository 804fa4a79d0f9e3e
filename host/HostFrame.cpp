#include "HostFrame.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace host {
namespace {

// Larger pictures than any editor makes are refused.
constexpr int32_t kMaxSide = 16384;

// Large pages are 2 MiB on the processors the pack runs on; a kernel
// without them ignores the advice.
constexpr uintptr_t kLargePage = uintptr_t{1} << 21;

void AdviseLargePages(void* data, size_t bytes) {
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Fresh storage of `count` values. Large storage asks for large pages before
// its first write, and reaches one large page further than whole large pages
// would: the heap's block starts anywhere, and all of the storage but its
// first part then lies in large pages. The rounding also lets a picture's
// storage serve a frame of its size with a spare row.
template <typename T>
size_t FreshCapacity(size_t count) {
  const size_t bytes = count * sizeof(T);
  if (bytes < kLargePage) return count;
  return (((bytes + kLargePage - 1) & ~(kLargePage - 1)) + kLargePage) / sizeof(T);
}

template <typename T>
void FreshLargeStorage(std::vector<T>* storage, size_t count) {
  std::vector<T> fresh;
  fresh.reserve(FreshCapacity<T>(count));
  if (count * sizeof(T) >= kLargePage) AdviseLargePages(fresh.data(), fresh.capacity() * sizeof(T));
  *storage = std::move(fresh);
}

// The storage of released frames and pictures, for the next frames and
// pictures of about their size: a render makes several frames for every
// picture, and the fresh pages of a new allocation cost far more than
// zeroing storage the process already has.
template <typename T>
class FrameStore {
 public:
  // `count` values, in stored storage when some fits; zeroed when asked (a
  // caller that writes every value at once need not wait for it).
  void Take(std::vector<T>* out, size_t count, bool zeroed) {
    {
      // Up to half as much again, and at least what fresh storage of this
      // size would be: its rounding to large pages can be more than half.
      const size_t most = std::max(count + count / 2, FreshCapacity<T>(count));
      std::lock_guard<std::mutex> hold(lock_);
      for (size_t i = kept_.size(); i-- > 0;) {
        const size_t capacity = kept_[i].capacity();
        if (capacity >= count && capacity <= most) {
          *out = std::move(kept_[i]);
          kept_.erase(kept_.begin() + static_cast<ptrdiff_t>(i));
          bytes_ -= capacity * sizeof(T);
          break;
        }
      }
    }
    if (out->capacity() < count) FreshLargeStorage(out, count);
    if (zeroed) {
      out->assign(count, T{});
    } else {
      out->resize(count);
    }
  }
  // Keeps nothing from now on; what it kept is freed by the caller.
  std::vector<std::vector<T>> Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    bytes_ = 0;
    std::vector<std::vector<T>> all;
    all.swap(kept_);
    return all;
  }
  void Give(std::vector<T>* storage) {
    const size_t bytes = storage->capacity() * sizeof(T);
    if (bytes < kSmallest) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_ || bytes_ + bytes > kMost) return;
    bytes_ += bytes;
    kept_.push_back(std::move(*storage));
  }

 private:
  // Small frames are cheap to make. The store keeps at most kMost bytes:
  // enough for what every core's render has in use at once, so the second
  // frame a worker renders finds all it needs.
  static constexpr size_t kSmallest = size_t{1} << 20;
  static constexpr size_t kMost = size_t{1} << 30;
  std::mutex lock_;
  std::vector<std::vector<T>> kept_;
  size_t bytes_ = 0;
  bool closed_ = false;
};

// Never destroyed: frames may be released while the program exits.
FrameStore<uint8_t>& PixelStore() {
  static FrameStore<uint8_t>* store = new FrameStore<uint8_t>;
  return *store;
}
FrameStore<uint16_t>& AlphaStore() {
  static FrameStore<uint16_t>* store = new FrameStore<uint16_t>;
  return *store;
}

// What frames made without zeroing start with; below 0 for nothing.
std::atomic<int> g_newFrameFill{-1};

}  // namespace

void SetNewFrameFill(std::optional<uint8_t> byte) { g_newFrameFill.store(byte ? *byte : -1); }

template <typename T>
void SizeLargeStorage(std::vector<T>* storage, size_t count) {
  if (storage->capacity() < count) {
    if constexpr (std::is_same_v<T, uint8_t>) {
      PixelStore().Take(storage, count, false);
    } else {
      AlphaStore().Take(storage, count, false);
    }
  } else {
    storage->resize(count);
  }
}
template void SizeLargeStorage(std::vector<uint8_t>*, size_t);
template void SizeLargeStorage(std::vector<uint16_t>*, size_t);

void StopKeepingStorage() {
  PixelStore().Close();
  AlphaStore().Close();
}

void GiveLargeStorage(std::vector<uint8_t>* storage) {
  PixelStore().Give(storage);
  *storage = std::vector<uint8_t>();
}

HostFrame::~HostFrame() {
  PixelStore().Give(&pixels_);
  AlphaStore().Give(&alpha_);
}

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
  return Make(desc, flags, rowAlignment, true);
}

HostFrame* HostFrame::CreateToFill(const FormatDesc& desc, uint32_t flags, int32_t rowAlignment) {
  return Make(desc, flags, rowAlignment, false);
}

HostFrame* HostFrame::Make(const FormatDesc& desc, uint32_t flags, int32_t rowAlignment, bool zeroed) {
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
    PixelStore().Take(&frame->pixels_, static_cast<size_t>(frame->stride_) * static_cast<size_t>(desc.height), zeroed);
    if (desc.alpha && desc.bits == kYuv422Bits) {
      AlphaStore().Take(&frame->alpha_, static_cast<size_t>(desc.width) * static_cast<size_t>(desc.height), zeroed);
    } else {
      frame->desc_.alpha = false;
    }
    if (const int fill = g_newFrameFill.load(std::memory_order_relaxed); !zeroed && fill >= 0) {
      std::memset(frame->pixels_.data(), fill, frame->pixels_.size());
      if (frame->HasAlpha()) std::memset(frame->alpha_.data(), fill, frame->alpha_.size() * sizeof(uint16_t));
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
