// The plug-in's conversions of a 1920x1080 host frame, each way, against
// libyuv on the same frames: our host frames are Y0 Cb Y1 Cr (its YUY2) and
// our BGRA is B, G, R, A in memory (its ARGB).
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include "BenchFrame.h"
#include "plugin/YuvConvert.h"

namespace {

constexpr int kYuvStride = bench::kWidth * 2;

FrameRecord Record(std::vector<uint8_t>& bytes, int bytesPerPixel) {
  return FrameRecord{bytes.data(), bench::kWidth, bench::kHeight, bench::kWidth * bytesPerPixel, bytesPerPixel, 0, 0,
                     0, 0};
}

void Yuv422ToBgraOurs(benchmark::State& state) {
  std::vector<uint8_t> yuv = bench::TestFrameBytes(bench::kWidth, bench::kHeight, 2);
  std::vector<uint8_t> bgra(static_cast<size_t>(bench::kStride) * bench::kHeight);
  FrameRecord src = Record(yuv, 2);
  FrameRecord dst = Record(bgra, 4);
  InitColorTables();
  BindPluginKernels();  // as a plug-in module binds at load
  for (auto _ : state) {
    ConvertYuv422ToRgba(&src, &dst);
    benchmark::DoNotOptimize(bgra.data());
    benchmark::ClobberMemory();
  }
}

void Yuv422ToBgraLibyuv(benchmark::State& state) {
  std::vector<uint8_t> yuv = bench::TestFrameBytes(bench::kWidth, bench::kHeight, 2);
  std::vector<uint8_t> bgra(static_cast<size_t>(bench::kStride) * bench::kHeight);
  for (auto _ : state) {
    libyuv::YUY2ToARGB(yuv.data(), kYuvStride, bgra.data(), bench::kStride, bench::kWidth, bench::kHeight);
    benchmark::DoNotOptimize(bgra.data());
    benchmark::ClobberMemory();
  }
}

void BgraToYuv422Ours(benchmark::State& state) {
  std::vector<uint8_t> bgra = bench::TestFrameBytes();
  std::vector<uint8_t> yuv(static_cast<size_t>(kYuvStride) * bench::kHeight);
  FrameRecord src = Record(bgra, 4);
  FrameRecord dst = Record(yuv, 2);
  InitColorTables();
  BindPluginKernels();
  for (auto _ : state) {
    ConvertRgbaToYuv422(&src, &dst);
    benchmark::DoNotOptimize(yuv.data());
    benchmark::ClobberMemory();
  }
}

void BgraToYuv422Libyuv(benchmark::State& state) {
  std::vector<uint8_t> bgra = bench::TestFrameBytes();
  std::vector<uint8_t> yuv(static_cast<size_t>(kYuvStride) * bench::kHeight);
  for (auto _ : state) {
    libyuv::ARGBToYUY2(bgra.data(), bench::kStride, yuv.data(), kYuvStride, bench::kWidth, bench::kHeight);
    benchmark::DoNotOptimize(yuv.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(Yuv422ToBgraOurs)->Name("op:yuv422_to_bgra:ours")->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(Yuv422ToBgraLibyuv)->Name("op:yuv422_to_bgra:ref:libyuv")->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BgraToYuv422Ours)->Name("op:bgra_to_yuv422:ours")->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BgraToYuv422Libyuv)->Name("op:bgra_to_yuv422:ref:libyuv")->Unit(benchmark::kMillisecond)->MinTime(0.2);
