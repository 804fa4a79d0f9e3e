#include "Quadwarp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "library/image/ImageOps.h"
#include "library/image/PlaneOps.h"

namespace {

constexpr ParamRow kParams[] = {
    GroupRow(0, "Corner Positions", false, {11, 15, -18, 30}),
    PointRow(1, "Top Left", 0.0f, 0.0f, {11, 21, 180, 30}),
    PointRow(2, "Top Right", 1.0f, 0.0f, {241, 21, 180, 30}),
    PointRow(3, "Bottom Left", 0.0f, 1.0f, {11, 111, 180, 30}),
    PointRow(4, "Bottom Right", 1.0f, 1.0f, {241, 111, 180, 30}),
    GroupRow(5, "Corner Position", true, {0, 0, 432, 208}),
    GroupRow(6, "Edge Curves", false, {11, 236, -18, 30}),
    SliderRow(7, "Top", -100.0f, 100.0f, 0.5f, 1, {7, 236, 48, 30}),
    SliderRow(8, "Bottom", -100.0f, 100.0f, 0.5001f, 1, {67, 236, 60, 30}),
    SliderRow(9, "Left", -100.0f, 100.0f, 0.5001f, 1, {127, 236, 48, 30}),
    SliderRow(10, "Right", -100.0f, 100.0f, 0.5001f, 1, {187, 236, 48, 30}),
    GroupRow(11, "Edge Curve", true, {0, 216, 243, 114}),
    SliderRow(12, "Crop", 0.0f, 100.0f, 0.0001f, 1, {447, 21, 48, 30}),
    SliderRow(13, "Aspect Ratio", -100.0f, 100.0f, 0.5001f, 1, {447, 111, 48, 30}),
    SliderRow(14, "Edge Blur", 0.0f, 100.0f, 0.0f, 1, {447, 236, 48, 30}),
    PointRow(15, "Shift ", 0.5f, 0.5f, {257, 236, 180, 30}),
};

constexpr const char* kToolTips[] = {
    "Adjust four corners of the image",
    "Top Left",
    "Top Right",
    "Bottom Left",
    "Bottom Right",
    "Adjust four corners of the image",
    "Create variable shape inserts",
    "Adjust curve of top edge",
    "Adjust curve of bottom edge",
    "Adjust curve of left edge",
    "Adjust curve of right edge",
    nullptr,
    "Change size of image",
    "Fine tune dimensions",
    "Softens edges of image",
    "Move entire image ",
};

constexpr const char* kPresetNames[] = {
    "Alien View Screeen", "Apparition",    "Cape",          "Claw",           "Dark Theater", "Flag",
    "Galazey Far Far Away", "Hirozintal Streaks", "Inner X",  "Wallscreen",     "Off",          "Reset to None",
    "Rotate Left",        "Rotate Right",  "Sideways Cone", "Simple PiP",     "Skewed Rhombus", "Television",
    "Tilted Plane",       "Vertical Streaks", "Windswept Paper"};

enum Param {
  kTopLeft = 1,
  kTopRight = 2,
  kBottomLeft = 3,
  kBottomRight = 4,
  kTop = 7,
  kBottom = 8,
  kLeft = 9,
  kRight = 10,
  kCrop = 12,
  kAspectRatio = 13,
  kEdgeBlur = 14,
  kShift = 15,
};

struct Corner {
  float x, y;
};

// One preset row: corners TL, TR, BL, BR; curves Top, Bottom, Left, Right;
// Crop, Aspect Ratio, Edge Blur; the shift is always centred.
struct PresetRow {
  Corner tl, tr, bl, br;
  float top, bottom, left, right;
  float crop, aspect, blur;
};

constexpr PresetRow kPresetRows[] = {
    {{0.1f, 0.15f}, {0.9f, 0.15f}, {0.1f, 0.85f}, {0.9f, 0.85f}, 0.7f, 0.7f, 0.7f, 0.7f, 0.0001f, 0.5f, 0.08f},
    {{0.3f, 0.2f}, {0.7f, 0.2f}, {0.3f, 0.8f}, {0.7f, 0.8f}, 0.5001f, 0.5001f, 0.5001f, 0.5001f, 0.0001f, 0.5f,
     0.5f},
    {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.2f, 1.0f}, {0.8f, 1.0f}, 0.5001f, 0.2f, 0.65f, 0.65f, 0.0001f, 0.5f, 0.02f},
    {{0.2f, 0.1f}, {0.8f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.9f}, 0.2f, 0.8f, 0.2f, 0.2f, 0.0001f, 0.5f, 0.02f},
    {{0.15f, 0.1f}, {0.85f, 0.1f}, {0.15f, 0.75f}, {0.85f, 0.75f}, 0.6f, 0.5001f, 0.5001f, 0.5001f, 0.0001f, 0.5f,
     0.01f},
    {{0.1f, 0.1f}, {0.9f, 0.2f}, {0.1f, 0.8f}, {0.9f, 0.9f}, 0.3f, 0.3f, 0.5001f, 0.5001f, 0.0001f, 0.5f, 0.02f},
    {{0.4f, 0.1f}, {0.6f, 0.1f}, {0.0f, 0.9f}, {1.0f, 0.9f}, 0.5001f, 0.5001f, 0.5001f, 0.5001f, 0.0001f, 0.5f,
     0.02f},
    {{0.0f, 0.35f}, {1.0f, 0.35f}, {0.0f, 0.65f}, {1.0f, 0.65f}, 0.5001f, 0.5001f, 0.5001f, 0.5001f, 0.0001f, 0.5f,
     0.03f},
    {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, 0.1f, 0.1f, 0.1f, 0.1f, 0.0001f, 0.5f, 0.02f},
    {{0.05f, 0.1f}, {0.95f, 0.1f}, {0.05f, 0.9f}, {0.95f, 0.9f}, 0.55f, 0.55f, 0.5001f, 0.5001f, 0.0001f, 0.5f, 0.01f},
    {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f},
    {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f},
    {{0.0f, 0.488372f}, {0.488372f, 0.0f}, {0.476744f, 1.0f}, {1.0f, 0.55814f}, 0.5001f, 0.5001f, 0.5001f, 0.5001f,
     1.0f, 0.5f, 0.0101f},
    {{0.511628f, 0.0f}, {1.0f, 0.488372f}, {0.0f, 0.44186f}, {0.523256f, 1.0f}, 0.5001f, 0.5001f, 0.5001f, 0.5001f,
     1.0f, 0.5f, 0.0101f},
    {{0.0f, 0.0f}, {1.0f, 0.4f}, {0.0f, 1.0f}, {1.0f, 0.6f}, 0.5001f, 0.5001f, 0.5001f, 0.8f, 0.0001f, 0.5f, 0.02f},
    {{0.24995f, 0.24995f}, {0.75005f, 0.24995f}, {0.24995f, 0.75005f}, {0.75005f, 0.75005f}, 0.5001f, 0.5001f,
     0.5001f, 0.5001f, 0.0001f, 0.5f, 0.0501f},
    {{0.3f, 0.1f}, {0.9f, 0.2f}, {0.1f, 0.8f}, {0.7f, 0.9f}, 0.5001f, 0.5001f, 0.5001f, 0.5001f, 0.0001f, 0.5f,
     0.02f},
    {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.9f}, 0.55f, 0.55f, 0.55f, 0.55f, 0.0001f, 0.5f, 0.03f},
    {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.0f, 0.9f}, {1.0f, 0.9f}, 0.5001f, 0.5001f, 0.5001f, 0.5001f, 0.0001f, 0.5f,
     0.02f},
    {{0.35f, 0.0f}, {0.65f, 0.0f}, {0.35f, 1.0f}, {0.65f, 1.0f}, 0.5001f, 0.5001f, 0.5001f, 0.5001f, 0.0001f, 0.5f,
     0.03f},
    {{0.1f, 0.2f}, {0.85f, 0.05f}, {0.15f, 0.9f}, {0.9f, 0.8f}, 0.35f, 0.65f, 0.4f, 0.6f, 0.0001f, 0.5f, 0.02f},
};
static_assert(std::size(kPresetRows) == std::size(kPresetNames));

