// Rolling Shutter: the declarations, the shifts and fills of the
// correction, the motion measured on clips of known motion through the ring
// and through host frames, and the corrected picture against the one a
// camera without the skew would have taken.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "EffectTestSupport.h"
#include "MovingScene.h"
#include "library/effects/RollingShutter.h"
#include "library/effects/RollingShutterAnalysis.h"
#include "library/image/PixelFacts.h"
#include "platform/Tick.h"

namespace {

uint32_t g_now = 0;
uint32_t FakeTicks() { return g_now; }

uint32_t NextKey() {
  static std::atomic<uint32_t> key{0x52530000};
  return ++key;
}

// A host with an instance key of its own (a cache entry per clip), the four
// parameter values, and optionally a clip it serves frames of.
class RsHost final : public IVideoHost {
 public:
  RsHost() : key_(NextKey()) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  bool GetValue(int param, ParamValue* out, int type) override {
    const uint32_t values[] = {std::bit_cast<uint32_t>(correction), std::bit_cast<uint32_t>(quality), direction, fill};
    if (param < 0 || param > 3) return false;
    *out = {values[param], 0, type};
    return true;
  }
  bool SetValue(int, const ParamValue*, bool) override { return false; }
  uint8_t* GetFrame(const RenderTiming* at, FrameRecord* out) override {
    requests.push_back(*at);
    auto it = clip.find(at->frameNumber);
    if (it == clip.end()) return nullptr;
    *out = it->second.Record();
    ++outstanding;
    return out->data;
  }
  bool ReleaseFrame(uint8_t* token, FrameRecord* record) override {
    EXPECT_EQ(token, record->data);
    --outstanding;
    return true;
  }
  void Command(HostCommand*) override {}
  HostInfo* GetHostInfo(HostInfo* out) override {
    *out = HostInfo{"Rolling host", u"", fetches ? static_cast<uint32_t>(HostCanFetchFrames) : 0u, key_};
    return out;
  }

  float correction = 0.11f;
  float quality = 0.55f;
  uint32_t direction = 0;  // "Down"
  uint32_t fill = kFillStretch;
  bool fetches = false;
  std::map<int, TestFrame> clip;
  std::vector<RenderTiming> requests;
  int outstanding = 0;

 private:
  uint32_t key_;
};

RenderTiming At(int frame, int16_t fieldOrder = 3) {
  RenderTiming t = ProgressiveTiming();
  t.frameNumber = frame;
  t.time = frame / t.frameRate;
  t.duration = 4.0;
  t.fieldOrder = fieldOrder;
  return t;
}

class RollingShutter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test a fresh clock step, so the entries of earlier tests expire.
    g_now += 20000;
    platform::SetTickSource(FakeTicks);
    effect_.reset(CreateRollingShutterEffect());
  }
  void TearDown() override {
    {
      RsCacheLock hold(nullptr);
      RsState() = RsAnalysisState{};
    }
    platform::SetTickSource(nullptr);
  }

  // Renders `source` as frame n into a marked destination.
  TestFrame Run(RsHost& host, TestFrame source, int n, uint8_t marker = 0xA5, int16_t fieldOrder = 3) {
    TestFrame dst = MarkedLike(source, marker);
    FrameRecord s = source.Record(), d = dst.Record();
    const RenderTiming t = At(n, fieldOrder);
    EXPECT_TRUE(effect_->Process(&host, &s, nullptr, &d, &t)) << "frame " << n;
    return dst;
  }

  // The measurement of frame n through the ring.
  static MotionEstimate Measure(RsHost& host, TestFrame frame, int n) {
    FrameRecord s = frame.Record();
    const RenderTiming t = At(n);
    return AnalyseWithCache(&host, &s, &t);
  }

  EffectPtr effect_;
};

// ---------------------------------------------------------------------------
// Declarations

