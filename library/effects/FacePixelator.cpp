#include "FacePixelator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "library/image/FloodFillOps.h"
#include "library/image/ImageOps.h"
#include "library/image/MaskBlendOps.h"
#include "library/image/TentOps.h"

namespace {

constexpr ParamRow kParams[] = {
    PointRow(0, "Center", 0.511628f, 0.465116f, {0, 0, 198, 30}),
    SliderRow(1, "Width", 0.0f, 100.0f, 0.41f, 1, {0, 90, 198, 30}),
    SliderRow(2, "Height", 0.0f, 100.0f, 0.615f, 0, {66, 90, 198, 30}),
    SliderRow(3, "Block Size", 0.0f, 100.0f, 0.505f, 0, {132, 90, 198, 30}),
};

constexpr const char* kToolTips[] = {
    "Positions pixelator oval over object to hide",
    "Sets width of oval",
    "Sets height of oval",
    "Sets size of image blocks",
};

constexpr const char* kPresetNames[] = {"Left Face", "Max", "Min", "Reset to None", "Right Face"};

// Center, Width, Height, Block Size.
constexpr PresetValue kPresetValues[] = {
    PointValue(0.24418604f, 0.39534885f), SliderValue(0.34499997f), SliderValue(0.53000003f), SliderValue(0.505f),
    PointValue(0.4883721f, 0.4651163f),   SliderValue(1.0f),        SliderValue(1.0f),        SliderValue(1.0f),
    PointValue(0.5116279f, 0.44186047f),  SliderValue(1.0f),        SliderValue(1.0f),        SliderValue(0.0f),
    PointValue(0.511628f, 0.465116f),     SliderValue(0.0f),        SliderValue(0.0f),        SliderValue(0.0001f),
    PointValue(0.76744187f, 0.3488372f),  SliderValue(0.36499998f), SliderValue(0.53000003f), SliderValue(0.505f),
};

constexpr EffectTables kTables = {"Pixelator",  GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kCenter, kWidth, kHeight, kBlockSize };

// Radii beyond this lie far outside any frame; holding them there keeps the
// outline's 64-bit terms (2 rx^2 ry about 2^61) and its loop bounded.
constexpr double kMaxRadius = 1 << 20;

int64_t TruncHeld(double v, double limit) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -limit, limit));
}

