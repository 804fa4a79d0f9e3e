// The bilinear quad warp against OpenCV's perspective warp with linear
// interpolation, on the same frame and quad: the whole frame onto the
// sheared quad the rolling-shutter correction builds (shift 19 across, 10
// down), pixels outside the quad left alone. One thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchFrame.h"
#include "library/image/ImageLibrary.h"
#include "library/image/QuadWarpOps.h"

namespace {

constexpr double kW = bench::kWidth, kH = bench::kHeight;
// Half shifts of 19 and 10 as the correction rounds them.
const WarpQuad kFrom = {{{0, 0}, {kW, 0}, {kW, kH}, {0, kH}}};
const WarpQuad kTo = {{{-10, 5}, {kW - 9, 5}, {kW + 9, kH - 5}, {9, kH - 5}}};

struct Frames {
  Frames() : src(bench::TestFrameBytes()), dst(src.size(), 0) {
    srcImage.Attach(src.data(), bench::kStride, bench::kWidth, bench::kHeight, 4, Bgra8, false);
    dstImage.Attach(dst.data(), bench::kStride, bench::kWidth, bench::kHeight, 4, Bgra8, false);
  }
  std::vector<uint8_t> src, dst;
  CImageBuffer srcImage, dstImage;
};

void QuadWarpOurs(benchmark::State& state) {
  InitImageLibrary();
  Frames f;
  const WarpRegion whole{0, 0, bench::kWidth, bench::kHeight};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        WarpBilinearQuad(f.srcImage, whole, kFrom, f.dstImage, whole, kTo, WarpLinear | WarpSmoothEdge));
    benchmark::ClobberMemory();
  }
}

void QuadWarpRef(benchmark::State& state) {
  cv::setNumThreads(0);
  Frames f;
  cv::Mat src(bench::kHeight, bench::kWidth, CV_8UC4, f.src.data()), dst(bench::kHeight, bench::kWidth, CV_8UC4,
                                                                          f.dst.data());
  std::vector<cv::Point2f> from, to;
  for (int i = 0; i < 4; ++i) {
    from.emplace_back(static_cast<float>(kFrom.corner[i].x), static_cast<float>(kFrom.corner[i].y));
    to.emplace_back(static_cast<float>(kTo.corner[i].x), static_cast<float>(kTo.corner[i].y));
  }
  const cv::Mat m = cv::getPerspectiveTransform(from, to);
  for (auto _ : state) {
    cv::warpPerspective(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(QuadWarpOurs)->Name("op:quad_warp:ours")->Unit(benchmark::kMillisecond);
BENCHMARK(QuadWarpRef)->Name("op:quad_warp:ref:cv::warpPerspective(INTER_LINEAR)")->Unit(benchmark::kMillisecond);
