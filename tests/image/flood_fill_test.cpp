// 4-connected flood fill: small pictures, the frame edge, and random mazes
// against a plain breadth-first walk.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "RandomImage.h"
#include "library/image/FloodFillOps.h"

namespace {

using testimage::TestImage;

// Rows of '#' (255) and '.' (0) into a Gray8 image, and back.
void Draw(TestImage& im, const std::vector<std::string>& rows) {
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      *im.Pixel(static_cast<int>(x), static_cast<int>(y)) = rows[y][x] == '#' ? 255 : (rows[y][x] == '+' ? 128 : 0);
}
std::vector<std::string> Read(const TestImage& im, int w, int h) {
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const uint8_t v = *im.Pixel(x, y);
      row += v == 255 ? '#' : (v == 128 ? '+' : '.');
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(FloodFill, FillsInsideTheOutlineOnly) {
  const std::vector<std::string> outline = {
      ".........",  //
      "..#####..",  //
      ".#.....#.",  //
      ".#.....#.",  //
      "..#####..",  //
      ".........",
  };
  TestImage im(9, 6, 1, Gray8);
  Draw(im, outline);
  ASSERT_TRUE(FloodFill4(im.view, 4, 2, uint8_t{128}));
  const std::vector<std::string> want = {
      ".........",  //
      "..#####..",  //
      ".#+++++#.",  //
      ".#+++++#.",  //
      "..#####..",  //
      ".........",
  };
  EXPECT_EQ(Read(im, 9, 6), want);
  EXPECT_TRUE(im.OutsideUntouched());
}

// Pixels that touch only at a corner are not connected; the fill stops at
// the frame's edges.
TEST(FloodFill, FourNeighboursAndTheFrameEdge) {
  TestImage im(6, 5, 1, Gray8, true);
  Draw(im, {
               "..#...",  //
               ".#....",  //
               "#.....",  //
               "......",  //
               "......",
           });
  ASSERT_TRUE(FloodFill4(im.view, 0, 0, uint8_t{128}));
  const std::vector<std::string> corner = {
      "++#...",  //
      "+#....",  //
      "#.....",  //
      "......",  //
      "......",
  };
  EXPECT_EQ(Read(im, 6, 5), corner);
  // An outline cut by the left edge: the fill stays inside its part.
  Draw(im, {
               "###...",  //
               "..#...",  //
               "..#...",  //
               "###...",  //
               "......",
           });
  ASSERT_TRUE(FloodFill4(im.view, 0, 1, uint8_t{255}));
  EXPECT_EQ(Read(im, 6, 5), (std::vector<std::string>{"###...", "###...", "###...", "###...", "......"}));
}

// Random mazes of two values, seeds anywhere: the same set as a
// breadth-first walk over the four neighbours.
TEST(FloodFill, RandomMazesAgainstABreadthFirstWalk) {
  for (uint32_t seed = 1; seed <= 42; ++seed) {
    // The last two are large enough for the span stack to grow.
    const int w = seed > 40 ? 640 : 5 + static_cast<int>(seed % 23);
    const int h = seed > 40 ? 480 : 3 + static_cast<int>(seed * 7 % 19);
    TestImage im(w, h, 1, Gray8, seed % 2 == 0);
    uint32_t state = seed;
    std::vector<uint8_t> maze(static_cast<size_t>(w * h));
    for (auto& v : maze) {
      state = state * 1664525u + 1013904223u;
      v = (state >> 28) < 6 ? 255 : 0;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) *im.Pixel(x, y) = maze[static_cast<size_t>(y * w + x)];
    const int sx = static_cast<int>(seed * 13 % w), sy = static_cast<int>(seed * 5 % h);
    std::vector<uint8_t> want = maze;
    const uint8_t old = want[static_cast<size_t>(sy * w + sx)];
    std::deque<std::pair<int, int>> todo{{sx, sy}};
    want[static_cast<size_t>(sy * w + sx)] = 128;
    while (!todo.empty()) {
      auto [x, y] = todo.front();
      todo.pop_front();
      const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      for (int i = 0; i < 4; ++i) {
        if (nx[i] < 0 || ny[i] < 0 || nx[i] >= w || ny[i] >= h) continue;
        uint8_t& v = want[static_cast<size_t>(ny[i] * w + nx[i])];
        if (v == old) {
          v = 128;
          todo.push_back({nx[i], ny[i]});
        }
      }
    }
    ASSERT_TRUE(FloodFill4(im.view, sx, sy, uint8_t{128}));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(*im.Pixel(x, y), want[static_cast<size_t>(y * w + x)]) << seed;
    ASSERT_TRUE(im.OutsideUntouched());
  }
}

TEST(FloodFill, FloatsAndRefusals) {
  TestImage f(5, 4, 4, Gray32f);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) *f.FloatPixel(x, y) = x == 2 ? 1.0f : 0.0f;
  ASSERT_TRUE(FloodFill4(f.view, 4, 3, 1.0f));
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(*f.FloatPixel(0, y), 0.0f);
    EXPECT_EQ(*f.FloatPixel(3, y), 1.0f);
  }
  // The seed already holds the value (0 and -0 alike): nothing changes.
  EXPECT_TRUE(FloodFill4(f.view, 0, 0, -0.0f));
  EXPECT_EQ(std::signbit(*f.FloatPixel(1, 1)), false);

  TestImage g(5, 4, 1, Gray8), four(5, 4, 4, Bgra8);
  g.FillRandom(5);
  const auto before = g.Bytes();
  EXPECT_FALSE(FloodFill4(g.view, 5, 0, uint8_t{1}));
  EXPECT_FALSE(FloodFill4(g.view, 0, -1, uint8_t{1}));
  EXPECT_FALSE(FloodFill4(g.view, 0, 0, 1.0f));  // a float fill of a byte image
  EXPECT_FALSE(FloodFill4(four.view, 0, 0, uint8_t{1}));
  EXPECT_EQ(g.Bytes(), before);
  CImageBuffer none;
  EXPECT_FALSE(FloodFill4(none, 0, 0, uint8_t{1}));
}

}  // namespace