float UnitHeld(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

template <typename T>
T* RowOf(const CImageBuffer& im, int y) {
  return reinterpret_cast<T*>(im.data + static_cast<ptrdiff_t>(y) * im.stride);
}

template <class Order, typename T>
void MosaicBlocksOf(const CImageBuffer& src, CImageBuffer& mosaic, const MosaicBlocks& g) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  using Sum = std::conditional_t<kFloat, double, int64_t>;
  constexpr int R = Order::R, G = Order::G, B = Order::B;
  const int ws = src.width, hs = src.height;
  const int wOut = std::min(ws, mosaic.width), hOut = std::min(hs, mosaic.height);
  for (int by = g.by0; by < g.by1; ++by) {
    const int64_t top = static_cast<int64_t>(by) * g.bh;
    const int64_t bottom = top + g.bh;  // exclusive
    const int realRows = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(bottom, hs) - top));
    const int64_t repeatedRows = g.bh - realRows;  // rows below the frame count the last row again
    for (int bx = g.bx0; bx < g.bx1; ++bx) {
      const int left = static_cast<int>(static_cast<int64_t>(bx) * g.bw);
      const int right = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(left) + g.bw, ws));
      const int columns = right - left;
      if (columns < 1) continue;
      Sum sum[3] = {0, 0, 0};
      auto addRow = [&](int y, Sum times) {
        const T* p = RowOf<const T>(src, y) + 4 * static_cast<ptrdiff_t>(left);
        Sum rowSum[3] = {0, 0, 0};
        if constexpr (kFloat) {
          for (int x = 0; x < columns; ++x) {
            rowSum[0] += p[4 * x + R];
            rowSum[1] += p[4 * x + G];
            rowSum[2] += p[4 * x + B];
          }
        } else {
          // Bytes 0 and 2 and bytes 1 and 3 of each pixel summed in the
          // 16-bit halves of two words, 256 pixels at a time so that no
          // half overflows; plain integer work the compiler vectorises.
          for (int start = 0; start < columns; start += 256) {
            const int end = std::min(columns, start + 256);
            uint32_t even = 0, odd = 0;
            for (int x = start; x < end; ++x) {
              uint32_t word;
              std::memcpy(&word, p + 4 * x, 4);
              even += word & 0x00FF00FFu;
              odd += (word >> 8) & 0x00FF00FFu;
            }
            const Sum bytes[4] = {even & 0xFFFF, odd & 0xFFFF, even >> 16, odd >> 16};
            rowSum[0] += bytes[R];
            rowSum[1] += bytes[G];
            rowSum[2] += bytes[B];
          }
        }
        for (int c = 0; c < 3; ++c) sum[c] += rowSum[c] * times;
      };
      for (int i = 0; i < realRows; ++i) addRow(static_cast<int>(top) + i, 1);
      if (repeatedRows > 0) addRow(hs - 1, static_cast<Sum>(repeatedRows));
      const Sum count = static_cast<Sum>(columns) * static_cast<Sum>(g.bh);
      T pixel[3];
      const Sum average[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
      for (int c = 0; c < 3; ++c) {
        if constexpr (kFloat) {
          pixel[c] = static_cast<float>(average[c] < 1.0 ? average[c] : 1.0);
        } else {
          pixel[c] = static_cast<T>(average[c] < 255 ? average[c] : 255);
        }
      }
      const int xEnd = std::min(right, wOut);
      const int yEnd = static_cast<int>(std::min<int64_t>(bottom, hOut));
      if constexpr (kFloat) {
        for (int y = static_cast<int>(top); y < yEnd; ++y) {
          T* q = RowOf<T>(mosaic, y) + 4 * static_cast<ptrdiff_t>(left);
          for (int x = left; x < xEnd; ++x, q += 4) {
            q[R] = pixel[0];
            q[G] = pixel[1];
            q[B] = pixel[2];
          }
        }
      } else {
        // Whole words, the alpha byte kept.
        const uint32_t colour = static_cast<uint32_t>(pixel[0]) << (8 * R) |
                                static_cast<uint32_t>(pixel[1]) << (8 * G) | static_cast<uint32_t>(pixel[2]) << (8 * B);
        const uint32_t keep = 0xFFu << (8 * Order::A);
        for (int y = static_cast<int>(top); y < yEnd; ++y) {
          uint8_t* q = RowOf<uint8_t>(mosaic, y) + 4 * static_cast<ptrdiff_t>(left);
          for (int x = left; x < xEnd; ++x, q += 4) {
            uint32_t word;
            std::memcpy(&word, q, 4);
            word = (word & keep) | colour;
            std::memcpy(q, &word, 4);
          }
        }
      }
    }
  }
}

// A view of the rectangle [x0, x1) x [y0, y1) of an image.
void ViewOfRect(const CImageBuffer& im, int x0, int y0, int x1, int y1, CImageBuffer& out) {
  out.Attach(im.data + static_cast<ptrdiff_t>(y0) * im.stride + static_cast<ptrdiff_t>(x0) * im.bytesPerPixel,
             im.stride, x1 - x0, y1 - y0, im.bytesPerPixel, im.format, im.bottomUp);
}

