#include "Smoother.h"

#include <cmath>

#include "library/image/BilateralOps.h"
#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    SliderRow(0, "Smoothing", 0.0f, 100.0f, 0.2f, 1, {0, 0, 198, 30}),
};

constexpr const char* kToolTips[] = {
    "Sets degree of image smoothing",
};

constexpr const char* kPresetNames[] = {"Blemish Be Gone!", "Painted", "Reset to None", "Subtle"};

constexpr PresetValue kPresetValues[] = {
    SliderValue(0.485f),
    SliderValue(1.0f),
    SliderValue(0.0f),
    SliderValue(0.2f),
};

constexpr EffectTables kTables = {"Touch Up",   GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kSmoothing };

}  // namespace

const EffectTables& CSmoother::Tables() const { return kTables; }

IVideoEffect* CreateTouchUpEffect() { return NewEffect<CSmoother>(); }

SmootherWindow SmootherWindowFor(int height, bool field) {
  const float t = static_cast<float>(height) * (field ? 2.0f : 1.0f) * 0.004166667f;
  const double e = t >= 1.0f ? 0.9 : 0.3;
  int kx = static_cast<int>(7.0 * std::pow(static_cast<double>(t), e));
  if (kx % 2 == 0) ++kx;
  int ky = kx;
  if (field) {
    ky = kx / 2;
    if (ky % 2 == 0) ++ky;
  }
  return {kx, ky};
}

bool SmoothImage(const CImageBuffer& src, CImageBuffer& dst, float valueStrength, float positionStrength, bool field,
                 MemoryAllocator* allocator) {
  const float a = 40.0f * valueStrength + 0.05f, b = 40.0f * positionStrength + 0.05f;
  const float valSquareSigma = a * a, posSquareSigma = b * b;
  if (!src.data || !dst.data || src.format != dst.format) return false;
  if (!IsFourChannel8(src.format) && !IsFourChannelFloat(src.format)) return false;
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  const SmootherWindow window = SmootherWindowFor(h, field);
  const int kx = window.kx;

  // The bordered plane, the source in 8 bits, the result and the plane
  // being filtered.
  CImageBuffer bordered, source8, result8, plane;
  if (!bordered.Allocate(w + 2 * kx, h + 2 * kx, 1, Gray8, false, allocator) ||
      !source8.Allocate(w, h, 4, Bgra8, false, allocator) || !result8.Allocate(w, h, 4, Bgra8, false, allocator) ||
      !plane.Allocate(w, h, 1, Gray8, false, allocator)) {
    return false;
  }
  if (!(src.format == Bgra8 ? CopyImage(src, source8) : ConvertPixelFormat(src, source8))) return false;
  BilateralFilterSpec spec;
  if (!spec.Init(window.kx, window.ky, valSquareSigma, posSquareSigma)) return false;

  for (int c = 0; c < 3; ++c) {
    // A channel that fails ends the render before any unset plane could
    // reach the destination.
    if (!CopyChannel(source8, plane, c, 0) || !CopyRegion(plane, bordered, 0, 0, w, h, kx, kx) ||
        !CopyReplicateBorder(bordered, bordered, kx, kx) || !FilterBilateral(bordered, kx, kx, plane, w, h, spec) ||
        !CopyChannel(plane, result8, 0, c)) {
      return false;
    }
  }
  // The result's alpha was never made; the source's follows in Process.
  return src.format == Bgra8 ? CopyImage(result8, dst) : ConvertPixelFormat(result8, dst);
}

bool CSmoother::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                        const RenderTiming* timing) {
  RenderViews views;
  if (!host || !timing || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const float s = ReadSlider(host, kSmoothing) * 0.7f;
  const bool field = IsFieldRender(*timing);
  // A render whose smoothing could not be done used to report success over
  // whatever the destination held; it now shows the source and fails.
  if (!SmoothImage(views.src, views.dst, s, s, field, &allocator)) {
    // Memory that ran out leaves the destination as it was.
    if (!allocator.outOfMemory) CopyImage(views.src, views.dst);
    return false;
  }
  return CarrySourceAlpha(views.src, views.dst);
}
