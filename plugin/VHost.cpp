#include "VHost.h"

#include "HostCommands.h"
#include "PluginBuild.h"
#include "PreviewSetting.h"
#include "YuvConvert.h"

namespace {

// The record the modal call hands the custom-UI module.
constexpr UiSettings kModalUiSettings = {0, 0, 0, 0, 0, 0, {0, 0, 0}, 1.0f, 1.0f, 1, 1.0f, 70, 80, 28, 164};

}  // namespace

VHost::VHost(int effectId) : effectId_(effectId) { InitColorTables(); }

VHost::~VHost() {
  if (window_.subscribed) SetNotificationSubscription(false);
  effect_.Reset();
  commands_.transport.Reset();
  commands_.previewCopy = {};
  commands_.previewCopy2 = {};
  history_.ResetKeepTime();
  params_.Clear();
  window_.uiLink.Unload();
}

void VHost::Init(IHvpPlugInRenderer* renderer, HostContext hostContext) {
  InitColorTables();
  window_.uiSettings = kDefaultUiSettings;
  window_.baselineUiSettings = window_.uiSettings;
  hostContext_ = hostContext;
  renderer_ = renderer;
  effect_.Reset();
  if (IEffectLibrary* library = GetEffectsLibraryObject()) {
    effect_.Reset(library->CreateEffect(effectId_));
    params_.LoadParamDefaults(effect_.Get());
  }
  commands_.transport.Reset();
  rendering_.forceFullQuality = 0;
  rendering_.renderState = 1;
  window_.subscribed = false;
  window_.uiLink.Load();
  if (GetHostObject() && renderer_ && hostContext_) {
    commands_.transport = GetHostService<IHvpTransport>(renderer_, hostContext_, IID_IHvpTransport);
  }
  // The baseline keeps 0.
  window_.uiSettings.previewResolution = ReadStoredPreviewResolution();
}

// ---------------------------------------------------------------------------
// IUnknown
// ---------------------------------------------------------------------------