// Clears every mask pixel outside [x0, x1) x [y0, y1).
void ClearOutside(CImageBuffer& mask, int x0, int y0, int x1, int y1) {
  for (int y = 0; y < mask.height; ++y) {
    uint8_t* row = mask.data + static_cast<ptrdiff_t>(y) * mask.stride;
    const int bpp = mask.bytesPerPixel;
    if (y < y0 || y >= y1) {
      std::fill(row, row + static_cast<ptrdiff_t>(mask.width) * bpp, uint8_t{0});
      continue;
    }
    std::fill(row, row + static_cast<ptrdiff_t>(x0) * bpp, uint8_t{0});
    std::fill(row + static_cast<ptrdiff_t>(x1) * bpp, row + static_cast<ptrdiff_t>(mask.width) * bpp, uint8_t{0});
  }
}

}  // namespace

const EffectTables& CFacePixelator::Tables() const { return kTables; }

IVideoEffect* CreatePixelatorEffect() { return NewEffect<CFacePixelator>(); }

void DrawOvalOutline(CImageBuffer& mask, int cx, int cy, int rx, int ry) {
  if (!mask.data) return;
  const bool isFloat = mask.format == Gray32f;
  auto set = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) return;
    uint8_t* p = mask.data + static_cast<ptrdiff_t>(y) * mask.stride + static_cast<ptrdiff_t>(x) * mask.bytesPerPixel;
    if (isFloat) {
      *reinterpret_cast<float*>(p) = 1.0f;
    } else {
      *p = 255;
    }
  };
  auto plot = [&](int64_t x, int64_t y) {
    set(cx + x, cy + y);
    set(cx - x, cy + y);
    set(cx + x, cy - y);
    set(cx - x, cy - y);
  };
  set(cx, static_cast<int64_t>(cy) - ry);
  set(cx, static_cast<int64_t>(cy) + ry);
  set(static_cast<int64_t>(cx) - rx, cy);
  set(static_cast<int64_t>(cx) + rx, cy);
  // In 32 bits 2 rx^2 ry passes 2^31 for a full-HD frame at the largest
  // oval, which skipped the first region and left the outline open.
  const int64_t a = static_cast<int64_t>(rx) * rx, b = static_cast<int64_t>(ry) * ry;
  int64_t x = 0, y = ry, dx = 0, dy = 2 * a * ry;
  int64_t d = b - a * ry + a / 4;
  if (dy > 0) {
    do {
      if (d > 0) {
        --y;
        dy -= 2 * a;
        d -= dy;
      }
      ++x;
      dx += 2 * b;
      d += dx + b;
      plot(x, y);
    } while (dx < dy);
  }
  d += (3 * (a - b) / 2 - dy - dx) / 2;
  if (y > 0) {
    do {
      if (d < 0) {
        ++x;
        dx += 2 * b;
        d += b + dx;
      }
      --y;
      dy -= 2 * a;
      d += a - dy;
      plot(x, y);
    } while (y > 0);
  }
}

bool FillOval(CImageBuffer& mask, int x, int y) {
  if (!mask.data || x < 0 || y < 0 || x >= mask.width || y >= mask.height) return true;
  return mask.format == Gray32f ? FloodFill4(mask, x, y, 1.0f) : FloodFill4(mask, x, y, uint8_t{255});
}

// BlurImage (mask, mask, f, f) of a Gray8 mask by the running-sum tents:
// the blur sees the mask with its two outer rows and columns repeating the
// third, filters the columns, repeats again and filters the rows, rounding
// each pass to the nearest integer with ties to even, as BlurImage does.
bool SoftenOvalMask(CImageBuffer& mask, int f, MemoryAllocator* allocator) {
  const int n = std::min(f, kMaxBlurTaps);
  if (mask.format != Gray8 || mask.width < 5 || mask.height < 5) {
    return BlurImage(mask, mask, static_cast<float>(f), static_cast<float>(f), allocator);
  }
  CImageBuffer work;
  return work.Allocate(mask.width, mask.height, 1, Gray8, mask.bottomUp, allocator) &&
         CopyReplicateBorder(mask, mask, 2, 2) && TentFilterColumns(mask, work, n, n / 2) &&
         CopyReplicateBorder(work, work, 2, 2) && TentFilterRows(work, mask, n, n / 2);
}

