// Restoring a settings blob with many keys, as a host hands one over on
// every project load: "op:restore_keys:keys=N" (a size, no peer).
#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "plugin/KeyframedParam.h"

namespace {

void RestoreKeys(benchmark::State& state) {
  constexpr int kParams = 4, kKeysEach = 25000;  // 100,000 keys, in time order as saved
  const ParamValue slider{std::bit_cast<uint32_t>(0.5f), 0, ParamTypeSlider};
  const std::vector<ParamValue> defaults(kParams, slider);
  ParamSet saved;
  saved.CreateParams(kParams, defaults.data());
  for (int i = 0; i < kParams; ++i) {
    for (int k = 1; k <= kKeysEach; ++k) {
      KeyFrame key{k / (kKeysEach + 1.0), {std::bit_cast<uint32_t>(static_cast<float>(k)), 0, ParamTypeSlider},
                   kSegmentLinear, kSegmentLinear};
      saved.At(i)->SetKey(key);
    }
  }
  std::vector<uint8_t> blob(static_cast<size_t>(saved.GetParamDataSize()));
  saved.WriteParamData(blob.data(), static_cast<int>(blob.size()));
  for (auto _ : state) {
    ParamSet restored;
    restored.CreateParams(kParams, defaults.data());
    restored.RestoreParamData(static_cast<int>(blob.size()), blob.data());
    benchmark::DoNotOptimize(restored.At(kParams - 1)->ListSize());
  }
}
BENCHMARK(RestoreKeys)->Name("op:restore_keys:keys=100000")->Unit(benchmark::kMillisecond)->MinTime(0.3);

}  // namespace