constexpr size_t kParamCount = std::size(kParams);

struct PresetTable {
  PresetValue values[std::size(kPresetRows) * kParamCount];
};

constexpr PresetTable BuildPresetTable() {
  PresetTable t{};
  for (size_t p = 0; p < std::size(kPresetRows); ++p) {
    const PresetRow& r = kPresetRows[p];
    PresetValue* v = t.values + p * kParamCount;
    for (size_t i = 0; i < kParamCount; ++i) v[i] = kGroupFiller;
    v[kTopLeft] = PointValue(r.tl.x, r.tl.y);
    v[kTopRight] = PointValue(r.tr.x, r.tr.y);
    v[kBottomLeft] = PointValue(r.bl.x, r.bl.y);
    v[kBottomRight] = PointValue(r.br.x, r.br.y);
    v[kTop] = SliderValue(r.top);
    v[kBottom] = SliderValue(r.bottom);
    v[kLeft] = SliderValue(r.left);
    v[kRight] = SliderValue(r.right);
    v[kCrop] = SliderValue(r.crop);
    v[kAspectRatio] = SliderValue(r.aspect);
    v[kEdgeBlur] = SliderValue(r.blur);
    v[kShift] = PointValue(0.5f, 0.5f);
  }
  return t;
}

constexpr PresetTable kPresetTable = BuildPresetTable();

