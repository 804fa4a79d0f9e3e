#include "TestPicture.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

struct Bgr {
  uint8_t b, g, r;
};

void Put(std::vector<uint8_t>& px, int width, int x, int y, Bgr c) {
  uint8_t* p = px.data() + (static_cast<size_t>(y) * width + x) * 4;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
  p[3] = 255;
}

uint8_t Lerp(int a, int b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }

}  // namespace

std::vector<uint8_t> MakeTestPicture(int width, int height) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
  if (width <= 0 || height <= 0) return px;
  // 75% colour bars: white, yellow, cyan, green, magenta, red, blue.
  static const Bgr kBars[7] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                               {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};
  // Skin-like tones from light to deep.
  static const Bgr kSkin[6] = {{189, 208, 241}, {160, 188, 224}, {125, 160, 198},
                               {96, 134, 176},  {66, 98, 141},   {45, 66, 99}};
  const int barsEnd = height * 3 / 10;
  const int gradientEnd = height * 5 / 10;
  const int bottomTop = height * 7 / 10;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
      Bgr c{};
      if (y < barsEnd) {
        c = kBars[std::min(6, x * 7 / width)];
      } else if (y < gradientEnd) {
        // Grey ramp above a hue sweep.
        if (y < (barsEnd + gradientEnd) / 2) {
          uint8_t v = Lerp(0, 255, u);
          c = {v, v, v};
        } else {
          double h = u * 6.0;
          int i = static_cast<int>(h) % 6;
          double f = h - std::floor(h);
          uint8_t up = Lerp(0, 255, f), down = Lerp(255, 0, f);
          const Bgr sweep[6] = {{0, up, 255}, {0, 255, down}, {up, 255, 0},
                                {255, down, 0}, {255, 0, up}, {down, 0, 255}};
          c = sweep[i];
        }
      } else if (y < bottomTop) {
        // Skin patches with a soft vertical shading.
        double shade = 0.85 + 0.15 * std::sin(3.14159 * (y - gradientEnd) / std::max(1, bottomTop - gradientEnd));
        Bgr s = kSkin[std::min(5, x * 6 / width)];
        c = {Lerp(0, s.b, shade), Lerp(0, s.g, shade), Lerp(0, s.r, shade)};
      } else if (x < width / 2) {
        // Fine detail: one-pixel stripes, a checkerboard and a zone plate.
        int third = width / 6;
        if (x < third) {
          uint8_t v = (x % 2) ? 235 : 16;
          c = {v, v, v};
        } else if (x < 2 * third) {
          uint8_t v = ((x / 2 + y / 2) % 2) ? 220 : 30;
          c = {v, v, v};
        } else {
          double dx = x - 2.5 * third, dy = y - (bottomTop + height) / 2.0;
          uint8_t v = static_cast<uint8_t>(127.5 + 127.5 * std::cos((dx * dx + dy * dy) * 0.02));
          c = {v, v, v};
        }
      } else {
        // A diagonal edge between a dark blue and a warm orange.
        double across = (x - width / 2.0) - (y - bottomTop) * 1.5;
        c = across < 0 ? Bgr{90, 40, 20} : Bgr{40, 150, 240};
      }
      Put(px, width, x, y, c);
    }
  }
  return px;
}

std::vector<uint8_t> MakeBackdropPicture(int width, int height) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
  if (width <= 0 || height <= 0) return px;
  const int cell = std::max(8, std::min(width, height) / 9);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2.0;
      const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
      const double shade = dark ? 0.7 : 1.0;
      Bgr c{Lerp(0, Lerp(170, 60, t), shade), Lerp(0, Lerp(70, 160, t), shade), Lerp(0, Lerp(50, 40, t), shade)};
      if (x % (2 * cell) < 2 || y % (2 * cell) < 2) c = {230, 230, 230};
      Put(px, width, x, y, c);
    }
  }
  return px;
}

}  // namespace host
