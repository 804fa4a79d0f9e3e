// Colour conversions against their nearest OpenCV calls, one thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "BenchFrame.h"
#include "library/image/ColorOps.h"
#include "library/image/ImageLibrary.h"

namespace {

// A 1920x1080 image of the given layout, optionally filled from `init`.
struct Frame {
  Frame(int bytesPerPixel, int format, std::vector<uint8_t> init = {}) : bytes(std::move(init)) {
    bytes.resize(static_cast<size_t>(bench::kWidth) * bench::kHeight * bytesPerPixel);
    image.Attach(bytes.data(), bench::kWidth * bytesPerPixel, bench::kWidth, bench::kHeight, bytesPerPixel, format,
                 false);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  cv::Mat Mat(int type) { return cv::Mat(bench::kHeight, bench::kWidth, type, bytes.data()); }
  std::vector<uint8_t> bytes;
  CImageBuffer image;
};

std::vector<uint8_t> Noise(int bytesPerPixel) {
  return bench::TestFrameBytes(bench::kWidth, bench::kHeight, bytesPerPixel);
}

std::vector<uint8_t> FloatNoise() {
  std::vector<uint8_t> src = Noise(4), out(src.size() * 4);
  auto* f = reinterpret_cast<float*>(out.data());
  for (size_t i = 0; i < src.size(); ++i) f[i] = src[i] / 255.0f;
  return out;
}

void Setup() {
  InitImageLibrary();
  cv::setNumThreads(0);
}

void ConvertToGrayOurs(benchmark::State& state) {
  Setup();
  Frame src(4, Bgra8, Noise(4)), dst(1, Gray8);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertToGray(src.image, dst.image));
}
void ConvertToGrayRef(benchmark::State& state) {
  Setup();
  Frame src(4, Bgra8, Noise(4)), dst(1, Gray8);
  cv::Mat in = src.Mat(CV_8UC4);
  cv::Mat out = dst.Mat(CV_8UC1);
  for (auto _ : state) cv::cvtColor(in, out, cv::COLOR_BGRA2GRAY);
}

void ConvertYCbCr422ToRgbOurs(benchmark::State& state) {
  Setup();
  Frame src(2, Bgra8, Noise(2)), dst(3, Bgra8);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertYCbCr422ToRgb(src.image, dst.image));
}
void ConvertYCbCr422ToRgbRef(benchmark::State& state) {
  Setup();
  Frame src(2, Bgra8, Noise(2)), dst(3, Bgra8);
  cv::Mat in = src.Mat(CV_8UC2);
  cv::Mat out = dst.Mat(CV_8UC3);
  for (auto _ : state) cv::cvtColor(in, out, cv::COLOR_YUV2RGB_YUY2);
}

void ConvertRgbToYCbCr422Ours(benchmark::State& state) {
  Setup();
  Frame src(3, Bgra8, Noise(3)), dst(2, Bgra8);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertRgbToYCbCr422(src.image, dst.image));
}
void ConvertRgbToYCbCr422Ref(benchmark::State& state) {
  Setup();
  Frame src(3, Bgra8, Noise(3)), dst(3, Bgra8);
  cv::Mat in = src.Mat(CV_8UC3);
  cv::Mat out = dst.Mat(CV_8UC3);
  for (auto _ : state) cv::cvtColor(in, out, cv::COLOR_RGB2YCrCb);
}

void AdjustBrightnessSaturationOurs(benchmark::State& state) {
  Setup();
  Frame src(4, Bgra8, Noise(4)), dst(4, Bgra8);
  for (auto _ : state) benchmark::DoNotOptimize(AdjustBrightnessSaturation(src.image, dst.image, 0.6f, 0.7f, nullptr));
}
// The same twist as one 4 x 5 matrix on the four channels (alpha kept).
cv::Matx<float, 4, 5> TwistMatrix(const ColorTwist& t, int alpha) {
  cv::Matx<float, 4, 5> m = cv::Matx<float, 4, 5>::zeros();
  const int colour[3] = {alpha == 3 ? 0 : 3, alpha == 3 ? 1 : 2, alpha == 3 ? 2 : 1};
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 3; ++j) m(colour[c], colour[j]) = t.m[c][j];
    m(colour[c], 4) = t.m[c][3];
  }
  m(alpha, alpha) = 1.0f;
  return m;
}

void AdjustBrightnessSaturationRef(benchmark::State& state) {
  Setup();
  Frame src(4, Bgra8, Noise(4)), dst(4, Bgra8);
  const cv::Matx<float, 4, 5> m = TwistMatrix(BuildBrightnessSaturationTwist(Bgra8, 0.6f, 0.7f), 3);
  cv::Mat in = src.Mat(CV_8UC4);
  cv::Mat out = dst.Mat(CV_8UC4);
  for (auto _ : state) cv::transform(in, out, m);
}

