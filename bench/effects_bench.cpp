// Each built effect's Process on the plug-ins' frame, 1920x1080 Bgra8
// flagged bottom-up, at the settings of its rows in EffectPeers.cpp (its
// defaults unless a row says otherwise), and beside it the row's OpenCV peer
// on the same frames: "effect:NAME" and "effect:NAME:peer:CALL".
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "BenchFrame.h"
#include "EffectPeers.h"
#include "library/core/EffectTable.h"
#include "library/image/ImageLibrary.h"

namespace {

// Answers every parameter from its table of values, as the plug-in's host
// object answers with the keyframed values.
class BenchHost final : public IVideoHost {
 public:
  explicit BenchHost(std::vector<ParamValue> values) : values_(std::move(values)) {}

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

// The effect's declared defaults with the row's settings.
std::vector<ParamValue> ParamValues(IVideoEffect* effect, const bench::EffectBenchRow* row) {
  std::vector<ParamValue> values;
  for (int i = 0;; ++i) {
    ParamInfo info;
    std::memset(&info, 0, sizeof(info));
    if (!effect->GetParamInfo(i, &info)) break;
    values.push_back(info.defaultValue);
  }
  if (row) {
    for (const auto& [index, v] : row->settings) {
      if (index >= 0 && static_cast<size_t>(index) < values.size()) {
        values[static_cast<size_t>(index)].value = v.value;
        values[static_cast<size_t>(index)].value2 = v.value2;
      }
    }
  }
  return values;
}

std::vector<std::vector<uint8_t>> Clip(const bench::EffectBenchRow* row) {
  if (row && row->clip) return row->clip();
  return {bench::TestFrameBytes()};
}

RenderTiming Timing(int frame, int frames) {
  RenderTiming t{};
  t.size = 56;
  t.flags = 0x3F;
  t.frameRate = 25.0;
  t.scale = 1.0;
  t.duration = frames / t.frameRate;
  t.time = frame / t.frameRate;
  t.position = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
  t.frameNumber = frame;
  t.fieldOrder = 3;
  return t;
}

void RunEffect(benchmark::State& state, const EffectTableRow* effectRow, const bench::EffectBenchRow* row) {
  InitImageLibrary();  // the fastest kernels, as the library module binds at load
  IVideoEffect* effect = effectRow->create();
  if (!effect) {
    state.SkipWithError("no effect object");
    return;
  }
  BenchHost host(ParamValues(effect, row));
  std::vector<std::vector<uint8_t>> clip = Clip(row);
  std::vector<uint8_t> dst(clip.front().size());
  std::vector<FrameRecord> sources;
  for (std::vector<uint8_t>& frame : clip) {
    sources.push_back({frame.data(), bench::kWidth, bench::kHeight, bench::kStride, 4, 0, 0, Bgra8, 1});
  }
  FrameRecord d{dst.data(), bench::kWidth, bench::kHeight, bench::kStride, 4, 0, 0, Bgra8, 1};
  const int frames = static_cast<int>(sources.size());
  int frame = 0;
  for (auto _ : state) {
    const RenderTiming timing = Timing(frame, frames);
    if (!effect->Process(&host, &sources[static_cast<size_t>(frame)], nullptr, &d, &timing)) {
      state.SkipWithError("Process failed");
      break;
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    frame = (frame + 1) % frames;
  }
  effect->Release();
}

void RunPeer(benchmark::State& state, const EffectTableRow* effectRow, const bench::EffectBenchRow* row) {
  cv::setNumThreads(0);  // one thread, as the effects run
  InitImageLibrary();
  IVideoEffect* effect = effectRow->create();
  if (!effect) {
    state.SkipWithError("no effect object");
    return;
  }
  bench::PeerFrames frames;
  frames.params = ParamValues(effect, row);
  frames.render = [effect, &frames](const cv::Mat& source) {
    cv::Mat in = source.clone(), out(source.size(), CV_8UC4, cv::Scalar::all(0));
    BenchHost host(frames.params);
    FrameRecord s{in.data, in.cols, in.rows, static_cast<int32_t>(in.step), 4, 0, 0, Bgra8, 1};
    FrameRecord d{out.data, out.cols, out.rows, static_cast<int32_t>(out.step), 4, 0, 0, Bgra8, 1};
    const RenderTiming timing = Timing(0, 1);
    if (!effect->Process(&host, &s, nullptr, &d, &timing)) out.setTo(cv::Scalar::all(0));
    return out;
  };
  std::vector<std::vector<uint8_t>> clip = Clip(row);
  for (std::vector<uint8_t>& frame : clip) frames.sources.emplace_back(bench::kHeight, bench::kWidth, CV_8UC4, frame.data());
  frames.destination = cv::Mat(bench::kHeight, bench::kWidth, CV_8UC4, cv::Scalar::all(0));
  bench::PeerRun run = row->makePeer(frames);
  effect->Release();
  size_t frame = 0;
  for (auto _ : state) {
    run(frames.sources[frame], frames.destination);
    benchmark::DoNotOptimize(frames.destination.data);
    benchmark::ClobberMemory();
    frame = (frame + 1) % frames.sources.size();
  }
}

void Register(const std::string& name, const EffectTableRow* effectRow, const bench::EffectBenchRow* row) {
  benchmark::RegisterBenchmark(("effect:" + name).c_str(), RunEffect, effectRow, row)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.3);
  if (row && row->makePeer) {
    benchmark::RegisterBenchmark(("effect:" + name + ":peer:" + row->peer).c_str(), RunPeer, effectRow, row)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.3);
  }
}

// Every effect the effect-id table builds, once per row of its own; one
// without a row is measured at its defaults alone.
int RegisterEffectBenchmarks() {
  int count = 0;
  for (const EffectTableRow* effectRow = EffectTableBegin(); effectRow != EffectTableEnd(); ++effectRow) {
    if (!effectRow->create) continue;
    const std::string name = bench::LineName(effectRow->displayName);
    bool any = false;
    for (const bench::EffectBenchRow& row : bench::EffectBenchRows()) {
      if (row.id != effectRow->id) continue;
      Register(*row.variant ? name + "_" + row.variant : name, effectRow, &row);
      any = true;
      ++count;
    }
    if (!any) {
      Register(name, effectRow, nullptr);
      ++count;
    }
  }
  return count;
}

[[maybe_unused]] const int kRegistered = RegisterEffectBenchmarks();

}  // namespace
