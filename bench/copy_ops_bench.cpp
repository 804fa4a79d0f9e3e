// The copy and mix operations on one 1920x1080 frame, one thread, each
// next to the nearest OpenCV call working on the same memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchFrame.h"
#include "library/image/CopyOps.h"
#include "library/image/ImageLibrary.h"
#include "library/image/MixOps.h"

namespace {

// Pixels of a Mat seen as an image buffer (no copy).
void View(CImageBuffer& image, cv::Mat& mat, int format) {
  image.Attach(mat.data, static_cast<int>(mat.step), mat.cols, mat.rows, static_cast<int>(mat.elemSize()), format,
               false);
}

// Two noise frames and a destination, as Mats and as image buffers over the
// same memory, so that both sides touch the same bytes.
struct Frames {
  Frames() {
    InitImageLibrary();
    cv::setNumThreads(0);
    std::vector<uint8_t> bytes = bench::TestFrameBytes();
    a = cv::Mat(bench::kHeight, bench::kWidth, CV_8UC4);
    std::memcpy(a.data, bytes.data(), bytes.size());
    cv::flip(a, b, 1);
    dst = cv::Mat(bench::kHeight, bench::kWidth, CV_8UC4, cv::Scalar::all(0));
    View(va, a, Bgra8);
    View(vb, b, Bgra8);
    View(vdst, dst, Bgra8);
  }
  cv::Mat a, b, dst;
  CImageBuffer va, vb, vdst;
};

Frames& Shared() {
  static Frames frames;
  return frames;
}

void Finish(benchmark::State& state, const cv::Mat& out) {
  benchmark::DoNotOptimize(out.data);
  benchmark::ClobberMemory();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bench::kWidth * bench::kHeight * 4);
}

#define LUMA_BENCH(fn, name) BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->MinTime(0.3)

// Copies ---------------------------------------------------------------------

void CopyImageOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) CopyImage(f.va, f.vdst);
  Finish(state, f.dst);
}
void CopyImageRef(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) f.a.copyTo(f.dst);
  Finish(state, f.dst);
}
LUMA_BENCH(CopyImageOurs, "op:CopyImage:ours");
LUMA_BENCH(CopyImageRef, "op:CopyImage:ref:Mat::copyTo");

const cv::Rect kRegion(10, 10, bench::kWidth - 20, bench::kHeight - 20);

void CopyRegionOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) CopyRegion(f.va, f.vdst, 10, 10, kRegion.width, kRegion.height, 10, 10);
  Finish(state, f.dst);
}
void CopyRegionRef(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) f.a(kRegion).copyTo(f.dst(kRegion));
  Finish(state, f.dst);
}
LUMA_BENCH(CopyRegionOurs, "op:CopyRegion:ours");
LUMA_BENCH(CopyRegionRef, "op:CopyRegion:ref:Mat::copyTo");

// Channels -------------------------------------------------------------------

void CopyChannelOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) CopyChannel(f.va, f.vdst, 3, 3);
  Finish(state, f.dst);
}
void CopyChannelRef(benchmark::State& state) {
  Frames& f = Shared();
  const int pairs[] = {3, 3};
  for (auto _ : state) cv::mixChannels(&f.a, 1, &f.dst, 1, pairs, 1);
  Finish(state, f.dst);
}
LUMA_BENCH(CopyChannelOurs, "op:CopyChannel:ours");
LUMA_BENCH(CopyChannelRef, "op:CopyChannel:ref:cv::mixChannels");

void CopyChannelExtractOurs(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat gray(bench::kHeight, bench::kWidth, CV_8UC1);
  CImageBuffer vgray;
  View(vgray, gray, Gray8);
  for (auto _ : state) CopyChannel(f.va, vgray, 2, 0);
  Finish(state, gray);
}
void CopyChannelExtractRef(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat gray(bench::kHeight, bench::kWidth, CV_8UC1);
  for (auto _ : state) cv::extractChannel(f.a, gray, 2);
  Finish(state, gray);
}
LUMA_BENCH(CopyChannelExtractOurs, "op:CopyChannelExtract:ours");
LUMA_BENCH(CopyChannelExtractRef, "op:CopyChannelExtract:ref:cv::extractChannel");

void CopyChannelInsertOurs(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat gray;
  cv::extractChannel(f.b, gray, 1);
  CImageBuffer vgray;
  View(vgray, gray, Gray8);
  for (auto _ : state) CopyChannel(vgray, f.vdst, 0, 3);
  Finish(state, f.dst);
}
void CopyChannelInsertRef(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat gray;
  cv::extractChannel(f.b, gray, 1);
  for (auto _ : state) cv::insertChannel(gray, f.dst, 3);
  Finish(state, f.dst);
}
LUMA_BENCH(CopyChannelInsertOurs, "op:CopyChannelInsert:ours");
LUMA_BENCH(CopyChannelInsertRef, "op:CopyChannelInsert:ref:cv::insertChannel");

