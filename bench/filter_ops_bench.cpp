// Filters, blur and resizing against their nearest OpenCV calls, one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <utility>
#include <vector>

#include "BenchFrame.h"
#include "library/core/FilterOps.h"
#include "library/core/ImageLibrary.h"

namespace {

struct Frame {
  Frame(int width, int height, std::vector<uint8_t> init = {}) : bytes(std::move(init)) {
    bytes.resize(static_cast<size_t>(width) * height * 4);
    image.Attach(bytes.data(), width * 4, width, height, 4, Bgra8, false);
    mat = cv::Mat(height, width, CV_8UC4, bytes.data());
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  std::vector<uint8_t> bytes;
  CImageBuffer image;
  cv::Mat mat;
};

void Setup() {
  InitImageLibrary();
  cv::setNumThreads(0);
}

// Crop Borders' case: 90 % of the frame stretched over all of it.
constexpr int kCropX = bench::kWidth / 20, kCropY = bench::kHeight / 20;

void ResizeRegionOurs(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResizeRegion(src.image, dst.image, kCropX, kCropY, bench::kWidth - kCropX,
                                          bench::kHeight - kCropY, 0, 0, bench::kWidth, bench::kHeight));
  }
}
void ResizeRegionRef(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  cv::Mat roi = src.mat(cv::Rect(kCropX, kCropY, bench::kWidth - 2 * kCropX, bench::kHeight - 2 * kCropY));
  for (auto _ : state) cv::resize(roi, dst.mat, dst.mat.size(), 0, 0, cv::INTER_CUBIC);
}

}  // namespace

BENCHMARK(ResizeRegionOurs)->Name("op:ResizeRegion:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeRegionRef)->Name("op:ResizeRegion:ref:cv::resize(INTER_CUBIC)")->Unit(benchmark::kMillisecond);
