// What every effect shares: its declarations as data tables, the interface
// plumbing derived from them, and the checks and views of one render.
//
// Adding an effect: its tables and Process in one source pair, and one
// LUMA_EFFECT row in library/core/EffectIds.def naming its factory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>

#include "library/core/LumaInterfaces.h"
#include "library/image/ImageBuffer.h"
#include "library/image/PixelFacts.h"
#include "platform/Sync.h"

// ---------------------------------------------------------------------------
// Flag words
// ---------------------------------------------------------------------------

// Bits 0x40..0x200 are set on every effect; only the custom-UI module reads
// them.
inline constexpr uint32_t kEffectFlagsAlwaysSet = 0x3C0;

constexpr uint32_t GetStandardEffectFlags() { return kEffectFlagsAlwaysSet | EffectFlagCustomUi; }  // 0x3C1
constexpr uint32_t GetKeyerEffectFlags() {  // 0x3C5
  return kEffectFlagsAlwaysSet | EffectFlagCustomUi | EffectFlagKeyer;
}
constexpr uint32_t GetMultiFrameEffectFlags() {  // 0x3E1
  return kEffectFlagsAlwaysSet | EffectFlagCustomUi | EffectFlagMultiFrame;
}

// ---------------------------------------------------------------------------
// Declaration tables
// ---------------------------------------------------------------------------

struct ParamLayout {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

inline constexpr int kMaxPopupItems = 10;
inline constexpr size_t kMaxParamNameLength = sizeof(ParamInfo::name) - 1;
inline constexpr size_t kMaxPopupItemLength = sizeof(ParamInfo::items[0]) - 1;

// One parameter's declaration. Build rows with the helpers below.
struct ParamRow {
  int index;
  ParamType type;
  const char* name;
  uint32_t value;   // default: float bits, item index, COLORREF or check byte
  uint32_t value2;  // default y of a point
  float minimum;    // slider range shown at 0 and 1
  float maximum;
  bool writesSliderFlag;
  int32_t sliderFlag;
  std::span<const char* const> items;  // pop-up texts
  uint8_t groupEnd;                    // group entry: 0 opens, 1 closes
  ParamLayout layout;
};

constexpr ParamRow SliderRow(int index, const char* name, float minimum, float maximum, float defaultValue,
                             int32_t sliderFlag, ParamLayout layout) {
  return {index, ParamTypeSlider, name, std::bit_cast<uint32_t>(defaultValue), 0, minimum, maximum, true,
          sliderFlag, {}, 0, layout};
}
// A slider whose declaration leaves sliderFlag as the caller had it.
constexpr ParamRow SliderRowNoFlag(int index, const char* name, float minimum, float maximum, float defaultValue,
                                   ParamLayout layout) {
  return {index, ParamTypeSlider, name, std::bit_cast<uint32_t>(defaultValue), 0, minimum, maximum, false, 0, {}, 0,
          layout};
}
constexpr ParamRow ColorRow(int index, const char* name, COLORREF defaultValue, ParamLayout layout) {
  return {index, ParamTypeColor, name, defaultValue, 0, 0.0f, 0.0f, false, 0, {}, 0, layout};
}
constexpr ParamRow PopupRow(int index, const char* name, uint32_t defaultItem, std::span<const char* const> items,
                            ParamLayout layout) {
  return {index, ParamTypePopup, name, defaultItem, 0, 0.0f, 0.0f, false, 0, items, 0, layout};
}
constexpr ParamRow CheckboxRow(int index, const char* name, bool defaultValue, ParamLayout layout) {
  return {index, ParamTypeCheckbox, name, defaultValue ? 1u : 0u, 0, 0.0f, 0.0f, false, 0, {}, 0, layout};
}
constexpr ParamRow PointRow(int index, const char* name, float x, float y, ParamLayout layout) {
  return {index, ParamTypePoint, name, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), 0.0f, 0.0f, false, 0,
          {}, 0, layout};
}
constexpr ParamRow GroupRow(int index, const char* name, bool closes, ParamLayout layout) {
  return {index, ParamTypeGroup, name, 0, 0, 0.0f, 0.0f, false, 0, {}, static_cast<uint8_t>(closes ? 1 : 0), layout};
}

// Stored values of the built-in presets.
constexpr PresetValue SliderValue(float v) { return {std::bit_cast<uint32_t>(v), 0}; }
constexpr PresetValue ColorValue(COLORREF v) { return {v, 0}; }
constexpr PresetValue ItemValue(uint32_t item) { return {item, 0}; }
constexpr PresetValue CheckValue(bool on) { return {on ? 1u : 0u, 0}; }
constexpr PresetValue PointValue(float x, float y) { return {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)}; }
inline constexpr PresetValue kGroupFiller = {0, 0};

// Everything an effect declares. Tooltips: one entry per parameter (may be
// null). Preset values: preset-major, presetNames.size() x params.size().
struct EffectTables {
  const char* name;
  uint32_t flags;  // one of the three words above
  std::span<const ParamRow> params;
  std::span<const char* const> toolTips;
  std::span<const char* const> presetNames;
  std::span<const PresetValue> presetValues;
  bool clearsParamInfo = false;  // GetParamInfo zeroes the whole record first
};