// A channel placed inside a larger one-channel image, as Diffusion does.
void CopyChannelAtOurs(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat gray(bench::kHeight + 16, bench::kWidth + 16, CV_8UC1);
  CImageBuffer vgray;
  View(vgray, gray, Gray8);
  for (auto _ : state) CopyChannelAt(f.va, vgray, 1, 8, 8);
  Finish(state, gray);
}
void CopyChannelAtRef(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat gray(bench::kHeight + 16, bench::kWidth + 16, CV_8UC1);
  cv::Mat inner = gray(cv::Rect(8, 8, bench::kWidth, bench::kHeight));
  for (auto _ : state) cv::extractChannel(f.a, inner, 1);
  Finish(state, gray);
}
LUMA_BENCH(CopyChannelAtOurs, "op:CopyChannelAt:ours");
LUMA_BENCH(CopyChannelAtRef, "op:CopyChannelAt:ref:cv::extractChannel");

void SetChannelOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) SetChannel(f.vdst, 3, 200);
  Finish(state, f.dst);
}
void SetChannelRef(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat plane(bench::kHeight, bench::kWidth, CV_8UC1, cv::Scalar(200));
  for (auto _ : state) cv::insertChannel(plane, f.dst, 3);
  Finish(state, f.dst);
}
LUMA_BENCH(SetChannelOurs, "op:SetChannel:ours");
LUMA_BENCH(SetChannelRef, "op:SetChannel:ref:cv::insertChannel");

void InvertChannelOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) InvertChannel(f.vdst, 3);
  Finish(state, f.dst);
}
void InvertChannelRef(benchmark::State& state) {
  Frames& f = Shared();
  const cv::Scalar flip(0, 0, 0, 255);
  for (auto _ : state) cv::bitwise_xor(f.dst, flip, f.dst);
  Finish(state, f.dst);
}
LUMA_BENCH(InvertChannelOurs, "op:InvertChannel:ours");
LUMA_BENCH(InvertChannelRef, "op:InvertChannel:ref:cv::bitwise_xor");

void InvertImageOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) InvertImage(f.va, f.vdst);
  Finish(state, f.dst);
}
void InvertImageRef(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) cv::bitwise_not(f.a, f.dst);
  Finish(state, f.dst);
}
LUMA_BENCH(InvertImageOurs, "op:InvertImage:ours");
LUMA_BENCH(InvertImageRef, "op:InvertImage:ref:cv::bitwise_not");

void FillImageOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) FillImage(f.vdst, 0x80112233);
  Finish(state, f.dst);
}
void FillImageRef(benchmark::State& state) {
  Frames& f = Shared();
  const cv::Scalar colour(0x33, 0x22, 0x11, 0x80);
  for (auto _ : state) f.dst.setTo(colour);
  Finish(state, f.dst);
}
LUMA_BENCH(FillImageOurs, "op:FillImage:ours");
LUMA_BENCH(FillImageRef, "op:FillImage:ref:Mat::setTo");

// Channel order --------------------------------------------------------------

void ReverseChannelsOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) ReverseChannels(f.va, f.vdst);
  Finish(state, f.dst);
}
void ReverseChannelsRef(benchmark::State& state) {
  Frames& f = Shared();
  const int pairs[] = {0, 3, 1, 2, 2, 1, 3, 0};
  for (auto _ : state) cv::mixChannels(&f.a, 1, &f.dst, 1, pairs, 4);
  Finish(state, f.dst);
}
LUMA_BENCH(ReverseChannelsOurs, "op:ReverseChannels:ours");
LUMA_BENCH(ReverseChannelsRef, "op:ReverseChannels:ref:cv::mixChannels");

void SwapChannelsInPlaceOurs(benchmark::State& state) {
  Frames& f = Shared();
  const int order[4] = {2, 1, 0, 3};
  for (auto _ : state) SwapChannelsInPlace(f.vdst, order);
  Finish(state, f.dst);
}
void SwapChannelsInPlaceRef(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) cv::cvtColor(f.dst, f.dst, cv::COLOR_BGRA2RGBA);
  Finish(state, f.dst);
}
LUMA_BENCH(SwapChannelsInPlaceOurs, "op:SwapChannelsInPlace:ours");
LUMA_BENCH(SwapChannelsInPlaceRef, "op:SwapChannelsInPlace:ref:cv::cvtColor");

// Format conversions ---------------------------------------------------------

struct FloatFrame {
  FloatFrame() {
    Frames& f = Shared();
    f.a.convertTo(mat, CV_32FC4, 1.0 / 255);
    View(view, mat, Bgra32f);
  }
  cv::Mat mat;
  CImageBuffer view;
};

