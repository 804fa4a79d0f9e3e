// Every effect the library builds, with host memory that runs out at one
// chosen allocation: for each allocation a render makes, the render in which
// just that one fails answers false, gives every block back, leaves the
// destination as it was, and the next render (memory working again) is the
// one an undisturbed render gives. The cross-frame effects run short clips,
// so that their caches hold frames when memory runs out.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "EffectExpectations.h"
#include "EffectTestSupport.h"
#include "MovingScene.h"
#include "library/core/EffectTable.h"
#include "library/effects/RollingShutterAnalysis.h"
#include "library/effects/VideoEffectBase.h"

namespace {

// Counts every Alloc and AllocImage together and fails the one numbered
// failAt (1-based; 0: none fails). Blocks are tracked by kind, so that a
// leak, a double free or a free of the wrong kind shows.
class CountingAllocator final : public IHostAllocator {
 public:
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
    *out = nullptr;
    if (++count == failAt || size <= 0) return false;
    *out = std::malloc(static_cast<size_t>(size));
    if (*out) blocks[*out] = false;
    return *out != nullptr;
  }
  void Free(void* data) override { Give(data, false); }
  bool AllocImage(void** out, int width, int height, int bytesPerPixel, int* strideOut) override {
    *out = nullptr;
    if (++count == failAt || width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
    const int stride = (width * bytesPerPixel + 31) & ~31;
    *out = AlignedAlloc(static_cast<int64_t>(stride) * height);
    *strideOut = stride;
    if (*out) blocks[*out] = true;
    return *out != nullptr;
  }
  void FreeImage(void* data) override { Give(data, true); }

  void Restart(int failing) {
    count = 0;
    failAt = failing;
  }

  int count = 0;
  int failAt = 0;
  int badFrees = 0;
  std::map<void*, bool> blocks;  // live blocks, true for images

 private:
  void Give(void* data, bool image) {
    if (!data) return;
    auto it = blocks.find(data);
    if (it == blocks.end() || it->second != image) {
      ++badFrees;  // not ours, or of the other kind: left alone
      return;
    }
    blocks.erase(it);
    if (image) {
      AlignedFree(data);
    } else {
      std::free(data);
    }
  }
};

uint32_t NextInstanceKey() {
  static std::atomic<uint32_t> key{0x414C0000};
  return ++key;
}

// Parameter values from a table, the counting allocator, an instance key of
// its own so that every clip starts from empty caches, and optionally the
// clip's frames served by number.
class FaultHost final : public IVideoHost {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IVideoHost) {
      *out = static_cast<IVideoHost*>(this);
      return S_OK;
    }
    if (iid == IID_IHostAllocator) {
      *out = static_cast<IHostAllocator*>(&memory);
      return S_OK;
    }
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
  uint8_t* GetFrame(const RenderTiming* at, FrameRecord* out) override {
    if (!served || at->frameNumber < 0 || at->frameNumber >= static_cast<int>(served->size())) return nullptr;
    *out = (*served)[static_cast<size_t>(at->frameNumber)].Record();
    ++outstanding;
    return out->data;
  }
  bool ReleaseFrame(uint8_t*, FrameRecord*) override {
    --outstanding;
    return true;
  }
  void Command(HostCommand*) override {}
  HostInfo* GetHostInfo(HostInfo* out) override {
    *out = HostInfo{"Fault host", u"", served ? static_cast<uint32_t>(HostCanFetchFrames) : 0u, key};
    return out;
  }

  std::vector<TestFrame>* served = nullptr;
  int outstanding = 0;
  std::map<int, ParamValue> values;
  CountingAllocator memory;
  uint32_t key = NextInstanceKey();
};

// One way of rendering an effect: a built-in preset (or the defaults) with
// changes, a format, a field order and a clip.
struct RenderCase {
  std::string what;
  int preset = -1;  // -1: the declared defaults
  std::vector<std::pair<int, PresetValue>> changes = {};
  int format = Bgra8;
  int16_t fieldOrder = 3;
  int frames = 1;
  int dstGrowth = 0;     // the destination larger than the source by this much each way
  bool fetches = false;  // the host serves the clip's frames
};

struct Clip {
  std::vector<TestFrame> sources;
  TestFrame second;  // a background, for the keyers
};

RenderTiming FrameTiming(int frame, int16_t fieldOrder) {
  RenderTiming t = fieldOrder == 3 ? ProgressiveTiming() : FieldTiming(fieldOrder);
  t.frameNumber = frame;
  t.time = frame / t.frameRate;
  t.duration = 4.0;
  return t;
}

TestFrame InFormat(const TestFrame& bgra, int format) {
  TestFrame out(bgra.width, bgra.height, format);
  const bool alphaFirst = format == Argb8 || format == Argb32f;
  for (int y = 0; y < bgra.height; ++y)
    for (int x = 0; x < bgra.width; ++x)
      for (int c = 0; c < 4; ++c) {
        const double v = bgra.Get(x, y, c);
        out.Set(x, y, alphaFirst ? 3 - c : c, out.IsFloat() ? v / 255.0 : v);
      }
  return out;
}

