// Our custom-UI module, for tests: it shows no window. It records every call
// and, when ShowSettings comes, runs the actions of the script a test gave it
// through the interfaces it was handed.
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "LumafaceControl.h"

namespace {

std::recursive_mutex g_lock;
LumafaceScript g_script = DefaultLumafaceScript();
LumafaceCall g_calls[kLumafaceMaxCalls];
int32_t g_callCount = 0;
std::atomic<int32_t> g_liveInterfaces{0};

// Under g_lock. Calls beyond the record's room are not kept.
LumafaceCall* NewCall(int32_t kind) {
  if (g_callCount >= kLumafaceMaxCalls) return nullptr;
  LumafaceCall* call = &g_calls[g_callCount++];
  *call = LumafaceCall{};
  call->kind = kind;
  call->hostVersion = -1;
  return call;
}

void RecordSimpleCall(int32_t kind) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  NewCall(kind);
}

void DescribeEffect(IVideoEffect* effect, LumafaceCall* call) {
  if (!effect) return;
  if (const char* name = effect->GetName()) {
    std::strncpy(call->effectName, name, sizeof call->effectName - 1);
  }
  ParamInfo info{};
  int32_t count = 0;
  while (count < 100 && effect->GetParamInfo(count, &info)) ++count;
  call->effectParamCount = count;
}

LumafaceActionResult RunAction(const LumafaceAction& a, IVideoHost* host, IKeyframedHost* keys, bool nullPointer) {
  LumafaceActionResult r{};
  r.kind = a.kind;
  switch (a.kind) {
    case LumafaceSetKeyAt: {
      if (!keys) break;
      ParamValue* value = nullptr;
      r.answer = keys->SetKeyAt(a.param, &a.timing, nullPointer ? nullptr : &value);
      if (r.answer && value) *value = a.value;
      break;
    }
    case LumafaceDeleteKey:
      if (keys) r.answer = keys->DeleteKey(a.param, a.key);
      break;
    case LumafaceGetKey:
      if (keys) r.answer = keys->GetKey(a.param, a.key, &r.key);
      break;
    case LumafaceGetKeyCount:
      if (keys) r.answer = keys->GetKeyCount(a.param);
      break;
    case LumafaceValueAt:
      if (keys) r.answer = keys->ValueAt(a.param, &a.timing, &r.value, a.value.type);
      break;
    case LumafaceSetValue:
      r.answer = host->SetValue(a.param, &a.value, a.flag != 0);
      break;
    case LumafaceSetKeyframing:
      if (keys) {
        keys->SetKeyframingEnabled(a.flag != 0);
        r.answer = keys->IsKeyframingEnabled();
      }
      break;
    case LumafaceGetValue:
      r.answer = host->GetValue(a.param, &r.value, a.value.type);
      break;
    case LumafaceCommand:
      r.command = a.command;
      host->Command(&r.command);
      r.answer = 1;
      break;
    case LumafaceSeek:
      if (keys) {
        keys->Seek(a.timing.position);
        r.answer = 1;
      }
      break;
    default:
      r.answer = -1;
      break;
  }
  return r;
}

class CLumaface final : public ICustomUI {
 public:
  CLumaface() { g_liveInterfaces.fetch_add(1); }
  ~CLumaface() { g_liveInterfaces.fetch_sub(1); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) {
      *out = static_cast<ICustomUI*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(count_.fetch_add(1) + 1); }
  uint32_t Release() override {
    RecordSimpleCall(LumafaceCallRelease);
    int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
  }

  bool ShowSettings(HWND parent, IVideoEffect* effect, IVideoHost* host, const UiRequest* request,
                    IEffectLibrary* library, UiSettings settings) override {
    try {
      std::lock_guard<std::recursive_mutex> hold(g_lock);
      LumafaceCall* call = NewCall(LumafaceCallShowSettings);
      LumafaceCall scratch{};
      if (!call) call = &scratch;
      call->parent = parent;
      call->effect = effect;
      call->host = host;
      if (request) call->request = *request;
      call->library = library;
      call->settings = settings;
      DescribeEffect(effect, call);

      IKeyframedHost* keys = nullptr;
      if (host) {
        void* out = nullptr;
        if (host->QueryInterface(IID_IKeyframedHost, &out) == S_OK) keys = static_cast<IKeyframedHost*>(out);
        if (keys) call->hostVersion = keys->GetVersion();
        for (int32_t i = 0; i < g_script.actionCount && i < kLumafaceMaxActions; ++i) {
          call->results[i] = RunAction(g_script.actions[i], host, keys, g_script.passNullValuePointer);
          call->resultCount = i + 1;
        }
        if (keys) keys->Release();
      }
      return g_script.showResult;
    } catch (...) {
      return false;
    }
  }

  const UiSettings* GetSettings(UiSettings* buffer) override {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    NewCall(LumafaceCallGetSettings);
    settings_ = g_script.settings;
    if (buffer) *buffer = settings_;
    return &settings_;
  }

 private:
  std::atomic<int32_t> count_{1};
  UiSettings settings_ = kDefaultUiSettings;
};

}  // namespace

LUMA_EXPORT ICustomUI* GetCustomUIInterface() {
  try {
    bool offer;
    {
      std::lock_guard<std::recursive_mutex> hold(g_lock);
      NewCall(LumafaceCallGetInterface);
      offer = g_script.offerInterface;
    }
    if (!offer) return nullptr;
    return new (std::nothrow) CLumaface();
  } catch (...) {
    return nullptr;
  }
}

LUMA_EXPORT bool CanUnloadDLLNow() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  NewCall(LumafaceCallCanUnload);
  return g_script.canUnload;
}

LUMA_EXPORT void LumafaceReset() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  g_script = DefaultLumafaceScript();
  g_callCount = 0;
}

LUMA_EXPORT void LumafaceSetScript(const LumafaceScript* script) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  g_script = script ? *script : DefaultLumafaceScript();
}

LUMA_EXPORT int32_t LumafaceCallCount() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  return g_callCount;
}

LUMA_EXPORT bool LumafaceGetCall(int32_t index, LumafaceCall* out) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!out || index < 0 || index >= g_callCount) return false;
  *out = g_calls[index];
  return true;
}

LUMA_EXPORT int32_t LumafaceLiveInterfaces() { return g_liveInterfaces.load(); }
