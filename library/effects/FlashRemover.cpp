#include "FlashRemover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/core/EffectsLibCache.h"
#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    SliderRow(0, "Threshold", 0.0f, 100.0f, 0.7f, 1, {0, 0, 198, 30}),
};

constexpr const char* kToolTips[] = {
    "Sets the sensitivity to the flash",
};

constexpr const char* kPresetNames[] = {"Bright", "Dim", "Typical"};

constexpr PresetValue kPresetValues[] = {
    SliderValue(0.815f),
    SliderValue(0.135f),
    SliderValue(0.435f),
};

constexpr EffectTables kTables = {"Flash Remover", GetMultiFrameEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kThreshold };

// A frame at or below this level is never a flash.
constexpr double kDarkLimit = 0.09;
constexpr int kLookBack = 5;
constexpr int kNearWindow = 5;
constexpr double kDivisionGuard = 0.00001;

// Integer luma of 8-bit pixels; the weights add up to 255. A row's sum
// fits 32 bits for any width the library accepts.
template <int B, int G, int R>
uint64_t LumaSum8(const CImageBuffer& image) {
  uint64_t total = 0;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* p = image.data + static_cast<ptrdiff_t>(y) * image.stride;
    uint32_t row = 0;
    for (int x = 0; x < image.width; ++x, p += 4) row += (30u * p[B] + 149u * p[G] + 76u * p[R]) >> 8;
    total += row;
  }
  return total;
}

template <int B, int G, int R>
double LumaSum32f(const CImageBuffer& image) {
  double total = 0.0;
  for (int y = 0; y < image.height; ++y) {
    const float* p = reinterpret_cast<const float*>(image.data + static_cast<ptrdiff_t>(y) * image.stride);
    for (int x = 0; x < image.width; ++x, p += 4) {
      total += static_cast<double>(0.298f * p[R] + 0.586f * p[G] + 0.113f * p[B]);
    }
  }
  return total;
}

// An image shaped like `like`, without pixels: what a host frame is
// attached to.
void EmptyViewLike(const CImageBuffer& like, CImageBuffer& view) {
  view.Release();
  view.bytesPerPixel = like.bytesPerPixel;
  view.format = like.format;
  view.bottomUp = like.bottomUp;
}

// Gives a fetched frame back and turns the image into an empty view again.
void ReleaseHostFrame(IVideoHost* host, uint8_t* token, CImageBuffer& image, const CImageBuffer& like) {
  if (!token) return;
  FrameRecord record{};
  image.ToFrame(&record);
  host->ReleaseFrame(token, &record);
  EmptyViewLike(like, image);
}

// Holds the cache's lock for the whole render.
class CacheLock {
 public:
  CacheLock(CEffectsLibCacheMT<FlashInfo>& cache, IVideoHost* host) : cache_(cache) { cache_.Lock(host); }
  ~CacheLock() { cache_.Unlock(); }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  CEffectsLibCacheMT<FlashInfo>& cache_;
};

}  // namespace

const EffectTables& CStrobeguard::Tables() const { return kTables; }

IVideoEffect* CreateFlashRemoverEffect() { return NewEffect<CStrobeguard>(); }

double MeanLevel(const CImageBuffer& image) {
  if (!image.data || image.width < 1 || image.height < 1) return 0.0;
  const double pixels = static_cast<double>(image.width) * image.height;
  switch (image.format) {
    case Bgra8:
      return static_cast<double>(LumaSum8<0, 1, 2>(image)) / pixels * 0.003921569;
    case Argb8:
      return static_cast<double>(LumaSum8<3, 2, 1>(image)) / pixels * 0.003921569;
    case Bgra32f:
      return LumaSum32f<0, 1, 2>(image) / pixels;
    case Argb32f:
      return LumaSum32f<3, 2, 1>(image) / pixels;
    default:
      return 0.0;
  }
}

int FrameNumberOf(const RenderTiming& timing) {
  if (timing.flags & RenderTimingFrameNumber) return timing.frameNumber;
  return static_cast<int>(timing.frameRate * timing.time + 0.5);
}

bool CStrobeguard::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                           const RenderTiming* timing) {
  if (!host || !source || !source->data || !destination || !destination->data || !timing) return false;
  HostInfo info{};
  const HostInfo* got = host->GetHostInfo(&info);
  if (got && (got->flags & HostCanFetchFrames)) return ProcessFromHost(host, source, destination, *timing);
  return ProcessFromCache(host, source, destination, *timing);
}