// Flash Remover: three steady frames, then a flash long enough that its
// last frames lie beyond the stored frame's window and are mixed. Rolling
// Shutter: a scene that pans. Everything else: noise in every channel.
Clip MakeClip(int id, const RenderCase& c) {
  Clip clip{{}, TestFrame(1, 1, Bgra8)};
  if (id == 118) {
    const MovingScene scene(160, 90, 30, 5);
    for (int n = 0; n < c.frames; ++n) clip.sources.push_back(InFormat(scene.Frame(160, 90, n, 3.0, 1.0, 0.5), c.format));
  } else {
    for (int n = 0; n < c.frames; ++n) {
      TestFrame f(40, 30, Bgra8);
      if (id == 104) {
        const double level = n >= 3 ? 230.0 : 90.0 + n;
        f.Fill({level, level, level, 255});
      } else {
        f.Noise(101 + 7 * n);
      }
      clip.sources.push_back(InFormat(f, c.format));
    }
  }
  TestFrame back(clip.sources[0].width, clip.sources[0].height, Bgra8);
  back.Noise(77);
  clip.second = InFormat(back, c.format);
  return clip;
}

void Configure(IVideoEffect* effect, FaultHost& host, const RenderCase& c) {
  host.values.clear();
  for (int i = 0;; ++i) {
    ParamInfo info{};
    if (!effect->GetParamInfo(i, &info)) break;
    ParamValue v = info.defaultValue;
    PresetValue p{};
    if (c.preset >= 0 && effect->GetPresetValue(c.preset, i, &p)) v = {p.value, p.value2, info.defaultValue.type};
    host.values[i] = v;
  }
  for (const auto& [index, p] : c.changes) host.values[index].value = p.value, host.values[index].value2 = p.value2;
}

// A marked destination for frame n.
TestFrame Destination(const Clip& clip, int n, const RenderCase& c, uint8_t marker = 0xA5) {
  const TestFrame& src = clip.sources[static_cast<size_t>(n)];
  TestFrame dst(src.width + c.dstGrowth, src.height + c.dstGrowth, src.format);
  dst.Mark(marker);
  return dst;
}

bool RenderFrame(IVideoEffect* effect, FaultHost& host, Clip& clip, int n, const RenderCase& c, TestFrame& dst,
                 bool keyer) {
  host.served = c.fetches ? &clip.sources : nullptr;
  FrameRecord s = clip.sources[static_cast<size_t>(n)].Record();
  FrameRecord b = clip.second.Record();
  FrameRecord d = dst.Record();
  const RenderTiming t = FrameTiming(n, c.fieldOrder);
  return effect->Process(&host, &s, keyer ? &b : nullptr, &d, &t);
}

void ForgetAnalysis() {
  RsCacheLock hold(nullptr);
  RsState() = RsAnalysisState{};
}

struct Outcome {
  std::vector<TestFrame> outputs;
  std::vector<int> counts;  // allocations of each frame's render
};

// The clip rendered with memory that never runs out, from empty caches.
Outcome Undisturbed(const EffectTableRow& row, const RenderCase& c, Clip& clip, bool keyer) {
  Outcome o;
  ForgetAnalysis();
  EffectPtr effect(row.create());
  FaultHost host;
  Configure(effect.get(), host, c);
  for (int n = 0; n < c.frames; ++n) {
    TestFrame dst = Destination(clip, n, c);
    host.memory.Restart(0);
    EXPECT_TRUE(RenderFrame(effect.get(), host, clip, n, c, dst, keyer)) << "frame " << n;
    EXPECT_TRUE(host.memory.blocks.empty()) << "frame " << n;
    o.outputs.push_back(dst);
    o.counts.push_back(host.memory.count);
  }
  return o;
}

