#include "Sharpen.h"

#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    SliderRow(0, "Strength", 0.0f, 100.0f, 0.285f, 1, {0, 0, 198, 30}),
};

constexpr const char* kToolTips[] = {
    "Sets how strongly to sharpen the image",
};

constexpr const char* kPresetNames[] = {"Gentle", "Harsh", "Reset to None", "Subtle"};

constexpr PresetValue kPresetValues[] = {
    SliderValue(0.37f),
    SliderValue(1.0f),
    SliderValue(0.0f),
    SliderValue(0.085f),
};

constexpr EffectTables kTables = {"Sharpen", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames, kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kStrength };

}  // namespace

const EffectTables& CSharpen::Tables() const { return kTables; }

IVideoEffect* CreateSharpenEffect() { return NewEffect<CSharpen>(); }

bool CSharpen::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                       const RenderTiming*) {
  RenderViews views;
  if (!host || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const float s = ReadSlider(host, kStrength) * 0.9f;

  if (!IsFourChannel8(views.src.format) && !IsFourChannelFloat(views.src.format)) {
    CopyImage(views.src, views.dst);
    return false;
  }
  // The destination is left alone when the convolution cannot be done
  // whole, so a false result never comes with a half-written frame. The
  // copy and the convolution carry the source alpha themselves.
  return SharpenImage(views.src, views.dst, s, &allocator, true) != SharpenResult::Failed;
}

SharpenResult SharpenImage(const CImageBuffer& src, CImageBuffer& dst, float s, MemoryAllocator* allocator,
                           bool keepSourceAlpha) {
  if (!src.data || !dst.data) return SharpenResult::Failed;
  if (!(s > 0.0f)) {
    return CopyImage(src, dst) ? SharpenResult::Copied : SharpenResult::Failed;
  }
  const float d = (1.0f - s) * 1.9f + 0.1f;
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;

  // The source inside a one-pixel frame of its own edge pixels, filtered:
  // the convolution reads the frame from the source's edges itself rather
  // than from a framed copy, with three work rows as its work image.
  const float e = -1.0f / (8.0f * d);
  const float centre = 1.0f - 8.0f * e;
  const float kernel[9] = {e, e, e, e, centre, e, e, e, e};
  if (!Filter3x3Replicate(src, dst, kernel, keepSourceAlpha, allocator)) return SharpenResult::Failed;

  if (IsFourChannelFloat(src.format)) {
    CImageBuffer area;
    area.Attach(dst.data, dst.stride, w, h, dst.bytesPerPixel, dst.format, dst.bottomUp);
    ClampFloatColors(area);
  }
  return SharpenResult::Sharpened;
}

void ClampFloatColors(CImageBuffer& image) {
  if (!image.data || !IsFourChannelFloat(image.format)) return;
  const int first = IsAlphaFirst(image.format) ? 1 : 0;
  for (int y = 0; y < image.height; ++y) {
    float* p = reinterpret_cast<float*>(image.data + static_cast<ptrdiff_t>(y) * image.stride);
    for (int x = 0; x < image.width; ++x, p += 4) {
      for (int c = first; c < first + 3; ++c) {
        // NaN fails both tests and stays.
        if (p[c] > 1.0f) p[c] = 1.0f;
        if (p[c] < 0.0f) p[c] = 0.0f;
      }
    }
  }
}