MosaicBlocks MosaicBlocksFor(int sourceWidth, int sourceHeight, float blockFactor, bool field, int cx, int cy,
                             int64_t ex, int64_t ey) {
  MosaicBlocks g{};
  const int k = field ? 2 : 1;
  const int64_t bs = TruncHeld(static_cast<double>(k) * sourceHeight * blockFactor * 0.3, 1 << 24);
  g.bw = static_cast<int>(std::max<int64_t>(bs, 2));
  g.bh = field ? g.bw / 2 : g.bw;
  const int64_t nbx = (static_cast<int64_t>(sourceWidth) + g.bw - 1) / g.bw;
  const int64_t nby = (static_cast<int64_t>(sourceHeight) + g.bh - 1) / g.bh;
  const int64_t x0 = std::max<int64_t>(cx - ex, 0), y0 = std::max<int64_t>(cy - ey, 0);
  const int64_t x1 = cx - ex >= sourceWidth ? sourceWidth : cx + ex;
  const int64_t y1 = cy - ey >= sourceHeight ? sourceHeight : cy + ey;
  g.bx0 = static_cast<int>(std::min(x0 / g.bw, nbx));
  g.bx1 = static_cast<int>(std::min(x1 / g.bw + 1, nbx));
  g.by0 = static_cast<int>(std::min(y0 / g.bh, nby));
  g.by1 = static_cast<int>(std::min(y1 / g.bh + 1, nby));
  return g;
}

bool MosaicRegion(const CImageBuffer& source, CImageBuffer& mosaic, float blockFactor, bool field, int cx, int cy,
                  int64_t ex, int64_t ey) {
  if (!source.data || !mosaic.data || mosaic.bytesPerPixel != source.bytesPerPixel) return true;
  const MosaicBlocks g = MosaicBlocksFor(source.width, source.height, blockFactor, field, cx, cy, ex, ey);
  switch (source.format) {
    case Bgra8:
      MosaicBlocksOf<BgraOrder, uint8_t>(source, mosaic, g);
      break;
    case Argb8:
      MosaicBlocksOf<ArgbOrder, uint8_t>(source, mosaic, g);
      break;
    case Bgra32f:
      MosaicBlocksOf<BgraOrder, float>(source, mosaic, g);
      break;
    case Argb32f:
      MosaicBlocksOf<ArgbOrder, float>(source, mosaic, g);
      break;
    default:
      break;
  }
  return true;
}

