// The cross-frame caches: keys, idle expiry under an injected clock, slots
// and their images, parameter snapshots.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>

#include "library/core/EffectsLibCache.h"
#include "platform/Tick.h"

namespace {

uint32_t g_now = 0;
uint32_t FakeTicks() { return g_now; }

// A host whose instance key and values the test sets; reads of unset
// values fail.
class KeyHost final : public IVideoHost {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  bool GetValue(int param, ParamValue* out, int type) override {
    auto it = values.find(param);
    if (it == values.end()) return false;
    *out = it->second;
    out->type = type;
    return true;
  }
  bool SetValue(int, const ParamValue*, bool) override { return false; }
  uint8_t* GetFrame(const RenderTiming*, FrameRecord*) override { return nullptr; }
  bool ReleaseFrame(uint8_t*, FrameRecord*) override { return false; }
  void Command(HostCommand*) override {}
  HostInfo* GetHostInfo(HostInfo* out) override {
    *out = HostInfo{"Test host", u"", 0, key};
    return out;
  }

  uint32_t key = 0;
  std::map<int, ParamValue> values;
};

// An effect declaring `count` sliders.
class SliderEffect final : public IVideoEffect {
 public:
  explicit SliderEffect(int count) : count_(count) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  const char* GetName() override { return "Sliders"; }
  uint32_t GetFlags() override { return 0; }
  bool GetParamInfo(int index, ParamInfo* info) override {
    if (index < 0 || index >= count_) return false;
    std::memset(info, 0, sizeof *info);
    info->defaultValue.type = ParamTypeSlider;
    return true;
  }
  bool Process(IVideoHost*, const FrameRecord*, const FrameRecord*, FrameRecord*, const RenderTiming*) override {
    return false;
  }
  const char* GetPresetName(int) override { return nullptr; }
  bool GetPresetValue(int, int, PresetValue*) override { return false; }

 private:
  int count_;
};

ParamValue Slider(float v) { return {std::bit_cast<uint32_t>(v), 0, ParamTypeSlider}; }

void Picture(CImageBuffer& image, int width, int height, int format, uint8_t fill) {
  const int bpp = format == Bgra32f || format == Argb32f ? 16 : (format == Gray8 ? 1 : 4);
  EXPECT_TRUE(image.Allocate(width, height, bpp, format, true, nullptr));
  for (int y = 0; y < height; ++y) std::memset(image.data + y * image.stride, fill, width * bpp);
}

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    platform::SetTickSource(FakeTicks);
  }
  void TearDown() override { platform::SetTickSource(nullptr); }

  // Runs `body` between Lock and Unlock for the host's key.
  template <class Body>
  void Render(CEffectsLibCacheMT<FlashInfo>& cache, KeyHost& host, Body body) {
    cache.Lock(&host);
    body();
    cache.Unlock();
  }

  CEffectsLibCacheMT<FlashInfo> cache_{1};
  KeyHost host_;
};

TEST_F(CacheTest, IdleEntriesExpireAfterTenSecondsAlsoAcrossTheTickWrap) {
  for (uint32_t start : {1000u, 0xFFFFF000u}) {
    SCOPED_TRACE(start);
    g_now = start;
    CImageBuffer frame;
    Picture(frame, 4, 2, Bgra8, 7);
    const FlashInfo stored{12, 0.5f};
    Render(cache_, host_, [&] { cache_.StoreFrame(&frame, &stored); });

    g_now = start + 10000;  // exactly ten seconds: still there
    Render(cache_, host_, [&] { EXPECT_EQ(cache_.GetInfo().frame, 12); });
    g_now = start + 10000 + 10001;
    Render(cache_, host_, [&] {
      const FlashInfo info = cache_.GetInfo();
      EXPECT_EQ(info.frame, -1);
      EXPECT_EQ(info.level, 0.0f);
      ASSERT_NE(cache_.Peek(), nullptr);
      EXPECT_EQ(cache_.Peek()->SnapshotCount(), -1);
      CImageBuffer dst;
    Picture(dst, 4, 2, Bgra8, 0);
      EXPECT_FALSE(cache_.GetFrame(&dst));
    });
    EXPECT_EQ(cache_.EntryCount(), 1u);
    Render(cache_, host_, [&] { cache_.ClearFrame(); });
  }
}

