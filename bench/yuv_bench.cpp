// The plug-in's conversions of a 1920x1080 host frame, each way, against
// OpenCV's packed 4:2:2 conversion (our host frames are Y0 Cb Y1 Cr, the
// YUY2 order) and a plain frame copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchFrame.h"
#include "plugin/YuvConvert.h"

namespace {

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
  for (auto _ : state) {
    ConvertYuv422ToRgba(&src, &dst);
    benchmark::DoNotOptimize(bgra.data());
    benchmark::ClobberMemory();
  }
}

void Yuv422ToBgraOpenCv(benchmark::State& state) {
  cv::setNumThreads(0);
  std::vector<uint8_t> yuv = bench::TestFrameBytes(bench::kWidth, bench::kHeight, 2);
  cv::Mat src(bench::kHeight, bench::kWidth, CV_8UC2, yuv.data());
  cv::Mat dst(bench::kHeight, bench::kWidth, CV_8UC4);
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_YUV2BGRA_YUY2);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
}

void BgraToYuv422Ours(benchmark::State& state) {
  std::vector<uint8_t> bgra = bench::TestFrameBytes();
  std::vector<uint8_t> yuv(static_cast<size_t>(bench::kWidth) * 2 * bench::kHeight);
  FrameRecord src = Record(bgra, 4);
  FrameRecord dst = Record(yuv, 2);
  InitColorTables();
  for (auto _ : state) {
    ConvertRgbaToYuv422(&src, &dst);
    benchmark::DoNotOptimize(yuv.data());
    benchmark::ClobberMemory();
  }
}

void BgraFrameCopy(benchmark::State& state) {
  std::vector<uint8_t> src = bench::TestFrameBytes();
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(Yuv422ToBgraOurs)->Name("op:yuv422_to_bgra:ours")->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(Yuv422ToBgraOpenCv)
    ->Name("op:yuv422_to_bgra:ref:cv::cvtColor(COLOR_YUV2BGRA_YUY2)")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BgraToYuv422Ours)->Name("op:bgra_to_yuv422:ours")->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BgraFrameCopy)->Name("op:bgra_to_yuv422:ref:memcpy")->Unit(benchmark::kMillisecond)->MinTime(0.2);