TEST_F(RollingShutter, PanelAsDeclared) {
  struct Row {
    int type;
    uint32_t value;
    float minimum, maximum;  // sliders
    int items;               // pop-ups
    int x, y, width, height;
  } rows[] = {
      {ParamTypeSlider, std::bit_cast<uint32_t>(0.11f), 0, 100, 0, 0, 0, 65, 30},
      {ParamTypeSlider, std::bit_cast<uint32_t>(0.55f), 0, 100, 0, 66, 0, 65, 30},
      {ParamTypePopup, 0, 0, 0, 2, 132, 0, 100, 30},
      {ParamTypePopup, 2, 0, 0, 3, 132, 45, 100, 30},
  };
  for (int i = 0; i < 4; ++i) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_TRUE(effect_->GetParamInfo(i, &info));
    const Row& r = rows[i];
    EXPECT_EQ(info.defaultValue.type, r.type) << i;
    EXPECT_EQ(info.defaultValue.value, r.value) << i;
    EXPECT_EQ(info.defaultValue.value2, 0u) << i;
    EXPECT_EQ(info.x, r.x);
    EXPECT_EQ(info.y, r.y);
    EXPECT_EQ(info.width, r.width);
    EXPECT_EQ(info.height, r.height);
    if (r.type == ParamTypeSlider) {
      EXPECT_EQ(info.minimum, r.minimum);
      EXPECT_EQ(info.maximum, r.maximum);
      EXPECT_EQ(info.sliderFlag, 0);
    } else {
      EXPECT_EQ(info.itemCount, r.items);
      for (int k = 0; k < r.items; ++k) EXPECT_GT(std::strlen(info.items[k]), 0u);
      EXPECT_EQ(info.items[r.items][0], 0);
    }
  }
  // The one preset sits just off the defaults.
  const uint32_t preset[] = {std::bit_cast<uint32_t>(0.1101f), std::bit_cast<uint32_t>(0.5501f), 0, 2};
  for (int j = 0; j < 4; ++j) {
    PresetValue v{1, 1};
    ASSERT_TRUE(effect_->GetPresetValue(0, j, &v));
    EXPECT_EQ(v.value, preset[j]) << j;
    EXPECT_EQ(v.value2, 0u) << j;
  }
}

// ---------------------------------------------------------------------------
// Shifts and fills

TEST_F(RollingShutter, ShiftsFollowTheMotionTheCorrectionAndTheField) {
  const double nan = std::nan("");
  struct Case {
    double x, y;
    int w, h;
    float c;
    bool field;
    int dx, dy;
  } cases[] = {
      {1, 0, 1920, 1080, 1.0f, false, 19, 0},  // 19.2
      {0, 1, 1920, 1080, 1.0f, false, 0, 5},   // 5.4
      {0, 1, 1920, 1080, 1.0f, true, 0, 2},    // a field: half, 2.7
      {-1, -1, 1920, 1080, 1.0f, false, -19, -5},
      {10, 4, 1920, 1080, 0.11f, false, 21, 2},  // 21.12 and 2.376 at the default
      {3, 2, 1920, 1080, 0.0f, false, 0, 0},
      {3, 2, 1920, 1080, 2.0f, false, 57, 10},  // beyond 1 counts as 1
      {3, 2, 1920, 1080, static_cast<float>(nan), false, 0, 0},
      {nan, 2, 640, 360, 1.0f, false, 0, 3},
      {1e30, 0, 640, 360, 1.0f, false, 0, 0},
  };
  for (const Case& c : cases) {
    const RsShift s = CorrectionShift(c.x, c.y, c.w, c.h, c.c, c.field);
    EXPECT_EQ(s.dx, c.dx) << c.x << " " << c.y << " " << c.c;
    EXPECT_EQ(s.dy, c.dy) << c.x << " " << c.y << " " << c.c;
  }
}

