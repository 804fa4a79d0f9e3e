#include "PlugInObjects.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "PluginModule.h"
#include "RenderPaths.h"
#include "SettingsBlobCodec.h"
#include "platform/Ref.h"

namespace {

// `make` runs inside the class's own factory, where its constructor is
// reachable.
template <class Make>
auto CreateObject(Make make) -> decltype(make(std::declval<const PluginBuild&>())) {
  const PluginBuild* build = GetPluginBuild();
  if (!build) return nullptr;
  try {
    auto* object = make(*build);
    object->AddRef();
    return object;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

CPlugInObject::CPlugInObject(const PluginBuild& build, HostContext hostContext, bool infoOnly)
    : build_(build), host_(build.effectId), hostContext_(hostContext), full_(!infoOnly) {
  // An information-only object is set up in full too.
  host_.Init(static_cast<IHvpPlugInRenderer*>(this), hostContext_);
}

CPlugInObject::~CPlugInObject() = default;

CEffectBase* CEffectBase::Create(HostContext context, bool infoOnly) {
  return CreateObject([&](const PluginBuild& build) { return new CEffectBase(build, context, infoOnly); });
}
CKeyerBase* CKeyerBase::Create(HostContext context, bool infoOnly) {
  return CreateObject([&](const PluginBuild& build) { return new CKeyerBase(build, context, infoOnly); });
}
CTransitionBase* CTransitionBase::Create(HostContext context, bool infoOnly) {
  return CreateObject([&](const PluginBuild& build) { return new CTransitionBase(build, context, infoOnly); });
}

CPlugInObject* CreatePlugInObject(uint32_t effectFlags, HostContext context, bool infoOnly) {
  if (effectFlags & EffectFlagTransition) return CTransitionBase::Create(context, infoOnly);
  if (effectFlags & EffectFlagKeyer) return CKeyerBase::Create(context, infoOnly);
  return CEffectBase::Create(context, infoOnly);
}

// ---------------------------------------------------------------------------
// IUnknown
// ---------------------------------------------------------------------------

HRESULT CPlugInObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  void* answer = nullptr;
  if (iid == IID_IUnknown || iid == IID_IHvpPlugInInfo) {
    answer = static_cast<IHvpPlugInInfo*>(this);
  } else if (full_ && iid == IID_IHvpPlugInRenderer) {
    answer = static_cast<IHvpPlugInRenderer*>(this);
  } else if (full_ && iid == RenderInterfaceId()) {
    answer = RenderInterface();
  }
  *out = answer;
  if (!answer) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

uint32_t CPlugInObject::AddRef() { return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_acq_rel) + 1); }

uint32_t CPlugInObject::Release() {
  int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return static_cast<uint32_t>(left);
}

// ---------------------------------------------------------------------------
// IHvpPlugInInfo
// ---------------------------------------------------------------------------

const char16_t* CPlugInObject::GetName() { return build_.longName; }
const char16_t* CPlugInObject::GetShortName() { return build_.shortName; }
const char16_t* CPlugInObject::GetFolder() { return kPlugInFolder; }
const char16_t* CPlugInObject::GetDescription() { return build_.description; }
const char16_t* CPlugInObject::GetVendor() { return kPlugInVendor; }
uint32_t CPlugInObject::GetVersion() { return kPlugInVersion; }
HRESULT CPlugInObject::QueryInfo(uint32_t /*what*/) { return E_NOTIMPL; }

HRESULT CPlugInObject::CreateInstance(IHvpBlob* stored, HostContext context, IHvpPlugInRenderer** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    CPlugInObject* object = CreateSameKind(context, false);
    if (!object) return E_OUTOFMEMORY;
    void* renderer = nullptr;
    HRESULT hr = object->QueryInterface(IID_IHvpPlugInRenderer, &renderer);
    object->Release();
    if (Failed(hr) || !renderer) return Failed(hr) ? hr : E_NOINTERFACE;
    *out = static_cast<IHvpPlugInRenderer*>(renderer);
    if (stored) object->RestoreSettings(stored);
    return S_OK;
  } catch (const std::bad_alloc&) {
    if (*out) (*out)->Release();
    *out = nullptr;
    return E_OUTOFMEMORY;
  } catch (...) {
    if (*out) (*out)->Release();
    *out = nullptr;
    return E_FAIL;
  }
}

// ---------------------------------------------------------------------------
// IHvpPlugInRenderer
// ---------------------------------------------------------------------------

