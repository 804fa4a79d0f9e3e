// The rotation, the resize with a shift, the box filter and the plus
// composite on one 1920x1080 frame, one thread, each next to the nearest
// OpenCV call doing the same work on the same memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchFrame.h"
#include "library/image/AlphaPlusOps.h"
#include "library/image/BoxFilterOps.h"
#include "library/image/ImageLibrary.h"
#include "library/image/ResizeShiftOps.h"
#include "library/image/RotateOps.h"

namespace {

void View(CImageBuffer& image, cv::Mat& mat, int format) {
  image.Attach(mat.data, static_cast<int>(mat.step), mat.cols, mat.rows, static_cast<int>(mat.elemSize()), format,
               false);
}

struct Frames {
  Frames() {
    InitImageLibrary();
    cv::setNumThreads(0);
    std::vector<uint8_t> bytes = bench::TestFrameBytes();
    src = cv::Mat(bench::kHeight, bench::kWidth, CV_8UC4);
    std::memcpy(src.data, bytes.data(), bytes.size());
    cv::cvtColor(src, gray, cv::COLOR_BGRA2GRAY);
    other = cv::Mat(bench::kHeight, bench::kWidth, CV_8UC4);
    cv::flip(src, other, 1);
    dst = cv::Mat(bench::kHeight, bench::kWidth, CV_8UC4, cv::Scalar::all(0));
    grayDst = cv::Mat(bench::kHeight, bench::kWidth, CV_8UC1, cv::Scalar::all(0));
    View(vsrc, src, Bgra8), View(vother, other, Bgra8), View(vdst, dst, Bgra8);
    View(vgray, gray, Gray8), View(vgrayDst, grayDst, Gray8);
  }
  cv::Mat src, other, gray, dst, grayDst;
  CImageBuffer vsrc, vother, vgray, vdst, vgrayDst;
};

Frames& Shared() {
  static Frames frames;
  return frames;
}

void Finish(benchmark::State&, const cv::Mat& out) {
  benchmark::DoNotOptimize(out.data);
  benchmark::ClobberMemory();
}

#define LUMA_BENCH(fn, name) BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->MinTime(0.3)

// A turn of 30 degrees about the frame's middle.
constexpr double kAngle = 30.0;
struct Turn {
  double c, s, xs, ys;
};
Turn TurnAboutMiddle() {
  const double rad = kAngle * M_PI / 180.0, c = std::cos(rad), s = std::sin(rad);
  const double cx = bench::kWidth / 2.0, cy = bench::kHeight / 2.0;
  // Source (x, y) lands at (x c + y s + xs, -x s + y c + ys); the middle stays.
  return {c, s, cx - cx * c - cy * s, cy + cx * s - cy * c};
}
// The same map for OpenCV, destination to source.
cv::Mat InverseMap(const Turn& t) {
  return (cv::Mat_<double>(2, 3) << t.c, -t.s, -t.xs * t.c + t.ys * t.s, t.s, t.c, -t.xs * t.s - t.ys * t.c);
}

void RotateOurs(benchmark::State& state) {
  Frames& f = Shared();
  const Turn t = TurnAboutMiddle();
  for (auto _ : state) RotateImage(f.vsrc, f.vdst, kAngle, t.xs, t.ys, kInterLinear);
  Finish(state, f.dst);
}
void RotateRef(benchmark::State& state) {
  Frames& f = Shared();
  const cv::Mat m = InverseMap(TurnAboutMiddle());
  for (auto _ : state) {
    cv::warpAffine(f.src, f.dst, m, f.dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_TRANSPARENT);
  }
  Finish(state, f.dst);
}
LUMA_BENCH(RotateOurs, "op:rotate:ours");
LUMA_BENCH(RotateRef, "op:rotate:ref:cv::warpAffine");

void RotateGrayOurs(benchmark::State& state) {
  Frames& f = Shared();
  const Turn t = TurnAboutMiddle();
  for (auto _ : state) RotateImage(f.vgray, f.vgrayDst, kAngle, t.xs, t.ys, kInterLinear);
  Finish(state, f.grayDst);
}
void RotateGrayRef(benchmark::State& state) {
  Frames& f = Shared();
  const cv::Mat m = InverseMap(TurnAboutMiddle());
  for (auto _ : state) {
    cv::warpAffine(f.gray, f.grayDst, m, f.grayDst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_TRANSPARENT);
  }
  Finish(state, f.grayDst);
}
LUMA_BENCH(RotateGrayOurs, "op:rotate_gray:ours");
LUMA_BENCH(RotateGrayRef, "op:rotate_gray:ref:cv::warpAffine");

void RotateCubicGrayOurs(benchmark::State& state) {
  Frames& f = Shared();
  const Turn t = TurnAboutMiddle();
  for (auto _ : state) RotateImage(f.vgray, f.vgrayDst, kAngle, t.xs, t.ys, kInterCubic);
  Finish(state, f.grayDst);
}
void RotateCubicGrayRef(benchmark::State& state) {
  Frames& f = Shared();
  const cv::Mat m = InverseMap(TurnAboutMiddle());
  for (auto _ : state) {
    cv::warpAffine(f.gray, f.grayDst, m, f.grayDst.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                   cv::BORDER_TRANSPARENT);
  }
  Finish(state, f.grayDst);
}
LUMA_BENCH(RotateCubicGrayOurs, "op:rotate_cubic_gray:ours");
LUMA_BENCH(RotateCubicGrayRef, "op:rotate_cubic_gray:ref:cv::warpAffine");

// Twice the size about the middle, as Crop 0.25 zooms.
void ResizeShiftOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    ResizeWithShift(f.vsrc, f.vdst, 2.0, 2.0, -bench::kWidth / 2.0, -bench::kHeight / 2.0, kInterLinear);
  }
  Finish(state, f.dst);
}
void ResizeShiftRef(benchmark::State& state) {
  Frames& f = Shared();
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 2.0, 0.0, -bench::kWidth / 2.0, 0.0, 2.0, -bench::kHeight / 2.0);
  for (auto _ : state) cv::warpAffine(f.src, f.dst, m, f.dst.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  Finish(state, f.dst);
}
LUMA_BENCH(ResizeShiftOurs, "op:ResizeWithShift:ours");
LUMA_BENCH(ResizeShiftRef, "op:ResizeWithShift:ref:cv::warpAffine");