// The warps of each fill alone onto a marked frame: Zoom covers everything
// while the picture is not shortened, Stretch everything but, when the
// shear runs to the left, the first column above the middle (its left band
// starts at column 1), which the source beneath supplies in a render.
TEST_F(RollingShutter, ZoomAndStretchCoverTheFrame) {
  const int w = 64, h = 36;
  const std::pair<int, int> shifts[] = {{6, 0},  {-6, 0}, {7, 4},  {-9, 6}, {5, -4},  {-5, -4}, {1, 1},
                                        {-1, 1}, {2, 0},  {-2, 0}, {3, 3},  {-3, 3},  {20, 8},  {-20, 8}};
  for (int mode : {kFillZoom, kFillStretch}) {
    for (auto [dx, dy] : shifts) {
      if (mode == kFillZoom && dy > 0) continue;
      TestFrame src(w, h, Bgra8), dst(w, h, Bgra8);
      src.Fill({10, 20, 30, 255});
      dst.Mark(0xA5);
      FrameRecord sr = src.Record(), dr = dst.Record();
      CImageBuffer s, d;
      ASSERT_TRUE(s.AttachFrame(&sr) && d.AttachFrame(&dr));
      const WarpRegion region{0, 0, w, h};
      if (mode == kFillStretch) {
        for (int band : kBorderBands) {
          WarpQuad strip, gap;
          if (BuildBorderQuads(band, w, h, dx, dy, &strip, &gap)) {
            WarpBilinearQuad(s, region, strip, d, region, gap, WarpLinear | WarpSmoothEdge);
          }
        }
      }
      ASSERT_EQ(WarpBilinearQuad(s, region, BuildWarpQuad(kWholeFrame, w, h, 0, 0), d, region,
                                 BuildWarpQuad(mode, w, h, dx, dy), WarpLinear | WarpSmoothEdge),
                WarpStatus::Ok);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if (mode == kFillStretch && dx < 0 && x == 0 && y < h / 2) continue;
          ASSERT_FALSE(dst.Get(x, y, 0) == 0xA5 && dst.Get(x, y, 3) == 0xA5)
              << "fill " << mode << " shift " << dx << "," << dy << " pixel " << x << "," << y;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Measurement

TEST_F(RollingShutter, MeasuresKnownMotionInAnalysisPixels) {
  struct Case {
    int w, h;
    double vx, vy;  // source pixels a frame
    double readout = 0.0;
  } cases[] = {
      {640, 360, 3.0, 0.0},  {640, 360, -4.5, 2.0}, {640, 360, 0.0, -7.0},
      {640, 360, 5.0, 0.0, 1.0},  // the same skew in every frame
      {960, 540, 6.0, -3.0},      // analysed at 2/3 of the size
      {320, 180, -2.0, 1.0},      // and at twice the size
      // Still at sizes the analysis resamples: both images of a pair take
      // the same sample points, so nothing seems to move (no pair moves half
      // a pixel, and there is no measurement).
      {960, 540, 0.0, 0.0},   {320, 180, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    MovingScene scene(c.w, c.h, 60, 11);
    RsHost host;
    EXPECT_EQ(Measure(host, scene.Frame(c.w, c.h, 0, c.vx, c.vy, c.readout), 0).invalid, 1);
    const double scale = static_cast<double>(kAnalysisWidth) / c.w;
    for (int n = 1; n <= 3; ++n) {
      const MotionEstimate e = Measure(host, scene.Frame(c.w, c.h, n, c.vx, c.vy, c.readout), n);
      if (c.vx == 0.0 && c.vy == 0.0) {
        EXPECT_EQ(e.invalid, 1) << c.w << " frame " << n << ": " << e.motionX << "," << e.motionY;
        continue;
      }
      ASSERT_EQ(e.invalid, 0) << c.w << " frame " << n;
      EXPECT_EQ(e.frameNumber, n);
      EXPECT_NEAR(e.motionX, c.vx * scale, 0.15) << c.w << " " << c.vx;
      EXPECT_NEAR(e.motionY, c.vy * scale, 0.15) << c.w << " " << c.vy;
    }
  }
}

// A frame whose predecessor was not rendered is measured against the
// nearest earlier one, and the motion is counted per frame of the gap.
TEST_F(RollingShutter, MotionOverAGapIsCountedPerFrame) {
  MovingScene scene(640, 360, 80, 12);
  RsHost host;
  for (int n : {0, 1, 2}) Measure(host, scene.Frame(640, 360, n, 2.5, -1.0, 0), n);
  const MotionEstimate skipped = Measure(host, scene.Frame(640, 360, 4, 2.5, -1.0, 0), 4);
  ASSERT_EQ(skipped.invalid, 0);
  EXPECT_NEAR(skipped.motionX, 2.5, 0.15);
  EXPECT_NEAR(skipped.motionY, -1.0, 0.15);
  // Backwards: frame 9 first, then 7, which finds 4 (three frames back).
  Measure(host, scene.Frame(640, 360, 9, 2.5, -1.0, 0), 9);
  const MotionEstimate back = Measure(host, scene.Frame(640, 360, 7, 2.5, -1.0, 0), 7);
  ASSERT_EQ(back.invalid, 0);
  EXPECT_NEAR(back.motionX, 2.5, 0.15);
  EXPECT_NEAR(back.motionY, -1.0, 0.15);
}

// A still scene never moves half a pixel: the walk back through the ring
// ends without a measurement, and the frame passes unchanged.
TEST_F(RollingShutter, StillSceneIsNoMeasurementAndPasses) {
  MovingScene scene(640, 360, 40, 13);
  RsHost host;
  const TestFrame still = scene.Frame(640, 360, 0, 0, 0, 0);
  for (int n = 0; n < 4; ++n) {
    EXPECT_TRUE(Run(host, still, n).SamePixels(still)) << n;
  }
  EXPECT_EQ(Measure(host, still, 5).invalid, 1);
}

// The first frame has nothing before it and is kept for the next; a frame
// rendered again at the same size and Quality keeps its measurement, even
// with other pixels, until Quality changes.
TEST_F(RollingShutter, FirstFrameIsKeptAndMeasurementsAreReused) {
  MovingScene scene(640, 360, 60, 14);
  RsHost host;
  const TestFrame first = scene.Frame(640, 360, 0, 4, 0, 0);
  EXPECT_TRUE(Run(host, first, 0).SamePixels(first));
  {
    RsCacheLock hold(&host);
    const CRsInfo stored = RsCache().GetInfo(0);
    EXPECT_EQ(stored.used, 1);
    EXPECT_EQ(stored.frameNumber, 0);
    EXPECT_EQ(stored.invalid, 1);
    EXPECT_EQ(RsCache().GetInfo(kRingBookSlot).nextSlot, 1);
  }
  const MotionEstimate measured = Measure(host, scene.Frame(640, 360, 1, 4, 0, 0), 1);
  ASSERT_EQ(measured.invalid, 0);
  const MotionEstimate again = Measure(host, first, 1);
  EXPECT_EQ(again.invalid, 0);
  EXPECT_EQ(again.motionX, measured.motionX);
  EXPECT_EQ(again.frameNumber, measured.frameNumber);
  host.quality = 0.6f;
  EXPECT_EQ(Measure(host, first, 1).invalid, 1);  // now frame 0 against itself
}

TEST_F(RollingShutter, RingTakesTheOldestSlotAndMovesOnWhenOverwritten) {
  RsHost host;
  RsCacheLock hold(&host);
  CEffectsLibCacheMT<CRsInfo>& cache = RsCache();
  TestFrame small(4, 2, Bgra8);
  FrameRecord record = small.Record();
  CImageBuffer image;
  ASSERT_TRUE(image.AttachFrame(&record));
  for (int n = 0; n < 13; ++n) {
    small.Fill({double(n), 0, 0, 255});
    CRsInfo r;
    r.frameNumber = 100 + n;
    StoreRingFrame(cache, r, image, false, nullptr);
  }
  // The thirteenth went to slot 0, and the ring goes on at 1.
  EXPECT_EQ(cache.GetInfo(0).frameNumber, 112);
  EXPECT_EQ(cache.GetInfo(11).frameNumber, 111);
  EXPECT_EQ(cache.GetInfo(kRingBookSlot).nextSlot, 1);
  // Without overwrite a stored frame number stays as it was; with it, its
  // slot is rewritten and the ring moves on after it.
  CRsInfo r;
  r.frameNumber = 105;
  r.invalid = 0;
  StoreRingFrame(cache, r, image, false, nullptr);
  EXPECT_EQ(cache.GetInfo(5).invalid, 1);
  StoreRingFrame(cache, r, image, true, nullptr);
  EXPECT_EQ(cache.GetInfo(5).invalid, 0);
  EXPECT_EQ(cache.GetInfo(kRingBookSlot).nextSlot, 6);
  // Fetching: the exact frame, the nearest earlier one within 13 frames of
  // the size asked for, nothing beyond.
  CRsInfo found;
  int distance = 0;
  const CImageBuffer* frame = FetchEarlierFrame(cache, 107, 4, 2, &found, &distance);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(found.frameNumber, 107);
  EXPECT_EQ(distance, 1);
  EXPECT_EQ(frame->data[0], 7);
  frame = FetchEarlierFrame(cache, 120, 4, 2, &found, &distance);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(found.frameNumber, 112);
  EXPECT_EQ(distance, 9);  // measured against frame 121
  EXPECT_EQ(FetchEarlierFrame(cache, 126, 4, 2, &found, &distance), nullptr);
  EXPECT_EQ(FetchEarlierFrame(cache, 107, 5, 2, &found, &distance), nullptr);
  // Analysed frames are found by size and exact Quality.
  CRsInfo probe;
  probe.width = 4;
  probe.height = 2;
  EXPECT_TRUE(FindAnalysedFrame(cache, 105, &probe));
  probe.quality = 0.5f;
  EXPECT_FALSE(FindAnalysedFrame(cache, 105, &probe));
  EXPECT_FALSE(HasAnalysedFrameZero(cache));
}

// The analysis image is 640 wide whatever the frame: frames more than four
// times as tall as wide, whose analysis image would take gigabytes, are
// not analysed.
TEST(RollingShutterAnalysis, FramesFarTallerThanWideAreNotAnalysed) {
  struct Case {
    int w, h;
    bool analysed;
  };
  const Case cases[] = {{2, 8, true}, {160, 640, true}, {2, 9, false}, {2, 2160, false}, {1, 16384, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TestFrame frame(c.w, c.h, Bgra8);
    frame.Fill({90, 90, 90, 255});
    FrameRecord r = frame.Record();
    CImageBuffer view, analysis;
    ASSERT_TRUE(view.AttachFrame(&r));
    EXPECT_EQ(BuildAnalysisImage(view, analysis, nullptr), c.analysed);
    if (c.analysed) {
      EXPECT_EQ(analysis.width, kAnalysisWidth);
      EXPECT_EQ(analysis.height, c.h * kAnalysisWidth / c.w);
    }
  }
}

// Nothing to track is no measurement, never one read from empty tables.
TEST_F(RollingShutter, NoTracksIsNoMeasurement) {
  MovingScene scene(640, 360, 40, 15);
  TestFrame flat(640, 360, Bgra8);
  flat.Fill({90, 90, 90, 255});
  TestFrame textured = scene.Frame(640, 360, 0, 0, 0, 0);
  FrameRecord fr = flat.Record(), tr = textured.Record();
  CImageBuffer flatView, texturedView, current;
  ASSERT_TRUE(flatView.AttachFrame(&fr) && texturedView.AttachFrame(&tr));
  ASSERT_TRUE(BuildAnalysisImage(texturedView, current, nullptr));
  MotionHistory history;
  bool advanced = false;
  const MotionEstimate e = EstimateMotion(flatView, current, nullptr, 0.55f, 3, history, &advanced);
  EXPECT_EQ(e.invalid, 1);
  EXPECT_EQ(e.motionX, 0.0f);
  EXPECT_EQ(e.motionY, 0.0f);
  EXPECT_TRUE(advanced);
  EXPECT_EQ(current.data[0], 90);  // now the flat frame's grey
  MotionEstimate none;
  none.frameNumber = 3;
  EXPECT_FALSE(history.Find(&none));
}

// One bright rectangle has four corners; the second detector finds none
// and the four stay.
TEST_F(RollingShutter, FewCornersStayWhenTheSecondDetectorFindsNone) {
  TestFrame picture(160, 120, Gray8);
  picture.Fill({60});
  for (int y = 40; y < 70; ++y)
    for (int x = 50; x < 90; ++x) picture.Set(x, y, 0, 200);
  FrameRecord r = picture.Record();
  CImageBuffer grey;
  ASSERT_TRUE(grey.AttachFrame(&r));
  std::vector<float> corners(2 * 100);
  int count = 100;
  ASSERT_TRUE(FindCorners(grey, CornerMode::Harris, &count, corners.data()));
  ASSERT_EQ(count, 4);
  for (int i = 0; i < count; ++i) {
    EXPECT_NEAR(corners[2 * i], corners[2 * i] < 70 ? 50 : 89, 2.0);
    EXPECT_NEAR(corners[2 * i + 1], corners[2 * i + 1] < 55 ? 40 : 69, 2.0);
  }
}

// A large move against the frame before's direction, by more than half
// again its size, is taken for a mistrack; smaller ones stand.
TEST_F(RollingShutter, ReversedLargeMoveFallsBackToTheFrameBefore) {
  MovingScene scene(640, 360, 80, 16);
  struct Case {
    float before;
    double motion;
    double expect;
  } cases[] = {{-30.0f, 25.0, -30.0}, {10.0f, 25.0, 25.0}, {-30.0f, 15.0, 15.0}, {-5.0f, 25.0, -5.0}};
  for (const Case& c : cases) {
    TestFrame a = scene.Frame(640, 360, 0, c.motion, 0, 0), b = scene.Frame(640, 360, 1, c.motion, 0, 0);
    FrameRecord ar = a.Record(), br = b.Record();
    CImageBuffer av, bv, current;
    ASSERT_TRUE(av.AttachFrame(&ar) && bv.AttachFrame(&br));
    ASSERT_TRUE(BuildAnalysisImage(bv, current, nullptr));
    MotionHistory history;
    history.Add({c.before, 0.0f, 6, 0});
    const MotionEstimate e = EstimateMotion(av, current, nullptr, 0.55f, 7, history);
    ASSERT_EQ(e.invalid, 0);
    EXPECT_NEAR(e.motionX, c.expect, 0.2) << c.before << " " << c.motion;
    MotionEstimate kept;
    kept.frameNumber = 7;
    ASSERT_TRUE(history.Find(&kept));
    EXPECT_EQ(kept.motionX, e.motionX);
  }
}

// ---------------------------------------------------------------------------
// Correction

// A clip filmed by a sensor read row after row, against what a camera
// exposing all rows at once (at mid-exposure) would have taken: the
// corrected frames come closer, across and down. On the plug-ins' frames
// (flagged bottom-up, rows as the host stores them) "Down" serves a sensor
// read from row 0 on; unflagged frames are the other way up. Measure: mean
// absolute difference of the colour channels inside a 40-pixel margin;
// less than 0.6 of the error may remain (at the default Correction the
// shear takes back 0.7 of the motion; the height needs more).
TEST_F(RollingShutter, SkewedClipComesCloserToTheUnskewedPicture) {
  MovingScene scene(640, 360, 80, 17);
  struct Case {
    double readout;  // 1: row 0 first, -1: the last row first
    uint32_t direction;
    bool flagged;
    double vx, vy;
    float correction;
  } cases[] = {
      {1, 0, true, 6, 0, 0.11f},     {-1, 1, true, -6, 0, 0.11f},  {-1, 0, false, 6, 0, 0.11f},
      {1, 1, false, -5, 0, 0.11f},   {1, 0, true, 0, 8, 0.5f},     {1, 0, true, 0, -8, 0.5f},
      {-1, 0, false, 0, 8, 0.5f},    {-1, 1, true, 0, -8, 0.5f},
  };
  for (const Case& c : cases) {
    RsHost host;
    host.direction = c.direction;
    host.correction = c.correction;
    TestFrame input(1, 1, Bgra8), output(1, 1, Bgra8);
    for (int n = 0; n < 4; ++n) {
      input = scene.Frame(640, 360, n, c.vx, c.vy, c.readout, Bgra8, c.flagged);
      output = Run(host, input, n);
    }
    const TestFrame truth = scene.Frame(640, 360, 3.5, c.vx, c.vy, 0, Bgra8, c.flagged);
    const double before = MeanDifference(input, truth, 40), after = MeanDifference(output, truth, 40);
    EXPECT_GT(before, 1.0);
    EXPECT_LT(after, 0.6 * before) << "readout " << c.readout << " direction " << c.direction << " flagged "
                                   << c.flagged << " motion " << c.vx << "," << c.vy;
  }
}

// "Up" and a bottom-up frame each turn the correction round; together they
// leave it as it was. The same bytes, flagged either way, in every pairing.
TEST_F(RollingShutter, ScanningDirectionAndOrientationTurnTheShear) {
  MovingScene scene(320, 180, 40, 18);
  auto render = [&](uint32_t direction, bool bottomUp) {
    RsHost host;
    host.direction = direction;
    TestFrame out(1, 1, Bgra8);
    for (int n = 0; n < 3; ++n) {
      TestFrame f = scene.Frame(320, 180, n, 5, 2, 1);
      f.bottomUp = bottomUp ? 1 : 0;
      out = Run(host, f, n);
    }
    return out;
  };
  const TestFrame downTop = render(0, false), upBottom = render(1, true);
  const TestFrame upTop = render(1, false), downBottom = render(0, true);
  EXPECT_TRUE(downTop.SamePixels(upBottom));
  EXPECT_TRUE(upTop.SamePixels(downBottom));
  EXPECT_FALSE(downTop.SamePixels(upTop));
}

// No shift, by Correction 0 or for want of a measurement, gives the source
// itself in every format, floats too.
TEST_F(RollingShutter, NoShiftGivesTheSource) {
  MovingScene scene(160, 90, 30, 19);
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    RsHost none;
    none.correction = 0.0f;
    for (int n = 0; n < 3; ++n) {
      TestFrame f = scene.Frame(160, 90, n, 4, 3, 1, format);
      if (f.IsFloat()) f.Set(7, 5, 1, 0.123456);  // a value no byte gives
      EXPECT_TRUE(Run(none, f, n).SamePixels(f)) << format << " frame " << n;
    }
    RsHost first;
    TestFrame f = scene.Frame(160, 90, 0, 4, 3, 1, format);
    EXPECT_TRUE(Run(first, f, 0).SamePixels(f)) << format;
  }
}

// With motion, every fill writes every pixel the same whatever the
// destination held before.
TEST_F(RollingShutter, EveryFillIsTheSameOverAnyDestination) {
  MovingScene scene(320, 180, 60, 20);
  for (uint32_t fill : {0u, 1u, 2u, 7u}) {
    for (double vy : {-6.0, 6.0}) {
      RsHost a, b;
      a.fill = b.fill = fill;
      a.correction = b.correction = 0.3f;
      TestFrame outA(1, 1, Bgra8), outB(1, 1, Bgra8), src(1, 1, Bgra8);
      for (int n = 0; n < 3; ++n) {
        src = scene.Frame(320, 180, n, 7, vy, 1);
        outA = Run(a, src, n, 0x00);
        outB = Run(b, src, n, 0xFF);
      }
      EXPECT_TRUE(outA.SamePixels(outB)) << "fill " << fill << " " << vy;
      EXPECT_FALSE(outA.SamePixels(src)) << "fill " << fill << " " << vy;
      EXPECT_TRUE(outA.PaddingIs(0x00));
    }
  }
}

// Float frames go through 8-bit copies: the result is the 8-bit render's,
// byte for byte over 255, whatever the float channel order.
TEST_F(RollingShutter, FloatFramesComeBackAsTheEightBitRender) {
  MovingScene scene(320, 180, 60, 21);
  RsHost bytes;
  TestFrame expect(1, 1, Bgra8);
  for (int n = 0; n < 3; ++n) expect = Run(bytes, scene.Frame(320, 180, n, -6, 4, 1), n);
  for (int format : {Bgra32f, Argb32f}) {
    RsHost floats;
    TestFrame got(1, 1, format);
    for (int n = 0; n < 3; ++n) got = Run(floats, scene.Frame(320, 180, n, -6, 4, 1, format), n);
    for (int y = 0; y < got.height; ++y)
      for (int x = 0; x < got.width; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(got.Get(x, y, c), ByteToFloat(static_cast<uint8_t>(expect.Get(x, y, c))))
              << format << " " << x << "," << y << " " << c;
  }
}

// Field renders halve the vertical shift: a clip moving down is shortened
// less per field than per frame.
TEST_F(RollingShutter, FieldsShiftHalfAsFarDown) {
  MovingScene scene(640, 360, 80, 22);
  RsHost frames, fields;
  frames.correction = fields.correction = 1.0f;
  TestFrame frame(1, 1, Bgra8), field(1, 1, Bgra8), src(1, 1, Bgra8);
  for (int n = 0; n < 3; ++n) {
    src = scene.Frame(640, 360, n, 0, 4, 0);
    frame = Run(frames, src, n, 0xA5, 3);
    field = Run(fields, src, n, 0xA5, 1);
  }
  // Shortened by 7 rows a frame (trunc(0.5 x 0.01 x 4 x 360)) and by 3 a
  // field.
  EXPECT_FALSE(frame.SamePixels(field));
  const RsShift f = CorrectionShift(0, 4.0, 640, 360, 1.0f, false), g = CorrectionShift(0, 4.0, 640, 360, 1.0f, true);
  EXPECT_EQ(f.dy, 7);
  EXPECT_EQ(g.dy, 3);
}

// ---------------------------------------------------------------------------
// Host frames

TEST_F(RollingShutter, HostFramesGiveTheSameCorrectionAndAreGivenBack) {
  MovingScene scene(320, 180, 60, 23);
  RsHost ring, served;
  served.fetches = true;
  for (int n = 0; n < 4; ++n) served.clip.emplace(n, scene.Frame(320, 180, n, 6, 0, 1));
  TestFrame fromRing(1, 1, Bgra8);
  for (int n = 0; n < 4; ++n) fromRing = Run(ring, scene.Frame(320, 180, n, 6, 0, 1), n);
  const TestFrame fromHost = Run(served, scene.Frame(320, 180, 3, 6, 0, 1), 3);
  EXPECT_TRUE(fromHost.SamePixels(fromRing));
  ASSERT_EQ(served.requests.size(), 1u);
  EXPECT_EQ(served.requests[0].frameNumber, 2);
  EXPECT_DOUBLE_EQ(served.requests[0].time, 3 / 25.0 - 1 / 25.0);
  EXPECT_EQ(served.outstanding, 0);

  // A still clip: three frames back, then no measurement; all given back.
  RsHost still;
  still.fetches = true;
  const TestFrame frame = scene.Frame(320, 180, 0, 0, 0, 0);
  for (int n = 0; n < 6; ++n) still.clip.emplace(n, frame);
  EXPECT_TRUE(Run(still, frame, 5).SamePixels(frame));
  ASSERT_EQ(still.requests.size(), 3u);
  EXPECT_EQ(still.requests[2].frameNumber, 2);
  EXPECT_EQ(still.outstanding, 0);
}

// A host that serves no frame for numbers it had to work out from the time:
// after more than three such misses frame numbers come from the time, and
// the ring serves the analysis from then on.
TEST_F(RollingShutter, HostThatMissesTurnsToFrameNumbersFromTheTime) {
  MovingScene scene(160, 90, 30, 24);
  RsHost host;
  host.fetches = true;
  const TestFrame frame = scene.Frame(160, 90, 0, 0, 0, 0);
  auto render = [&] {
    TestFrame dst = MarkedLike(frame);
    TestFrame src = frame;
    FrameRecord s = src.Record(), d = dst.Record();
    RenderTiming t = At(0);
    t.time = 0.2;  // frame 5 by the time, numbered 0
    EXPECT_TRUE(effect_->Process(&host, &s, nullptr, &d, &t));
  };
  for (int i = 0; i < 4; ++i) render();
  ASSERT_EQ(host.requests.size(), 4u);
  EXPECT_EQ(host.requests[0].frameNumber, 4);  // trunc(0.16 x 25)
  {
    RsCacheLock hold(&host);
    EXPECT_TRUE(RsState().frameNumbersFromTime);
  }
  render();
  EXPECT_EQ(host.requests.size(), 4u);
  RsCacheLock hold(&host);
  EXPECT_EQ(RsCache().GetInfo(0).frameNumber, 5);
}

// Renders of several clips on several threads, some from host frames, give
// what they give one after another.
TEST_F(RollingShutter, ClipsOnSeveralThreadsAtOnce) {
  MovingScene scene(320, 180, 60, 25);
  const int kClips = 4;
  auto clipFrame = [&](int clip, int n) { return scene.Frame(320, 180, n, 3.0 + clip, 1.0 - clip, 1); };
  auto renderClip = [&](int clip, std::vector<TestFrame>& out) {
    EffectPtr effect(CreateRollingShutterEffect());
    RsHost host;
    host.fetches = clip % 2 == 1;
    for (int n = 0; n < 4; ++n) host.clip.emplace(n, clipFrame(clip, n));
    for (int n = 0; n < 4; ++n) {
      TestFrame src = clipFrame(clip, n);
      TestFrame dst = MarkedLike(src);
      FrameRecord s = src.Record(), d = dst.Record();
      const RenderTiming t = At(n);
      EXPECT_TRUE(effect->Process(&host, &s, nullptr, &d, &t));
      out.push_back(dst);
    }
  };
  std::vector<std::vector<TestFrame>> alone(kClips), together(kClips);
  for (int c = 0; c < kClips; ++c) renderClip(c, alone[static_cast<size_t>(c)]);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClips; ++c) threads.emplace_back([&, c] { renderClip(c, together[static_cast<size_t>(c)]); });
  for (std::thread& t : threads) t.join();
  for (int c = 0; c < kClips; ++c) {
    for (size_t n = 0; n < 4; ++n) {
      EXPECT_TRUE(alone[static_cast<size_t>(c)][n].SamePixels(together[static_cast<size_t>(c)][n]))
          << "clip " << c << " frame " << n;
    }
  }
}

}  // namespace
