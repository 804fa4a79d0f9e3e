#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchFrame.h"

static void MemcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> src = bench::TestFrameBytes();
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(MemcpyFrame)->Name("memcpy")->Unit(benchmark::kMillisecond)->MinTime(0.2);