void ConvertRgbToHsvOurs(benchmark::State& state) {
  Setup();
  Frame src(4, Bgra8, Noise(4)), dst(4, Bgra8);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertRgbToHsv(src.image, dst.image));
}
void ConvertRgbToHsvRef(benchmark::State& state) {
  Setup();
  Frame src(3, Bgra8, Noise(3)), dst(3, Bgra8);
  cv::Mat in = src.Mat(CV_8UC3);
  cv::Mat out = dst.Mat(CV_8UC3);
  for (auto _ : state) cv::cvtColor(in, out, cv::COLOR_BGR2HSV_FULL);
}
void ConvertHsvToRgbOurs(benchmark::State& state) {
  Setup();
  Frame src(4, Bgra8, Noise(4)), dst(4, Bgra8);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertHsvToRgb(src.image, dst.image));
}
void ConvertHsvToRgbRef(benchmark::State& state) {
  Setup();
  Frame src(3, Bgra8, Noise(3)), dst(3, Bgra8);
  cv::Mat in = src.Mat(CV_8UC3);
  cv::Mat out = dst.Mat(CV_8UC3);
  for (auto _ : state) cv::cvtColor(in, out, cv::COLOR_HSV2BGR_FULL);
}

// The float conversions work on the same frame as Argb32f, four times the
// bytes; OpenCV's nearest call is its float YCrCb conversion.
void ConvertRgbToYCbCrOurs(benchmark::State& state) {
  Setup();
  Frame src(16, Argb32f, FloatNoise()), dst(16, Argb32f);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertRgbToYCbCr(src.image, dst.image));
}
void ConvertYCbCrToRgbOurs(benchmark::State& state) {
  Setup();
  Frame src(16, Argb32f, FloatNoise()), dst(16, Argb32f);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertYCbCrToRgb(src.image, dst.image));
}
void ConvertFloatYCbCrRef(benchmark::State& state) {
  Setup();
  Frame src(16, Argb32f, FloatNoise()), dst(16, Argb32f);
  ColorTwist t{};
  const float rows[3][4] = {
      {0.299f, 0.587f, 0.114f, 0.0f}, {-0.168736f, -0.331264f, 0.5f, 0.5f}, {0.5f, -0.418688f, -0.081312f, 0.5f}};
  std::memcpy(t.m, rows, sizeof rows);
  const cv::Matx<float, 4, 5> m = TwistMatrix(t, 0);
  cv::Mat in = src.Mat(CV_32FC4);
  cv::Mat out = dst.Mat(CV_32FC4);
  for (auto _ : state) cv::transform(in, out, m);
}
void MemcpyFloatFrame(benchmark::State& state) {
  Frame src(16, Argb32f, FloatNoise()), dst(16, Argb32f);
  for (auto _ : state) {
    std::memcpy(dst.bytes.data(), src.bytes.data(), src.bytes.size());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(ConvertToGrayOurs)->Name("op:ConvertToGray:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertToGrayRef)->Name("op:ConvertToGray:ref:cv::cvtColor(BGRA2GRAY)")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertYCbCr422ToRgbOurs)->Name("op:ConvertYCbCr422ToRgb:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertYCbCr422ToRgbRef)
    ->Name("op:ConvertYCbCr422ToRgb:ref:cv::cvtColor(YUV2RGB_YUY2)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertRgbToYCbCr422Ours)->Name("op:ConvertRgbToYCbCr422:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertRgbToYCbCr422Ref)
    ->Name("op:ConvertRgbToYCbCr422:ref:cv::cvtColor(RGB2YCrCb)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AdjustBrightnessSaturationOurs)->Name("op:AdjustBrightnessSaturation:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AdjustBrightnessSaturationRef)
    ->Name("op:AdjustBrightnessSaturation:ref:cv::transform(8UC4)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertRgbToHsvOurs)->Name("op:ConvertRgbToHsv:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertRgbToHsvRef)->Name("op:ConvertRgbToHsv:ref:cv::cvtColor(BGR2HSV_FULL)")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertHsvToRgbOurs)->Name("op:ConvertHsvToRgb:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertHsvToRgbRef)->Name("op:ConvertHsvToRgb:ref:cv::cvtColor(HSV2BGR_FULL)")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertRgbToYCbCrOurs)->Name("op:ConvertRgbToYCbCr:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertFloatYCbCrRef)->Name("op:ConvertRgbToYCbCr:ref:cv::transform(32FC4)")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertYCbCrToRgbOurs)->Name("op:ConvertYCbCrToRgb:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertFloatYCbCrRef)->Name("op:ConvertYCbCrToRgb:ref:cv::transform(32FC4)")->Unit(benchmark::kMillisecond);
// Float operations move four times the bytes of the Bgra8 frame.
BENCHMARK(MemcpyFloatFrame)->Name("memcpy_float_frame")->Unit(benchmark::kMillisecond);
