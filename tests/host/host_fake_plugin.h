// A plug-in built into the host tests: it registers through the registrar,
// makes instances, saves and restores settings in the stored layout and
// renders by simple rules, and it records every call the host makes. Its
// Startup and Shutdown are plain functions, so its state is one global that
// a test sets up with FakePlugInScope.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "host/Counted.h"
#include "host/HostFrame.h"
#include "host/SettingsBlob.h"
#include "plugin/HostInterfaces.h"
#include "platform/Ref.h"

namespace hostfake {

inline constexpr char16_t kLongName[] = u"Fake Video Plug-In Test Effect";
inline constexpr char16_t kShortName[] = u"Test Effect";

// How the fake renders.
enum class Drawing {
  InvertLuma,  // filters: destination luma = 255 - source luma in the field's rows; chroma copied
  Copier,      // the host's frame copier copies the rectangle, field index and mode 3
  Halves,      // mixers: the first half of the pairs from the first frame, the rest from the second
};

struct RenderCall {
  IHvpVideoFrame* first;   // filters: the source
  IHvpVideoFrame* second;  // filters: null
  IHvpVideoFrame* destination;
  RECT rect;
  int32_t opacity;  // filters: -1
  int32_t clipLength, frameIndex, fieldIndex, fieldCount;
  uint32_t modeWord;
  RenderContext* context;
  int32_t rateNumerator, rateDenominator;  // from the source frame's format
};

struct FakeState {
  // Set up by the test
  int32_t type = kPlugInTypeFilter;
  int startupResult = 1;
  bool registerInfo = true;
  Drawing drawing = Drawing::InvertLuma;
  HRESULT renderResult = S_OK;
  HRESULT beginResult = S_OK;
  // Recorded
  IHvpHost* host = nullptr;
  int startups = 0;
  int shutdowns = 0;
  int liveObjects = 0;          // the information object and instances
  int liveObjectsAtShutdown = -1;
  std::vector<HostContext> createdWith;
  std::vector<std::vector<uint8_t>> restored;  // one per instance; empty without a blob
  std::vector<bool> restoredGiven;
  std::vector<std::pair<int32_t, int32_t>> begins;
  std::vector<RenderCall> renders;
  int endRenders = 0;
};

inline FakeState* g_state = nullptr;

// The settings an instance of the fake saves: a slider and a colour.
inline host::StoredSettings DefaultSettings(int32_t type) {
  host::StoredSettings s;
  s.kind = type == kPlugInTypeFilter ? host::kSettingsKindFilter : host::kSettingsKindMixer;
  s.name = kLongName;
  s.params.push_back({0, {host::StoredKey{0.0, ParamValue{0x3F000000u, 0, ParamTypeSlider}, 1, 1}}});
  s.params.push_back({1, {host::StoredKey{0.0, ParamValue{0x00336699u, 0, ParamTypeColor}, 1, 1}}});
  return s;
}

class FakeObject final : public IHvpPlugInInfo,
                         public IHvpPlugInRenderer,
                         public IHvpPlugInVideoFilter,
                         public IHvpPlugInVideoMixer {
 public:
  FakeObject(bool full, HostContext context) : full_(full), context_(context) { ++g_state->liveObjects; }

  // Only the info interface answers QueryInterface for all of them; the
  // others forward here.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHvpPlugInInfo) {
      *out = static_cast<IHvpPlugInInfo*>(this);
    } else if (full_ && iid == IID_IHvpPlugInRenderer) {
      *out = static_cast<IHvpPlugInRenderer*>(this);
    } else if (full_ && iid == IID_IHvpPlugInVideoFilter && g_state->type == kPlugInTypeFilter) {
      *out = static_cast<IHvpPlugInVideoFilter*>(this);
    } else if (full_ && iid == IID_IHvpPlugInVideoMixer && g_state->type != kPlugInTypeFilter) {
      *out = static_cast<IHvpPlugInVideoMixer*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++count_); }
  uint32_t Release() override {
    int left = --count_;
    if (left == 0) {
      --g_state->liveObjects;
      delete this;
    }
    return static_cast<uint32_t>(left);
  }

  // IHvpPlugInInfo
  int32_t GetPlugInType() override { return g_state->type; }
  const char16_t* GetName() override { return kLongName; }
  const char16_t* GetShortName() override { return kShortName; }
  const char16_t* GetFolder() override { return u"\\Fakes"; }
  const char16_t* GetDescription() override { return u"A fake effect"; }
  const char16_t* GetVendor() override { return u"Nobody"; }
  uint32_t GetVersion() override { return 0x10000; }
  HRESULT QueryInfo(uint32_t) override { return E_NOTIMPL; }
  HRESULT CreateInstance(IHvpBlob* stored, HostContext context, IHvpPlugInRenderer** out) override {
    auto* made = new FakeObject(true, context);
    g_state->createdWith.push_back(context);
    std::vector<uint8_t> bytes;
    if (stored && stored->GetData()) {
      const auto* data = static_cast<const uint8_t*>(stored->GetData());
      bytes.assign(data, data + stored->GetSize());
      made->settings_ = bytes;
    }
    g_state->restored.push_back(bytes);
    g_state->restoredGiven.push_back(stored != nullptr);
    made->QueryInterface(IID_IHvpPlugInRenderer, reinterpret_cast<void**>(out));
    made->Release();
    return S_OK;
  }

  // IHvpPlugInRenderer
  HRESULT ShowSettings(HWND) override { return E_NOTIMPL; }
  HRESULT ShowModalSettings(bool) override { return E_FAIL; }
  HRESULT CloseSettings() override { return 0; }
  HRESULT RendererSlot6() override { return 0; }
  HRESULT SaveSettings(IHvpBlob** out) override {
    HRESULT hr = g_state->host->CreateBlob(out);
    if (Failed(hr) || !*out) return hr;
    std::vector<uint8_t> bytes = settings_.empty() ? host::EncodeSettings(DefaultSettings(g_state->type)) : settings_;
    void* block = (*out)->Allocate(static_cast<uint32_t>(bytes.size()));
    if (!block) return hr;
    std::memcpy(block, bytes.data(), bytes.size());
    return S_OK;
  }
  uint32_t GetRendererFlags() override { return 17; }
  bool IsSettingsClosed() override { return true; }

  // Both render interfaces
  HRESULT BeginRender(int32_t a, int32_t b, RenderContext** out) override {
    g_state->begins.push_back({a, b});
    if (Failed(g_state->beginResult)) return g_state->beginResult;
    auto* context = new RenderContext{nullptr, nullptr};
    for (IHvpRenderContext** slot : {&context->oddFields, &context->evenFields}) {
      HRESULT hr = g_state->host->GetService(Renderer(), context_, IID_IHvpRenderContext,
                                             reinterpret_cast<void**>(slot));
      if (Failed(hr)) {
        EndRender(context);
        return hr;
      }
      (*slot)->Begin(1, a, b);
    }
    *out = context;
    return S_OK;
  }
  HRESULT FilterSlot4(int32_t, int32_t) override { return 0; }
  HRESULT MixerSlot4(int32_t, int32_t) override { return 0; }
  HRESULT EndRender(RenderContext* context) override {
    if (!context) return E_POINTER;
    ++g_state->endRenders;
    if (context->oddFields) context->oddFields->Release();
    if (context->evenFields) context->evenFields->Release();
    delete context;
    return S_OK;
  }
  HRESULT Render(IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect, int32_t clipLength,
                 int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount, uint32_t modeWord,
                 RenderContext* context) override {
    Record(source, nullptr, destination, rect, -1, clipLength, frameIndex, fieldIndex, fieldCount, modeWord, context);
    if (Failed(g_state->renderResult)) return g_state->renderResult;
    StepField(context, fieldIndex, fieldCount);
    HRESULT hr = g_state->drawing == Drawing::Copier ? CopyThroughHost(source, destination, rect, fieldIndex)
                                                     : InvertLuma(source, destination, fieldIndex, fieldCount);
    StepField(context, fieldIndex, fieldCount);
    return hr;
  }
  HRESULT Render(IHvpVideoFrame* first, IHvpVideoFrame* second, IHvpVideoFrame* destination, const RECT* rect,
                 int32_t opacity, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount,
                 uint32_t modeWord, RenderContext* context) override {
    Record(first, second, destination, rect, opacity, clipLength, frameIndex, fieldIndex, fieldCount, modeWord,
           context);
    if (Failed(g_state->renderResult)) return g_state->renderResult;
    if (g_state->drawing == Drawing::Copier) return CopyThroughHost(second, destination, rect, fieldIndex);
    return Halves(first, second, destination);
  }

 private:
  IHvpPlugInRenderer* Renderer() { return static_cast<IHvpPlugInRenderer*>(this); }

  void Record(IHvpVideoFrame* first, IHvpVideoFrame* second, IHvpVideoFrame* destination, const RECT* rect,
              int32_t opacity, int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount,
              uint32_t modeWord, RenderContext* context) {
    RenderCall call{first, second, destination, rect ? *rect : RECT{}, opacity, clipLength, frameIndex,
                    fieldIndex, fieldCount, modeWord, context, 0, 0};
    platform::Ref<IHvpFormat> format;
    IHvpVideoFrame* source = second && g_state->type == kPlugInTypeKeyer ? second : first;
    if (source && Succeeded(source->GetFormat(format.Out())) && format) {
      format->GetFrameRate(&call.rateNumerator, &call.rateDenominator);
    }
    g_state->renders.push_back(call);
  }

  // As the plug-ins tell their render context about fields of renders of
  // more than two fields.
  static void StepField(RenderContext* context, int32_t fieldIndex, int32_t fieldCount) {
    if (!context || fieldCount <= 2) return;
    IHvpRenderContext* object = fieldIndex % 2 ? context->oddFields : context->evenFields;
    if (object) object->FieldStep(&fieldIndex);
  }

  HRESULT CopyThroughHost(IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect,
                          int32_t fieldIndex) {
    platform::Ref<IHvpFrameCopier> copier;
    HRESULT hr = g_state->host->GetService(Renderer(), context_, IID_IHvpFrameCopier, copier.OutVoid());
    if (Failed(hr)) return hr;
    return copier->CopyRect(source, rect, destination, rect, fieldIndex, 3);
  }

  static HRESULT InvertLuma(IHvpVideoFrame* source, IHvpVideoFrame* destination, int32_t fieldIndex,
                            int32_t fieldCount) {
    host::HostFrame* from = host::FrameOf(source);
    host::HostFrame* to = host::FrameOf(destination);
    if (!from || !to) return E_FAIL;
    for (int32_t y = 0; y < from->Desc().height; ++y) {
      if (fieldCount == 2 && y % 2 != fieldIndex) continue;
      for (int32_t i = 0; i < from->RowBytes(); ++i) {
        to->Row(y)[i] = i % 2 == 0 ? static_cast<uint8_t>(255 - from->Row(y)[i]) : from->Row(y)[i];
      }
    }
    return S_OK;
  }

  static HRESULT Halves(IHvpVideoFrame* first, IHvpVideoFrame* second, IHvpVideoFrame* destination) {
    host::HostFrame* a = host::FrameOf(first);
    host::HostFrame* b = host::FrameOf(second);
    host::HostFrame* to = host::FrameOf(destination);
    if (!a || !b || !to) return E_FAIL;
    const int32_t half = to->RowBytes() / 8 * 4;
    for (int32_t y = 0; y < to->Desc().height; ++y) {
      std::memcpy(to->Row(y), a->Row(y), static_cast<size_t>(half));
      std::memcpy(to->Row(y) + half, b->Row(y) + half, static_cast<size_t>(to->RowBytes() - half));
    }
    return S_OK;
  }

  std::atomic<int> count_{1};
  bool full_;
  HostContext context_;
  std::vector<uint8_t> settings_;
};

inline int FakeStartup(IHvpHost* host) {
  ++g_state->startups;
  g_state->host = host;
  if (g_state->startupResult == 0) return 0;
  platform::Ref<IHvpRegistrar> registrar;
  if (Failed(host->GetService(nullptr, nullptr, IID_IHvpRegistrar, registrar.OutVoid())) || !registrar) return 0;
  if (g_state->registerInfo) {
    auto* info = new FakeObject(false, nullptr);
    registrar->Register(static_cast<IHvpPlugInInfo*>(info));
    info->Release();
  }
  return g_state->startupResult;
}

inline int FakeShutdown() {
  ++g_state->shutdowns;
  g_state->liveObjectsAtShutdown = g_state->liveObjects;
  return 1;
}

// Installs a fresh state for the fake for the life of the scope.
class FakePlugInScope {
 public:
  FakePlugInScope() { g_state = &state; }
  ~FakePlugInScope() { g_state = nullptr; }
  FakeState state;
};

}  // namespace hostfake