// Gradient Tint's softening window on a 1080-row frame: 55 x 55.
constexpr int kBox = 55;
void BoxFilterOurs(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat bordered;
  cv::copyMakeBorder(f.gray, bordered, kBox / 2, kBox / 2, kBox / 2, kBox / 2, cv::BORDER_REPLICATE);
  CImageBuffer b;
  View(b, bordered, Gray8);
  for (auto _ : state) BoxFilter(b, f.vgrayDst, kBox, kBox);
  Finish(state, f.grayDst);
}
void BoxFilterRef(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) cv::blur(f.gray, f.grayDst, cv::Size(kBox, kBox), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  Finish(state, f.grayDst);
}
LUMA_BENCH(BoxFilterOurs, "op:BoxFilter:ours");
LUMA_BENCH(BoxFilterRef, "op:BoxFilter:ref:cv::blur");

// The plus composite: each layer by its own alpha, added; OpenCV's nearest
// is a weighted sum (uniform weights, so the peer does less).
void AlphaPlusOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) AlphaCompositePlus(f.vsrc, f.vother, f.vdst);
  Finish(state, f.dst);
}
void AlphaPlusRef(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) cv::addWeighted(f.src, 0.5, f.other, 0.5, 0.0, f.dst);
  Finish(state, f.dst);
}
LUMA_BENCH(AlphaPlusOurs, "op:AlphaCompositePlus:ours");
LUMA_BENCH(AlphaPlusRef, "op:AlphaCompositePlus:ref:cv::addWeighted");

}  // namespace
