#include "RollingShutterAnalysis.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <new>
#include <numeric>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

#include "VideoEffectBase.h"
#include "library/image/ImageOps.h"
#include "library/image/PixelFacts.h"
#include "platform/Module.h"

namespace {

constexpr int kPyramidLevels = 5;
constexpr int kTrackIterations = 20;
constexpr double kTrackEpsilon = 0.3;
constexpr size_t kFewestUsable = 10;
constexpr float kOutlierFactor = 3.0f;
constexpr float kPlausibleAbove = 20.0f;
constexpr float kDeviationFactor = 1.5f;
constexpr float kCacheSmallestMotion = 0.5f;
constexpr float kHostSmallestMotion = 1.0f;
constexpr int kHostLookBack = 3;
constexpr double kMissesCountAfter = 0.1;  // seconds into the clip
constexpr int kMissesToGiveUp = 3;
constexpr int64_t kNearestWithin = 14;  // frames back FetchEarlierFrame looks

RsAnalysisState g_state;

// The analysis's calls into OpenCV. Its modules load a dozen libraries of
// their own (most of a plug-in's load time), so they are opened when the
// analysis first needs them, not whenever an effect loads, and the calls are
// found by their names in the files. Null when a module or a call is missing.
using GoodFeaturesCall = void (*)(cv::InputArray, cv::OutputArray, int, double, double, cv::InputArray, int, bool,
                                  double);
using OpticalFlowCall = decltype(&cv::calcOpticalFlowPyrLK);
struct OpenCvCalls {
  void (*makeMat)(cv::Mat*, int, int, int, void*, size_t) = nullptr;
  void (*dropMat)(cv::Mat*) = nullptr;
  cv::InputOutputArray (*noArray)() = nullptr;
  GoodFeaturesCall goodFeatures = nullptr;
  OpticalFlowCall opticalFlow = nullptr;
};

template <typename Call>
bool Find(HMODULE module, const char* name, Call* call) {
  *call = module ? reinterpret_cast<Call>(platform::GetSymbol(module, name)) : nullptr;
  return *call != nullptr;
}

const OpenCvCalls* OpenCv() {
  static const OpenCvCalls* const calls = []() -> const OpenCvCalls* {
    static OpenCvCalls found;
    HMODULE core = platform::LoadModule(LUMASET_OPENCV_CORE_MODULE);
    HMODULE imgproc = platform::LoadModule(LUMASET_OPENCV_IMGPROC_MODULE);
    HMODULE video = platform::LoadModule(LUMASET_OPENCV_VIDEO_MODULE);
    void (*setNumThreads)(int) = nullptr;
    const bool all =
        Find(core, "_ZN2cv3MatC1EiiiPvm", &found.makeMat) && Find(core, "_ZN2cv3MatD1Ev", &found.dropMat) &&
        Find(core, "_ZN2cv7noArrayEv", &found.noArray) && Find(core, "_ZN2cv13setNumThreadsEi", &setNumThreads) &&
        Find(imgproc, "_ZN2cv19goodFeaturesToTrackERKNS_11_InputArrayERKNS_12_OutputArrayEiddS2_ibd",
             &found.goodFeatures) &&
        Find(video,
             "_ZN2cv20calcOpticalFlowPyrLKERKNS_11_InputArrayES2_S2_RKNS_17_InputOutputArrayERKNS_"
             "12_OutputArrayES8_NS_5Size_IiEEiNS_12TermCriteriaEid",
             &found.opticalFlow);
    if (!all) return nullptr;
    // OpenCV works on the render's thread only.
    try {
      setNumThreads(0);
    } catch (...) {
    }
    return &found;
  }();
  return calls;
}

// A one-channel 8-bit cv::Mat over a grey image's pixels, made and dropped
// through the opened module.
class GreyMat {
 public:
  GreyMat(const OpenCvCalls& opencv, const CImageBuffer& grey) : drop_(opencv.dropMat) {
    opencv.makeMat(Raw(), grey.height, grey.width, CV_8UC1, grey.data, static_cast<size_t>(grey.stride));
  }
  ~GreyMat() { drop_(Raw()); }
  GreyMat(const GreyMat&) = delete;
  GreyMat& operator=(const GreyMat&) = delete;
  const cv::Mat& Get() const { return *std::launder(reinterpret_cast<const cv::Mat*>(storage_)); }

