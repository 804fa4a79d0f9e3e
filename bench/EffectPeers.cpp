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
#include <opencv2/video/tracking.hpp>

#include "BenchFrame.h"
#include "host/TestPicture.h"
#include "library/effects/DiffusionFilter.h"
#include "library/effects/Smoother.h"
#include "library/effects/VideoEffectBase.h"
#include "library/effects/ColorTwist.h"
#include "library/effects/Twinlift.h"
#include "library/image/ColorOps.h"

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

// Crop Borders' kept rectangle: Horiz and Vert Crop (parameters 0 and 1)
// take up to a tenth of each side.
cv::Rect CropKept(const PeerFrames& f) {
  const int w = f.destination.cols, h = f.destination.rows;
  const int x0 = static_cast<int>(f.Slider(0) * 0.1f * w + 0.5f);
  const int y0 = static_cast<int>(f.Slider(1) * 0.1f * h + 0.5f);
  return cv::Rect(x0, y0, w - 2 * x0, h - 2 * y0);
}

// A colour matrix for cv::transform doing a side's saturation and
// brightness (a grey mix and a gain; identity at the neutral values).
cv::Matx44f SideMatrix(float saturation, float brightness) {
  const float s = 2.0f * saturation, g = 2.0f * brightness;
  const float w[3] = {0.114f, 0.587f, 0.299f};
  cv::Matx44f m = cv::Matx44f::eye();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = g * ((1.0f - s) * w[c] + (r == c ? s : 0.0f));
  return m;
}

// Spotlight's peer: the spot as a filled ellipse (Center, radius 0.6 Size
// W, turned towards the Angle point), blurred by the feather, each side
// through its matrix, the background blurred by `blurTaps` (1: none), then
// blended through the mask.
PeerRun SpotlightPeer(const PeerFrames& f, int blurTaps) {
  const int w = f.destination.cols, h = f.destination.rows;
  const auto point = [&](int index) {
    return cv::Point2f(std::bit_cast<float>(f.params.at(static_cast<size_t>(index)).value),
                       std::bit_cast<float>(f.params.at(static_cast<size_t>(index)).value2));
  };
  const cv::Point2f center = point(1), angle = point(2);
  const float s = 0.6f * f.Slider(4), feather = f.Slider(5);
  const float d2 = (center.x - angle.x) * (center.x - angle.x) + (center.y - angle.y) * (center.y - angle.y);
  const cv::Size axes(std::max(1, static_cast<int>(w * (s + d2))), std::max(1, static_cast<int>(w * s)));
  const double tilt = std::atan2(angle.y - center.y, angle.x - center.x) * 180.0 / CV_PI;
  const int featherTaps = BlurTaps(w * feather * feather * 0.7);
  const cv::Matx44f in = SideMatrix(f.Slider(11), f.Slider(12)), out = SideMatrix(f.Slider(19), f.Slider(20));
  const cv::Point c(static_cast<int>(center.x * w), static_cast<int>(center.y * h));
  return [=, mask = cv::Mat(), work = cv::Mat(), inner = cv::Mat(), outer = cv::Mat(), inside = cv::Mat(),
          outside = cv::Mat(), blurred = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
    mask.create(src.size(), CV_8U);
    mask.setTo(0);
    cv::ellipse(mask, c, axes, tilt, 0.0, 360.0, cv::Scalar(255), cv::FILLED);
    cv::blur(mask, mask, cv::Size(featherTaps, featherTaps), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::transform(src, inside, in);
    cv::transform(src, outside, out);
    if (blurTaps > 1) {
      TriangleBlur(outside, work, blurred, blurTaps);
      cv::swap(outside, blurred);
    }
    mask.convertTo(inner, CV_32F, 1.0 / 255.0);
    cv::subtract(cv::Scalar::all(1.0), inner, outer);
    cv::blendLinear(inside, outside, inner, outer, dst);
  };
}

// A 4 x 5 matrix for cv::transform on B, G, R, A pixels: the colour twist
// in the first three rows, alpha passed through.
cv::Mat TwistMatrix(const ColorTwist& t) {
  cv::Mat m(4, 5, CV_32F, cv::Scalar(0));
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) m.at<float>(i, k) = t.m[i][k];
    m.at<float>(i, 4) = t.m[i][3];
  }
  m.at<float>(3, 3) = 1.0f;
  return m;
}

