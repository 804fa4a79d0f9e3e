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
#include <cmath>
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

      // Gradient Tint at its defaults ("Normal", both tints at one strength):
      // the band's ramp turned onto the frame (cv::warpAffine of the ramp
      // row, its ends repeated), the tint gradient from it (cv::LUT), the
      // tints over the picture (cv::addWeighted), the colour selection
      // (cv::absdiff, cv::transform, cv::LUT) softened by the same window
      // (cv::blur), and the selection's mix (cv::multiply twice, cv::add).
      {.id = 115,
       .peer = "cv::warpAffine+cv::LUT+cv::addWeighted+cv::absdiff+cv::blur+cv::multiply",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const int W = f.destination.cols, H = f.destination.rows;
         const float cx = f.Slider(1), cy = std::bit_cast<float>(f.params.at(1).value2);
         const double a = (f.Slider(2) * 360.0 + 90.0) * M_PI / 180.0;
         const int n = static_cast<int>(f.Slider(3) * 1.5f * static_cast<float>(std::min(W, H)));
         // Bottom-up frames: the point's y as given, the second tint in the
         // direction (cos a, sin a) down the rows.
         const double px = static_cast<int>(W * cx), py = static_cast<int>(H * cy);
         cv::Mat ramp(1, n + 2, CV_8UC1);
         ramp.at<uint8_t>(0) = 255;
         for (int i = 0; i < n; ++i) ramp.at<uint8_t>(i + 1) = static_cast<uint8_t>(255 - i * 255 / n);
         ramp.at<uint8_t>(n + 1) = 0;
         const double c = std::cos(a), s = std::sin(a);
         const cv::Mat map = (cv::Mat_<double>(2, 3) << c, s, -c * px - s * py + n / 2 + 1, 0, 0, 0);
         auto tint = [&](int colourParam, int blendParam, int k) {
           const uint32_t colour = f.Value(colourParam);
           const float t = f.Slider(blendParam);
           return (((colour >> (8 * k)) & 0xFF) * t + (1.0f - t) * 255.0f);
         };
         cv::Mat lut(1, 256, CV_8UC4);
         for (int v = 0; v < 256; ++v) {
           cv::Vec4b& e = lut.at<cv::Vec4b>(v);
           for (int k = 0; k < 3; ++k) {
             // B, G, R from the COLORREF's bytes 2, 1, 0.
             const float t1 = tint(6, 7, 2 - k), t2 = tint(11, 12, 2 - k);
             e[k] = cv::saturate_cast<uint8_t>((t1 * v + t2 * (255 - v)) / 255.0f);
           }
           e[3] = 255;
         }
         const double strength = f.Slider(7);
         const int threshold = static_cast<int>((1.0f - f.Slider(8)) * 255.0f);
         cv::Mat selection(1, 256, CV_8UC1);
         for (int d = 0; d < 256; ++d) selection.at<uint8_t>(d) = cv::saturate_cast<uint8_t>(threshold + 255 - 3 * d);
         const int kb = static_cast<int>(std::min(W, H) * 0.05) | 1;
         const cv::Matx14f sum(1, 1, 1, 0);
         return [=, r = cv::Mat(), r4 = cv::Mat(), gradient = cv::Mat(), blended = cv::Mat(), diff = cv::Mat(),
                 dist = cv::Mat(), k = cv::Mat(), k4 = cv::Mat(), ik4 = cv::Mat(), t1 = cv::Mat(),
                 t2 = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
           cv::warpAffine(ramp, r, map, src.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
           cv::cvtColor(r, r4, cv::COLOR_GRAY2BGRA);
           cv::LUT(r4, lut, gradient);
           cv::addWeighted(gradient, strength, src, 1.0 - strength, 0.0, blended);
           cv::absdiff(src, gradient, diff);
           cv::transform(diff, dist, sum);
           cv::LUT(dist, selection, k);
           cv::blur(k, k, cv::Size(kb, kb), cv::Point(-1, -1), cv::BORDER_REPLICATE);
           cv::cvtColor(k, k4, cv::COLOR_GRAY2BGRA);
           cv::bitwise_not(k4, ik4);
           cv::multiply(blended, k4, t1, 1.0 / 255.0);
           cv::multiply(src, ik4, t2, 1.0 / 255.0);
           cv::add(t1, t2, dst);
         };
       }},

      // 116 Image Mapper

      // 117 Proportion Helper

      // 118 Rolling Shutter

      // Split Screen at its defaults: the picture moved and zoomed
      // (cv::warpAffine into the destination), the split's ramp turned onto
      // the line (cv::warpAffine of the ramp row, its ends repeated) and laid
      // into the alpha (cv::mixChannels).
      {.id = 119,
       .peer = "cv::warpAffine*2+cv::mixChannels",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const int W = f.destination.cols, H = f.destination.rows;
         const float cx = f.Slider(0), cy = std::bit_cast<float>(f.params.at(0).value2);
         const double zoom = 4.0 * f.Slider(3) + 1.0;
         const double dx = std::bit_cast<float>(f.params.at(2).value) - 0.5,
                      dy = 0.5 - std::bit_cast<float>(f.params.at(2).value2);
         const double xOff = dx * W - 0.5 * W * (zoom - 1.0), yOff = -dy * H - 0.5 * H * (zoom - 1.0);
         const int n = static_cast<int>(static_cast<float>(std::min(W, H) >> 2) * f.Slider(7));
         // Bottom-up frames: the point's y as given, the transparent side in
         // the direction (cos theta, sin theta) down the rows.
         const double theta = f.Slider(1) * 2.0 * M_PI;
         const double px = static_cast<int>((W - 1) * cx), py = static_cast<int>((H - 1) * cy);
         cv::Mat ramp(1, n + 2, CV_8UC1);
         ramp.at<uint8_t>(0) = 255;
         for (int i = 0; i < n; ++i) ramp.at<uint8_t>(i + 1) = static_cast<uint8_t>(255 - i * 255 / n);
         ramp.at<uint8_t>(n + 1) = 0;
         const double c = std::cos(theta), s = std::sin(theta);
         const cv::Mat rampMap = (cv::Mat_<double>(2, 3) << c, s, -c * px - s * py + n / 2 + 1, 0, 0, 0);
         const cv::Mat pictureMap = (cv::Mat_<double>(2, 3) << zoom, 0, xOff, 0, zoom, yOff);
         return [=, mask = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
           cv::warpAffine(src, dst, pictureMap, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
           cv::warpAffine(ramp, mask, rampMap, src.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                          cv::BORDER_REPLICATE);
           const int toAlpha[] = {0, 3};
           cv::mixChannels(&mask, 1, &dst, 1, toAlpha, 1);
         };
       }},

      // 120 Spotlight
  };
  return rows;
}

}  // namespace bench