HRESULT CPlugInObject::ShowSettings(HWND parent) {
  try {
    return host_.ShowSettingsUi(parent);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CPlugInObject::ShowModalSettings(bool flag) {
  try {
    return host_.ShowModalUi(flag);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CPlugInObject::CloseSettings() {
  try {
    host_.CloseSettingsUi();
  } catch (...) {
  }
  return S_OK;
}

HRESULT CPlugInObject::RendererSlot6() { return S_OK; }
uint32_t CPlugInObject::GetRendererFlags() { return kRendererFlags; }
bool CPlugInObject::IsSettingsClosed() { return host_.IsSettingsUiClosed(); }

HRESULT CPlugInObject::SaveSettings(IHvpBlob** out) {
  IHvpHost* hostObject = GetHostObject();
  if (!hostObject) return E_FAIL;
  if (!out) return E_POINTER;
  // The host is kept without a reference; it gets one for this call.
  const platform::Ref<IHvpHost> hold = platform::Ref<IHvpHost>::Share(hostObject);
  *out = nullptr;
  try {
    platform::Ref<IHvpBlob> blob;
    HRESULT hr = hostObject->CreateBlob(blob.Out());
    if (Failed(hr)) return hr;
    if (!blob) return E_OUTOFMEMORY;
    const ParamSet& params = host_.Parameters();
    const size_t nameBytes = LongNameBytes(build_);
    const size_t paramBytes = static_cast<size_t>(params.GetParamDataSize());
    const size_t size = SettingsBlobSize(nameBytes, paramBytes);
    // The host gets no half-made blob.
    auto* block = static_cast<uint8_t*>(size <= UINT32_MAX ? blob->Allocate(static_cast<uint32_t>(size)) : nullptr);
    if (!block) return E_OUTOFMEMORY;
    const int32_t previewResolution = host_.Window().uiSettings.previewResolution;
    if (!WriteSettingsHeader(block, size, BlobKind(), build_.longName, nameBytes, previewResolution)) return E_FAIL;
    if (paramBytes > 0) params.WriteParamData(block + kBlobFixedBytes + nameBytes, static_cast<int>(paramBytes));
    *out = blob.Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void CPlugInObject::RestoreSettings(IHvpBlob* stored) {
  if (!stored) return;
  const auto* data = static_cast<const uint8_t*>(stored->GetData());
  if (!data) return;
  StoredSettingsHeader header;
  // The name and version are not compared; the name's length is this
  // build's own.
  if (!ReadSettingsHeader(data, stored->GetSize(), LongNameBytes(build_), &header)) return;
  // Another kind of blob is not ours to read; filters and the mixers take
  // each other's blobs.
  if (header.kind != kBlobKindFilter && header.kind != kBlobKindMixer) return;
  UiSettings settings = host_.Window().uiSettings;
  settings.previewResolution = header.previewResolution;
  host_.ApplyUiSettings(&settings);
  if (header.paramBytes > static_cast<size_t>(INT32_MAX)) return;
  host_.Parameters().RestoreParamData(static_cast<int>(header.paramBytes), header.paramData);
}

// ---------------------------------------------------------------------------
// Render interfaces
// ---------------------------------------------------------------------------

HRESULT CEffectBase::BeginRender(int32_t a, int32_t b, RenderContext** out) {
  return BeginRenderContexts(host_, a, b, out);
}
HRESULT CEffectBase::FilterSlot4(int32_t, int32_t) { return S_OK; }
HRESULT CEffectBase::EndRender(RenderContext* context) { return EndRenderContexts(context); }

HRESULT CEffectBase::Render(IHvpVideoFrame* source, IHvpVideoFrame* destination, const RECT* rect,
                            int32_t clipLength, int32_t frameIndex, int32_t fieldIndex, int32_t fieldCount,
                            uint32_t modeWord, RenderContext* context) {
  try {
    return RenderFilter(host_, source, destination, rect, clipLength, frameIndex, fieldIndex, fieldCount, modeWord,
                              context)
               ? S_OK
               : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CKeyerBase::BeginRender(int32_t a, int32_t b, RenderContext** out) {
  return BeginRenderContexts(host_, a, b, out);
}
HRESULT CKeyerBase::MixerSlot4(int32_t, int32_t) { return S_OK; }
HRESULT CKeyerBase::EndRender(RenderContext* context) { return EndRenderContexts(context); }

HRESULT CKeyerBase::Render(IHvpVideoFrame* background, IHvpVideoFrame* source, IHvpVideoFrame* destination,
                           const RECT* rect, int32_t opacity, int32_t clipLength, int32_t frameIndex,
                           int32_t fieldIndex, int32_t fieldCount, uint32_t modeWord, RenderContext* context) {
  try {
    return RenderKeyer(host_, background, source, destination, rect, opacity, clipLength, frameIndex, fieldIndex,
                             fieldCount, modeWord, context)
               ? S_OK
               : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CTransitionBase::BeginRender(int32_t, int32_t, RenderContext** out) {
  // Transitions keep no render context.
  if (out) *out = nullptr;
  try {
    ReadPreviewResolution(host_);
  } catch (...) {
  }
  return S_OK;
}
HRESULT CTransitionBase::MixerSlot4(int32_t, int32_t) { return S_OK; }
HRESULT CTransitionBase::EndRender(RenderContext*) { return S_OK; }

HRESULT CTransitionBase::Render(IHvpVideoFrame* sourceA, IHvpVideoFrame* sourceB, IHvpVideoFrame* destination,
                                const RECT* rect, int32_t, int32_t clipLength, int32_t frameIndex,
                                int32_t fieldIndex, int32_t, uint32_t, RenderContext*) {
  try {
    return RenderTransition(host_, sourceA, sourceB, destination, rect, clipLength, frameIndex, fieldIndex) ? S_OK
                                                                                                         : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}