// A table for cv::LUT on four channels: `colour` on B, G, R, alpha kept.
cv::Mat ColourTable(const uint8_t colour[256]) {
  cv::Mat table(1, 256, CV_8UC4);
  for (int i = 0; i < 256; ++i) table.at<cv::Vec4b>(i) = cv::Vec4b(colour[i], colour[i], colour[i], static_cast<uint8_t>(i));
  return table;
}

// Touch Up's peer: the window of the effect's height, both sigmas
// 40 x 0.7 x Smoothing + 0.05.
PeerRun TouchUpPeer(const PeerFrames& f) {
  const int d = SmootherWindowFor(f.destination.rows, false).kx;
  const double sigma = 40.0f * (f.Slider(0) * 0.7f) + 0.05f;
  return [d, sigma, planes = std::vector<cv::Mat>(4), out = std::vector<cv::Mat>(4)](const cv::Mat& src,
                                                                                      cv::Mat& dst) mutable {
    cv::split(src, planes);
    for (int c = 0; c < 3; ++c) cv::bilateralFilter(planes[c], out[c], d, sigma, sigma, cv::BORDER_REPLICATE);
    out[3] = planes[3];
    cv::merge(out, dst);
  };
}

// Edge Smoother's peer: the Gaussian through the mask of the pixels the
// effect changes on the clip's first frame.
PeerRun EdgeSmootherPeer(const PeerFrames& f) {
  const cv::Mat& first = f.sources.front();
  const cv::Mat rendered = f.render(first);
  cv::Mat mask(first.size(), CV_8U, cv::Scalar(0));
  for (int y = 0; y < first.rows; ++y)
    for (int x = 0; x < first.cols; ++x)
      if (first.at<cv::Vec4b>(y, x) != rendered.at<cv::Vec4b>(y, x)) mask.at<uint8_t>(y, x) = 255;
  return [mask, smooth = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
    cv::GaussianBlur(src, smooth, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_REPLICATE);
    src.copyTo(dst);
    smooth.copyTo(dst, mask);
  };
}

// Diffusion's peer: the effect's tent length, its ambience level on the
// grey scale, its glow strength three times (a white glow).
PeerRun DiffusionPeer(const PeerFrames& f) {
  const int k = DiffusionKernelSizesFor(f.destination.cols, f.Slider(1), false).k;
  const double level = 320.0 * (1.0 - f.Slider(3)) / 3.0;
  const double gain = 3.0 * f.Slider(2);
  return [k, level, gain, grey = cv::Mat(), bright = cv::Mat(), work = cv::Mat(), glow = cv::Mat(),
          glow4 = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
    cv::cvtColor(src, grey, cv::COLOR_BGRA2GRAY);
    cv::threshold(grey, bright, level, 255.0, cv::THRESH_TOZERO);
    TriangleBlur(bright, work, glow, k);
    cv::cvtColor(glow, glow4, cv::COLOR_GRAY2BGRA);
    cv::addWeighted(src, 1.0, glow4, gain, 0.0, dst);
  };
}

cv::Point2f PointParam(const PeerFrames& f, int index) {
  const ParamValue& v = f.params.at(static_cast<size_t>(index));
  return {std::bit_cast<float>(v.value), std::bit_cast<float>(v.value2)};
}