// Returns the number of renders failed on purpose.
int CheckEveryFailure(const EffectTableRow& row, const RenderCase& c) {
  int checked = 0;
  const bool keyer = (row.create ? EffectPtr(row.create())->GetFlags() : 0) & EffectFlagKeyer;
  Clip clip = MakeClip(row.id, c);
  const Outcome want = Undisturbed(row, c, clip, keyer);
  for (int f = 0; f < c.frames; ++f) {
    for (int failing = 1; failing <= want.counts[static_cast<size_t>(f)]; ++failing) {
      SCOPED_TRACE("frame " + std::to_string(f) + ", allocation " + std::to_string(failing) + " of " +
                   std::to_string(want.counts[static_cast<size_t>(f)]));
      ForgetAnalysis();
      EffectPtr effect(row.create());
      FaultHost host;
      Configure(effect.get(), host, c);
      for (int n = 0; n < f; ++n) {
        TestFrame dst = Destination(clip, n, c);
        host.memory.Restart(0);
        EXPECT_TRUE(RenderFrame(effect.get(), host, clip, n, c, dst, keyer));
      }
      TestFrame dst = Destination(clip, f, c, 0x5B);
      const TestFrame before = dst;
      host.memory.Restart(failing);
      EXPECT_FALSE(RenderFrame(effect.get(), host, clip, f, c, dst, keyer));
      EXPECT_GE(host.memory.count, failing);
      EXPECT_TRUE(host.memory.blocks.empty()) << host.memory.blocks.size() << " blocks kept";
      EXPECT_EQ(host.memory.badFrees, 0);
      EXPECT_EQ(host.outstanding, 0) << "host frames kept";
      EXPECT_TRUE(dst.bytes == before.bytes) << "destination written";

      // Memory back: this frame and the rest of the clip as undisturbed.
      for (int n = f; n < c.frames; ++n) {
        TestFrame again = Destination(clip, n, c);
        host.memory.Restart(0);
        EXPECT_TRUE(RenderFrame(effect.get(), host, clip, n, c, again, keyer)) << "frame " << n;
        EXPECT_TRUE(host.memory.blocks.empty());
        EXPECT_TRUE(again.bytes == want.outputs[static_cast<size_t>(n)].bytes) << "after, frame " << n;
      }
      ++checked;
      if (::testing::Test::HasFailure()) return checked;  // the first failing allocation tells enough
    }
  }
  return checked;
}

// Settings beyond the presets that reach paths of their own.
std::vector<RenderCase> ExtraCases(int id) {
  switch (id) {
    case 102:  // Crop Borders: each style; an overlay into a larger destination draws the stretched picture apart
      return {{"overlay", -1, {{0, SliderValue(0.8f)}, {1, SliderValue(0.7f)}, {3, ItemValue(1)}}},
              {"overlay, larger destination", -1, {{3, ItemValue(1)}}, Argb8, 3, 1, 5},
              {"extend", -1, {{0, SliderValue(0.8f)}, {1, SliderValue(0.7f)}, {3, ItemValue(2)}}},
              {"transparent", -1, {{0, SliderValue(0.8f)}, {1, SliderValue(0.7f)}, {3, ItemValue(3)}}, Argb32f, 1}};
    case 107:  // Soft Focus: a partial mix
      return {{"half mix", -1, {{1, SliderValue(0.5f)}}, Bgra32f, 2}};
    case 104:  // Flash Remover and Rolling Shutter with a host that serves earlier frames
    case 118:
      return {{"host frames", -1, {}, Bgra8, 3, 1, 0, true}, {"host frames, float", -1, {}, Argb32f, 3, 1, 0, true}};
    default:
      return {};
  }
}

std::vector<RenderCase> CasesOf(const EffectTableRow& row) {
  std::vector<RenderCase> cases;
  const int frames = row.id == 104 ? 10 : (row.id == 118 ? 3 : 1);
  cases.push_back({"defaults, Bgra8", -1, {}, Bgra8, 3, frames});
  cases.push_back({"defaults, Argb8, second field", -1, {}, Argb8, 2, frames});
  cases.push_back({"defaults, Bgra32f, first field", -1, {}, Bgra32f, 1, frames});
  cases.push_back({"defaults, Argb32f", -1, {}, Argb32f, 3, frames});
  cases.push_back({"defaults, larger destination", -1, {}, Bgra8, 3, frames, 3});
  EffectPtr effect(row.create());
  for (int p = 0; effect->GetPresetName(p); ++p) {
    cases.push_back({std::string("preset ") + effect->GetPresetName(p), p, {}, p % 2 ? Argb8 : Bgra8, 3, frames});
  }
  for (RenderCase& c : ExtraCases(row.id)) {
    c.frames = frames;
    cases.push_back(c);
  }
  return cases;
}

std::vector<const EffectTableRow*> BuiltRows() {
  std::vector<const EffectTableRow*> rows;
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row) {
    if (row->create) rows.push_back(row);
  }
  return rows;
}

class AllocationFailure : public ::testing::TestWithParam<const EffectTableRow*> {};

INSTANTIATE_TEST_SUITE_P(Effects, AllocationFailure, ::testing::ValuesIn(BuiltRows()), [](const auto& info) {
  std::string name;
  for (const char* c = info.param->displayName; *c; ++c)
    if (*c != ' ') name += *c;
  return name;
});

TEST_P(AllocationFailure, EveryFailingAllocationFailsCleanly) {
  const EffectTableRow& row = *GetParam();
  int checked = 0;
  for (const RenderCase& c : CasesOf(row)) {
    SCOPED_TRACE(c.what);
    checked += CheckEveryFailure(row, c);
    if (HasFailure()) break;
  }
  RecordProperty("failedAllocations", checked);
  std::printf("%s: %d renders with one allocation failing\n", row.displayName, checked);
}

}  // namespace