constexpr EffectTables kTables = {
    "Image Mapper", GetKeyerEffectFlags(), kParams, kToolTips, kPresetNames, kPresetTable.values, true};
static_assert(TablesAgree(kTables));

constexpr int kStrip = 8;
constexpr uint32_t kWarpLinearSmooth = WarpLinear | WarpSmoothEdge;

bool IsMappedFormat(int format) { return IsFourChannel(format); }

// trunc toward zero of a size times a fraction, NaN and overflow held off.
int TruncScaled(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

// A corner coordinate as an integer for the outline; far corners held
// where the line's steps stay countable.
int TruncCorner(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -kWarpCornerLimit, kWarpCornerLimit));
}

// One strip of the bend: a degenerate strip (a zero-width last strip of a
// size of 8k + 1) is skipped; any other refusal fails the bend.
bool WarpStrip(const CImageBuffer& src, CImageBuffer& dst, int w, int h, const WarpQuad& from, const WarpQuad& to) {
  const WarpRegion region{0, 0, w, h};
  const WarpStatus status = WarpBilinearQuad(src, region, from, dst, region, to, kWarpLinearSmooth);
  return status == WarpStatus::Ok || status == WarpStatus::DegenerateQuad;
}

// The strip ends along one side: starts 0, 8, 16, ... while below n; a
// strip ends 8 further on, or at the last pixel when that is within 3.
template <class Body>
bool ForEachStrip(int n, Body&& body) {
  for (int s = 0; s < n; s += kStrip) {
    const int e = s + kStrip >= n - 3 ? n - 1 : s + kStrip;
    if (!body(s, e)) return false;
  }
  return true;
}

struct EdgeCurve {
  int amplitude = 0;
  int offset = 0;
};

// A = trunc(n c 0.333333); the offset keeps a positive curve's middle in
// place (first side) or pulls it the other way (last side).
EdgeCurve CurveOf(float c, int n, bool lastSide) {
  EdgeCurve e;
  e.amplitude = TruncScaled(static_cast<double>(n) * c * 0.333333f);
  if (c >= 0.0f) e.offset = lastSide ? -e.amplitude : e.amplitude;
  return e;
}

Corner CornerOf(const ParamValue& v) {
  return {std::bit_cast<float>(v.value), std::bit_cast<float>(v.value2)};
}

}  // namespace

