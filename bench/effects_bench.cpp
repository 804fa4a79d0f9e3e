// Each effect's Process on the plug-ins' frame: 1920x1080 Bgra8, flagged
// bottom-up, at its default parameters (and at its largest radius where it
// has one).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>

#include "BenchFrame.h"
#include "library/image/ImageLibrary.h"
#include "library/effects/Blur.h"
#include "library/effects/Sharpen.h"
#include "library/effects/Tint.h"
#include "library/effects/UnsharpMask.h"

namespace {

// Answers every parameter with its declared default unless overridden.
class BenchHost final : public IVideoHost {
 public:
  explicit BenchHost(IVideoEffect* effect) {
    for (int i = 0;; ++i) {
      ParamInfo info;
      std::memset(&info, 0, sizeof(info));
      if (!effect->GetParamInfo(i, &info)) break;
      values_.push_back(info.defaultValue);
    }
  }
  void SetSlider(int index, float v) { values_[static_cast<size_t>(index)].value = std::bit_cast<uint32_t>(v); }

  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  bool GetValue(int param, ParamValue* out, int) override {
    if (param < 0 || static_cast<size_t>(param) >= values_.size()) return false;
    *out = values_[static_cast<size_t>(param)];
    return true;
  }
  bool SetValue(int, const ParamValue*, bool) override { return false; }
  uint8_t* GetFrame(const RenderTiming*, FrameRecord*) override { return nullptr; }
  bool ReleaseFrame(uint8_t*, FrameRecord*) override { return false; }
  void Command(HostCommand*) override {}
  HostInfo* GetHostInfo(HostInfo* out) override { return out; }

 private:
  std::vector<ParamValue> values_;
};

struct Override {
  int index;
  float value;
};

void RunEffect(benchmark::State& state, IVideoEffect* (*create)(), std::vector<Override> overrides) {
  InitImageLibrary();  // the fastest kernels, as the library module binds at load
  IVideoEffect* effect = create();
  BenchHost host(effect);
  for (const Override& o : overrides) host.SetSlider(o.index, o.value);

  std::vector<uint8_t> src = bench::TestFrameBytes();
  std::vector<uint8_t> dst(src.size());
  FrameRecord s{src.data(), bench::kWidth, bench::kHeight, bench::kStride, 4, 0, 0, Bgra8, 1};
  FrameRecord d{dst.data(), bench::kWidth, bench::kHeight, bench::kStride, 4, 0, 0, Bgra8, 1};
  RenderTiming timing{};
  timing.size = 56;
  timing.flags = 0x3F;
  timing.frameRate = 25.0;
  timing.scale = 1.0;
  timing.fieldOrder = 3;

  for (auto _ : state) {
    if (!effect->Process(&host, &s, nullptr, &d, &timing)) {
      state.SkipWithError("Process failed");
      break;
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  effect->Release();
}

void Tint(benchmark::State& state) { RunEffect(state, CreateTintEffect, {}); }
void Sharpen(benchmark::State& state) { RunEffect(state, CreateSharpenEffect, {}); }
void SoftFocus(benchmark::State& state) { RunEffect(state, CreateSoftFocusEffect, {}); }
void SoftFocusMaxRadius(benchmark::State& state) { RunEffect(state, CreateSoftFocusEffect, {{0, 1.0f}}); }
void DetailEnhancer(benchmark::State& state) { RunEffect(state, CreateDetailEnhancerEffect, {}); }
void DetailEnhancerMaxRadius(benchmark::State& state) {
  RunEffect(state, CreateDetailEnhancerEffect, {{0, 1.0f}});
}

}  // namespace

BENCHMARK(Tint)->Name("effect:Tint")->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(Sharpen)->Name("effect:Sharpen")->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(SoftFocus)->Name("effect:SoftFocus")->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(SoftFocusMaxRadius)->Name("effect:SoftFocus_maxradius")->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(DetailEnhancer)->Name("effect:DetailEnhancer")->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(DetailEnhancerMaxRadius)
    ->Name("effect:DetailEnhancer_maxradius")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);
