#include "SplitScreen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "LineCompositing.h"
#include "library/image/CopyOps.h"
#include "library/image/ResizeShiftOps.h"
#include "library/image/RotateOps.h"

namespace {

constexpr ParamRow kParams[] = {
    PointRow(0, "Split Center", 0.5f, 0.5f, {0, 0, 180, 30}),
    SliderRow(1, "Split Angle", 0.0f, 360.0f, 0.0f, 1, {198, 0, 48, 30}),
    PointRow(2, "Shift", 0.5f, 0.5f, {0, 90, 180, 30}),
    SliderRow(3, "Crop", 0.0f, 100.0f, 0.0f, 1, {198, 90, 48, 30}),
    CheckboxRow(4, "Lock Image to Split", false, {0, 180, 180, 0}),
    SliderRow(5, "Line Width", 0.0f, 100.0f, 0.0f, 1, {0, 210, 48, 30}),
    ColorRow(6, "Line Color", 0x0000FF, {66, 210, 48, 30}),
    SliderRow(7, "Feather", 0.0f, 100.0f, 0.4f, 1, {132, 210, 48, 30}),
};

constexpr const char* kToolTips[] = {
    "Adjusts center position for split",
    "Adjusts angle of the split line",
    "Offsets image",
    "Zooms image to adjust borders",
    "Forces image position to split center",
    "Adjusts thickness of split line",
    "Adjusts color of split line",
    "Adjust softness and transition of split line",
};

constexpr const char* kPresetNames[] = {
    "Bottom Half",        "Bottom Third",         "Bottom Two Thirds",   "Censor Bar",           "Clean Horizontal",
    "Clean Vertical",     "Close Up",             "Diagonal Dynamic",    "Diagonal Lower Left",  "Diagonal Lower Right",
    "Diagonal Upper Left", "Diagonal Upper Right", "Dramatic Reveal",    "Drop Down Start",      "Left Half",
    "Left One Third",     "Left Two Thirds",      "Montage",             "Mow the Lawn",         "Pink Dynamo",
    "Red Laser",          "Reset to None",        "Revolving Door Wipe", "Right Half",           "Right One Third",
    "Right Two Thirds",   "Top Half",             "Top One Third",       "Top Two Thirds",       "Triangle Insert",
};

// One preset's row: Split Center, Split Angle, Shift, Crop, the lock word,
// Line Width, Line Color, Feather.
struct SplitPreset {
  float cx, cy, angle, sx, sy, crop;
  uint32_t lock;
  float lineWidth;
  COLORREF color;
  float feather;
};

constexpr SplitPreset kPresets[] = {
    {0.5f, 0.5f, 0.7501f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},        // Bottom Half
    {0.5f, 0.6667f, 0.7501f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},     // Bottom Third
    {0.5f, 0.3333f, 0.7501f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},     // Bottom Two Thirds
    {0.5f, 0.4f, 0.2501f, 0.5f, 0.5f, 0.0f, 0, 0.6f, 0x000000, 0.0101f},            // Censor Bar
    {0.5f, 0.5f, 0.2501f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0x000000, 0.0101f},            // Clean Horizontal
    {0.5f, 0.5f, 0.0001f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0x000000, 0.0101f},            // Clean Vertical
    {0.5f, 0.5f, 0.0001f, 0.5f, 0.5f, 0.25f, 1, 0.02f, 0xFFFFFF, 0.05f},            // Close Up
    {0.5f, 0.5f, 0.1251f, 0.5f, 0.5f, 0.1f, 1, 0.1f, 0xFFFFFF, 0.1f},               // Diagonal Dynamic
    {0.5f, 0.5f, 0.8751f, 0.5f, 0.5f, 0.0f, 0, 0.02f, 0xFFFFFF, 0.0101f},           // Diagonal Lower Left
    {0.5f, 0.5f, 0.6251f, 0.5f, 0.5f, 0.0f, 0, 0.02f, 0xFFFFFF, 0.0101f},           // Diagonal Lower Right
    {0.5f, 0.5f, 0.1251f, 0.5f, 0.5f, 0.0f, 0, 0.02f, 0xFFFFFF, 0.0101f},           // Diagonal Upper Left
    {0.5f, 0.5f, 0.3751f, 0.5f, 0.5f, 0.0f, 0, 0.02f, 0xFFFFFF, 0.0101f},           // Diagonal Upper Right
    {0.5f, 0.5f, 0.5001f, 0.5f, 0.5f, 0.0f, 0, 0.05f, 0xFFFFFF, 0.6f},              // Dramatic Reveal
    {0.5f, 0.0f, 0.7501f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0x000000, 0.1f},               // Drop Down Start
    {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},           // Left Half
    {0.3333f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},        // Left One Third
    {0.6667f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},        // Left Two Thirds
    {0.5f, 0.5f, 0.0001f, 0.25f, 0.5f, 0.0f, 0, 0.02f, 0xFFFFFF, 0.0101f},          // Montage
    {0.5f, 0.5f, 0.7501f, 0.5f, 0.5f, 0.0f, 0, 0.08f, 0x00A000, 0.2f},              // Mow the Lawn
    {0.5f, 0.5f, 0.3751f, 0.5f, 0.5f, 0.05f, 1, 0.15f, 0xCC66FF, 0.3f},             // Pink Dynamo
    {0.5f, 0.5f, 0.1251f, 0.39995f, 0.49995f, 0.0f, 1, 0.2001f, 0x0000FF, 0.2501f},  // Red Laser
    {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0, 0.0f},  // Reset to None: words below
    {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0x3F800000, 0.18f, 0x000080, 0.0101f},     // Revolving Door Wipe
    {0.5f, 0.5f, 0.5001f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},        // Right Half
    {0.6667f, 0.5f, 0.5001f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},     // Right One Third
    {0.3333f, 0.5f, 0.5001f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},     // Right Two Thirds
    {0.5f, 0.5f, 0.2501f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},        // Top Half
    {0.5f, 0.3333f, 0.2501f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},     // Top One Third
    {0.5f, 0.6667f, 0.2501f, 0.5f, 0.5f, 0.0f, 0, 0.0f, 0xC0C0C0, 0.26000002f},     // Top Two Thirds
    {0.75f, 0.75f, 0.1251f, 0.75f, 0.75f, 0.0f, 1, 0.02f, 0xFFFFFF, 0.0101f},       // Triangle Insert
};
constexpr int kResetToNone = 21;
constexpr int kParamCount = 8;
constexpr int kPresetCount = sizeof(kPresets) / sizeof(kPresets[0]);
static_assert(kPresetCount == sizeof(kPresetNames) / sizeof(kPresetNames[0]));

constexpr std::array<PresetValue, kPresetCount * kParamCount> MakePresetValues() {
  std::array<PresetValue, kPresetCount * kParamCount> v{};
  for (int i = 0; i < kPresetCount; ++i) {
    const SplitPreset& p = kPresets[i];
    PresetValue* row = v.data() + i * kParamCount;
    row[0] = PointValue(p.cx, p.cy);
    row[1] = SliderValue(p.angle);
    row[2] = PointValue(p.sx, p.sy);
    row[3] = SliderValue(p.crop);
    row[4] = {p.lock, 0};
    row[5] = SliderValue(p.lineWidth);
    row[6] = ColorValue(p.color);
    row[7] = SliderValue(p.feather);
  }
  // "Reset to None" is stored with these words from the lock on, and stays
  // so: the lock is off, the line width a speck that draws no line, the
  // colour the bits of 0.4 and Feather full.
  PresetValue* reset = v.data() + kResetToNone * kParamCount;
  reset[4] = {0x3EC00000, 0};
  reset[5] = {0x00C0C0C0, 0};
  reset[6] = {0x3ECCCCCD, 0};
  reset[7] = SliderValue(1.0f);
  return v;
}
constexpr std::array<PresetValue, kPresetCount * kParamCount> kPresetValues = MakePresetValues();

constexpr EffectTables kTables = {"Split Screen", GetKeyerEffectFlags(), kParams, kToolTips,
                                  kPresetNames,   kPresetValues,         true};
static_assert(TablesAgree(kTables));

enum Param { kCenter, kAngle, kShift, kCrop, kLock, kLineWidth, kLineColor, kFeather };

int TruncToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

float PointX(const ParamValue& v) { return std::bit_cast<float>(v.value); }
float PointY(const ParamValue& v) { return std::bit_cast<float>(v.value2); }

// Every other row of an image (rows 0, 2, 4, ...) for a field render, else
// all of them.
void RowsOf(const CImageBuffer& image, bool field, CImageBuffer* out) {
  out->Attach(image.data, field ? 2 * image.stride : image.stride, image.width,
              field ? image.height / 2 : image.height, image.bytesPerPixel, image.format, false);
}

// Every sample of a one-channel image, padding included, at full value.
void FillFull(CImageBuffer& image, bool isFloat) {
  const size_t bytes = static_cast<size_t>(image.stride) * image.height;
  if (!isFloat) {
    std::memset(image.data, 255, bytes);
    return;
  }
  std::fill_n(reinterpret_cast<float*>(image.data), bytes / 4, 1.0f);
}

// mask := mask x coverage (8-bit: / 255 rounded to the nearest).
void MultiplyMask(CImageBuffer& mask, const CImageBuffer& coverage, bool isFloat) {
  const int w = std::min(mask.width, coverage.width), h = std::min(mask.height, coverage.height);
  for (int y = 0; y < h; ++y) {
    uint8_t* m = mask.data + static_cast<ptrdiff_t>(y) * mask.stride;
    const uint8_t* c = coverage.data + static_cast<ptrdiff_t>(y) * coverage.stride;
    if (isFloat) {
      auto* mf = reinterpret_cast<float*>(m);
      const auto* cf = reinterpret_cast<const float*>(c);
      for (int x = 0; x < w; ++x) mf[x] *= cf[x];
    } else {
      for (int x = 0; x < w; ++x) m[x] = static_cast<uint8_t>((m[x] * c[x] + 127) / 255);
    }
  }
}

// The line colour in the strip's layout, alpha full.
void FillLineColor(CImageBuffer& strip, COLORREF color) {
  const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if (IsFourChannel8(strip.format)) {
    FillImage(strip, 0xFF000000u | (r << 16) | (g << 8) | b);
    return;
  }
  constexpr float kStep = 0.0039215679f;  // just below 1/255
  const float fb = static_cast<float>(b) * kStep, fg = static_cast<float>(g) * kStep,
              fr = static_cast<float>(r) * kStep;
  const float bgra[4] = {fb, fg, fr, 1.0f}, argb[4] = {1.0f, fr, fg, fb};
  FillFloatPixels(strip.height, reinterpret_cast<float*>(strip.data), strip.format == Bgra32f ? bgra : argb,
                  strip.stride / 4, strip.width, false);
}

}  // namespace

