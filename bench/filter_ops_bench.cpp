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

constexpr int kTaps = 100;

// OpenCV's fastest way to the same triangle: a box of (n + 1) / 2 taps
// after one of n / 2 + 1 (1 2 .. 2 1 is their convolution), along the axes
// given.
void TriangleBoxes(const cv::Mat& src, cv::Mat& work, cv::Mat& dst, int taps, bool across, bool down) {
  const int a = (taps + 1) / 2, b = taps / 2 + 1;
  // A box of one tap changes nothing.
  const cv::Mat& first = a > 1 ? work : src;
  if (a > 1) cv::blur(src, work, cv::Size(across ? a : 1, down ? a : 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::blur(first, dst, cv::Size(across ? b : 1, down ? b : 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
}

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
  cv::Mat work;
  for (auto _ : state) TriangleBoxes(src.mat, work, dst.mat, kTaps, true, false);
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
  cv::Mat work;
  for (auto _ : state) TriangleBoxes(src.mat, work, dst.mat, kTaps, false, true);
}

void BlurOurs(benchmark::State& state, float radius) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(BlurImage(src.image, dst.image, radius, radius, nullptr));
}
void BlurRef(benchmark::State& state, int taps) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  cv::Mat work;
  for (auto _ : state) TriangleBoxes(src.mat, work, dst.mat, taps, true, true);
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

// Sharpen's case: the frame's own edges replicated, the alpha kept.
void Filter3x3ReplicateOurs(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(Filter3x3Replicate(src.image, dst.image, kSharpen, true, nullptr));
}

// Detail Enhancer's mix at its default gain: 2 source - blur.
void UnsharpMix8Ours(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  Frame blur(bench::kWidth, bench::kHeight, bench::TestFrameBytes(bench::kWidth + 1, bench::kHeight));
  for (auto _ : state) benchmark::DoNotOptimize(UnsharpMix8(src.image, blur.image, dst.image, 10000));
}
void UnsharpMix8Ref(benchmark::State& state) {
  Setup();
  Frame src(bench::kWidth, bench::kHeight, bench::TestFrameBytes()), dst(bench::kWidth, bench::kHeight);
  Frame blur(bench::kWidth, bench::kHeight, bench::TestFrameBytes(bench::kWidth + 1, bench::kHeight));
  for (auto _ : state) cv::addWeighted(src.mat, 2.0, blur.mat, -1.0, 0.0, dst.mat);
}

}  // namespace

BENCHMARK(FilterRowOurs)->Name("op:FilterRow:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FilterRowRef)->Name("op:FilterRow:ref:cv::blur*2")->Unit(benchmark::kMillisecond);
BENCHMARK(FilterColumnOurs)->Name("op:FilterColumn:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FilterColumnRef)->Name("op:FilterColumn:ref:cv::blur*2")->Unit(benchmark::kMillisecond);
BENCHMARK(BlurImageOurs)->Name("op:BlurImage:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BlurImageRef)->Name("op:BlurImage:ref:cv::blur*2")->Unit(benchmark::kMillisecond);
BENCHMARK(BlurImageR2Ours)->Name("op:BlurImage_r2:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BlurImageR2Ref)->Name("op:BlurImage_r2:ref:cv::blur")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter3x3Ours)->Name("op:Filter3x3:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter3x3Ref)->Name("op:Filter3x3:ref:cv::filter2D")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter3x3ReplicateOurs)->Name("op:Filter3x3Replicate:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter3x3Ref)->Name("op:Filter3x3Replicate:ref:cv::filter2D")->Unit(benchmark::kMillisecond);
BENCHMARK(UnsharpMix8Ours)->Name("op:UnsharpMix8:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(UnsharpMix8Ref)->Name("op:UnsharpMix8:ref:cv::addWeighted")->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeRegionOurs)->Name("op:ResizeRegion:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeRegionRef)->Name("op:ResizeRegion:ref:cv::resize(INTER_CUBIC)")->Unit(benchmark::kMillisecond);
