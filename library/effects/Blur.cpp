#include "Blur.h"

#include "library/image/ImageOps.h"

namespace {

constexpr ParamRow kParams[] = {
    SliderRow(0, "Blur", 0.0f, 100.0f, 0.755f, 1, {0, 0, 198, 30}),
    SliderRow(1, "Mix", 0.0f, 100.0f, 1.0f, 1, {66, 0, 198, 30}),
};

constexpr const char* kToolTips[] = {
    "Controls width of blur",
    "Sets blend of blurred image and original",
};

constexpr const char* kPresetNames[] = {"Blurred Vision", "Dream", "Fog", "Reset to None", "Soften"};

// Blur, Mix.
constexpr PresetValue kPresetValues[] = {
    SliderValue(0.755f), SliderValue(1.0f),    //
    SliderValue(0.5f),   SliderValue(0.645f),  //
    SliderValue(1.0f),   SliderValue(0.82f),   //
    SliderValue(0.0f),   SliderValue(0.0f),    //
    SliderValue(0.44f),  SliderValue(0.335f),  //
};

constexpr EffectTables kTables = {"Soft Focus", GetStandardEffectFlags(), kParams, kToolTips, kPresetNames,
                                  kPresetValues};
static_assert(TablesAgree(kTables));

enum Param { kBlur, kMix };

}  // namespace

const EffectTables& CBlur::Tables() const { return kTables; }

IVideoEffect* CreateSoftFocusEffect() { return NewEffect<CBlur>(); }

bool CBlur::Process(IVideoHost* host, const FrameRecord* source, const FrameRecord*, FrameRecord* destination,
                    const RenderTiming* timing) {
  // The destination must share the source's layout: the blur refuses other
  // depths and the mix would pair mismatched channels.
  RenderViews views;
  if (!host || !timing || !views.Attach(source, destination)) return false;
  MemoryAllocator allocator(host);
  const float blur = ReadSlider(host, kBlur);
  const float mix = ReadSlider(host, kMix);

  // The radii follow the picture height; one field keeps the blur's shape
  // on the full frame by doubling the horizontal radius. Only the field
  // order is consulted, not its validity bit.
  double ry = static_cast<double>(source->height) * blur * 0.3;
  // The blur stops at 100 taps anyway; this keeps a NaN or infinite slider
  // from reaching its integer conversion.
  if (!(ry > 0.0)) ry = 0.0;
  if (ry > 1.0e6) ry = 1.0e6;
  const double rx = timing->fieldOrder == 3 ? ry : 2.0 * ry;

  if (!BlurImage(views.src, views.dst, static_cast<float>(rx), static_cast<float>(ry), &allocator)) return false;
  // At full mix the 8-bit weights are 0 and 255, which give the blur back
  // byte for byte, and the blur has carried the source alpha already.
  const int format = views.src.format;
  if (mix == 1.0f && (IsFourChannel8(format) || format == Gray8)) return true;
  if (!MixImages(views.src, views.dst, views.dst, 1.0f - mix, mix)) return false;
  if (IsFourChannel8(views.src.format) || IsFourChannelFloat(views.src.format)) {
    return CarrySourceAlpha(views.src, views.dst);
  }
  return true;
}
