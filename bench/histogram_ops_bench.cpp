// The histogram of the red, green and blue channels of the 1080p frame's
// centre (Auto Contrast's region) against OpenCV's, one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchFrame.h"
#include "library/image/HistogramOps.h"
#include "library/image/ImageLibrary.h"

namespace {

const ImageRegion kCentre{bench::kWidth / 20, bench::kHeight / 20, bench::kWidth * 9 / 10, bench::kHeight * 9 / 10};

void Setup() {
  InitImageLibrary();
  cv::setNumThreads(0);
}

void HistogramRange8Ours(benchmark::State& state) {
  Setup();
  std::vector<uint8_t> bytes = bench::TestFrameBytes();
  CImageBuffer image;
  image.Attach(bytes.data(), bench::kStride, bench::kWidth, bench::kHeight, 4, Bgra8, false);
  int32_t levels[257];
  for (int k = 0; k <= 256; ++k) levels[k] = k;
  std::vector<int32_t> counts(3 * 256);
  int32_t* channels[4] = {counts.data(), counts.data() + 256, counts.data() + 512, nullptr};
  for (auto _ : state) {
    benchmark::DoNotOptimize(HistogramRange(image, kCentre, levels, 257, channels));
    benchmark::ClobberMemory();
  }
}

void HistogramRange8Ref(benchmark::State& state) {
  Setup();
  std::vector<uint8_t> bytes = bench::TestFrameBytes();
  const cv::Mat frame(bench::kHeight, bench::kWidth, CV_8UC4, bytes.data());
  const cv::Mat centre = frame(cv::Rect(kCentre.x, kCentre.y, kCentre.width, kCentre.height));
  const int size = 256;
  const float range[] = {0.0f, 256.0f};
  const float* ranges = range;
  cv::Mat hist[3];
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c) cv::calcHist(&centre, 1, &c, cv::Mat(), hist[c], 1, &size, &ranges);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(HistogramRange8Ours)->Name("op:HistogramRange8:ours")->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(HistogramRange8Ref)->Name("op:HistogramRange8:ref:cv::calcHist*3")->Unit(benchmark::kMillisecond)->MinTime(0.3);
