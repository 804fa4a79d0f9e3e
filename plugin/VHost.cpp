#include "VHost.h"

#include <algorithm>
#include <limits>
#include <new>

#include "PreviewSetting.h"
#include "YuvConvert.h"

namespace {

// The record the modal call hands the custom-UI module.
constexpr UiSettings kModalUiSettings = {0, 0, 0, 0, 0, 0, {0, 0, 0}, 1.0f, 1.0f, 1, 1.0f, 70, 80, 28, 164};

}  // namespace

VHost::VHost(int effectId) : effectId_(effectId) {
  currentTiming_.size = sizeof(RenderTiming);
  currentTiming_.flags = RenderTimingTime;
  currentTiming_.scale = 1.0;
  InitColorTables();
}

VHost::~VHost() {
  if (subscribed_) SetNotificationSubscription(false);
  effect_.Reset();
  transport_.Reset();
  previewHostFrame_.Reset();
  params_.clear();
  baselineParams_.clear();
  uiLink_.Unload();
}

void VHost::Init(IHvpPlugInRenderer* renderer, HostContext hostContext) {
  InitColorTables();
  uiSettings_ = kDefaultUiSettings;
  baselineUiSettings_ = uiSettings_;
  hostContext_ = hostContext;
  renderer_ = renderer;
  effect_.Reset();
  if (IEffectLibrary* library = GetEffectsLibraryObject()) {
    effect_.Reset(library->CreateEffect(effectId_));
    LoadParamDefaults(effect_.Get());
  }
  transport_.Reset();
  previewHostFrame_.Reset();
  forceFullQuality_ = 0;
  renderState_ = 1;
  subscribed_ = false;
  uiLink_.Load();
  IHvpHost* host = GetHostObject();
  if (host && renderer_ && hostContext_) {
    void* service = nullptr;
    if (Succeeded(host->GetService(renderer_, hostContext_, IID_IHvpTransport, &service)) && service) {
      transport_.Reset(static_cast<IHvpTransport*>(service));
    }
  }
  // The baseline keeps 0.
  uiSettings_.previewResolution = ReadStoredPreviewResolution();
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

CKeyframedParamVantor* VHost::Param(int index) {
  if (index < 0 || static_cast<size_t>(index) >= params_.size()) return nullptr;
  return &params_[static_cast<size_t>(index)];
}

bool VHost::GetValue(int param, ParamValue* out, int /*type*/) {
  CKeyframedParamVantor* p = Param(param);
  if (!p || !out) return false;
  // Outside a render, and with keyframing off, the first key stands for all.
  *out = inProcess_ && keyframingEnabled_ ? p->ValueAt(&currentTiming_) : p->FirstKey().value;
  return true;
}

bool VHost::SetValue(int param, const ParamValue* value, bool notify) {
  CKeyframedParamVantor* p = Param(param);
  if (p && value) {
    p->FirstKey().value = *value;
    p->LastKey().value = *value;
  }
  if (notify && renderer_) RefreshHost();
  return true;
}

// Only the build that keeps a frame history hands out frames.
uint8_t* VHost::GetFrame(const RenderTiming* /*at*/, FrameRecord* /*out*/) { return nullptr; }
bool VHost::ReleaseFrame(uint8_t* /*data*/, FrameRecord* /*frame*/) { return false; }

// No command is answered yet.
void VHost::Command(HostCommand* /*command*/) {}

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
  CKeyframedParamVantor* p = Param(param);
  if (!p || !at || !out) return false;
  *out = p->ValueAt(at);
  return true;
}

bool VHost::SetKeyAt(int param, const RenderTiming* at, ParamValue** valueOut) {
  CKeyframedParamVantor* p = Param(param);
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
  CKeyframedParamVantor* p = Param(param);
  return p ? p->KeyCount() : -1;
}

bool VHost::GetKey(int param, int key, KeyFrame* out) {
  CKeyframedParamVantor* p = Param(param);
  if (!p || !out) return false;
  const KeyFrame* k = p->KeyAt(key);
  if (!k) return false;
  *out = *k;
  return true;
}

bool VHost::DeleteKey(int param, int key) {
  CKeyframedParamVantor* p = Param(param);
  if (!p) return false;
  p->DeleteKey(key);
  return true;
}

void VHost::SetKeyframingEnabled(bool enabled) { keyframingEnabled_ = enabled; }
bool VHost::IsKeyframingEnabled() { return keyframingEnabled_; }
int VHost::GetVersion() { return 1; }

// Moving the host's position comes with the host commands.
void VHost::Seek(double /*position*/) {}

// ---------------------------------------------------------------------------
// Settings window
// ---------------------------------------------------------------------------

HRESULT VHost::ShowSettingsUi(HWND parent) {
  uiParent_ = parent;
  ICustomUI* ui = uiLink_.Interface();
  if (!ui || !effect_) return E_NOTIMPL;
  IEffectLibrary* library = GetEffectsLibraryObject();
  UiRequest request{};
  request.mode = kUiModeless;
  request.effectId = effectId_;
  if (library) {
    if (IVideoEffect* fresh = library->CreateEffect(effectId_)) {
      if (fresh->GetFlags() & EffectFlagCustomUi) request.mode += kUiCustomControls;
      fresh->Release();
    }
  }
  bool opened = ui->ShowSettings(uiParent_, effect_.Get(), AsVideoHost(), &request, library, uiSettings_);
  uiOpen_ = opened;
  if (opened && !subscribed_) SetNotificationSubscription(true);
  return opened ? S_OK : E_FAIL;
}

