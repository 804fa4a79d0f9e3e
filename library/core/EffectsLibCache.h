// What must outlive one render: per-clip stores of earlier frames and their
// measurements, in process-wide tables keyed by the host's instance key, one
// lock per table, entries idle for ten seconds dropped.
//
// Protocol: Lock(host) before the first cache operation of a render, Unlock
// after the last; the operations in between take no lock of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "LumaInterfaces.h"
#include "library/image/CopyOps.h"
#include "library/image/ImageBuffer.h"
#include "platform/Sync.h"
#include "platform/Tick.h"

// Flash Remover's record of its one slot.
struct FlashInfo {
  int32_t frame = -1;  // frame number of the stored frame; -1 for none
  float level = 0.0f;  // mean level (0..1) given to the stored frame
};

// Rolling Shutter's record beside each frame of its ring: the measurement
// made for the frame and the layout of the stored image.
class CRsInfo {
 public:
  CRsInfo() = default;
  ~CRsInfo() = default;

  float motionX = 0.0f;     // motion per frame, analysis-image pixels
  float motionY = 0.0f;
  int32_t analysedFrame = 0;  // frame number of the estimate
  int32_t invalid = 1;        // 1: no valid measurement for this frame
  int32_t frameNumber = 0;    // frame number of the stored image
  float quality = 0.0f;       // Quality the measurement used
  float reserved = 0.0f;
  int32_t height = 0;
  int32_t width = 0;
  int32_t bytesPerPixel = 0;
  int32_t nextSlot = 0;  // bookkeeping slot only: ring slot of the next frame
  int32_t bottomUp = 0;
  int32_t pixelFormat = 0;
  int32_t used = 0;  // 1 when the slot holds a stored frame
};
static_assert(sizeof(CRsInfo) == 56);

inline constexpr uint32_t kCacheIdleMs = 10000;
inline constexpr int kSnapshotSize = 100;

template <class T>
class CEffectsLibCache {
 public:
  explicit CEffectsLibCache(uint32_t slotCount) {
    if (slotCount == 0) return;
    frames_.reset(new (std::nothrow) CImageBuffer[slotCount]);
    infos_.reset(new (std::nothrow) T[slotCount]);
    if (!frames_ || !infos_) return;
    slotCount_ = slotCount;
    for (uint32_t i = 0; i < slotCount_; ++i) ResetSlot(i);
    for (ParamValue& v : snapshot_) v = kRestingEntry;
  }
  virtual ~CEffectsLibCache() = default;
  CEffectsLibCache(const CEffectsLibCache&) = delete;
  CEffectsLibCache& operator=(const CEffectsLibCache&) = delete;

  bool IsValid() const { return frames_ && infos_ && slotCount_ > 0; }
  uint32_t SlotCount() const { return slotCount_; }
  int32_t SnapshotCount() const { return snapshotCount_; }

  // An empty image for an invalid cache or slot.
  const CImageBuffer& Frame(uint32_t index) const {
    static const CImageBuffer empty;
    return IsValid() && index < slotCount_ ? frames_[index] : empty;
  }
  T Info(uint32_t index) const { return IsValid() && index < slotCount_ ? infos_[index] : T(); }

  void ResetSlot(uint32_t index) {
    if (!IsValid() || index >= slotCount_) return;
    frames_[index].Release();
    infos_[index] = T();
  }

  // A copy of src with its record; an empty src clears the slot. The slot's
  // image is reused only for a frame of the same size and layout, so a
  // copy never runs past it.
  void StoreSlot(const CImageBuffer* src, uint32_t index, const T* info) {
    if (!IsValid() || index >= slotCount_) return;
    if (!src || !src->data) {
      ResetSlot(index);
      return;
    }
    CImageBuffer& slot = frames_[index];
    const bool reuse = slot.data && slot.width == src->width && slot.height == src->height &&
                       slot.bytesPerPixel == src->bytesPerPixel && slot.format == src->format;
    if (!reuse) {
      slot.Release();
      if (!slot.Allocate(src->width, src->height, src->bytesPerPixel, src->format, src->bottomUp, nullptr)) return;
    }
    slot.bottomUp = src->bottomUp;
    if (!CopyImage(*src, slot)) return;
    if (info) infos_[index] = *info;
  }

  // The record alone, for a slot that holds an image.
  bool StoreInfo(uint32_t index, const T& info) {
    if (!IsValid() || index >= slotCount_ || !frames_[index].data) return false;
    infos_[index] = info;
    return true;
  }

  // The slot's image into dst when both have the same size.
  bool CopySlotTo(uint32_t index, CImageBuffer* dst) const {
    const CImageBuffer& slot = Frame(index);
    if (!dst || !slot.data || slot.width != dst->width || slot.height != dst->height) return false;
    return CopyImage(slot, *dst);
  }

  void TakeSnapshot(IVideoEffect* effect, IVideoHost* host) {
    snapshotCount_ = 0;
    if (!effect || !host) return;
    int count = 0;
    for (int i = 0;; ++i) {
      ParamInfo info{};
      if (!effect->GetParamInfo(i, &info)) break;
      if (i < kSnapshotSize) {
        ParamValue value{};
        const int type = info.defaultValue.type;
        // A value the host would not give is kept as unknown, which every
        // later comparison counts as a change.
        known_[i] = host->GetValue(i, &value, type);
        snapshot_[i] = known_[i] ? ParamValue{value.value, value.value2, type} : kRestingEntry;
      }
      ++count;
    }
    snapshotCount_ = count;
  }