bool CFacePixelator::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                             const RenderTiming* timing) {
  RenderViews views;
  if (!host || !timing || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const ParamValue center = ReadParam(host, kCenter);
  const double width = 1.3 * ReadSlider(host, kWidth);
  const double height = 1.3 * ReadSlider(host, kHeight);
  const float blockFactor = 0.5f * ReadSlider(host, kBlockSize);
  const bool field = IsFieldRender(*timing);

  const int format = views.src.format;
  if (!IsFourChannel8(format) && !IsFourChannelFloat(format)) {
    CopyImage(views.src, views.dst);
    return false;
  }
  const bool isFloat = IsFourChannelFloat(format);
  const int w = views.Width(), h = views.Height();

  float cx = SliderOf(center);
  float cy = std::bit_cast<float>(center.value2);
  if (!views.src.bottomUp) cy = 1.0f - cy;
  cx = UnitHeld(cx);
  cy = UnitHeld(cy);
  const int px = static_cast<int>((0.01 + 0.98 * cx) * w);
  const int py = static_cast<int>((0.01 + 0.98 * cy) * h);
  // Negative sizes (a damaged slider) count as none.
  const int rx = static_cast<int>(std::max<int64_t>(TruncHeld(0.5 * w * width, kMaxRadius), 0));
  const int ry = static_cast<int>(std::max<int64_t>(TruncHeld(0.5 * h * height, kMaxRadius), 0));
  const int feather = static_cast<int>(0.14 * h);

  // Any step that fails leaves the plain picture, never a composite of
  // pixels that were not made; memory that runs out (every allocation comes
  // before the first write) leaves the destination as it was.
  auto fail = [&] {
    if (!allocator.outOfMemory) CopyImage(views.src, views.dst);
    return false;
  };

  CImageBuffer mask, mosaic;
  if (!mask.Allocate(w, h, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8, views.src.bottomUp, &allocator)) {
    return fail();
  }
  if (!FillImage(mask, 0)) return fail();
  DrawOvalOutline(mask, px, py, rx, ry);
  if (!FillOval(mask, px, py)) return fail();
  if (feather != 0 && !SoftenOvalMask(mask, feather, &allocator)) return fail();

  if (!mosaic.Allocate(w, h, views.src.bytesPerPixel, format, views.src.bottomUp, &allocator)) return fail();
  const int64_t ex = static_cast<int64_t>(feather) + rx, ey = static_cast<int64_t>(feather) + ry;
  MosaicRegion(views.src, mosaic, blockFactor, field, px, py, ex, ey);

  // The blocks' pixels: where the softened mask reaches past them (the
  // blur repeats the frame's third row and column into the outer two) the
  // mask is cleared, so those pixels keep the source.
  const MosaicBlocks g = MosaicBlocksFor(views.src.width, views.src.height, blockFactor, field, px, py, ex, ey);
  const int x0 = std::min(w, static_cast<int>(std::min<int64_t>(static_cast<int64_t>(g.bx0) * g.bw, w)));
  const int x1 = std::min(w, static_cast<int>(std::min<int64_t>(static_cast<int64_t>(g.bx1) * g.bw, w)));
  const int y0 = std::min(h, static_cast<int>(std::min<int64_t>(static_cast<int64_t>(g.by0) * g.bh, h)));
  const int y1 = std::min(h, static_cast<int>(std::min<int64_t>(static_cast<int64_t>(g.by1) * g.bh, h)));
  ClearOutside(mask, x0, y0, x1 > x0 ? x1 : x0, y1 > y0 ? y1 : y0);

  // Outside the blocks the composite of a clear mask is the source itself.
  // Inside, the mask copied into the mosaic's alpha, the destination's alpha
  // set full, the composite and the source's alpha carried back, in one pass.
  if (x1 <= x0 || y1 <= y0) return CopyImage(views.src, views.dst) || fail();
  CImageBuffer part[4];
  ViewOfRect(views.src, 0, 0, w, y0, part[0]);
  ViewOfRect(views.src, 0, y1, w, h, part[1]);
  ViewOfRect(views.src, 0, y0, x0, y1, part[2]);
  ViewOfRect(views.src, x1, y0, w, y1, part[3]);
  const int corners[4][2] = {{0, 0}, {0, y1}, {0, y0}, {x1, y0}};
  for (int i = 0; i < 4; ++i) {
    if (part[i].width < 1 || part[i].height < 1) continue;
    CImageBuffer to;
    ViewOfRect(views.dst, corners[i][0], corners[i][1], corners[i][0] + part[i].width, corners[i][1] + part[i].height,
               to);
    if (!CopyImage(part[i], to)) return fail();
  }
  CImageBuffer maskPart, mosaicPart, srcPart, dstPart;
  ViewOfRect(mask, x0, y0, x1, y1, maskPart);
  ViewOfRect(mosaic, x0, y0, x1, y1, mosaicPart);
  ViewOfRect(views.src, x0, y0, x1, y1, srcPart);
  ViewOfRect(views.dst, x0, y0, x1, y1, dstPart);
  if (!BlendThroughMask(mosaicPart, maskPart, srcPart, dstPart)) return fail();
  return true;
}
