#include "ContactSheet.h"

#include <algorithm>
#include <cmath>

#include "plugin/BitmapFont.h"

namespace host {
namespace {

constexpr uint8_t kBackground = 40;
constexpr uint8_t kInk = 235;

// Weights of the source samples one destination sample covers.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    double lo = i * step;
    double hi = (i + 1) * step;
    Span& s = spans[static_cast<size_t>(i)];
    s.first = std::min(from - 1, static_cast<int>(std::floor(lo)));
    int last = std::min(from - 1, std::max(s.first, static_cast<int>(std::ceil(hi)) - 1));
    double total = 0;
    for (int j = s.first; j <= last; ++j) {
      double w = std::min<double>(hi, j + 1) - std::max<double>(lo, j);
      s.weights.push_back(std::max(0.0, w));
      total += s.weights.back();
    }
    for (double& w : s.weights) w = total > 0 ? w / total : 1.0 / static_cast<double>(s.weights.size());
  }
  return spans;
}

}  // namespace

RECT SheetLayout::Thumb(int i) const {
  if (columns <= 0 || i < 0 || i >= count) return RECT{0, 0, 0, 0};
  int left = margin + (i % columns) * (thumbWidth + margin);
  int top = margin + (i / columns) * (thumbHeight + labelHeight + margin);
  return RECT{left, top, left + thumbWidth, top + thumbHeight};
}

RECT SheetLayout::Label(int i) const {
  RECT t = Thumb(i);
  if (t.right == t.left) return t;
  return RECT{t.left, t.bottom, t.right, t.bottom + labelHeight};
}

SheetLayout LayoutContactSheet(int count, int thumbWidth, int thumbHeight, int maxColumns, int fontScale,
                               int margin) {
  SheetLayout l;
  if (count < 1 || thumbWidth < 1 || thumbHeight < 1 || maxColumns < 1 || fontScale < 1 || margin < 0) return l;
  l.count = count;
  l.columns = std::min(count, maxColumns);
  l.rows = (count + l.columns - 1) / l.columns;
  l.thumbWidth = thumbWidth;
  l.thumbHeight = thumbHeight;
  l.fontScale = fontScale;
  l.labelHeight = (font::kCellHeight + 2) * fontScale;
  l.margin = margin;
  l.width = margin + l.columns * (thumbWidth + margin);
  l.height = margin + l.rows * (thumbHeight + l.labelHeight + margin);
  return l;
}

BgraImage ScalePicture(const BgraImage& picture, int width, int height) {
  BgraImage out;
  if (picture.Empty() || width < 1 || height < 1) return out;
  std::vector<Span> across = Spans(picture.width, width);
  std::vector<Span> down = Spans(picture.height, height);
  // Rows first, into doubles, then columns.
  std::vector<double> rows(static_cast<size_t>(width) * picture.height * 4, 0.0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Span& s = across[static_cast<size_t>(x)];
      double* acc = &rows[(static_cast<size_t>(y) * width + x) * 4];
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const uint8_t* p = picture.Pixel(s.first + static_cast<int>(k), y);
        for (int c = 0; c < 4; ++c) acc[c] += s.weights[k] * p[c];
      }
    }
  }
  out = BgraImage::Filled(width, height, 0, 0, 0, 0);
  for (int y = 0; y < height; ++y) {
    const Span& s = down[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const double* p = &rows[(static_cast<size_t>(s.first + static_cast<int>(k)) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += s.weights[k] * p[c];
      }
      uint8_t* q = out.Pixel(x, y);
      for (int c = 0; c < 4; ++c) q[c] = static_cast<uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
    }
  }
  return out;
}

BgraImage MakeContactSheet(const std::vector<SheetEntry>& entries, const SheetLayout& layout) {
  if (layout.count < 1 || static_cast<int>(entries.size()) != layout.count) return BgraImage{};
  BgraImage sheet = BgraImage::Filled(layout.width, layout.height, kBackground, kBackground, kBackground, 255);
  const int scale = layout.fontScale;
  for (int i = 0; i < layout.count; ++i) {
    const SheetEntry& e = entries[static_cast<size_t>(i)];
    RECT t = layout.Thumb(i);
    BgraImage thumb = ScalePicture(e.picture, layout.thumbWidth, layout.thumbHeight);
    for (int y = 0; y < thumb.height; ++y) {
      for (int x = 0; x < thumb.width; ++x) {
        uint8_t* q = sheet.Pixel(t.left + x, t.top + y);
        const uint8_t* p = thumb.Pixel(x, y);
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = 255;
      }
    }
    RECT l = layout.Label(i);
    // A label too wide for its cell drops to the smallest font first.
    font::Mask mask = font::RenderText(e.label, scale);
    if (mask.width > layout.thumbWidth && scale > 1) mask = font::RenderText(e.label, 1);
    int left = l.left + std::max(0, (layout.thumbWidth - mask.width) / 2);
    int top = l.top + std::max(0, (layout.labelHeight - mask.height) / 2);
    for (int y = 0; y < mask.height && top + y < l.bottom; ++y) {
      for (int x = 0; x < mask.width && left + x < l.right; ++x) {
        if (!mask.At(x, y)) continue;
        uint8_t* q = sheet.Pixel(left + x, top + y);
        q[0] = q[1] = q[2] = kInk;
      }
    }
  }
  return sheet;
}

}  // namespace host
