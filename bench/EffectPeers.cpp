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
#include <opencv2/video/tracking.hpp>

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

      // Rolling Shutter over a clip panning 6 across and 3 down a frame,
      // filmed row after row (a shear of the pan across the frame), 14
      // frames so that no frame is still in the ring when it comes round
      // again: the grey at the analysis width, corners of the frame before
      // tracked into it, and the frame sheared against the move. Frame 0
      // has no frame before it and passes.
      {.id = 118,
       .peer = "cv::goodFeaturesToTrack+cv::calcOpticalFlowPyrLK+cv::warpPerspective",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const float q = f.Slider(1), c = f.Slider(0);
         const int side = static_cast<int>(std::max(50.0f * q, 5.0f)), half = static_cast<int>(std::max(40.0f * q, 5.0f));
         const size_t frames = f.sources.size();
         return [side, half, c, frames, n = size_t{0}, prev = cv::Mat(), cur = cv::Mat(), small = cv::Mat()](
                    const cv::Mat& src, cv::Mat& dst) mutable {
           cv::resize(src, small, cv::Size(640, src.rows * 640 / src.cols), 0, 0, cv::INTER_NEAREST);
           cv::cvtColor(small, cur, cv::COLOR_BGRA2GRAY);
           const bool first = n++ % frames == 0;
           if (first) {
             src.copyTo(dst);
           } else {
             std::vector<cv::Point2f> corners, tracked;
             std::vector<uchar> status;
             cv::goodFeaturesToTrack(prev, corners, side * side, 0.01, 0.01, cv::noArray(), 3, true, 0.09);
             cv::calcOpticalFlowPyrLK(prev, cur, corners, tracked, status, cv::noArray(),
                                      cv::Size(2 * half + 1, 2 * half + 1), 5,
                                      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.3), 0,
                                      0.0);
             std::vector<float> dx;
             for (size_t i = 0; i < status.size(); ++i) {
               if (status[i]) dx.push_back(tracked[i].x - corners[i].x);
             }
             float motion = 0.0f;
             if (!dx.empty()) {
               std::nth_element(dx.begin(), dx.begin() + static_cast<ptrdiff_t>(dx.size() / 2), dx.end());
               motion = dx[dx.size() / 2];
             }
             const double shear = -0.01 * motion * src.cols * c / src.rows;
             const cv::Matx33d m(1, shear, -0.5 * shear * src.rows, 0, 1, 0, 0, 0, 1);
             cv::warpPerspective(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
           }
           cv::swap(prev, cur);
         };
       },
       .clip = [] {
         // A picture of coloured blocks larger than the frame, cut out a
         // little further on in every frame and every row.
         const int margin = 160, w = kWidth + 2 * margin, h = kHeight + 2 * margin;
         std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4, 90);
         uint32_t state = 4321;
         auto next = [&state](int n) {
           state = state * 1664525u + 1013904223u;
           return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
         };
         for (int i = 0; i < w * h / 600; ++i) {
           const int bw = 8 + next(60), bh = 8 + next(60), x0 = next(w), y0 = next(h);
           const uint8_t colour[4] = {static_cast<uint8_t>(next(256)), static_cast<uint8_t>(next(256)),
                                      static_cast<uint8_t>(next(256)), 255};
           for (int y = y0; y < std::min(h, y0 + bh); ++y)
             for (int x = x0; x < std::min(w, x0 + bw); ++x)
               std::copy(colour, colour + 4, picture.begin() + (static_cast<ptrdiff_t>(y) * w + x) * 4);
         }
         std::vector<std::vector<uint8_t>> frames;
         for (int k = 0; k < 14; ++k) {
           std::vector<uint8_t> frame(static_cast<size_t>(kStride) * kHeight);
           for (int r = 0; r < kHeight; ++r) {
             const int ox = margin - 6 * k - 6 * r / kHeight, oy = margin - 3 * k - 3 * r / kHeight;
             std::copy_n(picture.begin() + (static_cast<ptrdiff_t>(oy + r) * w + ox) * 4, kStride,
                         frame.begin() + static_cast<ptrdiff_t>(r) * kStride);
           }
           frames.push_back(std::move(frame));
         }
         return frames;
       }},

      // 119 Split Screen

      // 120 Spotlight
  };
  return rows;
}

}  // namespace bench
