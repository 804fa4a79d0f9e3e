// Shared pieces of the end-to-end tests: the pack's twenty modules, the
// library loaded for reference renders, a host object for the library's own
// Process, parameter values to set through the custom-UI module, and the
// reference render of one frame or field.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "host/EffectCatalog.h"
#include "host/PluginSession.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/RenderFakes.h"
#include "plugin/YuvConvert.h"

namespace e2e {

using plugintest::BinDir;

// The effects that register as keyers; every other one is a filter.
inline bool IsKeyer(int id) { return id == 102 || id == 116 || id == 119 || id == 120; }

inline std::string ModulePathOf(const host::EffectRow& row) {
  return BinDir() + "/" + row.module + platform::kModuleSuffix;
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The library beside the tests, for the declarations and reference renders.
class Library {
 public:
  Library() { ok_ = lib_.Open(BinDir(), &error_); }
  bool Ok() const { return ok_ && lib_.Library(); }
  const std::string& Error() const { return error_; }
  IEffectLibrary* Get() const { return lib_.Library(); }
  bool Built(int id) const {
    IVideoEffect* e = Get()->CreateEffect(id);
    if (e) e->Release();
    return e != nullptr;
  }
  std::vector<ParamInfo> Params(int id) const { return lib_.Params(id); }

 private:
  host::EffectsLibrary lib_;
  std::string error_;
  bool ok_ = false;
};

// What an effect sees as its host in a reference render: fixed values.
class ValueHost final : public IVideoHost {
 public:
  explicit ValueHost(std::vector<ParamValue> values) : values_(std::move(values)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown || iid == IID_IVideoHost ? static_cast<IVideoHost*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 0; }
  bool GetValue(int param, ParamValue* out, int) override {
    if (param < 0 || static_cast<size_t>(param) >= values_.size() || !out) return false;
    *out = values_[static_cast<size_t>(param)];
    return true;
  }
  bool SetValue(int, const ParamValue*, bool) override { return true; }
  uint8_t* GetFrame(const RenderTiming*, FrameRecord*) override { return nullptr; }
  bool ReleaseFrame(uint8_t*, FrameRecord*) override { return false; }
  void Command(HostCommand*) override {}
  HostInfo* GetHostInfo(HostInfo* out) override {
    if (out) *out = HostInfo{"Halvard Vantor", u"Lumacore.chm", 0, 0};
    return out;
  }

 private:
  std::vector<ParamValue> values_;
};

// Two values of a declaration's type, neither the default where the type
// allows: one for the whole clip and one for a key at the middle.
inline void ValuesFor(const ParamInfo& info, int index, ParamValue* a, ParamValue* b) {
  const ParamValue d = info.defaultValue;
  *a = d;
  *b = d;
  switch (d.type) {
    case ParamTypeSlider:
      *a = plugintest::Slider(0.2f + 0.05f * static_cast<float>(index % 8));
      *b = plugintest::Slider(0.9f - 0.05f * static_cast<float>(index % 8));
      break;
    case ParamTypePoint:
      *a = plugintest::Point(0.3f, 0.4f);
      *b = plugintest::Point(0.7f, 0.6f);
      break;
    case ParamTypeColor:
      *a = plugintest::Color(0x00406080);
      *b = plugintest::Color(0x00C0A020);
      break;
    case ParamTypePopup:
      if (info.itemCount > 1) {
        a->value = (d.value + 1) % static_cast<uint32_t>(info.itemCount);
        b->value = static_cast<uint32_t>(info.itemCount - 1);
      }
      break;
    case ParamTypeCheckbox:
      a->value = (d.value & 0xFF) ? 0 : 1;
      b->value = a->value;
      break;
    default:
      break;  // groups hold no value
  }
}

// The render timing the plug-in builds for a frame of a clip.
inline RenderTiming TimingOf(int32_t clipLength, int32_t frameIndex, double rate, int fieldMode, int fieldIndex) {
  RenderTiming t{};
  t.size = sizeof(RenderTiming);
  t.flags = 0x3F;
  t.position = static_cast<double>(frameIndex) / clipLength;
  t.time = frameIndex / rate;
  t.duration = clipLength / rate;
  t.frameRate = rate;
  t.scale = 1.0;
  t.frameNumber = frameIndex;
  t.fieldOrder = static_cast<int16_t>(fieldMode == 1 ? 3 : (fieldIndex & 1) + 1);
  return t;
}

// A picture held by the test: width x height BGRA rows.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;

  Picture() = default;
  Picture(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w) * (h + 1) * 4, 0) {}
  // The whole picture, or one of two interleaved fields.
  FrameRecord View(int fieldIndex, int fieldMode) {
    FrameRecord r{bytes.data(), width, height, width * 4, 4, 0, 0, Bgra8, 0};
    SelectFieldView(&r, fieldIndex, fieldMode);
    return r;
  }
};

