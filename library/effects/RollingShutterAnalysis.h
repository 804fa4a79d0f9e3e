// Rolling Shutter's motion analysis: the camera's motion per frame at the
// rendered frame, measured on 640-pixel-wide grey images by tracking strong
// corners of an earlier frame into the frame after it. Earlier frames come
// from the effect's own ring of frames in the Rolling Shutter cache, or from
// the host when it can fetch them.
//
// Everything that outlives a render (the ring, the motion history, the
// host-path state) is touched only under the Rolling Shutter cache's lock.
#pragma once

#include <cstdint>

#include "library/core/EffectsLibCache.h"
#include "library/core/LumaInterfaces.h"
#include "library/image/ImageBuffer.h"

// The result of every analysis: motion per frame in analysis-image pixels
// (x to the right along the rows, y towards higher row numbers), or none.
struct MotionEstimate {
  float motionX = 0.0f;
  float motionY = 0.0f;
  int32_t frameNumber = 0;
  int32_t invalid = 1;  // 1: no measurement (both motions 0)
  // The analysis ran out of memory (and is no measurement): the render
  // fails rather than pass the frame as it is.
  bool outOfMemory = false;
};

inline constexpr int kAnalysisWidth = 640;
// Frames more than four times as tall as wide would give analysis images of
// gigabytes (a 2 x 2160 frame: 640 x 691200); they are not analysed.
inline constexpr int kAnalysisHeightLimit = 4 * kAnalysisWidth;
inline constexpr int kQualityParam = 1;  // the effect's "Quality" slider

// The last 40 estimates of every clip, looked up by frame number. It starts
// as 40 zero records, so frame 0 finds a zero motion until overwritten.
class MotionHistory {
 public:
  static constexpr int kSize = 40;
  MotionHistory() { Reset(); }
  void Add(const MotionEstimate& record);
  // The first record of record->frameNumber into *record; a miss sets
  // record->invalid to 1.
  bool Find(MotionEstimate* record) const;
  void Reset();

 private:
  MotionEstimate table_[kSize];
  int writeIndex_ = 0;
};

// Process-wide state of the analysis; use only under RsCache()'s lock.
struct RsAnalysisState {
  MotionHistory history;
  // Set for good once a host is seen to number its frames from the time:
  // the host path is not taken again and frame numbers come from the time.
  bool frameNumbersFromTime = false;
  bool frameNumberFromTimeSeen = false;
  int hostFetchMisses = 0;
};
RsAnalysisState& RsState();

// Holds the Rolling Shutter cache's lock (re-entrant) for a scope.
class RsCacheLock {
 public:
  explicit RsCacheLock(IVideoHost* host) { RsCache().Lock(host); }
  ~RsCacheLock() { RsCache().Unlock(); }
  RsCacheLock(const RsCacheLock&) = delete;
  RsCacheLock& operator=(const RsCacheLock&) = delete;
};

// The render's frame number: the timing's own, or trunc(frame rate x time)
// once frame numbers come from the time.
int RenderFrameNumber(const RenderTiming& timing, const RsAnalysisState& state);

// Corner budget side B and tracking half-window A for a Quality value.
int CornerSide(float quality);
int TrackingHalfWindow(float quality);

// Size of the analysis image of a frame: 640 wide, the height scaled alike.
ImageArea AnalysisSize(int width, int height);
// The analysis image of a 4-channel 8-bit frame: grey, resized linearly
// to the analysis size. `out` is allocated. False for an analysis image
// taller than kAnalysisHeightLimit.
bool BuildAnalysisImage(const CImageBuffer& frame, CImageBuffer& out, MemoryAllocator* allocator);
// The grey of `frame` resized linearly into `grey` (already allocated,
// one byte a pixel).
bool BuildGreyResized(const CImageBuffer& frame, CImageBuffer& grey, MemoryAllocator* allocator);

// Strong corners of a grey image, as the tracker starts from them: *count
// at most on entry, found on return, corners as x, y pairs. The Harris
// detector, or the Shi-Tomasi one; when it finds fewer than ten, a Harris
// detector with a large k tries again and is taken when it finds any. False
// when OpenCV refused (nothing written).
enum class CornerMode { Harris, ShiTomasi };
bool FindCorners(const CImageBuffer& grey, CornerMode mode, int* count, float* corners);

// Sorts count rows of parallel columns ascending by column `key`, moving
// every column alike; equal keys keep their order.
void SortColumnsByKey(float* const* columns, int columnCount, int count, int key);

// The motion from `previous` (a 4-channel 8-bit frame) to `current` (its
// analysis image, grey). Afterwards `current` holds the grey of `previous`
// at the analysis size, so that a following call with a still earlier
// frame measures the next older pair; *advanced tells whether it does
// (false only when the work images could not be had). Reads and adds to
// `history`.
MotionEstimate EstimateMotion(const CImageBuffer& previous, CImageBuffer& current, MemoryAllocator* allocator,
                              float quality, int frameNumber, MotionHistory& history, bool* advanced = nullptr);

// The ring of frames in the cache of the current key (the caller holds the
// cache's lock): slots 0..11 hold frames, slot 13 the bookkeeping record.
inline constexpr int kRingSlots = 12;
inline constexpr int kRingBookSlot = 13;
// Stores the frame with its record (used, and the image's size) in the
// next ring slot, or in the slot that holds its frame number already when
// `overwrite` (without: nothing is stored then). The slot written, or -1.
int StoreRingFrame(CEffectsLibCacheMT<CRsInfo>& cache, CRsInfo record, const CImageBuffer& image, bool overwrite,
                   MemoryAllocator* allocator);
// Frame f, or else the nearest earlier one within 13 frames, of the given
// size: the stored image itself (valid while the lock is held and nothing
// is stored), with its record. *distance counts the frames from it to
// frame f + 1, the frame it is measured against.
const CImageBuffer* FetchEarlierFrame(CEffectsLibCacheMT<CRsInfo>& cache, int f, int width, int height,
                                      CRsInfo* record, int* distance);
// A stored, analysed frame f of the probe's size and quality, into *probe.
bool FindAnalysedFrame(CEffectsLibCacheMT<CRsInfo>& cache, int f, CRsInfo* probe);
bool HasAnalysedFrameZero(CEffectsLibCacheMT<CRsInfo>& cache);

// The two analysis paths. Both take the Rolling Shutter cache's lock and
// read "Quality" from the host.
MotionEstimate AnalyseWithCache(IVideoHost* host, const FrameRecord* source, const RenderTiming* timing);
MotionEstimate AnalyseWithHostFrames(IVideoHost* host, const FrameRecord* source, const RenderTiming* timing);