bool CStrobeguard::ProcessFromCache(IVideoHost* host, const FrameRecord* source, FrameRecord* destination,
                                    const RenderTiming& timing) {
  CEffectsLibCacheMT<FlashInfo>& cache = FlashCache();
  CacheLock hold(cache, host);

  const float v = ReadSlider(host, kThreshold);
  const double t = static_cast<double>(v * v * v);
  MemoryAllocator allocator(host);
  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  const CImageBuffer& src = views.src;
  CImageBuffer& dst = views.dst;
  const int n = FrameNumberOf(timing);
  const double m = MeanLevel(src);

  const int stored = cache.GetInfo().frame;
  const bool stale = stored >= 0 && stored > n;
  if (n == 0 || cache.ParamsChanged(host) || stale) {
    const FlashInfo info{n, static_cast<float>(m)};
    cache.StoreFrame(&src, &info);
    cache.SnapshotParams(this, host);
  }
  const double p = cache.GetInfo().level;

  if (m <= kDarkLimit) {
    cache.ClearFrame();
    return CopyImage(src, dst);
  }
  const int s = cache.GetInfo().frame;
  if ((m - p) / m <= t || s < 0) {
    const FlashInfo info{n, static_cast<float>(m)};
    const bool copied = CopyImage(src, dst);
    cache.StoreFrame(&src, &info);
    return copied;
  }

  // Memory that runs out fails the render with the destination and the
  // store as they were; a store without a frame of this size is no failure.
  CImageBuffer work;
  if (!work.Allocate(src.width, src.height, src.bytesPerPixel, src.format, src.bottomUp, &allocator)) return false;
  const bool haveWork = cache.GetFrame(&work);
  if (std::abs(s - n) <= kNearWindow) {
    // The stored frame stays the last one before the flash.
    return CopyImage(haveWork ? work : src, dst);
  }

  const double d = m - p;
  double k = 0.5;
  if (std::abs(d) > kDivisionGuard) k = std::clamp(1.0 - p * t / d, 0.0, 1.0);
  const CImageBuffer& before = haveWork ? work : src;
  if (!MixImages(before, src, dst, static_cast<float>(k), static_cast<float>(1.0 - k))) return false;
  // Without the stored frame the output is the source itself, and so is its
  // level.
  const double level = haveWork ? (1.0 - k) * m + k * p : m;
  const FlashInfo info{n, static_cast<float>(level)};
  cache.StoreFrame(&dst, &info);
  return true;
}

uint8_t* CStrobeguard::FetchHostFrame(IVideoHost* host, const RenderTiming& timing, int frame, CImageBuffer& image) {
  RenderTiming request{};
  request.size = sizeof(RenderTiming);
  request.flags = timing.flags | RenderTimingFrameNumber;
  request.position = timing.position;
  request.duration = timing.duration;
  request.frameRate = timing.frameRate;
  request.fieldOrder = timing.fieldOrder;
  request.time = timing.frameRate != 0.0 ? frame / timing.frameRate : 0.0;
  request.scale = 1.0;
  request.frameNumber = frame;
  FrameRecord record{};
  image.ToFrame(&record);
  uint8_t* token = host->GetFrame(&request, &record);
  if (!token) return nullptr;
  if (!image.AttachFrame(&record)) {
    // A record the library cannot read is given straight back.
    host->ReleaseFrame(token, &record);
    return nullptr;
  }
  return token;
}

bool CStrobeguard::ProcessFromHost(IVideoHost* host, const FrameRecord* source, FrameRecord* destination,
                                   const RenderTiming& timing) {
  const float v = ReadSlider(host, kThreshold);
  const double t = static_cast<double>(v * v * v);
  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  const CImageBuffer& src = views.src;
  CImageBuffer& dst = views.dst;
  const int n = FrameNumberOf(timing);
  const int c = static_cast<int>(timing.frameRate * timing.duration + 0.5);
  const double m = MeanLevel(src);
  if (m <= kDarkLimit) return CopyImage(src, dst);

  double ref = m;
  int best = -1, bestIndex = 0;
  double levels[kLookBack] = {};
  CImageBuffer frame;
  EmptyViewLike(src, frame);
  for (int i = 0; i < kLookBack; ++i) {
    const int f = std::max(n - 1 - i, 0);
    uint8_t* token = FetchHostFrame(host, timing, f, frame);
    if (!token) continue;
    const double l = MeanLevel(frame);
    levels[i] = l;
    ReleaseHostFrame(host, token, frame, src);
    if (l <= kDarkLimit) return CopyImage(src, dst);
    if ((ref - l) / ref > t) {
      ref = l;
      best = f;
      bestIndex = i;
    }
  }
  if (best < 0) return CopyImage(src, dst);

  if (bestIndex > 0) {
    double x = levels[bestIndex];
    for (int j = bestIndex - 1; j >= 0; --j) {
      // A frame that did not come back ends the walk rather than divide by 0.
      if (levels[j] <= 0.0 || (levels[j] - x) / levels[j] > t) break;
      x = levels[j];
      best += 1;
    }
    if ((m - x) / m <= t) return CopyImage(src, dst);
  }

  CImageBuffer before;
  EmptyViewLike(src, before);
  uint8_t* beforeToken = FetchHostFrame(host, timing, best, before);
  if (!beforeToken) return CopyImage(src, dst);
  bool ok = false;
  if (n < c - 1) {
    CImageBuffer after;
    EmptyViewLike(src, after);
    uint8_t* afterToken = FetchHostFrame(host, timing, n + 1, after);
    if (afterToken) {
      const double a = MeanLevel(after);
      if ((m - a) / m > t && a > kDarkLimit) {
        ok = MixImages(before, after, dst, 0.5f, 0.5f);
      } else {
        ok = CopyImage(before, dst);
      }
      ReleaseHostFrame(host, afterToken, after, src);
    } else {
      ok = CopyImage(before, dst);
    }
  } else {
    ok = CopyImage(before, dst);
  }
  ReleaseHostFrame(host, beforeToken, before, src);
  return ok;
}
