// Flash Remover: frame-by-frame sequences through the cross-frame cache with
// an injected clock, and the host path against a host that serves frames.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include "EffectTestSupport.h"
#include "library/effects/FlashRemover.h"
#include "platform/Tick.h"

namespace {

uint32_t g_now = 0;
uint32_t FakeTicks() { return g_now; }

// A host with its own instance key (so each test has a cache entry of its
// own), the Threshold, and optionally a clip it serves frames of.
class FlashHost final : public IVideoHost {
 public:
  explicit FlashHost(uint32_t key) : key_(key) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  bool GetValue(int param, ParamValue* out, int type) override {
    if (param != 0) return false;
    *out = {std::bit_cast<uint32_t>(threshold), 0, type};
    return true;
  }
  bool SetValue(int, const ParamValue*, bool) override { return false; }
  uint8_t* GetFrame(const RenderTiming* timing, FrameRecord* record) override {
    fetched.push_back(timing->frameNumber);
    EXPECT_TRUE(timing->flags & RenderTimingFrameNumber);
    EXPECT_DOUBLE_EQ(timing->time, timing->frameNumber / timing->frameRate);
    auto it = clip.find(timing->frameNumber);
    if (it == clip.end()) return nullptr;
    *record = it->second.Record();
    ++outstanding;
    return record->data;
  }
  bool ReleaseFrame(uint8_t* token, FrameRecord* record) override {
    EXPECT_EQ(token, record->data);
    --outstanding;
    return true;
  }
  void Command(HostCommand*) override {}
  HostInfo* GetHostInfo(HostInfo* out) override {
    *out = HostInfo{"Flash host", u"", fetches ? static_cast<uint32_t>(HostCanFetchFrames) : 0u, key_};
    return out;
  }

  float threshold = 0.7f;
  bool fetches = false;
  std::map<int, TestFrame> clip;
  std::vector<int> fetched;
  int outstanding = 0;

 private:
  uint32_t key_;
};

TestFrame Grey(int level, int width = 8, int height = 6) {
  TestFrame f(width, height, Bgra8);
  f.Fill({double(level), double(level), double(level), 255});
  return f;
}

double LevelOf(int grey) { return ((255 * grey) >> 8) * 0.003921569; }

RenderTiming At(int frame, int clipLength = 100) {
  RenderTiming t = ProgressiveTiming();
  t.frameNumber = frame;
  t.time = frame / t.frameRate;
  t.duration = clipLength / t.frameRate;
  return t;
}

class FlashRemover : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 5000;
    platform::SetTickSource(FakeTicks);
    effect_.reset(CreateFlashRemoverEffect());
  }
  void TearDown() override { platform::SetTickSource(nullptr); }

  // Renders `src` as frame n; the destination.
  TestFrame Run(FlashHost& host, TestFrame src, int n, int clipLength = 100) {
    TestFrame dst = MarkedLike(src);
    FrameRecord s = src.Record();
    FrameRecord d = dst.Record();
    const RenderTiming t = At(n, clipLength);
    EXPECT_TRUE(effect_->Process(&host, &s, nullptr, &d, &t));
    return dst;
  }
  static int GreyOf(const TestFrame& f) { return static_cast<int>(f.Get(3, 2, 1)); }

  EffectPtr effect_;
};

TEST(FlashRemoverLevels, MeanLevelByFormat) {
  struct Case {
    int format;
    std::vector<double> pixel;  // 8-bit values; floats take value / 255
    double level;
  };
  const Case cases[] = {
      {Bgra8, {255, 255, 255, 0}, 254 * 0.003921569},
      {Bgra8, {10, 20, 30, 255}, ((30 * 10 + 149 * 20 + 76 * 30) >> 8) * 0.003921569},
      {Argb8, {255, 30, 20, 10}, ((76 * 30 + 149 * 20 + 30 * 10) >> 8) * 0.003921569},
      {Bgra32f, {51, 102, 153, 255}, 0.298f * 0.6f + 0.586f * 0.4f + 0.113f * 0.2f},
      {Gray8, {200}, 0.0},
  };
  for (const Case& c : cases) {
    TestFrame f(5, 3, c.format);
    f.Fill(c.pixel);
    CImageBuffer image;
    FrameRecord r = f.Record();
    ASSERT_TRUE(image.AttachFrame(&r));
    EXPECT_NEAR(MeanLevel(image), c.level, 2e-7) << c.format;
  }
}