inline Picture PictureOf(host::HostFrame* frame) {
  Picture p(frame->Desc().width, frame->Desc().height);
  std::vector<uint8_t> bgra = plugintest::ToBgra(frame);
  std::memcpy(p.bytes.data(), bgra.data(), bgra.size());
  return p;
}

// What one render call of the plug-in should give, made with the library's
// own objects: the source (and a keyer's background) converted with the
// plug-in's conversion, scaled for a preview by the frame processor, the
// effect's Process with the given values, the keyer's alpha scaled and laid
// over the background, scaled back and converted into `expected`.
struct ReferenceRender {
  IEffectLibrary* library = nullptr;
  int effectId = 0;
  std::vector<ParamValue> values;
  int divisor = 1;
  bool scaled = false;
  bool keyer = false;
  int32_t opacity = 4096;
  int32_t clipLength = 8;
  int32_t frameIndex = 2;
  double rate = 30.0;

  bool Run(host::HostFrame* source, host::HostFrame* background, int fieldIndex, int fieldMode,
           host::HostFrame* expected) const {
    Picture src = PictureOf(source);
    Picture back = background ? PictureOf(background) : Picture();
    Picture dst(src.width, src.height);
    IFrameProcessor* fp = library->CreateFrameProcessor();
    if (!fp) return false;
    FrameRecord fullSrc = src.View(fieldIndex, fieldMode);
    FrameRecord fullDst = dst.View(fieldIndex, fieldMode);
    FrameRecord fullBack = keyer ? back.View(fieldIndex, fieldMode) : FrameRecord{};
    Picture smallSrc, smallDst, smallBack;
    FrameRecord s = fullSrc, d = fullDst, b = fullBack;
    bool ok = true;
    if (scaled) {
      const int32_t sw = std::max(src.width / divisor, 1);
      const int32_t sh = std::max(src.height / divisor, 1);
      smallSrc = Picture(sw, sh);
      smallDst = Picture(sw, sh);
      s = smallSrc.View(fieldIndex, fieldMode);
      d = smallDst.View(fieldIndex, fieldMode);
      ok = ok && fp->Resize(&fullSrc, &s, 1);
      if (keyer) {
        smallBack = Picture(sw, sh);
        b = smallBack.View(fieldIndex, fieldMode);
        ok = ok && fp->Resize(&fullBack, &b, 1);
      }
    }
    IVideoEffect* effect = library->CreateEffect(effectId);
    if (!effect) ok = false;
    if (ok) {
      ValueHost host(values);
      RenderTiming timing = TimingOf(clipLength, frameIndex, rate, fieldMode, fieldIndex);
      FrameRecord sv = s, dv = d;
      sv.bottomUp = 1;
      dv.bottomUp = 1;
      effect->Process(&host, &sv, nullptr, &dv, &timing);
      if (keyer) {
        const int factor = std::clamp((opacity * 255 + 8) >> 12, 0, 255);
        for (int32_t y = 0; y < d.height; ++y) {
          uint8_t* row = d.data + static_cast<ptrdiff_t>(y) * d.stride;
          for (int32_t x = 0; x < d.width; ++x) row[4 * x + 3] = static_cast<uint8_t>(row[4 * x + 3] * factor / 255);
        }
        ok = fp->AlphaComposite(&d, &d, &b, false);
      }
    }
    if (effect) effect->Release();
    if (ok && scaled) ok = fp->Resize(&d, &fullDst, 1);
    fp->Release();
    if (!ok) return false;
    FrameRecord out = GetHostFrameRecord(expected);
    FrameRecord alpha = GetHostAlphaRecord(expected);
    SelectFieldView(&out, fieldIndex, fieldMode);
    SelectFieldView(&alpha, fieldIndex, fieldMode);
    return alpha.data ? ConvertRgbaToYuv422Alpha(&fullDst, &out, &alpha) : ConvertRgbaToYuv422(&fullDst, &out);
  }
};

}  // namespace e2e
