// How each built effect is measured and its OpenCV peer: the fastest fair
// composition of OpenCV calls doing the same work on the same frame.
//
// A new effect adds its row (or one row per measured setting, each with a
// variant name) in place of the comment line with its id; fields in the
// order of EffectBenchRow, those left out keep their defaults. A built
// effect without a row is measured alone and bench/compare reports it.
#include "EffectPeers.h"

#include <algorithm>
#include <bit>
#include <opencv2/imgproc.hpp>

#include "BenchFrame.h"

namespace bench {

float PeerFrames::Slider(int index) const { return std::bit_cast<float>(Value(index)); }
uint32_t PeerFrames::Value(int index) const { return params.at(static_cast<size_t>(index)).value; }

namespace {

// The blur's triangle of n taps (1 2 .. 2 1) is a box of (n + 1) / 2 taps
// after one of n / 2 + 1, in each direction.
void TriangleBlur(const cv::Mat& src, cv::Mat& work, cv::Mat& dst, int taps) {
  const int a = (taps + 1) / 2, b = taps / 2 + 1;
  cv::blur(src, work, cv::Size(a, a), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::blur(work, dst, cv::Size(b, b), cv::Point(-1, -1), cv::BORDER_REPLICATE);
}

// Taps of a blur radius, as the blur counts them: whole pixels, 1..100.
int BlurTaps(double radius) { return radius < 1.0 ? 1 : static_cast<int>(std::min(radius, 100.0)); }

}  // namespace

// Built on first use: the benchmarks are registered while static objects
// are still being made.
const std::vector<EffectBenchRow>& EffectBenchRows() {
  static const std::vector<EffectBenchRow> rows = {
      // 101 Color Fixer Plus

      // 102 Crop Borders

      // Detail Enhancer: the blur, then (1 + amount) source - amount blur.
      {.id = 103,
       .peer = "cv::blur*2+cv::addWeighted",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const float amount = 2.0f * f.Slider(1);
         const double definition = f.Slider(0) + 0.01;
         int r = static_cast<int>((0.5 * definition + 0.1) * f.destination.rows * 0.3);
         r = std::max(2, r + (r & 1));
         const int taps = BlurTaps(r);
         return [amount, taps, work = cv::Mat(), blurred = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
           TriangleBlur(src, work, blurred, taps);
           cv::addWeighted(src, 1.0 + amount, blurred, -amount, 0.0, dst);
         };
       }},

      // Flash Remover over a clip with a two-frame flash: the mean level of
      // each frame, then a copy (stored too) or a mix with the stored frame.
      {.id = 104,
       .peer = "cv::mean+cv::addWeighted",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const float v = f.Slider(0);
         const double t = static_cast<double>(v * v * v);
         return [t, stored = cv::Mat(), level = 0.0](const cv::Mat& src, cv::Mat& dst) mutable {
           const cv::Scalar mean = cv::mean(src);
           const double m = (30.0 * mean[0] + 149.0 * mean[1] + 76.0 * mean[2]) / (256.0 * 255.0);
           if (stored.empty() || (m - level) / m <= t) {
             src.copyTo(dst);
             src.copyTo(stored);
             level = m;
           } else {
             cv::addWeighted(stored, 0.5, src, 0.5, 0.0, dst);
           }
         };
       },
       .clip = [] {
         std::vector<std::vector<uint8_t>> frames(10, TestFrameBytes());
         for (int i : {4, 5}) {
           for (uint8_t& b : frames[static_cast<size_t>(i)]) b = static_cast<uint8_t>(std::min(255, b + 120));
         }
         return frames;
       }},

      // 105 Pixelator

      // Sharpen: one 3x3 convolution, edges replicated.
      {.id = 106,
       .peer = "cv::filter2D",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const float s = f.Slider(0) * 0.9f;
         const float d = (1.0f - s) * 1.9f + 0.1f;
         const float e = -1.0f / (8.0f * d);
         cv::Mat kernel(3, 3, CV_32F, cv::Scalar(e));
         kernel.at<float>(1, 1) = 1.0f - 8.0f * e;
         return [kernel](const cv::Mat& src, cv::Mat& dst) {
           cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
         };
       }},

      // Soft Focus: the blur, then mixed with the source.
      {.id = 107,
       .peer = "cv::blur*2+cv::addWeighted",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const float mix = f.Slider(1);
         const int taps = BlurTaps(f.destination.rows * static_cast<double>(f.Slider(0)) * 0.3);
         return [mix, taps, work = cv::Mat(), blurred = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
           TriangleBlur(src, work, blurred, taps);
           cv::addWeighted(src, 1.0 - mix, blurred, mix, 0.0, dst);
         };
       }},

      // Tint: one table look-up per channel of the four-channel frame, the
      // tables read off the effect's render of a grey ramp.
      {.id = 108,
       .peer = "cv::LUT",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         cv::Mat ramp(1, 256, CV_8UC4);
         for (int i = 0; i < 256; ++i) ramp.at<cv::Vec4b>(i) = cv::Vec4b::all(static_cast<uint8_t>(i));
         const cv::Mat table = f.render(ramp);
         return [table](const cv::Mat& src, cv::Mat& dst) { cv::LUT(src, table, dst); };
       }},

      // 109 Touch Up

      // 110 Video Tuneup

      // 111 Auto Contrast

      // 112 Diffusion

      // 113 Dual Booster

      // 114 Edge Smoother

      // 115 Gradient Tint

      // 116 Image Mapper

      // 117 Proportion Helper

      // 118 Rolling Shutter

      // 119 Split Screen

      // 120 Spotlight
  };
  return rows;
}

}  // namespace bench