TEST_F(FlashRemover, CachePathSequence) {
  FlashHost host(1001);
  // Frame 0 stores itself; a flash one frame later gives the stored frame.
  EXPECT_EQ(GreyOf(Run(host, Grey(100), 0)), 100);
  EXPECT_EQ(GreyOf(Run(host, Grey(200), 1)), 100);
  // Still within five frames of the stored one: an exact copy of it.
  EXPECT_TRUE(Run(host, Grey(200), 5).SamePixels(Grey(100)));

  // Six frames on: mixed with weight k, and the mix becomes the reference.
  const double p = LevelOf(100), m = LevelOf(200), t = 0.7 * 0.7 * 0.7;
  const double k = std::clamp(1.0 - p * static_cast<float>(t) / (m - p), 0.0, 1.0);
  const TestFrame mixed = Run(host, Grey(200), 6);
  EXPECT_NEAR(GreyOf(mixed), 100 * k + 200 * (1 - k), 1.0);
  EXPECT_NEAR(LevelOf(GreyOf(mixed)), p * (1 + t), 0.01);
  // The reference is now the mix, so a frame of the mix's level passes.
  EXPECT_EQ(GreyOf(Run(host, Grey(GreyOf(mixed)), 7)), GreyOf(mixed));

  // Going back in time refreshes the stored frame before the test.
  EXPECT_EQ(GreyOf(Run(host, Grey(220), 3)), 220);
  EXPECT_EQ(GreyOf(Run(host, Grey(225), 4)), 225);
}

TEST_F(FlashRemover, DarkFramesEmptyTheStoreAndAFrameOfTheSameLevelPasses) {
  FlashHost host(1002);
  Run(host, Grey(100), 0);
  EXPECT_EQ(GreyOf(Run(host, Grey(20), 1)), 20);  // dark: passes, store emptied
  // Nothing stored: the bright frame passes and is stored.
  EXPECT_EQ(GreyOf(Run(host, Grey(200), 2)), 200);
  EXPECT_EQ(GreyOf(Run(host, Grey(200), 3)), 200);
  // Threshold 0: any rise is a flash.
  host.threshold = 0.0f;
  Run(host, Grey(100), 10);  // the change refreshes the store
  EXPECT_EQ(GreyOf(Run(host, Grey(101), 11)), 100);
}

TEST_F(FlashRemover, AThresholdChangeOrTenIdleSecondsRefreshTheStore) {
  FlashHost host(1003);
  Run(host, Grey(100), 0);
  host.threshold = 0.6f;
  EXPECT_EQ(GreyOf(Run(host, Grey(200), 1)), 200);  // refreshed with itself
  EXPECT_EQ(GreyOf(Run(host, Grey(200), 2)), 200);

  Run(host, Grey(100), 3);
  g_now += 10001;
  EXPECT_EQ(GreyOf(Run(host, Grey(200), 4)), 200);  // the cache entry expired
  Run(host, Grey(100), 5);
  g_now += 10000;
  EXPECT_EQ(GreyOf(Run(host, Grey(200), 6)), 100);  // ten seconds exactly: kept
}

TEST_F(FlashRemover, FarWindowWithoutTheStoredFrameKeepsTheFramesOwnLevel) {
  FlashHost host(1004);
  Run(host, Grey(100), 0);
  // A preview of another size: the stored frame cannot be used, the source
  // passes, and its own level becomes the reference.
  const TestFrame out = Run(host, Grey(200, 4, 4), 9);
  EXPECT_TRUE(out.SamePixels(Grey(200, 4, 4)));
  EXPECT_EQ(GreyOf(Run(host, Grey(200, 4, 4), 10)), 200);
}

TEST_F(FlashRemover, HostPathFetchesAndGivesBackEveryFrame) {
  FlashHost host(1005);
  host.fetches = true;
  for (int f = 0; f < 10; ++f) host.clip.emplace(f, Grey(100));
  host.clip.insert_or_assign(5, Grey(220));
  host.clip.insert_or_assign(9, Grey(220));

  // Frame 0 looks back at frame 0 five times and finds no jump.
  EXPECT_EQ(GreyOf(Run(host, Grey(100), 0, 10)), 100);
  EXPECT_EQ(host.fetched, (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(host.outstanding, 0);

  // A flash mid-clip, over by the next frame: before and after mixed.
  host.fetched.clear();
  EXPECT_EQ(GreyOf(Run(host, Grey(220), 5, 10)), 100);
  EXPECT_EQ(host.fetched, (std::vector<int>{4, 3, 2, 1, 0, 4, 6}));
  EXPECT_EQ(host.outstanding, 0);

  // On the last frame: the frame before the jump.
  host.fetched.clear();
  EXPECT_TRUE(Run(host, Grey(220), 9, 10).SamePixels(Grey(100)));
  EXPECT_EQ(host.fetched, (std::vector<int>{8, 7, 6, 5, 4, 8}));
  EXPECT_EQ(host.outstanding, 0);

  // Frames the host cannot give are skipped; a dark one nearby stops it.
  host.fetched.clear();
  host.clip.erase(3);
  host.clip.insert_or_assign(2, Grey(10));
  EXPECT_EQ(GreyOf(Run(host, Grey(220), 5, 10)), 220);
  EXPECT_EQ(host.outstanding, 0);
}

}  // namespace