void ConvertPixelFormatToFloatOurs(benchmark::State& state) {
  Frames& f = Shared();
  FloatFrame out;
  for (auto _ : state) ConvertPixelFormat(f.va, out.view);
  Finish(state, out.mat);
}
void ConvertPixelFormatToFloatRef(benchmark::State& state) {
  Frames& f = Shared();
  FloatFrame out;
  for (auto _ : state) f.a.convertTo(out.mat, CV_32FC4, 1.0 / 255);
  Finish(state, out.mat);
}
LUMA_BENCH(ConvertPixelFormatToFloatOurs, "op:ConvertPixelFormatToFloat:ours");
LUMA_BENCH(ConvertPixelFormatToFloatRef, "op:ConvertPixelFormatToFloat:ref:Mat::convertTo");

void ConvertPixelFormatToByteOurs(benchmark::State& state) {
  Frames& f = Shared();
  FloatFrame in;
  for (auto _ : state) ConvertPixelFormat(in.view, f.vdst);
  Finish(state, f.dst);
}
void ConvertPixelFormatToByteRef(benchmark::State& state) {
  Frames& f = Shared();
  FloatFrame in;
  for (auto _ : state) in.mat.convertTo(f.dst, CV_8UC4, 255.0);
  Finish(state, f.dst);
}
LUMA_BENCH(ConvertPixelFormatToByteOurs, "op:ConvertPixelFormatToByte:ours");
LUMA_BENCH(ConvertPixelFormatToByteRef, "op:ConvertPixelFormatToByte:ref:Mat::convertTo");

void ConvertBgraToRgbOurs(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat rgb(bench::kHeight, bench::kWidth, CV_8UC3);
  CImageBuffer vrgb;
  View(vrgb, rgb, Bgra8);
  for (auto _ : state) ConvertBgraToRgb(f.va, vrgb);
  Finish(state, rgb);
}
void ConvertBgraToRgbRef(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat rgb(bench::kHeight, bench::kWidth, CV_8UC3);
  for (auto _ : state) cv::cvtColor(f.a, rgb, cv::COLOR_BGRA2RGB);
  Finish(state, rgb);
}
LUMA_BENCH(ConvertBgraToRgbOurs, "op:ConvertBgraToRgb:ours");
LUMA_BENCH(ConvertBgraToRgbRef, "op:ConvertBgraToRgb:ref:cv::cvtColor");

void ConvertRgbToBgraOurs(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat rgb;
  cv::cvtColor(f.a, rgb, cv::COLOR_BGRA2RGB);
  CImageBuffer vrgb;
  View(vrgb, rgb, Bgra8);
  for (auto _ : state) ConvertRgbToBgra(vrgb, f.vdst, 255);
  Finish(state, f.dst);
}
void ConvertRgbToBgraRef(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat rgb;
  cv::cvtColor(f.a, rgb, cv::COLOR_BGRA2RGB);
  for (auto _ : state) cv::cvtColor(rgb, f.dst, cv::COLOR_RGB2BGRA);
  Finish(state, f.dst);
}
LUMA_BENCH(ConvertRgbToBgraOurs, "op:ConvertRgbToBgra:ours");
LUMA_BENCH(ConvertRgbToBgraRef, "op:ConvertRgbToBgra:ref:cv::cvtColor");

// Borders and clamping -------------------------------------------------------

constexpr int kBorder = 10;

void CopyReplicateBorderOurs(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat inner = f.a(cv::Rect(0, 0, bench::kWidth - 2 * kBorder, bench::kHeight - 2 * kBorder));
  CImageBuffer vinner;
  View(vinner, inner, Bgra8);
  for (auto _ : state) CopyReplicateBorder(vinner, f.vdst, kBorder, kBorder);
  Finish(state, f.dst);
}
void CopyReplicateBorderRef(benchmark::State& state) {
  Frames& f = Shared();
  cv::Mat inner = f.a(cv::Rect(0, 0, bench::kWidth - 2 * kBorder, bench::kHeight - 2 * kBorder));
  for (auto _ : state) cv::copyMakeBorder(inner, f.dst, kBorder, kBorder, kBorder, kBorder, cv::BORDER_REPLICATE);
  Finish(state, f.dst);
}
LUMA_BENCH(CopyReplicateBorderOurs, "op:CopyReplicateBorder:ours");
LUMA_BENCH(CopyReplicateBorderRef, "op:CopyReplicateBorder:ref:cv::copyMakeBorder");

