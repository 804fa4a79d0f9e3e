// A whole render call through each built plug-in module, as the host makes
// it: a 1920x1080 packed 4:2:2 frame converted to BGRA, the effect at its
// defaults, the result converted back (keyers: laid over a background at
// full opacity). One thread, the final render.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchFrame.h"
#include "host/EffectCatalog.h"
#include "host/PluginSession.h"
#include "platform/Ref.h"

namespace {

constexpr uint32_t kFinalRender = 0x20000;

host::HostFrame* NewFrame() {
  host::FormatDesc desc;
  desc.width = bench::kWidth;
  desc.height = bench::kHeight;
  host::HostFrame* frame = host::HostFrame::Create(desc);
  if (frame) frame->Pixels() = bench::TestFrameBytes(bench::kWidth, bench::kHeight, 2);
  return frame;
}

void RenderThroughPlugin(benchmark::State& state, std::string module) {
  host::PluginSession session;
  std::string error;
  if (!session.Load(host::ModulePath(module, host::ProgramFolder()), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  host::PluginInstance* instance = session.CreateInstance(nullptr, &error);
  if (!instance || !instance->BeginRender(0, 0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::Ref<host::HostFrame> source(NewFrame());
  platform::Ref<host::HostFrame> background(NewFrame());
  platform::Ref<host::HostFrame> destination(NewFrame());
  const RECT rect{0, 0, bench::kWidth, bench::kHeight};
  RenderContext* context = instance->CurrentRenderContext();
  for (auto _ : state) {
    HRESULT hr = instance->Filter()
                     ? instance->Filter()->Render(source.Get(), destination.Get(), &rect, 100, 10, 0, 1,
                                                  kFinalRender, context)
                     : instance->Mixer()->Render(background.Get(), source.Get(), destination.Get(), &rect,
                                                 kHostAlphaOpaque, 100, 10, 0, 1, kFinalRender, context);
    if (Failed(hr)) {
      state.SkipWithError("the render failed");
      break;
    }
    benchmark::DoNotOptimize(destination->Pixels().data());
    benchmark::ClobberMemory();
  }
  instance->EndRender(nullptr);
}

// One benchmark per module whose effect the effect-id table builds, named
// after the effect ("plugin:SoftFocus").
int RegisterPluginBenchmarks() {
  // No stored settings of the user's reach the renders.
  setenv("LUMASET_HKCU", "/nonexistent/lumaset-bench/user.xml", 1);
  setenv("LUMASET_HKLM", "/nonexistent/lumaset-bench/machine.xml", 1);
  int count = 0;
  for (const host::EffectRow& row : host::EffectRows()) {
    if (!row.built) continue;
    benchmark::RegisterBenchmark(("plugin:" + bench::LineName(row.name)).c_str(), RenderThroughPlugin,
                                 std::string(row.module))
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.3);
    ++count;
  }
  return count;
}

[[maybe_unused]] const int kRegistered = RegisterPluginBenchmarks();

}  // namespace
