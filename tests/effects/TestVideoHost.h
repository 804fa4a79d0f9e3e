// A host object for the effect tests: answers GetValue from a table and
// records every read, and can offer image memory that runs out on cue.
#pragma once

#include <bit>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "library/image/ImageBuffer.h"
#include "library/core/LumaInterfaces.h"

class TestHostAllocator final : public IHostAllocator {
 public:
  // Image allocations numbered failFrom (1-based) and later fail.
  explicit TestHostAllocator(int failFrom) : failFrom_(failFrom) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IHostAllocator) {
      *out = static_cast<IHostAllocator*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }

  bool Alloc(void** out, int size) override {
    *out = std::malloc(static_cast<size_t>(size));
    return *out != nullptr;
  }
  void Free(void* data) override { std::free(data); }
  bool AllocImage(void** out, int width, int height, int bytesPerPixel, int* strideOut) override {
    ++imageAllocations;
    if (imageAllocations >= failFrom_) return false;
    const int stride = (width * bytesPerPixel + 31) & ~31;
    *out = AlignedAlloc(static_cast<int64_t>(stride) * height);
    *strideOut = stride;
    if (*out) ++liveImages;
    return *out != nullptr;
  }
  void FreeImage(void* data) override {
    if (data) --liveImages;
    AlignedFree(data);
  }

  int imageAllocations = 0;
  int liveImages = 0;

 private:
  int failFrom_;
};

class TestVideoHost final : public IVideoHost {
 public:
  struct Read {
    int index;
    int type;
    friend bool operator==(const Read&, const Read&) = default;
  };

  void SetSlider(int index, float v) { values_[index] = {std::bit_cast<uint32_t>(v), 0, ParamTypeSlider}; }
  void SetColor(int index, COLORREF v) { values_[index] = {v, 0, ParamTypeColor}; }
  void SetRaw(int index, ParamValue v) { values_[index] = v; }

  // Offer image memory through IHostAllocator; allocation failFrom and
  // later ones fail.
  TestHostAllocator& OfferAllocator(int failFrom) {
    allocator_ = std::make_unique<TestHostAllocator>(failFrom);
    return *allocator_;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IVideoHost) {
      *out = static_cast<IVideoHost*>(this);
      return S_OK;
    }
    if (iid == IID_IHostAllocator && allocator_) {
      *out = static_cast<IHostAllocator*>(allocator_.get());
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Not counted, as the plug-in's host object is not.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }

  bool GetValue(int param, ParamValue* out, int type) override {
    reads.push_back({param, type});
    auto it = values_.find(param);
    if (it == values_.end()) return false;
    *out = it->second;
    out->type = type;
    return true;
  }
  bool SetValue(int, const ParamValue*, bool) override { return false; }
  uint8_t* GetFrame(const RenderTiming*, FrameRecord*) override { return nullptr; }
  bool ReleaseFrame(uint8_t*, FrameRecord*) override { return false; }
  void Command(HostCommand*) override {}
  HostInfo* GetHostInfo(HostInfo* out) override {
    *out = HostInfo{"Test host", u"", 0, 0};
    return out;
  }

  std::vector<Read> reads;

 private:
  std::map<int, ParamValue> values_;
  std::unique_ptr<TestHostAllocator> allocator_;
};
