// A contact sheet: the pictures as thumbnails in a grid, each with its name
// written under it in the bitmap font.
#pragma once

#include <string>
#include <vector>

#include "HostImage.h"

namespace host {

struct SheetLayout {
  int count = 0;
  int columns = 0;
  int rows = 0;
  int thumbWidth = 0;
  int thumbHeight = 0;
  int fontScale = 1;    // pixels per font pixel
  int labelHeight = 0;  // one line of the font, with a gap above and below
  int margin = 0;       // around the sheet and between cells
  int width = 0;
  int height = 0;

  // Cell i from the top left, row by row.
  RECT Thumb(int i) const;
  RECT Label(int i) const;
};

struct SheetEntry {
  std::string label;
  BgraImage picture;
};

inline constexpr int kSheetMargin = 12;
inline constexpr int kSheetFontScale = 2;

// Columns = min(count, maxColumns), as many rows as needed. Nothing (an
// empty layout) for no entries or sizes below 1.
SheetLayout LayoutContactSheet(int count, int thumbWidth, int thumbHeight, int maxColumns,
                               int fontScale = kSheetFontScale, int margin = kSheetMargin);

// The picture scaled to width x height by averaging the source area each
// pixel covers.
BgraImage ScalePicture(const BgraImage& picture, int width, int height);

// Labels are centred under their thumbnail; one too wide for its cell is
// drawn at font scale 1, and cut at the cell's edges if still too wide.
BgraImage MakeContactSheet(const std::vector<SheetEntry>& entries, const SheetLayout& layout);

}  // namespace host
