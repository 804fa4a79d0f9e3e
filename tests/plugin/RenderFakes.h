// Small host services and a render-test library for the plug-in object and
// render path tests: a registrar, render contexts and a frame copier that
// record what they were asked, and a library whose effect writes a known
// pattern while the real library lends its frame processor.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "host/Counted.h"
#include "host/HostFrame.h"
#include "host/PlugInServices.h"
#include "host/StandInHost.h"
#include "plugin/HostInterfaces.h"
#include "plugin/PluginBuild.h"
#include "plugin/YuvConvert.h"

namespace plugintest {

// A stand-in host with the services a plug-in registers and renders with.
struct ServedHost {
  ServedHost() : contexts(std::make_shared<host::RenderContextLog>()) {
    editor.OfferObject(IID_IHvpRegistrar, &registrar);
    editor.OfferObject(IID_IHvpFrameCopier, &copier);
    std::shared_ptr<host::RenderContextLog> log = contexts;
    editor.OfferService(IID_IHvpRenderContext, [log](IHvpPlugInRenderer* r, HostContext c, void** out) {
      *out = host::HostRenderContext::Create(log, r, c);
      return *out ? S_OK : E_OUTOFMEMORY;
    });
  }
  ~ServedHost() { registrar.Clear(); }

  host::StandInHost editor;
  host::HostRegistrar registrar;
  host::HostFrameCopier copier;
  std::shared_ptr<host::RenderContextLog> contexts;
};

// A host in front of the stand-in host whose blobs or frames can be refused.
class FlakyHost final : public host::Counted<IHvpHost> {
 public:
  class RefusingBlob final : public host::Counted<IHvpBlob> {
   public:
    RefusingBlob() : Counted(nullptr, true, 1) {}
    void* Allocate(uint32_t) override { return nullptr; }
    HRESULT BlobSlot4() override { return E_NOTIMPL; }
    uint32_t GetSize() override { return 0; }
    const void* GetData() override { return nullptr; }
  };

  explicit FlakyHost(host::StandInHost* inner) : Counted(nullptr, false, 1), inner_(inner) {}
  HRESULT GetService(IHvpPlugInRenderer* r, HostContext c, REFIID iid, void** out) override {
    return inner_->GetService(r, c, iid, out);
  }
  HRESULT HostSlot4() override { return E_NOTIMPL; }
  HRESULT CreateBlob(IHvpBlob** out) override {
    ++blobsMade;
    if (nullBlob) {
      *out = nullptr;
      return S_OK;
    }
    *out = new RefusingBlob();
    return S_OK;
  }
  HRESULT HostSlot6() override { return E_NOTIMPL; }
  HRESULT HostSlot7() override { return E_NOTIMPL; }
  HRESULT CreateFrame(IHvpFormat* f, uint32_t flags, IHvpVideoFrame** out) override {
    ++framesAsked;
    if (framesAsked > framesAllowed) {
      *out = nullptr;
      return E_OUTOFMEMORY;
    }
    return inner_->CreateFrame(f, flags, out);
  }

  bool nullBlob = false;
  int blobsMade = 0;
  int framesAsked = 0;
  int framesAllowed = 1 << 30;

 private:
  host::StandInHost* inner_;
};

// The real library module, for its frame processor.
class RealLibrary {
 public:
  RealLibrary() : module_(platform::LoadModule(BinDir() + "/Lumacore" + platform::kModuleSuffix)) {
    if (!module_) return;
    auto get = reinterpret_cast<IEffectLibrary* (*)()>(platform::GetSymbol(module_, "GetEffectsLibrary"));
    if (get) library_ = get();
  }
  ~RealLibrary() {
    if (library_) library_->Release();
    if (module_) platform::FreeModule(module_);
  }
  RealLibrary(const RealLibrary&) = delete;
  RealLibrary& operator=(const RealLibrary&) = delete;
  IEffectLibrary* Get() const { return library_; }

