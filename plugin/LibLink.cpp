#include "LibLink.h"

#include <atomic>
#include <string>

#include "PlugInObjects.h"
#include "PluginModule.h"
#include "common/strings/Settings.h"
#include "platform/Module.h"
#include "platform/Utf.h"

namespace {

constexpr char kLibraryStem[] = "Lumacore";
constexpr char16_t kLibraryHelpFile[] = u"Lumacore.chm";

std::atomic<const PluginBuild*> g_build{nullptr};

std::string Utf8(const KWUnicodeString& text) {
  if (text.IsEmpty()) return {};
  return platform::Utf16ToUtf8(text.GetBuffer(), text.GetLength());
}

}  // namespace

const PluginBuild* GetPluginBuild() { return g_build.load(std::memory_order_acquire); }
void SetPluginBuild(const PluginBuild* build) { g_build.store(build, std::memory_order_release); }

size_t LongNameBytes(const PluginBuild& build) {
  size_t characters = build.longName ? std::char_traits<char16_t>::length(build.longName) : 0;
  return 2 * (characters + 1);
}

// ---------------------------------------------------------------------------
// The link
// ---------------------------------------------------------------------------

bool CLibLinkBase::BindEffectsLibrary(HMODULE pluginModule) {
  pluginModule_ = pluginModule;
  releaseOnUnload_ = true;
  KWString name = GetLibraryFileName();
  KWUnicodeString path = GetInstallPath(name);
  if (!path.IsEmpty() && LoadEffectsLibrary(path)) return true;
  KWUnicodeString wideName = name.ToUnicode();
  return LoadEffectsLibrary(GetModuleRelativePath(pluginModule, wideName.GetBuffer()));
}

bool CLibLinkBase::LoadEffectsLibrary(const KWUnicodeString& path) {
  Unload();
  if (path.IsEmpty()) return false;
  libraryModule_ = platform::LoadModule(Utf8(path));
  if (!libraryModule_) return false;
  entry_ = reinterpret_cast<GetEffectsLibraryFn>(platform::GetSymbol(libraryModule_, "GetEffectsLibrary"));
  // Without the entry point the module stays in the link until it unloads.
  if (!entry_) return false;
  libraryObject_ = entry_();
  if (libraryObject_) {
    if (ILibraryServices* services = libraryObject_->GetLibraryServices()) services->SetHostInfo(GetHostInfo());
  }
  SetEffectsLibraryObject(libraryObject_);
  return true;
}

bool CLibLinkBase::Unload() {
  if (libraryObject_) {
    if (GetEffectsLibraryObject() == libraryObject_) SetEffectsLibraryObject(nullptr);
    if (releaseOnUnload_) libraryObject_->Release();
    libraryObject_ = nullptr;
  }
  // A library that still has objects out stays loaded for good.
  UnloadModuleIfAllowed(libraryModule_);
  libraryModule_ = nullptr;
  entry_ = nullptr;
  pluginModule_ = nullptr;
  return true;
}

CLibLink::~CLibLink() { Unload(); }

KWString CLibLink::GetLibraryFileName() const { return ModuleFileName(kLibraryStem); }
KWString CLibLink::GetProductKeyName() const { return KWString(kProductKeyName); }
HostInfo CLibLink::GetHostInfo() const { return HostInfo{kPluginHostName, kLibraryHelpFile, 0, 0}; }

CLibLinkBase& GetLibLink() {
  static CLibLink link;
  return link;
}

bool BindEffectsLibrary() { return GetLibLink().BindEffectsLibrary(GetPluginModule()); }
bool LoadEffectsLibrary(const KWUnicodeString& path) { return GetLibLink().LoadEffectsLibrary(path); }

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

int PluginStartup(IHvpHost* host, const PluginBuild& build) {
  SetPluginBuild(&build);
  SetHostObject(host);
  if (!host) return 0;
  void* service = nullptr;
  if (Failed(host->GetService(nullptr, nullptr, IID_IHvpRegistrar, &service)) || !service) return 0;
  auto* registrar = static_cast<IHvpRegistrar*>(service);

  BindEffectsLibrary();
  IEffectLibrary* library = GetEffectsLibraryObject();
  if (!library) {
    registrar->Release();
    return 0;
  }
  IVideoEffect* effect = library->CreateEffect(build.effectId);
  if (!effect) {
    registrar->Release();
    return 0;
  }

  IHvpPlugInInfo* info = nullptr;
  if (CPlugInObject* object = CreatePlugInObject(effect->GetFlags(), nullptr, true)) {
    void* asked = nullptr;
    HRESULT hr = object->QueryInterface(IID_IHvpPlugInInfo, &asked);
    object->Release();
    // A failure code would read as true to the host: any failure is 0.
    if (Failed(hr) || !asked) {
      effect->Release();
      registrar->Release();
      return 0;
    }
    info = static_cast<IHvpPlugInInfo*>(asked);
  }
  effect->Release();
  if (!info) {
    registrar->Release();
    return 0;
  }
  registrar->Register(info);
  info->Release();
  registrar->Release();
  return 1;
}

int PluginShutdown() {
  GetLibLink().Unload();
  return 1;
}