const EffectTables& CQuadwarp::Tables() const { return kTables; }

IVideoEffect* CreateImageMapperEffect() { return NewEffect<CQuadwarp>(); }

bool BendImageEdges(const CImageBuffer& src, CImageBuffer& dst, float c0, float c1, float cL, float cR,
                    MemoryAllocator* allocator) {
  if (!src.data || !dst.data || src.format != dst.format || !IsMappedFormat(src.format)) return false;
  if (src.bytesPerPixel != dst.bytesPerPixel) return false;
  const ImageArea area = CommonArea(src, dst);
  const int w = area.width, h = area.height;
  if (w < 16 || h < 16) return false;

  CImageBuffer temp;
  const CImageBuffer* input = &src;
  const EdgeCurve first = CurveOf(c0, h, false), last = CurveOf(c1, h, true);
  // Strips of zero amplitude are warped onto themselves, which copies them
  // exactly: such a pass is left out.
  if ((c0 != 0.0f || c1 != 0.0f) && (first.amplitude != 0 || last.amplitude != 0)) {
    if (!temp.Allocate(w, h, src.bytesPerPixel, src.format, false, allocator) || !FillImage(temp, 0)) return false;
    const float step = 3.14159265f / static_cast<float>(w);
    auto y0 = [&](int x) {
      if (c0 == 0.0f) return 0.0;
      return first.offset - std::sin(static_cast<double>(static_cast<float>(x) * step)) * first.amplitude;
    };
    auto y1 = [&](int x) {
      if (c1 == 0.0f) return static_cast<double>(h - 1);
      return std::sin(static_cast<double>(static_cast<float>(x) * step)) * last.amplitude + last.offset + (h - 1);
    };
    const bool ok = ForEachStrip(w, [&](int xs, int xe) {
      const WarpQuad from{{{double(xs), 0.0}, {double(xe), 0.0}, {double(xe), double(h - 1)}, {double(xs), double(h - 1)}}};
      const WarpQuad to{{{double(xs), y0(xs)}, {double(xe), y0(xe)}, {double(xe), y1(xe)}, {double(xs), y1(xs)}}};
      return WarpStrip(src, temp, w, h, from, to);
    });
    if (!ok) return false;
    input = &temp;
  }

  const EdgeCurve left = CurveOf(cL, w, false), right = CurveOf(cR, w, true);
  if ((cL == 0.0f && cR == 0.0f) || (left.amplitude == 0 && right.amplitude == 0)) return CopyImage(*input, dst);
  if (!FillImage(dst, 0)) return false;
  const float step = 3.14159265f / static_cast<float>(h);
  auto xl = [&](int y) {
    if (cL == 0.0f) return 0.0;
    return left.offset - left.amplitude * std::sin(static_cast<double>(static_cast<float>(y) * step));
  };
  auto xr = [&](int y) {
    if (cR == 0.0f) return static_cast<double>(w - 1);
    return right.offset + right.amplitude * std::sin(static_cast<double>(static_cast<float>(y) * step)) + (w - 1);
  };
  return ForEachStrip(h, [&](int ys, int ye) {
    const WarpQuad from{{{0.0, double(ys)}, {double(w - 1), double(ys)}, {double(w - 1), double(ye)}, {0.0, double(ye)}}};
    const WarpQuad to{{{xl(ys), double(ys)}, {xr(ys), double(ys)}, {xr(ye), double(ye)}, {xl(ye), double(ye)}}};
    return WarpStrip(*input, dst, w, h, from, to);
  });
}