 private:
  HMODULE module_;
  IEffectLibrary* library_ = nullptr;
};

// What the pattern effect saw in one Process call.
struct SeenProcess {
  FrameRecord source{};
  FrameRecord second{};
  bool hadSecond = false;
  FrameRecord destination{};
  RenderTiming timing{};
  std::vector<ParamValue> values;
};

// Writes 255 - B, G, R / 2 and a fixed alpha of every source pixel.
inline void PatternPixel(const uint8_t* in, uint8_t alpha, uint8_t* out) {
  out[0] = static_cast<uint8_t>(255 - in[0]);
  out[1] = in[1];
  out[2] = static_cast<uint8_t>(in[2] / 2);
  out[3] = alpha;
}

class PatternEffect final : public IVideoEffect {
 public:
  PatternEffect(uint32_t flags, uint8_t alpha, std::vector<ParamValue> defaults, std::vector<SeenProcess>* seen,
                std::mutex* lock)
      : flags_(flags), alpha_(alpha), defaults_(std::move(defaults)), seen_(seen), lock_(lock) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IVideoEffect ? static_cast<IVideoEffect*>(this) : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++count_); }
  uint32_t Release() override {
    int left = --count_;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
  }
  const char* GetName() override { return "Pattern"; }
  uint32_t GetFlags() override { return flags_; }
  bool GetParamInfo(int index, ParamInfo* info) override {
    if (index < 0 || static_cast<size_t>(index) >= defaults_.size() || !info) return false;
    *info = ParamInfo{};
    info->defaultValue = defaults_[static_cast<size_t>(index)];
    return true;
  }
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override {
    SeenProcess s;
    s.source = *source;
    s.hadSecond = second != nullptr;
    if (second) s.second = *second;
    s.destination = *destination;
    s.timing = *timing;
    for (size_t i = 0; i < defaults_.size(); ++i) {
      ParamValue v{};
      host->GetValue(static_cast<int>(i), &v, defaults_[i].type);
      s.values.push_back(v);
    }
    for (int32_t y = 0; y < destination->height && y < source->height; ++y) {
      const uint8_t* in = source->data + static_cast<ptrdiff_t>(y) * source->stride;
      uint8_t* out = destination->data + static_cast<ptrdiff_t>(y) * destination->stride;
      for (int32_t x = 0; x < destination->width && x < source->width; ++x) {
        PatternPixel(in + 4 * x, alpha_, out + 4 * x);
      }
    }
    if (lock_) {
      std::lock_guard<std::mutex> hold(*lock_);
      seen_->push_back(s);
    } else {
      seen_->push_back(s);
    }
    return true;
  }
  const char* GetPresetName(int) override { return nullptr; }
  bool GetPresetValue(int, int, PresetValue*) override { return false; }

 private:
  std::atomic<int> count_{1};
  uint32_t flags_;
  uint8_t alpha_;
  std::vector<ParamValue> defaults_;
  std::vector<SeenProcess>* seen_;
  std::mutex* lock_;
};

// Answers kTestEffectId with the pattern effect; frame processors come from
// the real library.
class RenderLibrary final : public IEffectLibrary {
 public:
  explicit RenderLibrary(IEffectLibrary* real) : real_(real) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  const char* GetName() override { return "Render Test Library"; }
  IVideoEffect* CreateEffect(int effectId) override {
    if (effectId != kTestEffectId || !makeEffects) return nullptr;
    return new PatternEffect(flags, alpha, defaults, &seen, nullptr);
  }
  void ShowHelp(HWND, int) override {}
  ILibraryServices* GetLibraryServices() override { return nullptr; }
  IFrameProcessor* CreateFrameProcessor() override {
    return real_ && offerFrameProcessor ? real_->CreateFrameProcessor() : nullptr;
  }
  IPresetSaver* CreatePresetSaver() override { return nullptr; }

  uint32_t flags = 0x3C1;
  uint8_t alpha = 255;
  bool makeEffects = true;
  bool offerFrameProcessor = true;
  std::vector<ParamValue> defaults = TestEffectDefaults();
  std::vector<SeenProcess> seen;

 private:
  IEffectLibrary* real_;
};

// The build the plug-in object tests run as: the test effect under a name
// of its own.
inline const PluginBuild kTestBuild = {kTestEffectId,
                                       "Tint",
                                       u"Korvane Video Plug-In Tint Effect",
                                       u"Tint",
                                       u"Korvane Tint effect",
                                       false};

