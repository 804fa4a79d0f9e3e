#include "SpotlightShape.h"

#include <cmath>

#include "library/image/ImageOps.h"
#include "library/image/SpotMask.h"

namespace {

// Entry i holds the value at 2 pi i / 628, while LookupCos reads entry
// trunc(angle x 100 + 0.5): the tables are read at 0.01 radian steps, a
// little off their own spacing, as the effect has always drawn its spots.
constexpr int kTableSteps = 628;

struct TrigTables {
  float cosine[kTableSteps + 2];
  float sine[kTableSteps + 2];
  TrigTables() {
    constexpr double kTwoPi = 6.28318530717958647692;
    for (int i = 0; i <= kTableSteps; ++i) {
      const double angle = kTwoPi * i / kTableSteps;
      cosine[i] = static_cast<float>(std::cos(angle));
      sine[i] = static_cast<float>(std::sin(angle));
    }
    cosine[kTableSteps + 1] = 0.0f;
    sine[kTableSteps + 1] = 0.0f;
  }
};

const TrigTables& Tables() {
  static const TrigTables tables;
  return tables;
}

int TableIndex(float angle) {
  constexpr float kTwoPiF = 6.2831855f;
  if (angle < 0.0f || angle > kTwoPiF) angle = angle - std::floor(angle * 0.15915494f) * kTwoPiF;
  const float index = angle * 100.0f + 0.5f;
  if (!(index >= 1.0f)) return 0;  // NaN too
  if (index >= static_cast<float>(kTableSteps)) return kTableSteps;
  return static_cast<int>(index);
}

// trunc toward zero, held inside the int range (NaN gives 0).
int32_t TruncToInt(float v) {
  constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
  if (v != v) return 0;
  if (v <= -kLimit) return -static_cast<int32_t>(kLimit);
  if (v >= kLimit) return static_cast<int32_t>(kLimit);
  return static_cast<int32_t>(v);
}

}  // namespace

float LookupCos(float angle) { return Tables().cosine[TableIndex(angle)]; }
float LookupSin(float angle) { return Tables().sine[TableIndex(angle)]; }

bool FillShapeMask(CImageBuffer* mask, float cx, float cy, float A, float B, float angle, float f, bool field,
                   bool secondField) {
  if (!mask || !mask->data) return false;
  if (!(mask->format == Gray8 && mask->bytesPerPixel == 1) && !(mask->format == Gray32f && mask->bytesPerPixel == 4)) {
    return false;
  }
  if (!FillImage(*mask, 0)) return false;
  const int step = field ? 2 : 1;
  const int32_t width = mask->width;
  const int32_t height = mask->height * step;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  SpotPlacement placement;
  placement.centerX = TruncToInt(cx * w);
  placement.centerY = TruncToInt(cy * h);
  const int32_t a = TruncToInt(w * A);
  const int32_t b = TruncToInt(h * B);
  placement.cosAngle = LookupCos(angle);
  placement.sinAngle = LookupSin(angle);
  if (a == 0 && b == 0) return true;  // no spot: the mask stays 0
  placement.frameHeight = height;
  placement.rowStep = step;
  placement.firstRow = field && secondField ? 1 : 0;
  return FillSpotMaskRows(*mask, MakeSpotShape(a, b, f), placement);
}

bool BuildSpotlightMask(CImageBuffer* mask, float cx, float cy, float ax, float ay, float s, float f, bool field,
                        bool secondField) {
  if (!mask || !mask->data) return false;
  const float dx = cx - ax;
  const float dy = cy - ay;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float frameHeight = static_cast<float>(mask->height * (field ? 2 : 1));
  const float width = static_cast<float>(mask->width);
  // The angle whose tangent is dx / dy, turned by a quarter.
  const float angle = std::atan2(dx, dy) + 1.5707964f;
  const float A = s + d * d;
  const float B = width * s / frameHeight;
  return FillShapeMask(mask, cx, cy, A, B, angle, f, field, secondField);
}
