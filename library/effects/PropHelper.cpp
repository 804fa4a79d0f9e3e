#include "PropHelper.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ProportionGuide.h"
#include "library/image/ImageOps.h"
#include "library/image/Interpolation.h"
#include "library/image/MaskInvertOps.h"
#include "library/image/RotateOps.h"

namespace {

constexpr const char* kShapes[] = {"Rule of Thirds",  "Golden Section",   "Golden Spiral",
                                   "Spiral Sections", "Golden Triangles", "Diagonals"};

constexpr ParamRow kParams[] = {
    PopupRow(0, "Shape", 0, kShapes, {0, 0, 174, 20}),
    CheckboxRow(1, "Flip Horizontal", false, {198, 0, 114, 10}),
    CheckboxRow(2, "Flip Vertical", false, {198, 30, 114, 10}),
    PointRow(3, "Center", 0.5f, 0.5f, {0, 70, 180, 30}),
    SliderRow(4, "Scale", 0.0f, 100.0f, 1.0f, 1, {198, 70, 48, 30}),
    SliderRow(5, "Angle", 0.0f, 180.0f, 0.0f, 1, {264, 70, 48, 30}),
    SliderRow(6, "Thickness", 0.0f, 100.0f, 0.175f, 1, {330, 70, 48, 30}),
    CheckboxRow(7, "Disable", false, {318, 30, 64, 10}),
};

constexpr const char* kToolTips[] = {
    "Provides range of composition guidelines ",
    "Flips the shape horizontally",
    "Flips the shape vertically",
    "Sets proportion shape's position",
    "Adjusts dimensions of shape",
    "Rotates the shape",
    "Makes shape thicker",
    "Disable",
};

constexpr const char* kPresetNames[] = {"Diagonals",     "Golden Section", "Golden Spiral",  "Golden Triangles",
                                        "Reset to None", "Rule of Thirds", "Spiral Sections"};

#define LUMA_GUIDE_PRESET(shape, angle, thickness)                                                              \
  ItemValue(shape), CheckValue(false), CheckValue(false), PointValue(0.50005f, 0.49995f), SliderValue(1.0f), \
      SliderValue(angle), SliderValue(thickness), CheckValue(false)

constexpr PresetValue kPresetValues[] = {
    LUMA_GUIDE_PRESET(5, 0.0001f, 0.0501f), LUMA_GUIDE_PRESET(1, 0.0001f, 0.0501f),
    LUMA_GUIDE_PRESET(2, 0.0001f, 0.0501f), LUMA_GUIDE_PRESET(4, 0.0001f, 0.0501f),
    LUMA_GUIDE_PRESET(0, 0.0f, 0.0f),       LUMA_GUIDE_PRESET(0, 0.0001f, 0.0501f),
    LUMA_GUIDE_PRESET(3, 0.0001f, 0.0501f),
};
#undef LUMA_GUIDE_PRESET

constexpr EffectTables kTables = {"Proportion Helper", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues, true};
static_assert(TablesAgree(kTables));

enum Param { kShape, kFlipHorizontal, kFlipVertical, kCenter, kScale, kAngle, kThickness, kDisable };

int TruncTo(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

}  // namespace

const EffectTables& PropHelper::Tables() const { return kTables; }

IVideoEffect* CreateProportionHelperEffect() { return NewEffect<PropHelper>(); }

void GetRotatedCorner(int w, int h, int cx, int cy, int a, int* x, int* y) {
  if (!x || !y) return;
  const int hw = w >> 1, hh = h >> 1;
  auto sine = [](int degrees) { return std::sin(static_cast<float>(degrees) * 0.017453292f); };
  if (a >= 0 && a <= 89) {
    const float c = sine(90 - a), s = sine(a);
    *x = cx - TruncTo(hh * s + TruncTo(hw * c));
    *y = cy + TruncTo(TruncTo(hw * s) - hh * c);
  } else if (a == 90) {
    *x = cx - hh;
    *y = cy + hw;
  } else if (a >= 91 && a <= 179) {
    const float s1 = sine(180 - a), s2 = sine(a - 90);
    *x = TruncTo(TruncTo(cx + hw * s2) - hh * s1);
    *y = TruncTo(TruncTo(cy + hw * s1) + hh * s2);
  } else if (a == 180) {
    *x = cx + hw;
    *y = cy + hh;
  }
}

bool PropHelper::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                         const RenderTiming* timing) {
  if (!host || !source || !destination || !timing) return false;
  if (!IsUsableFrame(source) || !IsUsableFrame(destination)) return false;
  MemoryAllocator allocator(host);
  const uint32_t shapeItem = ReadParam(host, kShape).value;
  bool flipHorizontal = CheckboxOf(ReadParam(host, kFlipHorizontal));
  const bool flipVertical = CheckboxOf(ReadParam(host, kFlipVertical));
  const ParamValue center = ReadParam(host, kCenter);
  const float scale = ReadSlider(host, kScale);
  const float thickness = ReadSlider(host, kThickness);
  int angle = TruncTo(ReadSlider(host, kAngle) * 180.0f);
  const bool disable = CheckboxOf(ReadParam(host, kDisable));
  const float cx = std::bit_cast<float>(center.value);
  float cy = std::bit_cast<float>(center.value2);
  RenderViews views;
  if (!views.Attach(source, destination)) return false;
  // The view's flag: the record's, turned with the rows of a negative stride.
  if (!views.src.bottomUp) {
    cy = 1.0f - cy;
  } else {
    angle = 180 - angle;
    flipHorizontal = !flipHorizontal;
  }
  if (disable) return CopyImage(views.src, views.dst);
  // The output reads and writes four channels per pixel.
  if (!IsFourChannel(views.src.format)) return false;
  if (shapeItem >= static_cast<uint32_t>(kGuideShapeCount)) return false;
  const GuideShape shape = static_cast<GuideShape>(shapeItem);
  const bool field = timing->fieldOrder != 3;
  const int w = views.Width(), h = views.Height();
  const int maskHeight = field ? 2 * h : h;

  const GuideGeometry g = GuideGeometryFor(w, h, scale, thickness, field);
  CImageBuffer mask;
  GuideImages images;
  if (!mask.Allocate(w, maskHeight, 1, Gray8, false, &allocator) || !images.Allocate(g, shape, &allocator))
    return false;
  if (!DrawProportionGuide(images, g, shape, flipHorizontal, flipVertical)) return false;
  if (!FillImage(mask, 0xFFFFFFFF)) return false;
  int ox = 0, oy = 0;
  GetRotatedCorner(g.sw, g.sh, TruncTo(static_cast<double>(w) * cx), TruncTo(static_cast<double>(maskHeight) * cy),
                   angle, &ox, &oy);
  if (!RotateImage(images.shape, mask, angle, ox, oy, kInterLinear | kInterSmoothEdge)) return false;

  // A field reads every other row of the mask, from row 1 for the second.
  CImageBuffer rows;
  const int second = timing->fieldOrder == 2 ? 1 : 0;
  if (!rows.Attach(mask.PixelAddress(0, field ? second : 0, 0), field ? 2 * mask.stride : mask.stride, w, h, 1, Gray8,
                   false))
    return false;
  return InvertThroughMask(views.src, rows, views.dst);
}