HRESULT VHost::ShowModalUi(bool flag) {
  ICustomUI* ui = uiLink_.Interface();
  if (!ui) return E_FAIL;
  UiRequest request{};
  request.mode = flag ? kUiModalSet : kUiModalClear;
  bool ok = ui->ShowSettings(nullptr, nullptr, AsVideoHost(), &request, GetEffectsLibraryObject(), kModalUiSettings);
  return ok ? S_OK : E_FAIL;
}

HRESULT VHost::CloseSettingsUi() {
  uiOpen_ = false;
  uiParent_ = nullptr;
  SetNotificationSubscription(false);
  return S_OK;
}

bool VHost::IsSettingsUiClosed() const { return !uiParent_ || !uiOpen_; }

void VHost::ApplyUiSettings(const UiSettings* settings) {
  if (!settings) return;
  uiSettings_ = *settings;
  baselineUiSettings_ = *settings;
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

void VHost::LoadParamDefaults(IVideoEffect* effect) {
  if (!effect) return;
  std::vector<ParamValue> values;
  try {
    ParamInfo info{};
    // Later declarations are asked for but dropped.
    for (int index = 0; index < std::numeric_limits<int>::max() && effect->GetParamInfo(index, &info); ++index) {
      if (values.size() < static_cast<size_t>(kMaxParams)) values.push_back(info.defaultValue);
      info = ParamInfo{};
    }
    CreateParams(static_cast<int>(values.size()), values.data());
    baselineParams_ = params_;
    defaults_ = std::move(values);
  } catch (const std::bad_alloc&) {
    params_.clear();
    baselineParams_.clear();
    defaults_.clear();
  }
}

void VHost::CreateParams(int count, const ParamValue* values) {
  params_.clear();
  if (count < 1 || !values) return;
  params_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    CKeyframedParamVantor p;
    p.FirstKey().value = values[i];
    p.LastKey().value = values[i];
    params_.push_back(p);
  }
}

int VHost::GetParamDataSize() const {
  size_t size = ParamDataSize(params_);
  return size > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                      : static_cast<int>(size);
}

void VHost::WriteParamData(uint8_t* buffer, int size) const {
  if (size < 0) return;
  WriteParams(params_, buffer, static_cast<size_t>(size));
}

void VHost::RestoreParamData(int size, const uint8_t* data) {
  if (size <= 0 || !data) return;
  size_t bytes = static_cast<size_t>(size);
  size_t count = params_.size();
  try {
    if (bytes == 12 * count + 4) {
      // The older form: a count, then one value per parameter.
      ByteReader in(data, bytes);
      int32_t stored = 0;
      in.ReadI32(&stored);
      if (stored < 1 || static_cast<size_t>(stored) > count) return;
      std::vector<ParamValue> values;
      if (defaults_.size() == count) {
        values = defaults_;
      } else {
        for (CKeyframedParamVantor& p : params_) values.push_back(p.FirstKey().value);
      }
      for (int32_t i = 0; i < stored && i < kMaxParams; ++i) {
        ParamValue v{};
        in.ReadU32(&v.value);
        in.ReadU32(&v.value2);
        in.ReadI32(&v.type);
        // A value of another type belongs to another effect.
        if (v.type == values[static_cast<size_t>(i)].type) values[static_cast<size_t>(i)] = v;
      }
      CreateParams(static_cast<int>(values.size()), values.data());
      return;
    }
    RestoreParams(params_, data, bytes);
    // Keys of another type than the declaration come from another effect:
    // that parameter keeps its default.
    if (defaults_.size() == params_.size()) {
      for (size_t i = 0; i < params_.size(); ++i) {
        CKeyframedParamVantor& p = params_[i];
        bool fits = true;
        for (int k = 0; k < p.ListSize(); ++k) fits = fits && p.KeyAt(k)->value.type == defaults_[i].type;
        if (fits) continue;
        p = CKeyframedParamVantor();
        p.FirstKey().value = defaults_[i];
        p.LastKey().value = defaults_[i];
      }
    }
    baselineParams_ = params_;
  } catch (const std::bad_alloc&) {
    // What was restored so far stays.
  }
}

// ---------------------------------------------------------------------------
// Notifications
// ---------------------------------------------------------------------------

IHvpNotifier* VHost::GetNotificationService() {
  IHvpHost* host = GetHostObject();
  if (!host) return nullptr;
  void* service = nullptr;
  if (Failed(host->GetService(renderer_, hostContext_, IID_IHvpNotifier, &service))) return nullptr;
  return static_cast<IHvpNotifier*>(service);
}

void VHost::SetNotificationSubscription(bool on) {
  if (on == subscribed_) return;
  IHvpNotifier* notifier = GetNotificationService();
  if (!notifier) return;
  if (on) {
    notifier->Subscribe(kNotifyMask, renderer_, hostContext_, &VHost::NotificationCallback, this);
  } else {
    notifier->Unsubscribe(kNotifyMask, renderer_, hostContext_, &VHost::NotificationCallback, this);
  }
  subscribed_ = on;
  notifier->Release();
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
    if (renderState_ == 0 && GetHostObject()) {
      renderState_ = 1;
      RefreshHost();
    }
  } else if (code == kNotifyRenderEnds) {
    renderState_ = 0;
  }
}

void VHost::RefreshHost() {
  if (!renderer_) return;
  if (IHvpNotifier* notifier = GetNotificationService()) {
    notifier->Refresh(hostContext_, renderer_);
    notifier->Release();
  }
}
