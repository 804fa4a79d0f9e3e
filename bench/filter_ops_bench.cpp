// Filters, blur and resizing against their nearest OpenCV calls, one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "BenchFrame.h"
#include "library/image/FilterOps.h"
#include "library/image/ImageLibrary.h"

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

// The triangle kernel of n taps as OpenCV's normalised float kernel.
cv::Mat TriangleMat(int n) {
  std::vector<int32_t> k(n);
  const int sum = BuildTriangleKernelInt(n, k.data());
  cv::Mat m(n, 1, CV_32F);
  for (int i = 0; i < n; ++i) m.at<float>(i) = static_cast<float>(k[i]) / static_cast<float>(sum);
  return m;
}

constexpr int kTaps = 100;

void FilterRowOurs(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth + kTaps, bench::kHeight, bench::TestFrameBytes(bench::kWidth + kTaps, bench::kHeight));
  Frame dst(bench::kWidth, bench::kHeight);
  std::vector<int32_t> k(kTaps);
  const int sum = BuildTriangleKernelInt(kTaps, k.data());
  for (auto _ : state) benchmark::DoNotOptimize(FilterRow(src.image, dst.image, k.data(), kTaps, kTaps / 2, 0, sum));
}
void FilterRowRef(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  const cv::Mat kx = TriangleMat(kTaps), ky = cv::Mat::ones(1, 1, CV_32F);
  for (auto _ : state) cv::sepFilter2D(src.mat, dst.mat, -1, kx, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
}

void FilterColumnOurs(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight + kTaps, bench::TestFrameBytes(bench::kWidth, bench::kHeight + kTaps));
  Frame dst(bench::kWidth, bench::kHeight);
  std::vector<int32_t> k(kTaps);
  const int sum = BuildTriangleKernelInt(kTaps, k.data());
  for (auto _ : state) benchmark::DoNotOptimize(FilterColumn(src.image, dst.image, k.data(), kTaps, 0, kTaps / 2, sum));
}
void FilterColumnRef(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  const cv::Mat kx = cv::Mat::ones(1, 1, CV_32F), ky = TriangleMat(kTaps);
  for (auto _ : state) cv::sepFilter2D(src.mat, dst.mat, -1, kx, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
}

void BlurOurs(benchmark::State& state, float radius) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(BlurImage(src.image, dst.image, radius, radius, nullptr));
}
void BlurRef(benchmark::State& state, int taps) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  const cv::Mat k = TriangleMat(taps);
  for (auto _ : state) cv::sepFilter2D(src.mat, dst.mat, -1, k, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
}
void BlurImageOurs(benchmark::State& state) { BlurOurs(state, 100.0f); }
void BlurImageRef(benchmark::State& state) { BlurRef(state, 100); }
void BlurImageR2Ours(benchmark::State& state) { BlurOurs(state, 2.0f); }
void BlurImageR2Ref(benchmark::State& state) { BlurRef(state, 2); }

const float kSharpen[9] = {-0.125f, -0.125f, -0.125f, -0.125f, 2.0f, -0.125f, -0.125f, -0.125f, -0.125f};

void Filter3x3Ours(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth + 2, bench::kHeight + 2, bench::TestFrameBytes(bench::kWidth + 2, bench::kHeight + 2));
  Frame dst(bench::kWidth, bench::kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(Filter3x3(src.image, dst.image, kSharpen));
}
void Filter3x3Ref(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  const cv::Mat k(3, 3, CV_32F, const_cast<float*>(kSharpen));
  for (auto _ : state) cv::filter2D(src.mat, dst.mat, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
}

}  // namespace

BENCHMARK(FilterRowOurs)->Name("op:FilterRow:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FilterRowRef)->Name("op:FilterRow:ref:cv::sepFilter2D")->Unit(benchmark::kMillisecond);
BENCHMARK(FilterColumnOurs)->Name("op:FilterColumn:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FilterColumnRef)->Name("op:FilterColumn:ref:cv::sepFilter2D")->Unit(benchmark::kMillisecond);
BENCHMARK(BlurImageOurs)->Name("op:BlurImage:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BlurImageRef)->Name("op:BlurImage:ref:cv::sepFilter2D")->Unit(benchmark::kMillisecond);
BENCHMARK(BlurImageR2Ours)->Name("op:BlurImage_r2:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BlurImageR2Ref)->Name("op:BlurImage_r2:ref:cv::sepFilter2D")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter3x3Ours)->Name("op:Filter3x3:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter3x3Ref)->Name("op:Filter3x3:ref:cv::filter2D")->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeRegionOurs)->Name("op:ResizeRegion:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeRegionRef)->Name("op:ResizeRegion:ref:cv::resize(INTER_CUBIC)")->Unit(benchmark::kMillisecond);