namespace effect_tables_detail {
constexpr size_t Length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}
}  // namespace effect_tables_detail

// For a static_assert beside each effect's tables.
constexpr bool TablesAgree(const EffectTables& t) {
  using effect_tables_detail::Length;
  if (!t.name) return false;
  if (t.toolTips.size() != t.params.size()) return false;
  if (t.presetValues.size() != t.presetNames.size() * t.params.size()) return false;
  for (size_t i = 0; i < t.params.size(); ++i) {
    const ParamRow& row = t.params[i];
    if (row.index != static_cast<int>(i) || !row.name || Length(row.name) > kMaxParamNameLength) return false;
    if (row.items.size() > static_cast<size_t>(kMaxPopupItems)) return false;
    if (row.type == ParamTypePopup && row.value >= row.items.size()) return false;
    for (const char* item : row.items) {
      if (!item || Length(item) > kMaxPopupItemLength) return false;
    }
  }
  for (const char* preset : t.presetNames) {
    if (!preset) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Effect object
// ---------------------------------------------------------------------------

// IVideoEffect first, IParamToolTip second, then the count. Everything but
// Process comes from the tables.
class CVideoEffectBase : public IVideoEffect, public IParamToolTip {
 public:
  CVideoEffectBase() = default;
  CVideoEffectBase(const CVideoEffectBase&) = delete;
  CVideoEffectBase& operator=(const CVideoEffectBase&) = delete;

  // IUnknown, shared by both interface pointers.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IVideoEffect
  const char* GetName() override;
  uint32_t GetFlags() override;
  bool GetParamInfo(int index, ParamInfo* info) override;
  const char* GetPresetName(int preset) override;
  bool GetPresetValue(int preset, int param, PresetValue* out) override;

  // IParamToolTip
  const char* GetToolTip(int param) override;

  virtual const EffectTables& Tables() const = 0;

 protected:
  virtual ~CVideoEffectBase() = default;

  // One GetValue with the parameter's declared type. The host's result is
  // not tested (it answers every declared index); an unanswered read gives 0.
  ParamValue ReadParam(IVideoHost* host, int index) const;
  float ReadSlider(IVideoHost* host, int index) const;

 private:
  platform::RefCount refCount_{1};
};

// A new effect with count 1, or null when memory runs out.
template <class Effect>
IVideoEffect* NewEffect() {
  Effect* effect = new (std::nothrow) Effect();
  return effect ? static_cast<IVideoEffect*>(effect) : nullptr;
}

// ---------------------------------------------------------------------------
// The frame of one render
// ---------------------------------------------------------------------------

// The pixel facts (formats, channel roles and orders, clamps) come from
// PixelFacts.h.

// A four-channel format as types: its channel order and its sample type.
template <class ChannelOrder, class SampleType>
struct FourChannelLayout {
  using Order = ChannelOrder;
  using Sample = SampleType;
  static constexpr bool isFloat = std::is_same_v<SampleType, float>;
};

// Runs body(layout) with the layout of one of the four four-channel formats;
// false, and body not run, for any other format. A kernel written once as a
// template then serves all four:
//   WithFourChannelLayout(views.src.format, [&](auto layout) {
//     using L = decltype(layout);
//     if constexpr (L::isFloat) Kernel32f<typename L::Order>(...); else Kernel8<typename L::Order>(...);
//   });
template <class Body>
bool WithFourChannelLayout(int format, Body&& body) {
  switch (format) {
    case Bgra8:
      body(FourChannelLayout<BgraOrder, uint8_t>{});
      return true;
    case Argb8:
      body(FourChannelLayout<ArgbOrder, uint8_t>{});
      return true;
    case Bgra32f:
      body(FourChannelLayout<BgraOrder, float>{});
      return true;
    case Argb32f:
      body(FourChannelLayout<ArgbOrder, float>{});
      return true;
    default:
      return false;
  }
}

// Data, a size of at least one pixel, a bytes-per-pixel that fits the
// format, and rows that do not overlap.
bool IsUsableFrame(const FrameRecord* record);

// The two views of a render. Attach refuses (and attaches nothing) unless
// both records are usable and the destination has the source's layout: the
// kernels write the destination in the source's layout.
struct RenderViews {
  bool Attach(const FrameRecord* source, const FrameRecord* destination);

  // The common area; effect kernels that take the two views loop over it.
  ImageArea Area() const { return CommonArea(src, dst); }
  int Width() const { return Area().width; }
  int Height() const { return Area().height; }

  CImageBuffer src;
  CImageBuffer dst;
  // The destination cut to the common area, for passes that work on the
  // destination alone.
  CImageBuffer dstArea;
};

// The source's alpha into the destination's alpha channel.
bool CarrySourceAlpha(const CImageBuffer& src, CImageBuffer& dst);

// A render is a field when the field order is valid and names one field.
bool IsFieldRender(const RenderTiming& timing);

inline float SliderOf(const ParamValue& v) { return std::bit_cast<float>(v.value); }
inline bool CheckboxOf(const ParamValue& v) { return (v.value & 0xFF) != 0; }
