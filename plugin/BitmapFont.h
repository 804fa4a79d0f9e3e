// A small bitmap font of our own for the labels the plug-ins and the demo
// draw into frames: printable ASCII in cells of 6 x 8 (5 x 7 glyphs over
// the baseline, and a row below it for the descenders of g, j, p, q, y).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace font {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 8;
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 8;

// True where the glyph of `c` has ink at column x (0..4), row y (0..7),
// rows counted from the top. Characters outside printable ASCII draw '?'.
bool GlyphPixel(char c, int x, int y);

// The text drawn at `scale` pixels per font pixel: width x height bytes,
// row 0 at the top, 1 for ink and 0 for background.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;
  bool At(int x, int y) const { return ink[static_cast<size_t>(y) * width + x] != 0; }
};
Mask RenderText(const std::string& text, int scale);

// The scale that makes the cell about `pixelHeight` pixels tall (at least 1).
int ScaleForHeight(int pixelHeight);

}  // namespace font