// The one float-only operation runs on the frame converted to Bgra32f.
void ClampFloatImageOurs(benchmark::State& state) {
  FloatFrame frame;
  for (auto _ : state) ClampFloatImage(frame.view);
  Finish(state, frame.mat);
}
void ClampFloatImageRef(benchmark::State& state) {
  FloatFrame frame;
  for (auto _ : state) {
    cv::max(frame.mat, 0.0, frame.mat);
    cv::min(frame.mat, 1.0, frame.mat);
  }
  Finish(state, frame.mat);
}
LUMA_BENCH(ClampFloatImageOurs, "op:ClampFloatImage:ours");
LUMA_BENCH(ClampFloatImageRef, "op:ClampFloatImage:ref:cv::max+cv::min");

// Mixing and compositing -----------------------------------------------------

void MixImagesOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) MixImages(f.va, f.vb, f.vdst, 0.3f, 0.7f);
  Finish(state, f.dst);
}
void MixImagesRef(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) cv::addWeighted(f.a, 0.3, f.b, 0.7, 0.0, f.dst);
  Finish(state, f.dst);
}
LUMA_BENCH(MixImagesOurs, "op:MixImages:ours");
LUMA_BENCH(MixImagesRef, "op:MixImages:ref:cv::addWeighted");

void MultiplyByColorOurs(benchmark::State& state) {
  Frames& f = Shared();
  const float factors[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  for (auto _ : state) MultiplyByColor(f.va, f.vdst, factors);
  Finish(state, f.dst);
}
void MultiplyByColorRef(benchmark::State& state) {
  Frames& f = Shared();
  const cv::Scalar bytes(255, 127, 63, 255);
  for (auto _ : state) cv::multiply(f.a, bytes, f.dst, 1.0 / 255);
  Finish(state, f.dst);
}
LUMA_BENCH(MultiplyByColorOurs, "op:MultiplyByColor:ours");
LUMA_BENCH(MultiplyByColorRef, "op:MultiplyByColor:ref:cv::multiply");

// Per-pixel weights for the OpenCV blend: the over image's alpha and its
// complement, made once outside the timed loop.
struct BlendWeights {
  BlendWeights() {
    Frames& f = Shared();
    cv::Mat alpha;
    cv::extractChannel(f.a, alpha, 3);
    alpha.convertTo(over, CV_32F, 1.0 / 255);
    under = 1.0 - over;
  }
  cv::Mat over, under;
};

void AlphaCompositeOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) AlphaComposite(f.vdst, f.va, f.vb, false);
  Finish(state, f.dst);
}
void AlphaCompositeRef(benchmark::State& state) {
  Frames& f = Shared();
  BlendWeights w;
  for (auto _ : state) cv::blendLinear(f.a, f.b, w.over, w.under, f.dst);
  Finish(state, f.dst);
}
LUMA_BENCH(AlphaCompositeOurs, "op:AlphaComposite:ours");
LUMA_BENCH(AlphaCompositeRef, "op:AlphaComposite:ref:cv::blendLinear");

void AlphaCompositeFramesOurs(benchmark::State& state) {
  Frames& f = Shared();
  FrameRecord over{}, under{}, dst{};
  f.va.ToFrame(&over);
  f.vb.ToFrame(&under);
  f.vdst.ToFrame(&dst);
  for (auto _ : state) AlphaCompositeFrames(&over, &under, &dst, true);
  Finish(state, f.dst);
}
void AlphaCompositeFramesRef(benchmark::State& state) {
  Frames& f = Shared();
  BlendWeights w;
  for (auto _ : state) cv::blendLinear(f.a, f.b, w.over, w.under, f.dst);
  Finish(state, f.dst);
}
LUMA_BENCH(AlphaCompositeFramesOurs, "op:AlphaCompositeFrames:ours");
LUMA_BENCH(AlphaCompositeFramesRef, "op:AlphaCompositeFrames:ref:cv::blendLinear");

void PremultiplyAlphaOurs(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) PremultiplyAlpha(f.va, f.vdst);
  Finish(state, f.dst);
}
void PremultiplyAlphaRef(benchmark::State& state) {
  Frames& f = Shared();
  // The alpha in every channel, 255 in the alpha channel itself.
  cv::Mat alpha, alpha4;
  cv::extractChannel(f.a, alpha, 3);
  cv::Mat full(alpha.size(), CV_8UC1, cv::Scalar(255));
  cv::Mat planes[] = {alpha, alpha, alpha, full};
  cv::merge(planes, 4, alpha4);
  for (auto _ : state) cv::multiply(f.a, alpha4, f.dst, 1.0 / 255);
  Finish(state, f.dst);
}
LUMA_BENCH(PremultiplyAlphaOurs, "op:PremultiplyAlpha:ours");
LUMA_BENCH(PremultiplyAlphaRef, "op:PremultiplyAlpha:ref:cv::multiply");

}  // namespace
