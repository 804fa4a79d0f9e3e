#include "VideoEffectBase.h"

#include <cstdlib>
#include <cstring>

#include "library/image/ImageOps.h"

namespace {

// Copies at most `capacity - 1` characters and always ends with a NUL.
void CopyText(char* out, size_t capacity, const char* text) {
  size_t n = std::strlen(text);
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

HRESULT CVideoEffectBase::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IVideoEffect) {
    *out = static_cast<IVideoEffect*>(this);
  } else if (iid == IID_IParamToolTip) {
    *out = static_cast<IParamToolTip*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t CVideoEffectBase::AddRef() { return static_cast<uint32_t>(platform::InterlockedIncrement(refCount_)); }

uint32_t CVideoEffectBase::Release() {
  int32_t count = platform::InterlockedDecrement(refCount_);
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

const char* CVideoEffectBase::GetName() { return Tables().name; }

uint32_t CVideoEffectBase::GetFlags() { return Tables().flags; }

bool CVideoEffectBase::GetParamInfo(int index, ParamInfo* info) {
  const EffectTables& t = Tables();
  if (!info) return false;
  if (t.clearsParamInfo) std::memset(info, 0, sizeof(*info));
  if (index < 0 || static_cast<size_t>(index) >= t.params.size()) return false;
  const ParamRow& row = t.params[static_cast<size_t>(index)];

  info->defaultValue.type = row.type;
  switch (row.type) {
    case ParamTypeSlider:
      info->defaultValue.value = row.value;
      info->minimum = row.minimum;
      info->maximum = row.maximum;
      if (row.writesSliderFlag) info->sliderFlag = row.sliderFlag;
      break;
    case ParamTypePoint:
      info->defaultValue.value = row.value;
      info->defaultValue.value2 = row.value2;
      break;
    case ParamTypePopup:
      info->defaultValue.value = row.value;
      info->itemCount = static_cast<int32_t>(row.items.size());
      for (size_t i = 0; i < row.items.size(); ++i) CopyText(info->items[i], sizeof(info->items[i]), row.items[i]);
      break;
    case ParamTypeColor:
      info->defaultValue.value = row.value;
      break;
    case ParamTypeCheckbox: {
      // One byte, as the declarations have always written it.
      uint8_t on = static_cast<uint8_t>(row.value);
      std::memcpy(&info->defaultValue.value, &on, 1);
      break;
    }
    case ParamTypeGroup:
      info->groupEnd = row.groupEnd;
      break;
  }
  CopyText(info->name, sizeof(info->name), row.name);
  info->x = row.layout.x;
  info->y = row.layout.y;
  info->width = row.layout.width;
  info->height = row.layout.height;
  info->defined = 1;
  return true;
}

const char* CVideoEffectBase::GetPresetName(int preset) {
  const EffectTables& t = Tables();
  if (static_cast<unsigned>(preset) >= t.presetNames.size()) return nullptr;
  return t.presetNames[static_cast<unsigned>(preset)];
}

bool CVideoEffectBase::GetPresetValue(int preset, int param, PresetValue* out) {
  const EffectTables& t = Tables();
  if (!out) return false;
  if (static_cast<unsigned>(preset) >= t.presetNames.size() || static_cast<unsigned>(param) >= t.params.size()) {
    return false;
  }
  *out = t.presetValues[static_cast<size_t>(preset) * t.params.size() + static_cast<unsigned>(param)];
  return true;
}

const char* CVideoEffectBase::GetToolTip(int param) {
  const EffectTables& t = Tables();
  if (static_cast<unsigned>(param) >= t.toolTips.size()) return nullptr;
  return t.toolTips[static_cast<unsigned>(param)];
}

ParamValue CVideoEffectBase::ReadParam(IVideoHost* host, int index) const {
  ParamValue value{};
  host->GetValue(index, &value, Tables().params[static_cast<size_t>(index)].type);
  return value;
}

float CVideoEffectBase::ReadSlider(IVideoHost* host, int index) const { return SliderOf(ReadParam(host, index)); }

// ---------------------------------------------------------------------------

bool IsUsableFrame(const FrameRecord* record) {
  if (!record || !record->data) return false;
  if (record->width < 1 || record->height < 1 || record->bytesPerPixel < 1) return false;
  const int expected = BytesPerPixelOf(record->format);
  if (expected != 0 && record->bytesPerPixel != expected) return false;
  const int64_t rowBytes = static_cast<int64_t>(record->width) * record->bytesPerPixel;
  return std::llabs(static_cast<int64_t>(record->stride)) >= rowBytes;
}

bool RenderViews::Attach(const FrameRecord* source, const FrameRecord* destination) {
  if (!IsUsableFrame(source) || !IsUsableFrame(destination)) return false;
  if (source->format != destination->format || source->bytesPerPixel != destination->bytesPerPixel) return false;
  if (!src.AttachFrame(source) || !dst.AttachFrame(destination)) return false;
  return dstArea.Attach(dst.data, dst.stride, Width(), Height(), dst.bytesPerPixel, dst.format, dst.bottomUp);
}

bool CarrySourceAlpha(const CImageBuffer& src, CImageBuffer& dst) {
  const int channel = AlphaChannelOf(src.format);
  return CopyChannel(src, dst, channel, channel);
}

bool IsFieldRender(const RenderTiming& timing) {
  return (timing.flags & RenderTimingFieldOrder) != 0 && timing.fieldOrder < 3;
}