// Image Mapper's peer: the source's alpha eroded and softened as the
// effect does (box, threshold below 253, box) when Edge Blur is on, then
// the perspective warp of the whole frame onto the corners' quad (the
// bench frame is flagged bottom-up: the corners as given).
PeerRun ImageMapperPeer(const PeerFrames& f) {
  const int w = f.destination.cols, h = f.destination.rows;
  const cv::Point2f shift = PointParam(f, 15);
  const float sx = 2.0f * (shift.x - 0.5f), sy = 2.0f * shift.y - 1.0f;
  auto corner = [&](int index) {
    const cv::Point2f p = PointParam(f, index);
    return cv::Point2f(p.x * (w - 1) + w * sx, p.y * (h - 1) + h * sy);
  };
  const cv::Point2f from[4] = {{0.0f, 0.0f}, {w - 1.0f, 0.0f}, {w - 1.0f, h - 1.0f}, {0.0f, h - 1.0f}};
  const cv::Point2f to[4] = {corner(1), corner(2), corner(4), corner(3)};
  const cv::Mat map = cv::getPerspectiveTransform(from, to);
  const float b = 0.2f * f.Slider(14);
  const int k = b > 0.0f ? std::max(static_cast<int>(b * w * 0.49f), 3) : 0;
  return [map, k, alpha = cv::Mat(), soft = cv::Mat(), work = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
    const cv::Mat* input = &src;
    if (k > 0) {
      src.copyTo(work);
      cv::extractChannel(work, alpha, 3);
      cv::blur(alpha, soft, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_CONSTANT);
      cv::threshold(soft, soft, 252, 0, cv::THRESH_TOZERO);
      cv::blur(soft, alpha, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_CONSTANT);
      cv::insertChannel(alpha, work, 3);
      input = &work;
    }
    cv::warpPerspective(*input, dst, map, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  };
}

// Proportion Helper's peer: the guide (Rule of Thirds bands and the frame)
// drawn with OpenCV's lines, turned into place (rotate for a half turn,
// else warpAffine), and the picture inverted under it with a masked
// bitwise_not.
PeerRun ProportionHelperPeer(const PeerFrames& f) {
  const int w = f.destination.cols, h = f.destination.rows;
  const int lw = std::max(static_cast<int>(std::max(w, h) * f.Slider(6) * 0.033f), 1);
  cv::Mat guide(h, w, CV_8UC1, cv::Scalar(0));
  for (int k = 1; k <= 2; ++k) {
    cv::line(guide, {0, k * (h / 3)}, {w - 1, k * (h / 3)}, cv::Scalar(255), lw);
    cv::line(guide, {k * (w / 3), 0}, {k * (w / 3), h - 1}, cv::Scalar(255), lw);
  }
  cv::rectangle(guide, cv::Rect(0, 0, w, h), cv::Scalar(255), 1);
  const double angle = 180.0 - 180.0 * f.Slider(5);
  const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(w / 2.0f, h / 2.0f), angle, 1.0);
  // A half turn (the default) is OpenCV's rotate, its fastest call for it.
  const bool halfTurn = std::fmod(std::fabs(angle), 360.0) == 180.0;
  return [guide, turn, halfTurn, mask = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
    if (halfTurn) {
      cv::rotate(guide, mask, cv::ROTATE_180);
    } else {
      cv::warpAffine(guide, mask, turn, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    }
    src.copyTo(dst);
    cv::bitwise_not(src, dst, mask);
  };
}

// Color Fixer Plus's peer: the gains and the saturation mix as one
// matrix, then the film-gamma and gamma curve as one table.
PeerRun ColorFixerPeer(const PeerFrames& f) {
  const uint32_t sample = f.Value(0);
  const float c = f.Slider(1), s = 2.0f * f.Slider(2) - 1.0f, film = f.Slider(4);
  const float b = 0.5f + 0.7f * (f.Slider(3) - 0.5f);
  const float rgb[3] = {static_cast<float>(sample & 0xFF), static_cast<float>((sample >> 8) & 0xFF),
                        static_cast<float>((sample >> 16) & 0xFF)};
  const float mean = (rgb[0] + rgb[1] + rgb[2]) / 3.0f, gain = std::pow(1.5f, 2.0f * b - 1.0f);
  const float keep = (127.0f + 127.0f * s) / 128.0f, luma = -127.0f * s / 128.0f;
  const float weights[3] = {30.0f / 256, 149.0f / 256, 76.0f / 256};  // B, G, R
  cv::Mat m(4, 4, CV_32F, cv::Scalar(0));
  for (int i = 0; i < 3; ++i) {
    const float x = std::max(rgb[2 - i], 1.0f);
    m.at<float>(i, i) = keep * mean * gain / std::max(mean + c * (x - mean), 1.0f);
    for (int k = 0; k < 3; ++k) m.at<float>(i, k) += luma * weights[k];
  }
  m.at<float>(3, 3) = 1.0f;
  uint8_t curve[256];
  const float e = std::pow(0.5f, 2.0f * b - 1.0f);
  for (int i = 0; i < 256; ++i) {
    const float x = i / 255.0f;
    const float y = (1.0f - film) * x + film * 0.5f * (1.0f + std::sin((x - 0.5f) * 3.14159265f));
    curve[i] = cv::saturate_cast<uint8_t>(255.0f * std::pow(std::clamp(y, 0.0f, 1.0f), e));
  }
  return [m, table = ColourTable(curve), work = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
    cv::transform(src, work, m);
    cv::LUT(work, table, dst);
  };
}

// Auto Contrast's peer: the red, green and blue histograms of the centre,
// then the stretch as one table (which cannot do the vibrance).
PeerRun AutoContrastPeer(const PeerFrames& f) {
  const float intensity = f.Slider(0);
  return [intensity, table = cv::Mat(1, 256, CV_8UC4)](const cv::Mat& src, cv::Mat& dst) mutable {
    const cv::Mat centre = src(cv::Rect(src.cols / 20, src.rows / 20, src.cols * 9 / 10, src.rows * 9 / 10));
    const int size = 256;
    const float range[] = {0.0f, 256.0f};
    const float* ranges = range;
    cv::Mat hist[3];
    double fullest = 0;
    for (int c = 0; c < 3; ++c) {
      cv::calcHist(&centre, 1, &c, cv::Mat(), hist[c], 1, &size, &ranges);
      double most = 0;
      cv::minMaxLoc(hist[c], nullptr, &most);
      fullest = std::max(fullest, most);
    }
    const double threshold = std::floor(0.14 * intensity * fullest);
    int black = 0, white = 255;
    for (double below[3] = {0, 0, 0}; black < 255; ++black) {
      bool over = false;
      for (int c = 0; c < 3; ++c) over |= (below[c] += hist[c].at<float>(black)) > threshold;
      if (over) break;
    }
    for (double above[3] = {0, 0, 0}; white > 0; --white) {
      bool over = false;
      for (int c = 0; c < 3; ++c) over |= (above[c] += hist[c].at<float>(white)) > threshold;
      if (over) break;
    }
    const int span = std::max(white - black, 1);
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = cv::saturate_cast<uint8_t>((i - black) * 255 / span);
      table.at<cv::Vec4b>(i) = cv::Vec4b(v, v, v, static_cast<uint8_t>(i));
    }
    cv::LUT(src, table, dst);
  };
}

}  // namespace