  bool SnapshotDiffers(IVideoHost* host) const {
    if (snapshotCount_ < 0) return true;
    if (!host) return false;
    for (int i = 0; i < snapshotCount_; ++i) {
      if (i >= kSnapshotSize || !known_[i]) return true;
      ParamValue value{};
      if (!host->GetValue(i, &value, snapshot_[i].type)) return true;
      if (value.value != snapshot_[i].value || value.value2 != snapshot_[i].value2) return true;
    }
    return false;
  }

 private:
  static constexpr ParamValue kRestingEntry = {0xFFFFFFFFu, 0xFFFFFFFFu, ParamTypeGroup};

  std::unique_ptr<CImageBuffer[]> frames_;
  std::unique_ptr<T[]> infos_;
  uint32_t slotCount_ = 0;
  int32_t snapshotCount_ = -1;
  ParamValue snapshot_[kSnapshotSize] = {};
  bool known_[kSnapshotSize] = {};
};

template <class T>
class CEffectsLibCacheMT {
 public:
  explicit CEffectsLibCacheMT(uint32_t slotsPerCache) : slotsPerCache_(slotsPerCache) {}
  virtual ~CEffectsLibCacheMT() { RemoveAll(); }
  CEffectsLibCacheMT(const CEffectsLibCacheMT&) = delete;
  CEffectsLibCacheMT& operator=(const CEffectsLibCacheMT&) = delete;

  void Lock(IVideoHost* host) {
    lock_.Enter();
    currentKey_ = 0;
    if (host) {
      HostInfo info{};
      if (const HostInfo* got = host->GetHostInfo(&info)) currentKey_ = got->instanceKey;
    }
  }
  void Unlock() { lock_.Leave(); }

  // Slot-indexed operations; the one-slot forms below serve Flash Remover.
  T GetInfo(int index) {
    CEffectsLibCache<T>* cache = Lookup();
    return cache && index >= 0 ? cache->Info(static_cast<uint32_t>(index)) : T();
  }
  bool GetFrame(CImageBuffer* dst, int index) {
    if (!dst || !dst->data) return false;
    CEffectsLibCache<T>* cache = Lookup();
    return cache && index >= 0 && cache->CopySlotTo(static_cast<uint32_t>(index), dst);
  }
  void StoreFrame(const CImageBuffer* src, int index, const T* info) {
    CEffectsLibCache<T>* cache = Lookup();
    if (cache && index >= 0) cache->StoreSlot(src, static_cast<uint32_t>(index), info);
  }
  // The slot's stored image itself, or null; valid until the slot is
  // stored again or the lock is left.
  const CImageBuffer* FrameView(int index) {
    CEffectsLibCache<T>* cache = Lookup();
    if (!cache || index < 0) return nullptr;
    const CImageBuffer& frame = cache->Frame(static_cast<uint32_t>(index));
    return frame.data ? &frame : nullptr;
  }
  // Only the record of a slot that holds an image (the image stays).
  bool StoreInfo(int index, const T* info) {
    CEffectsLibCache<T>* cache = Lookup();
    return cache && info && index >= 0 && cache->StoreInfo(static_cast<uint32_t>(index), *info);
  }
  void ClearFrame(int index) {
    CEffectsLibCache<T>* cache = Lookup();
    if (cache && index >= 0) cache->ResetSlot(static_cast<uint32_t>(index));
  }

  T GetInfo() { return GetInfo(0); }
  bool GetFrame(CImageBuffer* dst) { return GetFrame(dst, 0); }
  void StoreFrame(const CImageBuffer* src, const T* info) { StoreFrame(src, 0, info); }
  void ClearFrame() { ClearFrame(0); }

  void SnapshotParams(IVideoEffect* effect, IVideoHost* host) {
    if (CEffectsLibCache<T>* cache = Lookup()) cache->TakeSnapshot(effect, host);
  }
  bool ParamsChanged(IVideoHost* host) {
    CEffectsLibCache<T>* cache = Lookup();
    return !cache || cache->SnapshotDiffers(host);
  }

  // For tests: the cache of the current key without creating one.
  const CEffectsLibCache<T>* Peek() const {
    for (const Entry& e : entries_)
      if (e.key == currentKey_) return e.cache.get();
    return nullptr;
  }
  size_t EntryCount() const { return entries_.size(); }

  void RemoveAll() {
    std::lock_guard<platform::CriticalSection> hold(lock_);
    entries_.clear();
    slotsPerCache_ = 0;
  }

 private:
  struct Entry {
    std::unique_ptr<CEffectsLibCache<T>> cache;
    uint32_t key;
    uint32_t lastUseTicks;
  };

  CEffectsLibCache<T>* Lookup() {
    const uint32_t now = platform::GetTickCount();
    for (size_t i = entries_.size(); i-- > 0;) {
      if (entries_[i].cache && now - entries_[i].lastUseTicks > kCacheIdleMs) {
        entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
      }
    }
    for (Entry& e : entries_) {
      if (e.key == currentKey_) {
        e.lastUseTicks = now;
        return e.cache.get();
      }
    }
    try {
      std::unique_ptr<CEffectsLibCache<T>> cache(new (std::nothrow) CEffectsLibCache<T>(slotsPerCache_));
      if (!cache) return nullptr;
      entries_.push_back({std::move(cache), currentKey_, now});
      return entries_.back().cache.get();
    } catch (...) {
      return nullptr;
    }
  }

  uint32_t currentKey_ = 0;
  uint32_t slotsPerCache_;
  platform::CriticalSection lock_;
  std::vector<Entry> entries_;
};

// The process-wide Flash Remover table (one slot per clip).
CEffectsLibCacheMT<FlashInfo>& FlashCache();

// The process-wide Rolling Shutter table (a ring of frames per clip).
inline constexpr uint32_t kRsSlotsPerCache = 14;
CEffectsLibCacheMT<CRsInfo>& RsCache();