class BuildBinding {
 public:
  explicit BuildBinding(const PluginBuild* build) { SetPluginBuild(build); }
  ~BuildBinding() { SetPluginBuild(nullptr); }
};

// A 16-bit frame with a known picture: every pixel pair a different colour.
inline host::HostFrame* NewYuvFrame(int32_t width, int32_t height, bool alpha, uint32_t seed = 1,
                                    int32_t rateNumerator = 30, int32_t rateDenominator = 1) {
  host::FormatDesc desc;
  desc.width = width;
  desc.height = height;
  desc.alpha = alpha;
  desc.rateNumerator = rateNumerator;
  desc.rateDenominator = rateDenominator;
  host::HostFrame* frame = host::HostFrame::Create(desc);
  if (!frame) return nullptr;
  uint32_t s = seed * 2654435761u + 1;
  for (uint8_t& b : frame->Pixels()) {
    s = s * 1103515245u + 12345u;
    b = static_cast<uint8_t>(16 + (s >> 16) % 220);
  }
  for (uint16_t& a : frame->AlphaPlane()) {
    s = s * 1103515245u + 12345u;
    a = static_cast<uint16_t>((s >> 16) % 4097);
  }
  return frame;
}

inline host::HostFrame* NewUniformYuvFrame(int32_t width, int32_t height, bool alpha, uint8_t y, uint8_t cb,
                                           uint8_t cr, uint16_t a = 4096) {
  host::FormatDesc desc;
  desc.width = width;
  desc.height = height;
  desc.alpha = alpha;
  host::HostFrame* frame = host::HostFrame::Create(desc);
  if (!frame) return nullptr;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t x = 0; x + 1 < width + 1; x += 2) {
      uint8_t* p = frame->Row(row) + x * 2;
      p[0] = y;
      p[1] = cb;
      p[2] = y;
      p[3] = cr;
    }
  }
  for (uint16_t& v : frame->AlphaPlane()) v = a;
  return frame;
}

// The frame's pixels as 8-bit BGRA through the plug-in's own conversion.
inline std::vector<uint8_t> ToBgra(host::HostFrame* frame) {
  const int32_t w = frame->Desc().width;
  const int32_t h = frame->Desc().height;
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4, 0);
  FrameRecord out{bgra.data(), w, h, w * 4, 4, 0, 0, Bgra8, 0};
  FrameRecord in = GetHostFrameRecord(frame);
  FrameRecord alpha = GetHostAlphaRecord(frame);
  if (alpha.data) {
    ConvertYuv422AlphaToRgba(&in, &alpha, &out);
  } else {
    ConvertYuv422ToRgba(&in, &out);
  }
  return bgra;
}

// BGRA pixels (rows of width x 4 bytes) converted into an existing 16-bit
// frame, as much as both hold.
inline void ConvertInto(const std::vector<uint8_t>& bgra, int32_t width, int32_t height, host::HostFrame* frame) {
  FrameRecord in{const_cast<uint8_t*>(bgra.data()), width, height, width * 4, 4, 0, 0, Bgra8, 0};
  FrameRecord out = GetHostFrameRecord(frame);
  FrameRecord alpha = GetHostAlphaRecord(frame);
  if (alpha.data) {
    ConvertRgbaToYuv422Alpha(&in, &out, &alpha);
  } else {
    ConvertRgbaToYuv422(&in, &out);
  }
}

// A copy of a frame: same format, pixels and alpha.
inline host::HostFrame* CopyFrame(host::HostFrame* frame) {
  host::HostFrame* copy = host::HostFrame::Create(frame->Desc());
  if (!copy) return nullptr;
  copy->Pixels() = frame->Pixels();
  copy->AlphaPlane() = frame->AlphaPlane();
  return copy;
}

// The pattern effect's output for a whole picture.
inline std::vector<uint8_t> Patterned(std::vector<uint8_t> bgra, uint8_t alpha) {
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    uint8_t in[4] = {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
    PatternPixel(in, alpha, &bgra[i]);
  }
  return bgra;
}

}  // namespace plugintest