HRESULT VHost::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IVideoHost) {
    *out = static_cast<IVideoHost*>(this);
  } else if (iid == IID_IKeyframedHost) {
    *out = static_cast<IKeyframedHost*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// Lives inside the plug-in object: nothing is counted.
uint32_t VHost::AddRef() { return 1; }
uint32_t VHost::Release() { return 0; }

// ---------------------------------------------------------------------------
// IVideoHost
// ---------------------------------------------------------------------------

bool VHost::GetValue(int param, ParamValue* out, int /*type*/) {
  CKeyframedParamVantor* p = params_.At(param);
  if (!p || !out) return false;
  // Outside a render, and with keyframing off, the first key stands for all.
  *out = rendering_.inProcess && keyframingEnabled_ ? p->ValueAt(&rendering_.currentTiming) : p->FirstKey().value;
  return true;
}

bool VHost::SetValue(int param, const ParamValue* value, bool notify) {
  CKeyframedParamVantor* p = params_.At(param);
  if (p && value) {
    p->FirstKey().value = *value;
    p->LastKey().value = *value;
  }
  if (notify && renderer_) RefreshHost();
  return true;
}

CFrameHistory* VHost::History() {
  const PluginBuild* build = GetPluginBuild();
  return build && build->frameHistory ? &history_ : nullptr;
}

// Only the build that keeps a frame history hands out frames; the caller
// owns the copy until it gives it back.
uint8_t* VHost::GetFrame(const RenderTiming* at, FrameRecord* out) {
  CFrameHistory* history = History();
  if (!history || !history->Fetch(at, out, GetEffectsLibraryObject())) return nullptr;
  return out->data;
}

bool VHost::ReleaseFrame(uint8_t* data, FrameRecord* frame) {
  CFrameHistory* history = History();
  return history && history->Release(frame, data != nullptr);
}

void VHost::Command(HostCommand* command) { RunHostCommand(*this, command); }

HostInfo* VHost::GetHostInfo(HostInfo* out) {
  if (!out) return nullptr;
  out->hostName = hostName_;
  out->helpFile = helpFile_;
  out->flags = hostFlags_;
  out->instanceKey = instanceKey_;
  return out;
}

// ---------------------------------------------------------------------------
// IKeyframedHost
// ---------------------------------------------------------------------------

bool VHost::ValueAt(int param, const RenderTiming* at, ParamValue* out, int /*type*/) {
  CKeyframedParamVantor* p = params_.At(param);
  if (!p || !at || !out) return false;
  *out = p->ValueAt(at);
  return true;
}

bool VHost::SetKeyAt(int param, const RenderTiming* at, ParamValue** valueOut) {
  CKeyframedParamVantor* p = params_.At(param);
  if (!p || !at || !valueOut) return false;
  KeyFrame key{};
  key.time = GetTimingPosition(at);
  // Until the caller fills it the key holds the value it replaces.
  key.value = p->ValueAt(at);
  key.segmentMode = kSegmentLinear;
  key.nextSegmentMode = kSegmentLinear;
  int index = p->SetKey(key);
  KeyFrame* placed = p->KeyAt(index);
  if (!placed) return false;
  placed->segmentMode = kSegmentLinear;
  placed->nextSegmentMode = kSegmentLinear;
  *valueOut = &placed->value;
  return true;
}

int VHost::GetKeyCount(int param) {
  CKeyframedParamVantor* p = params_.At(param);
  return p ? p->KeyCount() : -1;
}

bool VHost::GetKey(int param, int key, KeyFrame* out) {
  CKeyframedParamVantor* p = params_.At(param);
  if (!p || !out) return false;
  const KeyFrame* k = p->KeyAt(key);
  if (!k) return false;
  *out = *k;
  return true;
}

bool VHost::DeleteKey(int param, int key) {
  CKeyframedParamVantor* p = params_.At(param);
  if (!p) return false;
  p->DeleteKey(key);
  return true;
}

void VHost::SetKeyframingEnabled(bool enabled) { keyframingEnabled_ = enabled; }
bool VHost::IsKeyframingEnabled() { return keyframingEnabled_; }
int VHost::GetVersion() { return 1; }

void VHost::Seek(double position) { SeekHost(*this, position); }

// ---------------------------------------------------------------------------
// Settings window
// ---------------------------------------------------------------------------

HRESULT VHost::ShowSettingsUi(HWND parent) {
  window_.uiParent = parent;
  ICustomUI* ui = window_.uiLink.Interface();
  if (!ui || !effect_) return E_NOTIMPL;
  IEffectLibrary* library = GetEffectsLibraryObject();
  UiRequest request{};
  request.mode = kUiModeless;
  request.effectId = effectId_;
  if (library) {
    const platform::Ref<IVideoEffect> fresh(library->CreateEffect(effectId_));
    if (fresh && (fresh->GetFlags() & EffectFlagCustomUi)) request.mode += kUiCustomControls;
  }
  bool opened = ui->ShowSettings(window_.uiParent, effect_.Get(), AsVideoHost(), &request, library, window_.uiSettings);
  window_.uiOpen = opened;
  if (opened && !window_.subscribed) SetNotificationSubscription(true);
  return opened ? S_OK : E_FAIL;
}

HRESULT VHost::ShowModalUi(bool flag) {
  ICustomUI* ui = window_.uiLink.Interface();
  if (!ui) return E_FAIL;
  UiRequest request{};
  request.mode = flag ? kUiModalSet : kUiModalClear;
  bool ok = ui->ShowSettings(nullptr, nullptr, AsVideoHost(), &request, GetEffectsLibraryObject(), kModalUiSettings);
  return ok ? S_OK : E_FAIL;
}

HRESULT VHost::CloseSettingsUi() {
  window_.uiOpen = false;
  window_.uiParent = nullptr;
  SetNotificationSubscription(false);
  return S_OK;
}

bool VHost::IsSettingsUiClosed() const { return !window_.uiParent || !window_.uiOpen; }

void VHost::ApplyUiSettings(const UiSettings* settings) {
  if (!settings) return;
  window_.uiSettings = *settings;
  window_.baselineUiSettings = *settings;
}

// ---------------------------------------------------------------------------
// Notifications
// ---------------------------------------------------------------------------

platform::Ref<IHvpNotifier> VHost::GetNotificationService() const {
  return GetHostService<IHvpNotifier>(renderer_, hostContext_, IID_IHvpNotifier);
}

void VHost::SetNotificationSubscription(bool on) {
  if (on == window_.subscribed) return;
  const platform::Ref<IHvpNotifier> notifier = GetNotificationService();
  if (!notifier) return;
  if (on) {
    notifier->Subscribe(kNotifyMask, renderer_, hostContext_, &VHost::NotificationCallback, this);
  } else {
    notifier->Unsubscribe(kNotifyMask, renderer_, hostContext_, &VHost::NotificationCallback, this);
  }
  window_.subscribed = on;
}

HRESULT VHost::NotificationCallback(uint32_t code, uintptr_t /*arg1*/, uintptr_t /*arg2*/, void* cookie) {
  if (!cookie || (code != kNotifyRenderBegins && code != kNotifyRenderEnds)) return E_FAIL;
  try {
    static_cast<VHost*>(cookie)->HandleNotification(code);
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

void VHost::HandleNotification(uint32_t code) {
  if (code == kNotifyRenderBegins) {
    if (rendering_.renderState == 0 && GetHostObject()) {
      rendering_.renderState = 1;
      RefreshHost();
    }
  } else if (code == kNotifyRenderEnds) {
    rendering_.renderState = 0;
  }
}

void VHost::RefreshHost() {
  if (!renderer_) return;
  if (const platform::Ref<IHvpNotifier> notifier = GetNotificationService()) notifier->Refresh(hostContext_, renderer_);
}