SplitLineMeasures MeasureSplitLine(int shortSide, float lineWidth, float feather) {
  const int q = shortSide >> 2;
  const float lineF = lineWidth * static_cast<float>(q);
  SplitLineMeasures out{TruncToInt(lineF), TruncToInt(static_cast<float>(q) * feather), 1.0f, true};
  if (out.lineWidth <= TruncToInt(q * 0.03)) {
    // A frame too small for a quarter of its short side to count has no
    // line; the ratio would divide by zero.
    const double r = q > 0 ? lineF / (q * 0.03) : 0.0;
    if (r >= 1.0) {
      out.strength = 1.0f;
    } else if (r >= 0.01) {
      out.strength = static_cast<float>(r);
    } else {
      out.strength = 0.0f;
      out.drawLine = false;
    }
    if (out.drawLine && out.lineWidth == 0) out.lineWidth = 1;
  }
  if (out.drawLine) out.softEdge = std::max(out.softEdge, (out.lineWidth & 1) ? 1 : 2);
  return out;
}

const EffectTables& CHalfview::Tables() const { return kTables; }

IVideoEffect* CreateSplitScreenEffect() { return NewEffect<CHalfview>(); }

bool CHalfview::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                        const RenderTiming* timing) {
  if (!host || !source || !destination || !timing) return false;
  MemoryAllocator allocator(host);
  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  const int format = views.src.format;
  const bool isFloat = IsFourChannelFloat(format);
  if (!isFloat && !IsFourChannel8(format)) return false;
  const int c = isFloat ? 4 : 1;
  const int alpha = AlphaChannelOf(format);
  const int maskFormat = isFloat ? Gray32f : Gray8;

  const bool field = timing->fieldOrder != 3;
  const int W = views.Width(), H = views.Height();
  const int H2 = field ? 2 * H : H;
  const int shortSide = std::min(W, H2), big = std::max(W, H2);

  const float lineWidth = ReadSlider(host, kLineWidth);
  const COLORREF lineColor = ReadParam(host, kLineColor).value;
  const float feather = ReadSlider(host, kFeather);
  const float angle = ReadSlider(host, kAngle);
  const ParamValue centre = ReadParam(host, kCenter);
  const float crop = ReadSlider(host, kCrop);
  const bool lock = CheckboxOf(ReadParam(host, kLock));
  const ParamValue shift = ReadParam(host, kShift);

  float theta = angle * 360.0f;
  const float cx = PointX(centre);
  float cy = 1.0f - PointY(centre);
  double dx = PointX(shift) - 0.5f, dy = (1.0f - PointY(shift)) - 0.5f;
  if (lock) {
    dx += cx - 0.5f;
    dy += cy - 0.5f;
  }
  // The view's flag: a record seen from its last row with a negative
  // stride describes the same picture and renders the same.
  if (views.src.bottomUp) {
    cy = 1.0f - cy;
    dy = -dy;
    theta = 360.0f - theta;
  }
  if (theta == 360.0f) theta = 359.999f;

  SplitLineMeasures line = MeasureSplitLine(shortSide, lineWidth, feather);
  const int m = line.lineWidth, n = line.softEdge;
  if (m < 0 || n < 0 || int64_t{m} + n > big) return false;  // sliders outside 0..1
  const int L = m + n;
  const StripPoint centrePixel{TruncToInt(static_cast<float>(W - 1) * cx), TruncToInt(static_cast<float>(H2 - 1) * cy)};
  const double zoom = 4.0 * crop + 1.0;
  dx = std::clamp(dx, -0.99, 0.99);
  dy = std::clamp(dy, -0.99, 0.99);
  const double xOff = dx * W - 0.5 * W * (zoom - 1.0);
  const double yOff = dy * H2 - 0.5 * H2 * (zoom - 1.0);

  const int D = TruncToInt(std::sqrt(2.0 * big * big));
  CImageBuffer F, G, M, A, C, S;
  if (!F.Allocate(W, H2, 4 * c, format, false, &allocator) || !G.Allocate(W, H2, 4 * c, format, false, &allocator) ||
      !M.Allocate(D + (D >> 1), 2 * D, c, maskFormat, false, &allocator) ||
      !A.Allocate(W, H2, c, maskFormat, false, &allocator) || !C.Allocate(W, H2, c, maskFormat, false, &allocator)) {
    return false;
  }
  if (line.drawLine && !S.Allocate(L, D + (D >> 2), 4 * c, format, false, &allocator)) return false;
  // The rows are built in the mask strip's memory.
  if (int64_t{n} + 4 * int64_t{L} > int64_t{M.stride / c} * M.height) return false;

  CImageBuffer input;
  if (field) {
    for (int i = 0; i < H; ++i) {
      const uint8_t* row = views.src.data + static_cast<ptrdiff_t>(i) * views.src.stride;
      const size_t bytes = static_cast<size_t>(W) * 4 * c;
      std::memcpy(F.data + static_cast<ptrdiff_t>(2 * i) * F.stride, row, bytes);
      std::memcpy(F.data + static_cast<ptrdiff_t>(2 * i + 1) * F.stride, row, bytes);
    }
    input.Attach(F.data, F.stride, W, H2, 4 * c, format, false);
  } else {
    input.Attach(views.src.data, views.src.stride, W, H2, 4 * c, format, false);
  }

  // The picture moved and zoomed; where it does not reach, G stays
  // transparent black (clearing the colour too, so that no stale memory
  // reaches the destination).
  std::memset(G.data, 0, static_cast<size_t>(G.stride) * G.height);
  if (!ResizeWithShift(input, G, zoom, zoom, xOff, yOff, kInterLinear)) return false;
  if (!CopyChannel(G, C, alpha, 0)) return false;

  CImageBuffer weightRow, maskRow;
  if (!BuildSplitRows(format, &weightRow, &maskRow, m, n, line.strength, M.data)) return false;
  double xShift = 0.0, yShift = 0.0;
  const StripSize frame{W, H2};
  if (!ComputeStripShift(&centrePixel, &frame, &xShift, &yShift, theta, L)) return false;
  const uint32_t turn = kInterLinear | kInterSmoothEdge;

  CImageBuffer Gv;
  RowsOf(G, field, &Gv);
  if (line.drawLine) {
    FillLineColor(S, lineColor);
    if (!CopyRowToAlpha(&S, &weightRow)) return false;
    std::memset(F.data, 0, static_cast<size_t>(F.stride) * F.height);
    if (!RotateImage(S, F, theta, xShift, yShift, turn)) return false;
    if (!SetChannel(G, alpha, 255)) return false;
    CImageBuffer Fv;
    RowsOf(F, field, &Fv);
    if (!CompositeOpaqueFrames(&views.dst, &Fv, &Gv)) return false;
  } else if (!CopyImage(Gv, views.dst)) {
    return false;
  }

  // Alpha: the turned mask strip, full where it does not land, times the
  // picture's coverage.
  FillFull(A, isFloat);
  const size_t rowBytes = static_cast<size_t>(maskRow.stride);
  if (rowBytes > static_cast<size_t>(F.stride) * F.height) return false;
  std::memcpy(F.data, maskRow.data, rowBytes);
  CImageBuffer rowCopy;
  rowCopy.Attach(F.data, maskRow.stride, maskRow.width, 1, c, maskFormat, false);
  if (!FillMaskRows(&M, &rowCopy)) return false;
  if (!RotateImage(M, A, theta, xShift, yShift, turn)) return false;
  MultiplyMask(A, C, isFloat);
  CImageBuffer Av;
  RowsOf(A, field, &Av);
  return CopyChannel(Av, views.dst, 0, alpha);
}