bool SoftenAlphaEdge(CImageBuffer* image, float b, bool field, MemoryAllocator* allocator) {
  if (!image || !allocator) return false;
  if (!(b > 0.0f)) return true;
  if (!image->data || !IsMappedFormat(image->format)) return false;
  const int w = image->width, h = image->height;
  const int channel = AlphaChannelOf(image->format);
  const bool isFloat = IsFourChannelFloat(image->format);
  const int k = std::max(TruncScaled(static_cast<double>(b) * w * 0.49f), 3);
  const int half = k >> 1;
  const int kv = field ? std::max(half, 3) : k;
  CImageBuffer temp;
  if (!temp.Allocate(w + k, h + k, isFloat ? 4 : 1, isFloat ? Gray32f : Gray8, false, allocator)) return false;
  if (!FillImage(temp, 0) || !CopyChannelAt(*image, temp, channel, half, half)) return false;
  auto box = [&] { return BoxFilterInPlace(temp, half, half, w, h, k, kv, half, kv >> 1); };
  if (!box()) return false;
  const bool thresholded = isFloat ? ThresholdLessThanFloat(temp, 0.99215686f, 0.0f) : ThresholdLessThan(temp, 253, 0);
  if (!thresholded || !box()) return false;
  CImageBuffer inner;
  return inner.Attach(temp.PixelAddress(half, half, 0), temp.stride, w, h, temp.bytesPerPixel, temp.format, false) &&
         CopyChannel(inner, *image, 0, channel);
}

bool MapImageToCorners(CImageBuffer& dst, const CImageBuffer& src, const WarpPoint corners[4], float sx, float sy) {
  if (!src.data || !dst.data || !corners) return false;
  const double ws = src.width, hs = src.height, wd = dst.width, hd = dst.height;
  const WarpQuad from{{{0.0, 0.0}, {ws - 1, 0.0}, {ws - 1, hs - 1}, {0.0, hs - 1}}};
  WarpQuad to;
  for (int i = 0; i < 4; ++i)
    to.corner[i] = {corners[i].x * (wd - 1) + wd * sx, corners[i].y * (hd - 1) + hd * sy};
  return WarpImageToQuad(src, from, dst, to);
}

bool WarpImageToQuad(const CImageBuffer& src, const WarpQuad& srcQuad, CImageBuffer& dst, const WarpQuad& dstQuad) {
  if (!src.data || !dst.data) return false;
  const ImageArea area = CommonArea(src, dst);
  if (area.Empty() || !FillImage(dst, 0)) return false;
  const WarpRegion region{0, 0, area.width, area.height};
  const WarpStatus status = WarpBilinearQuad(src, region, srcQuad, dst, region, dstQuad, kWarpLinearSmooth);
  if (status == WarpStatus::Ok) return true;
  if (status != WarpStatus::DegenerateQuad) return false;
  // The user sees where the corners are even when no picture fits them.
  for (int i = 0; i < 4; ++i) {
    const WarpPoint& a = dstQuad.corner[i];
    const WarpPoint& e = dstQuad.corner[(i + 1) % 4];
    DrawQuadEdge(dst, TruncCorner(a.x), TruncCorner(a.y), TruncCorner(e.x), TruncCorner(e.y), area.width,
                 area.height);
  }
  return true;
}

void DrawQuadEdge(CImageBuffer& dst, int x0, int y0, int x1, int y1, int width, int height) {
  if (!dst.data || !IsMappedFormat(dst.format)) return;
  width = std::min(width, dst.width);
  height = std::min(height, dst.height);
  const bool isFloat = IsFourChannelFloat(dst.format);
  auto set = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = dst.PixelAddress(static_cast<int>(x), static_cast<int>(y), 0);
    if (isFloat) {
      const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      std::memcpy(p, one, sizeof(one));
    } else {
      std::memset(p, 255, 4);
    }
  };
  const int64_t n = std::max(std::llabs(int64_t{x1} - x0), std::llabs(int64_t{y1} - y0));
  // A corner repeated has no steps: only its end point is set.
  if (n > 0) {
    const float dx = static_cast<float>(int64_t{x1} - x0) / static_cast<float>(n);
    const float dy = static_cast<float>(int64_t{y1} - y0) / static_cast<float>(n);
    float x = static_cast<float>(x0), y = static_cast<float>(y0);
    for (int64_t i = 0; i < n - 1; ++i) {
      x += dx;
      y += dy;
      set(static_cast<int64_t>(x + 0.5f), static_cast<int64_t>(y + 0.5f));
    }
  }
  set(x1, y1);
}