 private:
  cv::Mat* Raw() { return reinterpret_cast<cv::Mat*>(storage_); }
  alignas(cv::Mat) unsigned char storage_[sizeof(cv::Mat)];
  void (*drop_)(cv::Mat*);
};

float ReadQuality(IVideoHost* host) {
  ParamValue v{};
  host->GetValue(kQualityParam, &v, ParamTypeSlider);
  return std::bit_cast<float>(v.value);
}

// Strong corners of the whole image, at most maxCount. When the detector
// finds fewer than ten, a second, Harris detector with a large k tries
// again; it replaces the first corners only when it finds some.
void FindCornersOf(const OpenCvCalls& opencv, const cv::Mat& image, int maxCount, CornerMode mode,
                   std::vector<cv::Point2f>& corners) {
  const bool harris = mode == CornerMode::Harris;
  opencv.goodFeatures(image, corners, maxCount, harris ? 0.01 : 0.005, 0.01, opencv.noArray(), 3, harris,
                      harris ? 0.09 : 0.04);
  if (corners.size() < kFewestUsable) {
    std::vector<cv::Point2f> again;
    opencv.goodFeatures(image, again, maxCount, 0.01, 0.01, opencv.noArray(), 3, true, 0.9);
    if (!again.empty()) corners.swap(again);
  }
}

// Displacements of the corners of `from` tracked into `to`, of the tracks
// that were found. False when OpenCV refused.
bool TrackCorners(const CImageBuffer& from, const CImageBuffer& to, int maxCorners, int halfWindow,
                  std::vector<float>& dx, std::vector<float>& dy) {
  const OpenCvCalls* opencv = OpenCv();
  if (!opencv) return false;
  try {
    const GreyMat prevMat(*opencv, from), nextMat(*opencv, to);
    const cv::Mat &prev = prevMat.Get(), &next = nextMat.Get();
    const cv::Size window(2 * halfWindow + 1, 2 * halfWindow + 1);
    const cv::TermCriteria until(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, kTrackIterations, kTrackEpsilon);
    std::vector<cv::Point2f> corners, tracked;
    std::vector<uchar> status;
    auto track = [&](CornerMode mode, std::vector<cv::Point2f>& c, std::vector<cv::Point2f>& t,
                     std::vector<uchar>& s) {
      FindCornersOf(*opencv, prev, maxCorners, mode, c);
      if (c.empty()) return size_t{0};
      opencv->opticalFlow(prev, next, c, t, s, opencv->noArray(), window, kPyramidLevels, until, 0, 0.0);
      return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](uchar v) { return v != 0; }));
    };
    if (track(CornerMode::Harris, corners, tracked, status) < kFewestUsable) {
      std::vector<cv::Point2f> corners2, tracked2;
      std::vector<uchar> status2;
      // The first tracks stay when the second detector finds no corner.
      track(CornerMode::ShiTomasi, corners2, tracked2, status2);
      if (!corners2.empty()) {
        corners.swap(corners2);
        tracked.swap(tracked2);
        status.swap(status2);
      }
    }
    for (size_t i = 0; i < status.size() && i < corners.size() && i < tracked.size(); ++i) {
      if (!status[i]) continue;
      dx.push_back(tracked[i].x - corners[i].x);
      dy.push_back(tracked[i].y - corners[i].y);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The index trunc(sum (i + 1) |d_i| / sum |d_i|) of the sorted values: a
// median leaning towards the larger moves; 0 when out of range or all 0.
float WeightedPick(const std::vector<float>& d) {
  double sum = 0.0, weighted = 0.0;
  for (size_t i = 0; i < d.size(); ++i) {
    const double a = std::fabs(static_cast<double>(d[i]));
    sum += a;
    weighted += static_cast<double>(i + 1) * a;
  }
  if (!(sum > 0.0)) return 0.0f;
  const double index = std::trunc(weighted / sum);
  if (!(index >= 0.0 && index < static_cast<double>(d.size()))) return 0.0f;
  return d[static_cast<size_t>(index)];
}

MotionEstimate Invalid(int frameNumber) {
  MotionEstimate e;
  e.frameNumber = frameNumber;
  return e;
}

bool IsFrame8(const CImageBuffer& image) {
  return image.data && IsFourChannel8(image.format) && image.bytesPerPixel == 4 && image.width > 0 &&
         image.height > 0;
}

// Gives a frame fetched from the host back when it goes.
class HeldFrame {
 public:
  explicit HeldFrame(IVideoHost* host) : host_(host) {}
  ~HeldFrame() { Release(); }
  HeldFrame(const HeldFrame&) = delete;
  HeldFrame& operator=(const HeldFrame&) = delete;

  void Hold(uint8_t* token, const FrameRecord& record) {
    token_ = token;
    record_ = record;
  }
  void Release() {
    if (token_) host_->ReleaseFrame(token_, &record_);
    token_ = nullptr;
  }

 private:
  IVideoHost* host_;
  uint8_t* token_ = nullptr;
  FrameRecord record_{};
};

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// ---------------------------------------------------------------------------

void MotionHistory::Add(const MotionEstimate& record) {
  if (writeIndex_ >= kSize || writeIndex_ < 0) writeIndex_ = 0;
  table_[writeIndex_] = record;
  ++writeIndex_;
}

bool MotionHistory::Find(MotionEstimate* record) const {
  for (const MotionEstimate& e : table_) {
    if (e.frameNumber == record->frameNumber) {
      *record = e;
      return true;
    }
  }
  record->invalid = 1;
  return false;
}

void MotionHistory::Reset() {
  for (MotionEstimate& e : table_) e = {0.0f, 0.0f, 0, 0};
  writeIndex_ = 0;
}

RsAnalysisState& RsState() { return g_state; }

int RenderFrameNumber(const RenderTiming& timing, const RsAnalysisState& state) {
  if (!state.frameNumbersFromTime) return timing.frameNumber;
  const double v = std::trunc(timing.frameRate * timing.time);
  return v > INT_MIN && v < INT_MAX ? static_cast<int>(v) : 0;
}

int CornerSide(float quality) {
  return static_cast<int>(std::max(50.0f * ClampFloat(quality), 5.0f));
}

int TrackingHalfWindow(float quality) {
  return static_cast<int>(std::max(40.0f * ClampFloat(quality), 5.0f));
}

ImageArea AnalysisSize(int width, int height) {
  if (width < 1 || height < 1) return {};
  const int64_t h = static_cast<int64_t>(height) * kAnalysisWidth / width;
  return {kAnalysisWidth, static_cast<int>(std::clamp<int64_t>(h, 1, INT_MAX))};
}

bool BuildAnalysisImage(const CImageBuffer& frame, CImageBuffer& out, MemoryAllocator* allocator) {
  if (!IsFrame8(frame)) return false;
  const ImageArea size = AnalysisSize(frame.width, frame.height);
  if (size.height > kAnalysisHeightLimit) return false;
  if (!out.Allocate(size.width, size.height, 1, Gray8, frame.bottomUp, allocator)) return false;
  // Resampled as the earlier frame of each pair is: the same sample points
  // for both images, so that a still scene stays still at any frame size.
  return BuildGreyResized(frame, out, allocator);
}

bool BuildGreyResized(const CImageBuffer& frame, CImageBuffer& grey, MemoryAllocator* allocator) {
  if (!IsFrame8(frame) || !grey.data || grey.bytesPerPixel != 1 || grey.width < 1 || grey.height < 1) return false;
  if (frame.width == grey.width && frame.height == grey.height) return ConvertToGray(frame, grey);

  // Source position = destination position x (source size / destination
  // size); the neighbours' weights in single precision.
  const int cw = grey.width;
  std::vector<int> column(2 * static_cast<size_t>(cw));
  std::vector<float> tx(static_cast<size_t>(cw));
  bool between = false;
  for (int x = 0; x < cw; ++x) {
    const double fx = static_cast<double>(x) * frame.width / cw;
    const int i = std::min(static_cast<int>(fx), frame.width - 1);
    column[static_cast<size_t>(x)] = i;
    column[static_cast<size_t>(cw + x)] = std::min(i + 1, frame.width - 1);
    tx[static_cast<size_t>(x)] = static_cast<float>(fx - i);
    between = between || tx[static_cast<size_t>(x)] > 0.0f;
  }
  // The grey of only the pixels the resize reads (the grey is per pixel),
  // for two source rows at a time: each row's left neighbours, then its
  // right ones when any weight falls between columns.
  const int picks = between ? 2 * cw : cw;
  CImageBuffer picked, rows;
  if (!picked.Allocate(picks, 2, 4, frame.format, false, allocator) ||
      !rows.Allocate(picks, 2, 1, Gray8, false, allocator)) {
    return false;
  }
  int held[2] = {-1, -1};
  auto greyRow = [&](int r, int keep) -> const uint8_t* {
    for (int i = 0; i < 2; ++i) {
      if (held[i] == r) return rows.data + static_cast<ptrdiff_t>(i) * rows.stride;
    }
    const int i = held[0] == keep ? 1 : 0;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(frame.data + static_cast<ptrdiff_t>(r) * frame.stride);
    uint32_t* dst = reinterpret_cast<uint32_t*>(picked.data + static_cast<ptrdiff_t>(i) * picked.stride);
    for (int k = 0; k < picks; ++k) dst[k] = src[column[static_cast<size_t>(k)]];
    CImageBuffer from, to;
    from.Attach(dst, picked.stride, picks, 1, 4, frame.format, false);
    to.Attach(rows.data + static_cast<ptrdiff_t>(i) * rows.stride, rows.stride, picks, 1, 1, Gray8, false);
    ConvertToGray(from, to);
    held[i] = r;
    return to.data;
  };

  const int right = between ? cw : 0;
  for (int y = 0; y < grey.height; ++y) {
    const double fy = static_cast<double>(y) * frame.height / grey.height;
    const int r0 = std::min(static_cast<int>(fy), frame.height - 1);
    const float ty = static_cast<float>(fy - r0);
    const uint8_t* top = greyRow(r0, -1);
    const uint8_t* bottom = ty > 0.0f ? greyRow(std::min(r0 + 1, frame.height - 1), r0) : top;
    uint8_t* out = grey.data + static_cast<ptrdiff_t>(y) * grey.stride;
    for (int x = 0; x < cw; ++x) {
      const float t = tx[static_cast<size_t>(x)];
      const float a = top[x] + (static_cast<float>(top[right + x]) - top[x]) * t;
      const float b = bottom[x] + (static_cast<float>(bottom[right + x]) - bottom[x]) * t;
      out[x] = static_cast<uint8_t>(a + (b - a) * ty + 0.5f);
    }
  }
  return true;
}

bool FindCorners(const CImageBuffer& grey, CornerMode mode, int* count, float* corners) {
  if (!count || !corners || *count < 1 || !grey.data || grey.bytesPerPixel != 1) return false;
  const OpenCvCalls* opencv = OpenCv();
  if (!opencv) return false;
  try {
    std::vector<cv::Point2f> found;
    const GreyMat image(*opencv, grey);
    FindCornersOf(*opencv, image.Get(), *count, mode, found);
    const size_t n = std::min(found.size(), static_cast<size_t>(*count));
    for (size_t i = 0; i < n; ++i) {
      corners[2 * i] = found[i].x;
      corners[2 * i + 1] = found[i].y;
    }
    *count = static_cast<int>(n);
    return true;
  } catch (...) {
    return false;
  }
}

void SortColumnsByKey(float* const* columns, int columnCount, int count, int key) {
  if (count < 2 || key < 0 || key >= columnCount) return;
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  const float* k = columns[key];
  std::stable_sort(order.begin(), order.end(), [k](int a, int b) { return k[a] < k[b]; });
  std::vector<float> sorted(static_cast<size_t>(count));
  for (int c = 0; c < columnCount; ++c) {
    for (int i = 0; i < count; ++i) sorted[static_cast<size_t>(i)] = columns[c][order[static_cast<size_t>(i)]];
    std::copy(sorted.begin(), sorted.end(), columns[c]);
  }
}

MotionEstimate EstimateMotion(const CImageBuffer& previous, CImageBuffer& current, MemoryAllocator* allocator,
                              float quality, int frameNumber, MotionHistory& history, bool* advanced) {
  if (advanced) *advanced = false;
  const int n = frameNumber;
  if (!IsFrame8(previous) || !current.data || current.bytesPerPixel != 1 || current.width < 1 ||
      current.height < 1) {
    return Invalid(n);
  }
  const int a = TrackingHalfWindow(quality);
  const int b = CornerSide(quality);
  try {
    CImageBuffer grey;
    if (!grey.Allocate(current.width, current.height, 1, Gray8, previous.bottomUp, allocator)) return Invalid(n);
    if (!BuildGreyResized(previous, grey, allocator)) return Invalid(n);
    std::vector<float> dx, dy;
    const bool tracked = TrackCorners(grey, current, b * b, a, dx, dy);
    // From here `current` holds the previous frame's grey.
    CopyImage(grey, current);
    if (advanced) *advanced = true;
    // No usable track is no measurement.
    if (!tracked || dx.empty()) return Invalid(n);

    std::vector<float> magnitude(dx.size());
    for (size_t i = 0; i < dx.size(); ++i) magnitude[i] = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
    float* columns[] = {dx.data(), dy.data(), magnitude.data()};
    SortColumnsByKey(columns, 3, static_cast<int>(dx.size()), 2);

    // Tracks more than three times the median length are outliers.
    size_t m = dx.size();
    const size_t half = m / 2;
    const float limit = kOutlierFactor * magnitude[half];
    for (size_t c = half; c < m; ++c) {
      if (magnitude[c] > limit) {
        m = c;
        break;
      }
    }
    dx.resize(m);
    dy.resize(m);
    std::sort(dx.begin(), dx.end());
    std::sort(dy.begin(), dy.end());
    float motionX = WeightedPick(dx);
    const float motionY = WeightedPick(dy);

    // A large move that turns against the frame before by more than half
    // again its size is taken for a mistrack.
    if (n > INT_MIN) {
      MotionEstimate before;
      before.frameNumber = n - 1;
      if (history.Find(&before) && std::fabs(motionX) > kPlausibleAbove) {
        const float p = before.motionX;
        const bool turned = (motionX > 0.0f && p < 0.0f) || (motionX < 0.0f && p > 0.0f);
        if (turned && std::fabs(p - motionX) > kDeviationFactor * std::fabs(p)) motionX = p;
      }
    }
    const MotionEstimate result{motionX, motionY, n, 0};
    history.Add(result);
    return result;
  } catch (...) {
    return Invalid(n);
  }
}

// ---------------------------------------------------------------------------
// The ring

int StoreRingFrame(CEffectsLibCacheMT<CRsInfo>& cache, CRsInfo record, const CImageBuffer& image, bool overwrite,
                   MemoryAllocator* allocator) {
  record.used = 1;
  record.width = image.width;
  record.height = image.height;
  CRsInfo book = cache.GetInfo(kRingBookSlot);
  int slot = book.nextSlot >= 0 && book.nextSlot < kRingSlots ? book.nextSlot : 0;
  for (int i = 0; i < kRingSlots; ++i) {
    const CRsInfo info = cache.GetInfo(i);
    if (!info.used || info.frameNumber != record.frameNumber) continue;
    if (!overwrite) return -1;
    slot = i;
  }
  // A slot keeps its record only with an image. The token is had before
  // anything is stored, so that memory running out leaves the ring as it
  // was.
  CImageBuffer token;
  if (!token.Allocate(1, 1, 1, Gray8, false, allocator)) return -1;
  token.data[0] = 0;
  cache.StoreFrame(&image, slot, &record);
  book.nextSlot = slot + 1 > kRingSlots - 1 ? 0 : slot + 1;
  cache.StoreFrame(&token, kRingBookSlot, &book);
  const CRsInfo stored = cache.GetInfo(slot);
  return stored.used && stored.frameNumber == record.frameNumber ? slot : -1;
}

const CImageBuffer* FetchEarlierFrame(CEffectsLibCacheMT<CRsInfo>& cache, int f, int width, int height,
                                      CRsInfo* record, int* distance) {
  *distance = 1;
  int nearest = -1;
  int64_t nearestGap = kNearestWithin;
  for (int i = 0; i < kRingSlots; ++i) {
    const CRsInfo info = cache.GetInfo(i);
    // Only a frame of the same size can be measured against.
    if (!info.used || info.width != width || info.height != height) continue;
    if (info.frameNumber == f) {
      const CImageBuffer* frame = cache.FrameView(i);
      if (frame && frame->width == width && frame->height == height) {
        *record = info;
        return frame;
      }
      continue;
    }
    const int64_t gap = static_cast<int64_t>(f) - info.frameNumber;
    if (gap > 0 && gap < nearestGap) {
      nearest = i;
      nearestGap = gap;
    }
  }
  if (nearest < 0) return nullptr;
  const CImageBuffer* frame = cache.FrameView(nearest);
  if (!frame || frame->width != width || frame->height != height) return nullptr;
  *record = cache.GetInfo(nearest);
  // Counted to frame f + 1, which the fetched frame is measured against.
  *distance = static_cast<int>(nearestGap) + 1;
  return frame;
}

bool FindAnalysedFrame(CEffectsLibCacheMT<CRsInfo>& cache, int f, CRsInfo* probe) {
  for (int i = 0; i < kRingSlots; ++i) {
    const CRsInfo info = cache.GetInfo(i);
    if (info.used && info.frameNumber == f && info.invalid == 0 && info.width == probe->width &&
        info.height == probe->height && info.quality == probe->quality) {
      *probe = info;
      return true;
    }
  }
  return false;
}

bool HasAnalysedFrameZero(CEffectsLibCacheMT<CRsInfo>& cache) {
  for (int i = 0; i < kRingSlots; ++i) {
    const CRsInfo info = cache.GetInfo(i);
    if (info.used && info.frameNumber == 0 && info.invalid == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The two paths

namespace {

MotionEstimate AnalyseWithCacheOn(IVideoHost* host, const FrameRecord* source, const RenderTiming* timing,
                                  MemoryAllocator& allocator) {
  if (!host || !source || !timing) return Invalid(0);
  CEffectsLibCacheMT<CRsInfo>& cache = RsCache();
  RsCacheLock hold(host);
  RsAnalysisState& state = RsState();
  const float q = ReadQuality(host);
  CImageBuffer s;
  if (!s.AttachFrame(source) || !IsFrame8(s)) return Invalid(0);
  const int n = RenderFrameNumber(*timing, state);

  // A frame rendered again at the same size and Quality keeps its
  // measurement.
  CRsInfo probe;
  probe.quality = q;
  probe.width = s.width;
  probe.height = s.height;
  if (FindAnalysedFrame(cache, n, &probe)) {
    return {probe.motionX, probe.motionY, probe.analysedFrame, probe.invalid};
  }

  CRsInfo r;
  r.frameNumber = n;
  r.quality = q;
  r.bytesPerPixel = s.bytesPerPixel;
  r.bottomUp = s.bottomUp ? 1 : 0;
  r.pixelFormat = s.format;
  const int slot = StoreRingFrame(cache, r, s, false, &allocator);
  if (allocator.outOfMemory) return Invalid(n);

  // Earlier frames are read where the ring keeps them.
  CRsInfo found;
  int distance = 1;
  const CImageBuffer* previous =
      n == INT_MIN ? nullptr : FetchEarlierFrame(cache, n - 1, s.width, s.height, &found, &distance);
  if (!previous) return Invalid(n);

  CImageBuffer current;
  if (!BuildAnalysisImage(s, current, &allocator)) return Invalid(n);
  if (n == 0) {
    if (!HasAnalysedFrameZero(cache)) StoreRingFrame(cache, r, s, false, &allocator);
    return Invalid(n);
  }

  // Pairs further back until one moves enough; `current` steps back with
  // them.
  MotionEstimate e;
  float mx = 0.0f, my = 0.0f;
  for (;;) {
    bool advanced = false;
    e = EstimateMotion(*previous, current, &allocator, q, n, state.history, &advanced);
    mx = e.motionX / static_cast<float>(distance);
    my = e.motionY / static_cast<float>(distance);
    if (std::fabs(mx) >= kCacheSmallestMotion || std::fabs(my) >= kCacheSmallestMotion) break;
    if (!advanced || found.frameNumber == INT_MIN) return Invalid(n);
    previous = FetchEarlierFrame(cache, found.frameNumber - 1, s.width, s.height, &found, &distance);
    if (!previous) return Invalid(n);
  }

  r.motionX = mx;
  r.motionY = my;
  r.analysedFrame = e.frameNumber;
  r.invalid = e.invalid;
  // The slot stored above holds this very frame: only its record changes.
  const CRsInfo inSlot = slot >= 0 ? cache.GetInfo(slot) : CRsInfo();
  r.used = 1;
  r.width = s.width;
  r.height = s.height;
  if (!(inSlot.used && inSlot.frameNumber == n && cache.StoreInfo(slot, &r))) {
    StoreRingFrame(cache, r, s, e.invalid == 0, &allocator);
  }
  return {mx, my, e.frameNumber, e.invalid};
}

MotionEstimate AnalyseWithHostFramesOn(IVideoHost* host, const FrameRecord* source, const RenderTiming* timing,
                                       MemoryAllocator& allocator) {
  if (!host || !source || !timing) return Invalid(0);
  RsCacheLock hold(host);
  RsAnalysisState& state = RsState();
  const float q = ReadQuality(host);
  CImageBuffer s;
  if (!s.AttachFrame(source) || !IsFrame8(s)) return Invalid(0);
  const int n = RenderFrameNumber(*timing, state);
  CImageBuffer current;
  if (!BuildAnalysisImage(s, current, &allocator)) return Invalid(n);
  if (!(timing->frameRate > 0.0)) return Invalid(n);

  HeldFrame held(host);
  for (int k = 1; k <= kHostLookBack; ++k) {
    held.Release();
    FrameRecord fetched = *source;
    fetched.data = nullptr;
    RenderTiming at = *timing;
    at.frameNumber = ClampToInt(static_cast<int64_t>(timing->frameNumber) - k);
    at.time = timing->time - k / timing->frameRate;
    if (at.time < 0.0) return Invalid(n);
    if (at.frameNumber < 0) {
      const double fromTime = std::trunc(at.time * timing->frameRate);
      at.frameNumber = fromTime < INT_MAX ? static_cast<int>(fromTime) : INT_MAX;
      state.frameNumberFromTimeSeen = true;
    }
    uint8_t* token = host->GetFrame(&at, &fetched);
    if (!token) {
      // A host that numbers the frames it serves from the time: after a few
      // misses frame numbers come from the time too.
      if (!state.frameNumbersFromTime && timing->time > kMissesCountAfter && timing->frameNumber == 0 &&
          state.frameNumberFromTimeSeen && ++state.hostFetchMisses > kMissesToGiveUp) {
        state.frameNumbersFromTime = true;
      }
      return Invalid(n);
    }
    held.Hold(token, fetched);
    CImageBuffer earlier;
    if (!IsUsableFrame(&fetched) || !earlier.AttachFrame(&fetched)) return Invalid(n);
    bool advanced = false;
    const MotionEstimate e = EstimateMotion(earlier, current, &allocator, q, n, state.history, &advanced);
    if (e.invalid == 0 &&
        (std::fabs(e.motionX) >= kHostSmallestMotion || std::fabs(e.motionY) >= kHostSmallestMotion)) {
      return e;
    }
    if (!advanced) return Invalid(n);
  }
  return Invalid(n);
}

}  // namespace

MotionEstimate AnalyseWithCache(IVideoHost* host, const FrameRecord* source, const RenderTiming* timing) {
  MemoryAllocator allocator(host);
  MotionEstimate e = AnalyseWithCacheOn(host, source, timing, allocator);
  e.outOfMemory = allocator.outOfMemory;
  return e;
}

MotionEstimate AnalyseWithHostFrames(IVideoHost* host, const FrameRecord* source, const RenderTiming* timing) {
  MemoryAllocator allocator(host);
  MotionEstimate e = AnalyseWithHostFramesOn(host, source, timing, allocator);
  e.outOfMemory = allocator.outOfMemory;
  return e;
}
