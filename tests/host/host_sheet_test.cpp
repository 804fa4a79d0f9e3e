// The demo's contact sheet: its grid, its thumbnails and its labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ContactSheet.h"
#include "plugin/BitmapFont.h"

namespace {

using namespace host;

TEST(ContactSheetLayout, GridAndSizes) {
  struct Case {
    int count, maxColumns;
    int columns, rows;
  };
  const Case cases[] = {{1, 4, 1, 1}, {4, 4, 4, 1}, {5, 4, 4, 2}, {8, 4, 4, 2}, {9, 4, 4, 3}, {21, 4, 4, 6}, {3, 1, 1, 3}};
  for (const Case& c : cases) {
    SheetLayout l = LayoutContactSheet(c.count, 32, 18, c.maxColumns, 2, 5);
    EXPECT_EQ(l.columns, c.columns) << c.count;
    EXPECT_EQ(l.rows, c.rows) << c.count;
    const int labelHeight = (font::kCellHeight + 2) * 2;
    EXPECT_EQ(l.labelHeight, labelHeight);
    EXPECT_EQ(l.width, 5 + c.columns * (32 + 5)) << c.count;
    EXPECT_EQ(l.height, 5 + c.rows * (18 + labelHeight + 5)) << c.count;
    // The last cell sits in the last row; its label ends one margin above the edge.
    RECT last = l.Label(c.count - 1);
    EXPECT_EQ(last.bottom, l.height - 5) << c.count;
  }
  SheetLayout l = LayoutContactSheet(5, 32, 18, 4, 2, 5);
  RECT t = l.Thumb(5 - 1);  // second row, first column
  EXPECT_EQ(t.left, 5);
  EXPECT_EQ(t.top, 5 + 18 + l.labelHeight + 5);
  EXPECT_EQ(t.right, 5 + 32);
  EXPECT_EQ(t.bottom, t.top + 18);
  RECT label = l.Label(1);
  EXPECT_EQ(label.left, 5 + 37);
  EXPECT_EQ(label.top, 5 + 18);
  EXPECT_EQ(label.bottom - label.top, l.labelHeight);
  EXPECT_EQ(l.Thumb(5).right, 0) << "no cell past the last";

  for (SheetLayout none : {LayoutContactSheet(0, 32, 18, 4), LayoutContactSheet(3, 0, 18, 4),
                           LayoutContactSheet(3, 32, 18, 0), LayoutContactSheet(3, 32, 18, 4, 0)}) {
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.count, 0);
  }
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(ContactSheet, ThumbnailsInTheirCellsAndLabelsUnderThem) {
  std::vector<SheetEntry> entries = {
      {"Aa", BgraImage::Filled(64, 36, 0, 0, 200, 255)},
      {"Bb", BgraImage::Filled(64, 36, 0, 200, 0, 255)},
      // Far wider than its cell: cut at the cell's edge.
      {"A label much longer than the cell", BgraImage::Filled(64, 36, 200, 0, 0, 255)},
  };
  SheetLayout l = LayoutContactSheet(3, 32, 18, 2, 1, 4);
  BgraImage sheet = MakeContactSheet(entries, l);
  ASSERT_EQ(sheet.width, l.width);
  ASSERT_EQ(sheet.height, l.height);
  const uint8_t colours[3][3] = {{0, 0, 200}, {0, 200, 0}, {200, 0, 0}};
  std::vector<int> ink(3, 0);
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      const uint8_t* p = sheet.Pixel(x, y);
      ASSERT_EQ(p[3], 255);
      int cell = -1;
      bool inThumb = false;
      for (int i = 0; i < 3; ++i) {
        if (Inside(l.Thumb(i), x, y)) cell = i, inThumb = true;
        if (Inside(l.Label(i), x, y)) cell = i;
      }
      if (inThumb) {
        EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(colours[cell], colours[cell] + 3))
            << x << "," << y;
      } else if (p[0] == 235) {
        ASSERT_GE(cell, 0) << "ink outside every label at " << x << "," << y;
        ++ink[static_cast<size_t>(cell)];
      } else {
        EXPECT_EQ(p[0], 40) << x << "," << y;
      }
    }
  }
  for (int i = 0; i < 3; ++i) EXPECT_GT(ink[static_cast<size_t>(i)], 10) << "label " << i;
  // "Aa" and "Bb" differ; the cut label fills its cell's width.
  EXPECT_NE(ink[0], ink[1]);
  EXPECT_GT(ink[2], ink[0]);
  EXPECT_EQ(MakeContactSheet(entries, LayoutContactSheet(2, 32, 18, 2)).width, 0) << "entries and layout disagree";
}