bool CQuadwarp::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                        const RenderTiming* timing) {
  if (!host || !source || !destination || !timing) return false;
  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const bool flagged = views.src.bottomUp;

  // Read in the order the effect always has; the roles follow the frame.
  auto curve = [](float v) { return 2.0f * (v - 0.5f); };
  float cLast = curve(ReadSlider(host, kBottom));
  float cFirst = curve(ReadSlider(host, kTop));
  const float cL = curve(ReadSlider(host, kLeft));
  const float cR = curve(ReadSlider(host, kRight));
  const float b = 0.2f * ReadSlider(host, kEdgeBlur);
  Corner lastLeft = CornerOf(ReadParam(host, kBottomLeft));
  Corner lastRight = CornerOf(ReadParam(host, kBottomRight));
  Corner firstLeft = CornerOf(ReadParam(host, kTopLeft));
  Corner firstRight = CornerOf(ReadParam(host, kTopRight));
  const float c = 0.2f * ReadSlider(host, kCrop);
  const float a = 2.0f * (ReadSlider(host, kAspectRatio) - 0.5f);
  const Corner shift = CornerOf(ReadParam(host, kShift));
  const float sx = 2.0f * (shift.x - 0.5f);
  float sy = 2.0f * shift.y - 1.0f;
  if (!flagged) {
    // Memory's first row is the picture's last: every vertical sense turns.
    std::swap(cLast, cFirst);
    std::swap(lastLeft, firstLeft);
    std::swap(lastRight, firstRight);
    for (Corner* p : {&lastLeft, &lastRight, &firstLeft, &firstRight}) p->y = 1.0f - p->y;
    sy = -sy;
  }

  if (!IsMappedFormat(views.src.format)) return false;
  const int w = views.Width(), h = views.Height();
  if (w < 16 || h < 16) return false;

  CImageBuffer work;
  if (!work.Allocate(w, h, views.src.bytesPerPixel, views.src.format, false, &allocator)) return false;

  // The cropped picture gets an image of its own rather than the
  // destination: the steps after it allocate, and memory that runs out must
  // leave the destination as it was.
  const CImageBuffer* input = &views.src;
  CImageBuffer cropped;
  if (c != 0.0f || a != 0.0f) {
    int x0 = TruncScaled(static_cast<double>(w) * c), y0 = TruncScaled(static_cast<double>(h) * c);
    if (a > 0.0f) x0 += TruncScaled(static_cast<double>(w) * a * a * a * 0.5f);
    if (a < 0.0f) y0 += TruncScaled(static_cast<double>(h) * (-a) * (-a) * (-a) * 0.5f);
    x0 = std::min(x0, (w >> 1) - 1);
    y0 = std::min(y0, (h >> 1) - 1);
    // The whole frame onto itself is the frame: that resize is left out.
    if (x0 != 0 || y0 != 0) {
      if (!cropped.Allocate(w, h, views.src.bytesPerPixel, views.src.format, false, &allocator) ||
          !ResizeRegion(views.src, cropped, x0, y0, w - x0, h - y0, 0, 0, w, h)) {
        return false;
      }
      input = &cropped;
    }
  }
  if (!BendImageEdges(*input, work, cFirst, cLast, cL, cR, &allocator)) return false;
  if (b != 0.0f && !SoftenAlphaEdge(&work, b, timing->fieldOrder != 3, &allocator)) return false;
  const WarpPoint corners[4] = {{firstLeft.x, firstLeft.y},
                                {firstRight.x, firstRight.y},
                                {lastRight.x, lastRight.y},
                                {lastLeft.x, lastLeft.y}};
  return MapImageToCorners(views.dstArea, work, corners, sx, sy);
}