TEST_F(CacheTest, EachKeyHasItsOwnCacheAndAnIdleOneGoesOnAnyLookup) {
  CImageBuffer frame;
    Picture(frame, 2, 2, Bgra8, 9);
  const FlashInfo a{1, 0.1f}, b{2, 0.2f};
  host_.key = 7;
  Render(cache_, host_, [&] { cache_.StoreFrame(&frame, &a); });
  host_.key = 8;
  Render(cache_, host_, [&] { cache_.StoreFrame(&frame, &b); });
  host_.key = 7;
  Render(cache_, host_, [&] { EXPECT_EQ(cache_.GetInfo().frame, 1); });
  EXPECT_EQ(cache_.EntryCount(), 2u);
  // Key 8 idles past the limit; a lookup for key 7 drops it.
  g_now += 10001;
  Render(cache_, host_, [&] { cache_.GetInfo(); });
  EXPECT_EQ(cache_.EntryCount(), 1u);
  // No host: key 0.
  cache_.Lock(nullptr);
  EXPECT_EQ(cache_.GetInfo().frame, -1);
  cache_.Unlock();
}

TEST_F(CacheTest, SlotsAndTheirImages) {
  CImageBuffer frame;
    Picture(frame, 4, 3, Bgra8, 42);
  const FlashInfo info{5, 0.25f};
  Render(cache_, host_, [&] {
    cache_.StoreFrame(&frame, &info);
    // Another size: false, destination untouched.
    CImageBuffer other;
    Picture(other, 4, 2, Bgra8, 1);
    EXPECT_FALSE(cache_.GetFrame(&other));
    EXPECT_EQ(other.data[0], 1);
    CImageBuffer same;
    Picture(same, 4, 3, Bgra8, 1);
    EXPECT_TRUE(cache_.GetFrame(&same));
    EXPECT_EQ(same.data[same.stride * 2 + 15], 42);
    CImageBuffer empty;
    EXPECT_FALSE(cache_.GetFrame(&empty));

    // Same size, another layout: the slot is made anew, never overrun.
    CImageBuffer wide;
    Picture(wide, 4, 3, Bgra32f, 3);
    cache_.StoreFrame(&wide, &info);
    ASSERT_NE(cache_.Peek(), nullptr);
    EXPECT_EQ(cache_.Peek()->Frame(0).format, Bgra32f);
    EXPECT_EQ(cache_.Peek()->Frame(0).bytesPerPixel, 16);
    CImageBuffer back;
    Picture(back, 4, 3, Bgra32f, 0);
    EXPECT_TRUE(cache_.GetFrame(&back));
    EXPECT_EQ(back.data[back.stride * 2 + 63], 3);

    // An empty source clears the slot: no image, default record.
    cache_.StoreFrame(&empty, &info);
    EXPECT_EQ(cache_.Peek()->Frame(0).data, nullptr);
    EXPECT_EQ(cache_.GetInfo().frame, -1);
  });
}

TEST_F(CacheTest, ManySlotTablesAnswerDefaultsOutOfRange) {
  CEffectsLibCacheMT<FlashInfo> many(14);
  CImageBuffer frame;
    Picture(frame, 2, 2, Gray8, 5);
  const FlashInfo info{3, 1.0f};
  many.Lock(&host_);
  many.StoreFrame(&frame, 13, &info);
  many.StoreFrame(&frame, 14, &info);
  EXPECT_EQ(many.GetInfo(13).frame, 3);
  EXPECT_EQ(many.GetInfo(14).frame, -1);
  EXPECT_EQ(many.GetInfo(-1).frame, -1);
  many.Unlock();
}

TEST_F(CacheTest, ParameterSnapshots) {
  SliderEffect effect(3);
  for (int i = 0; i < 3; ++i) host_.values[i] = Slider(0.1f * i);
  Render(cache_, host_, [&] {
    EXPECT_TRUE(cache_.ParamsChanged(&host_));  // no snapshot yet
    cache_.SnapshotParams(&effect, &host_);
    EXPECT_FALSE(cache_.ParamsChanged(&host_));
    EXPECT_FALSE(cache_.ParamsChanged(nullptr));
    host_.values[2] = Slider(0.7f);
    EXPECT_TRUE(cache_.ParamsChanged(&host_));
    // ClearFrame keeps the snapshot.
    cache_.SnapshotParams(&effect, &host_);
    cache_.ClearFrame();
    EXPECT_FALSE(cache_.ParamsChanged(&host_));
    // A value the host no longer gives counts as a change.
    host_.values.erase(1);
    EXPECT_TRUE(cache_.ParamsChanged(&host_));
    // So does one it did not give when the snapshot was taken.
    cache_.SnapshotParams(&effect, &host_);
    host_.values[1] = Slider(0.0f);
    EXPECT_TRUE(cache_.ParamsChanged(&host_));
  });

  SliderEffect large(120);
  for (int i = 0; i < 120; ++i) host_.values[i] = Slider(0.5f);
  Render(cache_, host_, [&] {
    cache_.SnapshotParams(&large, &host_);
    EXPECT_EQ(cache_.Peek()->SnapshotCount(), 120);
    EXPECT_TRUE(cache_.ParamsChanged(&host_));
    SliderEffect none(0);
    cache_.SnapshotParams(&none, &host_);
    EXPECT_FALSE(cache_.ParamsChanged(&host_));
  });
}

}  // namespace