// Built on first use: the benchmarks are registered while static objects
// are still being made.
const std::vector<EffectBenchRow>& EffectBenchRows() {
  static const std::vector<EffectBenchRow> rows = {
      // Color Fixer Plus: the gains and the saturation mix as one matrix,
      // then the film-gamma and gamma curve as one table.
      {.id = 101,
       .peer = "cv::transform+cv::LUT",
       .makePeer = [](const PeerFrames& f) { return ColorFixerPeer(f); }},
      // The same at "Cool", whose saturation mixes the luma into every
      // channel (at the defaults each channel is one table).
      {.id = 101,
       .variant = "cool",
       .settings = {{0, ColorValue(0x56A0C9)}, {1, SliderValue(1.0f)}, {2, SliderValue(0.3851f)},
                    {3, SliderValue(0.5001f)}, {4, SliderValue(0.7151f)}},
       .peer = "cv::transform+cv::LUT",
       .makePeer = [](const PeerFrames& f) { return ColorFixerPeer(f); }},

      // Crop Borders at its defaults (Scale): the kept rectangle stretched
      // over the frame (linear, the cheaper interpolation).
      {.id = 102,
       .peer = "cv::resize(INTER_LINEAR)",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const cv::Rect kept = CropKept(f);
         return [kept](const cv::Mat& src, cv::Mat& dst) {
           cv::resize(src(kept), dst, dst.size(), 0.0, 0.0, cv::INTER_LINEAR);
         };
       }},

      // Overlay: the stretched picture under the source, blended through
      // the feathered rectangle (drawn, blurred, made weights).
      {.id = 102,
       .variant = "overlay",
       .settings = {{3, ItemValue(1)}},
       .peer = "cv::resize+cv::blur+cv::blendLinear",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const cv::Rect kept = CropKept(f);
         const int taps = BlurTaps(f.Slider(2) * f.destination.rows * 0.15);
         return [kept, taps, zoom = cv::Mat(), mask = cv::Mat(), work = cv::Mat(), inner = cv::Mat(),
                 outer = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
           cv::resize(src(kept), zoom, dst.size(), 0.0, 0.0, cv::INTER_LINEAR);
           mask.create(src.size(), CV_8U);
           mask.setTo(0);
           mask(kept).setTo(255);
           TriangleBlur(mask, work, mask, taps);
           mask.convertTo(inner, CV_32F, 1.0 / 255.0);
           cv::subtract(cv::Scalar::all(1.0), inner, outer);
           cv::blendLinear(src, zoom, inner, outer, dst);
         };
       }},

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

      // Pixelator: the oval drawn and feathered, the blocks of its rectangle
      // averaged (area) and spread back (nearest), blended through the mask.
      {.id = 105,
       .peer = "cv::ellipse+cv::blur*2+cv::resize(INTER_AREA)+cv::resize(INTER_NEAREST)+cv::blendLinear",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const int w = f.destination.cols, h = f.destination.rows;
         const ParamValue c = f.params.at(0);
         const double cx = std::bit_cast<float>(c.value), cy = std::bit_cast<float>(c.value2);
         const cv::Point centre(static_cast<int>((0.01 + 0.98 * cx) * w), static_cast<int>((0.01 + 0.98 * cy) * h));
         const cv::Size axes(static_cast<int>(0.5 * w * 1.3 * f.Slider(1)), static_cast<int>(0.5 * h * 1.3 * f.Slider(2)));
         const int feather = static_cast<int>(0.14 * h);
         const int block = std::max(2, static_cast<int>(h * 0.5f * f.Slider(3) * 0.3));
         // The blocks that cover the oval and its feather.
         const int x0 = std::max(0, centre.x - feather - axes.width) / block * block;
         const int y0 = std::max(0, centre.y - feather - axes.height) / block * block;
         const int x1 = std::min(w, ((centre.x + feather + axes.width) / block + 1) * block);
         const int y1 = std::min(h, ((centre.y + feather + axes.height) / block + 1) * block);
         const cv::Rect area(x0, y0, x1 - x0, y1 - y0);
         const cv::Size blocks((area.width + block - 1) / block, (area.height + block - 1) / block);
         const int taps = BlurTaps(feather);
         return [=, mask = cv::Mat(), work = cv::Mat(), small = cv::Mat(), mosaic = cv::Mat(), inner = cv::Mat(),
                 outer = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
           mask.create(src.size(), CV_8U);
           mask.setTo(0);
           cv::ellipse(mask, centre, axes, 0.0, 0.0, 360.0, cv::Scalar(255), cv::FILLED);
           TriangleBlur(mask, work, mask, taps);
           cv::resize(src(area), small, blocks, 0.0, 0.0, cv::INTER_AREA);
           cv::resize(small, mosaic, area.size(), 0.0, 0.0, cv::INTER_NEAREST);
           mask(area).convertTo(inner, CV_32F, 1.0 / 255.0);
           cv::subtract(cv::Scalar::all(1.0), inner, outer);
           src.copyTo(dst);
           cv::Mat part = dst(area);
           cv::blendLinear(mosaic, src(area), inner, outer, part);
         };
       }},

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

      // Touch Up: each colour plane through the bilateral filter with the
      // window the effect takes at this height (27 at 1080 lines), the
      // planes split off and merged back.
      {.id = 109,
       .peer = "cv::split+cv::bilateralFilter(d=27)*3+cv::merge",
       .makePeer = [](const PeerFrames& f) { return TouchUpPeer(f); }},

      // "Painted": the widest range weight.
      {.id = 109,
       .variant = "painted",
       .settings = {{0, SliderValue(1.0f)}},
       .peer = "cv::split+cv::bilateralFilter(d=27)*3+cv::merge",
       .makePeer = [](const PeerFrames& f) { return TouchUpPeer(f); }},

      // Video Tuneup: the same colour twist in one cv::transform.
      {.id = 110,
       .peer = "cv::transform",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const cv::Mat m =
             TwistMatrix(TwistTableOf(BuildTuneupMatrix(f.Slider(0), f.Slider(1), f.Slider(2), f.Slider(3), false)));
         return [m](const cv::Mat& src, cv::Mat& dst) { cv::transform(src, dst, m); };
       }},

      // Auto Contrast: the red, green and blue histograms of the centre,
      // then the stretch as one table.
      {.id = 111,
       .peer = "cv::calcHist*3+cv::LUT",
       .makePeer = [](const PeerFrames& f) { return AutoContrastPeer(f); }},
      // The same at "Big Boost", where the vibrance works on every pixel
      // (the peer's table cannot; it stretches only).
      {.id = 111,
       .variant = "bigboost",
       .settings = {{0, SliderValue(1.0f)}, {1, SliderValue(0.7551f)}},
       .peer = "cv::calcHist*3+cv::LUT",
       .makePeer = [](const PeerFrames& f) { return AutoContrastPeer(f); }},

      // Diffusion: the bright part of the frame's grey level (a threshold at
      // the ambience level), its tent blur as two boxes, added back tinted
      // white at the glow strength.
      {.id = 112,
       .peer = "cv::cvtColor+cv::threshold+cv::blur*2+cv::cvtColor+cv::addWeighted",
       .makePeer = [](const PeerFrames& f) { return DiffusionPeer(f); }},

      // The longest tent: Blur 1, 577 taps across 1920 pixels.
      {.id = 112,
       .variant = "maxblur",
       .settings = {{1, SliderValue(1.0f)}},
       .peer = "cv::cvtColor+cv::threshold+cv::blur*2+cv::cvtColor+cv::addWeighted",
       .makePeer = [](const PeerFrames& f) { return DiffusionPeer(f); }},

      // Dual Booster: the grey mask, the light and dark renditions as two
      // colour twists, and the blend through the mask.
      {.id = 113,
       .peer = "cv::cvtColor+cv::transform*2+cv::blendLinear",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         const float center = f.Slider(1), blend = 1.5f - 0.3f * f.Slider(2);
         const float slope = blend * blend * blend;
         const cv::Mat dark = TwistMatrix(
             BuildBrightnessSaturationTwist(Bgra8, MapBoosterSlider(f.Slider(7)), MapBoosterSlider(f.Slider(6))));
         const cv::Mat light = TwistMatrix(
             BuildBrightnessSaturationTwist(Bgra8, MapBoosterSlider(f.Slider(11)), MapBoosterSlider(f.Slider(10))));
         return [=, grey = cv::Mat(), mask = cv::Mat(), inverse = cv::Mat(), lit = cv::Mat(),
                 shaded = cv::Mat()](const cv::Mat& src, cv::Mat& dst) mutable {
           cv::cvtColor(src, grey, cv::COLOR_BGRA2GRAY);
           grey.convertTo(mask, CV_32F, slope / 255.0, center * (1.0 - slope));
           cv::threshold(mask, mask, 1.0, 1.0, cv::THRESH_TRUNC);
           cv::threshold(mask, mask, 0.0, 0.0, cv::THRESH_TOZERO);
           cv::subtract(cv::Scalar(1.0), mask, inverse);
           cv::transform(src, lit, light);
           cv::transform(src, shaded, dark);
           cv::blendLinear(lit, shaded, mask, inverse, dst);
         };
       }},

      // Edge Smoother: the 3x3 Gaussian laid over a copy of the frame through
      // the mask of the pixels the effect replaces there (found once, outside
      // the timing).
      {.id = 114,
       .peer = "cv::GaussianBlur(3x3)+copyTo(mask)",
       .makePeer = [](const PeerFrames& f) { return EdgeSmootherPeer(f); }},

      // The same on the demo's test picture (bars, gradients, fine detail, a
      // diagonal edge): the scans find their steps where a picture has
      // them, where on the noise frame almost every pixel starts one.
      {.id = 114,
       .variant = "picture",
       .peer = "cv::GaussianBlur(3x3)+copyTo(mask)",
       .makePeer = [](const PeerFrames& f) { return EdgeSmootherPeer(f); },
       .clip = [] { return std::vector<std::vector<uint8_t>>{host::MakeTestPicture(kWidth, kHeight)}; }},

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

      // Image Mapper at the defaults (the corners at the frame's corners)
      // and as the "Simple PiP" preset with its softened edge.
      {.id = 116, .peer = "cv::warpPerspective", .makePeer = ImageMapperPeer},
      {.id = 116,
       .variant = "pip",
       .settings = {{1, PointValue(0.24995f, 0.24995f)},
                    {2, PointValue(0.75005f, 0.24995f)},
                    {3, PointValue(0.24995f, 0.75005f)},
                    {4, PointValue(0.75005f, 0.75005f)},
                    {14, SliderValue(0.0501f)}},
       .peer = "cv::blur+cv::threshold+cv::blur+cv::warpPerspective",
       .makePeer = ImageMapperPeer},

      // Proportion Helper at the defaults: the Rule of Thirds bands.
      {.id = 117, .peer = "cv::line+cv::rotate+cv::bitwise_not(mask)", .makePeer = ProportionHelperPeer},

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

      // Spotlight at its defaults: the ellipse drawn and feathered, each
      // side through its colour matrix, blended through the mask.
      {.id = 120,
       .peer = "cv::ellipse+cv::blur+cv::transform*2+cv::blendLinear",
       .makePeer = [](const PeerFrames& f) -> PeerRun { return SpotlightPeer(f, 0); }},

      // With the background blurred as well (9 taps across and down).
      {.id = 120,
       .variant = "blur",
       .settings = {{22, SliderValue(0.05f)}},
       .peer = "cv::ellipse+cv::blur*3+cv::transform*2+cv::blendLinear",
       .makePeer = [](const PeerFrames& f) -> PeerRun {
         return SpotlightPeer(f, BlurTaps(f.destination.cols * static_cast<double>(f.Slider(22)) * 0.1));
       }},
  };
  return rows;
}

}  // namespace bench
