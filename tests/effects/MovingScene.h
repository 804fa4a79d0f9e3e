// Clips with known motion for the Rolling Shutter tests: a picture of
// soft-edged rectangles of many greys (corners everywhere) that moves by a
// known amount per frame, filmed by a camera that exposes its rows at once
// or one after another.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TestFrames.h"

class MovingScene {
 public:
  // The scene covers the frames of `width` x `height` with `margin` pixels
  // to spare on every side for the motion.
  MovingScene(int width, int height, int margin, uint32_t seed)
      : margin_(margin), w_(width + 2 * margin), h_(height + 2 * margin), grey_(static_cast<size_t>(w_) * h_, 96.0f) {
    uint32_t state = seed * 2654435761u + 7;
    auto next = [&state](int n) {
      state = state * 1664525u + 1013904223u;
      return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    };
    const int count = w_ * h_ / 900;
    for (int i = 0; i < count; ++i) {
      const int rw = 6 + next(40), rh = 6 + next(40);
      const int x0 = next(w_), y0 = next(h_);
      const float level = static_cast<float>(20 + next(216));
      for (int y = y0; y < std::min(h_, y0 + rh); ++y)
        for (int x = x0; x < std::min(w_, x0 + rw); ++x) grey_[Index(x, y)] = level;
    }
    // Softened edges, so that the picture can be sampled between pixels.
    for (int pass = 0; pass < 2; ++pass) Soften();
  }

  // The scene's grey at a point of the frame's picture (y from the top),
  // with the content moved by (dx, dy).
  double At(double x, double y, double dx, double dy) const {
    const double sx = std::clamp(x - dx + margin_, 0.0, w_ - 1.001), sy = std::clamp(y - dy + margin_, 0.0, h_ - 1.001);
    const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
    const double fx = sx - ix, fy = sy - iy;
    const double top = grey_[Index(ix, iy)] * (1 - fx) + grey_[Index(ix + 1, iy)] * fx;
    const double bottom = grey_[Index(ix, iy + 1)] * (1 - fx) + grey_[Index(ix + 1, iy + 1)] * fx;
    return top * (1 - fy) + bottom * fy;
  }

  // Frame `time` (in frames) of content moving by (vx, vy) pixels a frame
  // (y along the rows as stored). Row r is exposed at time + readout x
  // r / height: readout 0 is a global shutter, 1 a sensor read from row 0
  // to the last row over a whole frame, -1 one read from the last row to
  // row 0. `flagged` sets the bottom-up flag only, as the plug-ins flag
  // their frames whatever the order of the host's rows.
  TestFrame Frame(int width, int height, double time, double vx, double vy, double readout, int format = Bgra8,
                  bool flagged = false) const {
    TestFrame f(width, height, format);
    f.bottomUp = flagged ? 1 : 0;
    for (int r = 0; r < height; ++r) {
      const double rowTime = time + readout * (readout < 0 ? r - (height - 1) : r) / height;
      for (int x = 0; x < width; ++x) {
        const double v = std::round(At(x, r, vx * rowTime, vy * rowTime));
        for (int c = 0; c < 3; ++c) f.Set(x, r, c, f.IsFloat() ? v / 255.0 : v);
        f.Set(x, r, 3, f.IsFloat() ? 1.0 : 255.0);
      }
    }
    return f;
  }

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * w_ + x; }
  void Soften() {
    std::vector<float> out(grey_.size());
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        float sum = 0.0f;
        int n = 0;
        for (int j = std::max(0, y - 1); j <= std::min(h_ - 1, y + 1); ++j)
          for (int i = std::max(0, x - 1); i <= std::min(w_ - 1, x + 1); ++i, ++n) sum += grey_[Index(i, j)];
        out[Index(x, y)] = sum / static_cast<float>(n);
      }
    }
    grey_.swap(out);
  }

  int margin_, w_, h_;
  std::vector<float> grey_;
};

// Mean absolute difference of the colour channels of two 8-bit frames over
// the picture's inner part (a margin of `border` pixels left out).
inline double MeanDifference(const TestFrame& a, const TestFrame& b, int border) {
  double sum = 0.0;
  int n = 0;
  for (int y = border; y < a.height - border; ++y)
    for (int x = border; x < a.width - border; ++x)
      for (int c = 0; c < 3; ++c, ++n) sum += std::fabs(a.Get(x, y, c) - b.Get(x, y, c));
  return n ? sum / n : 0.0;
}