// A label too wide for its cell at the sheet's scale is drawn whole at
// scale 1 when that fits, inside its label area.
TEST(ContactSheet, WideLabelsDropToTheSmallFont) {
  const std::string label = "Twelve chars";  // 72 pixels at scale 1, 144 at 2
  std::vector<SheetEntry> entries = {{label, BgraImage::Filled(64, 36, 0, 0, 200, 255)}};
  SheetLayout l = LayoutContactSheet(1, 100, 18, 1, 2, 4);
  BgraImage sheet = MakeContactSheet(entries, l);
  const RECT r = l.Label(0);
  int ink = 0;
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      if (sheet.Pixel(x, y)[0] != 235) continue;
      ++ink;
      EXPECT_TRUE(Inside(r, x, y)) << x << "," << y;
    }
  }
  font::Mask small = font::RenderText(label, 1);
  int expected = 0;
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x) expected += small.At(x, y);
  EXPECT_EQ(ink, expected);
}

// Lower-case letters stand on the baseline (row 6); only g, j, p, q and y
// reach below it, so "Sharpen" does not read "SharPen".
TEST(BitmapFont, DescendersReachBelowTheBaselineAndNothingElseDoes) {
  auto inkInRow = [](char c, int y) {
    for (int x = 0; x < font::kGlyphWidth; ++x)
      if (font::GlyphPixel(c, x, y)) return true;
    return false;
  };
  for (int c = 32; c < 127; ++c) {
    const bool descender = c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y';
    EXPECT_EQ(inkInRow(static_cast<char>(c), 7), descender) << static_cast<char>(c);
  }
  for (char c : std::string("acemnorsuvwxz")) {
    EXPECT_FALSE(inkInRow(c, 0) || inkInRow(c, 1)) << c << " stands above the x-height";
    EXPECT_TRUE(inkInRow(c, 6)) << c << " does not reach the baseline";
  }
  // p and q have their bowls at the x-height, unlike P.
  for (int y = 0; y < 2; ++y) EXPECT_FALSE(inkInRow('p', y) || inkInRow('q', y));
  EXPECT_TRUE(inkInRow('P', 0));
}

TEST(ScalePicture, AveragesTheAreaEachPixelCovers) {
  BgraImage uniform = BgraImage::Filled(7, 5, 10, 20, 30, 40);
  BgraImage small = ScalePicture(uniform, 3, 2);
  ASSERT_EQ(small.width, 3);
  ASSERT_EQ(small.height, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(std::vector<uint8_t>(small.Pixel(x, y), small.Pixel(x, y) + 4),
                                          (std::vector<uint8_t>{10, 20, 30, 40}));
  }
  // Three pixels 0, 90, 180 into two: each covers one and a half.
  BgraImage row = BgraImage::Filled(3, 1, 0, 0, 0, 255);
  row.Pixel(1, 0)[0] = 90;
  row.Pixel(2, 0)[0] = 180;
  BgraImage two = ScalePicture(row, 2, 1);
  EXPECT_EQ(two.Pixel(0, 0)[0], 30);
  EXPECT_EQ(two.Pixel(1, 0)[0], 150);
  // Halving averages 2 x 2 blocks.
  BgraImage block = BgraImage::Filled(2, 2, 0, 0, 0, 255);
  block.Pixel(1, 1)[1] = 200;
  EXPECT_EQ(ScalePicture(block, 1, 1).Pixel(0, 0)[1], 50);
  EXPECT_TRUE(ScalePicture(block, 0, 1).Empty());
}

}  // namespace
