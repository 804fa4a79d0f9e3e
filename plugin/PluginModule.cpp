#include "PluginModule.h"

#include <atomic>
#include <string>

#include "common/strings/Settings.h"
#include "platform/Module.h"
#include "platform/Utf.h"

namespace {

std::atomic<IHvpHost*> g_hostObject{nullptr};
std::atomic<IEffectLibrary*> g_libraryObject{nullptr};

// Any symbol of the module tells which module we are.
const char kModuleMarker = 0;

std::string Utf8(const KWUnicodeString& text) {
  if (text.IsEmpty()) return {};
  return platform::Utf16ToUtf8(text.GetBuffer(), text.GetLength());
}

KWUnicodeString Wide(const std::string& text) {
  std::u16string wide = platform::Utf8ToUtf16(text);
  return KWUnicodeString(wide.data(), static_cast<int>(wide.size()));
}

HMODULE TryLoad(const KWUnicodeString& path) {
  if (path.IsEmpty()) return nullptr;
  return platform::LoadModule(Utf8(path));
}

}  // namespace

IHvpHost* GetHostObject() { return g_hostObject.load(std::memory_order_acquire); }
void SetHostObject(IHvpHost* host) { g_hostObject.store(host, std::memory_order_release); }

IEffectLibrary* GetEffectsLibraryObject() { return g_libraryObject.load(std::memory_order_acquire); }
void SetEffectsLibraryObject(IEffectLibrary* library) { g_libraryObject.store(library, std::memory_order_release); }

HMODULE GetPluginModule() {
  static const HMODULE handle = platform::ModuleOfAddress(&kModuleMarker);
  return handle;
}

KWString ModuleFileName(const char* stem) {
  KWString name(stem ? stem : "");
  name.Append(platform::kModuleSuffix);
  return name;
}

KWUnicodeString QueryRegistryString(platform::Hive hive, const KWUnicodeString& key,
                                    const KWUnicodeString& valueName) {
  std::string text;
  if (platform::QueryValue(hive, Utf8(key), Utf8(valueName), &text, kRegistryReadLimit) != platform::kRegistryOk) {
    return {};
  }
  // The value ends at its first NUL, as a stored string does.
  return Wide(std::string(text.c_str()));
}

KWUnicodeString ReadRegistryString(const KWString& key, const KWString& valueName) {
  KWUnicodeString wideKey = key.ToUnicode();
  KWUnicodeString wideName = valueName.ToUnicode();
  KWUnicodeString value = QueryRegistryString(platform::Hive::CurrentUser, wideKey, wideName);
  if (value.IsEmpty()) value = QueryRegistryString(platform::Hive::LocalMachine, wideKey, wideName);
  return value;
}

KWUnicodeString GetInstallPath(const KWString& fileName) {
  KWString key = KWString::Concat(KWString("Software\\Korvane\\"), KWString(kProductKeyName));
  KWUnicodeString path = ReadRegistryString(key, KWString(kInstallPathValue));
  if (path.IsEmpty()) return {};
  path.Append(fileName.ToUnicode());
  return path;
}

HMODULE LoadCompanionLibrary(HMODULE pluginModule, const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  KWString name(fileName);
  if (HMODULE m = TryLoad(GetInstallPath(name))) return m;
  KWUnicodeString wideName = name.ToUnicode();
  if (HMODULE m = TryLoad(GetModuleRelativePath(pluginModule, wideName.GetBuffer()))) return m;
  return platform::LoadModule(fileName);
}

void UnloadModuleIfAllowed(HMODULE module) {
  if (!module) return;
  auto canUnload = reinterpret_cast<CanUnloadDLLNowFn>(platform::GetSymbol(module, "CanUnloadDLLNow"));
  if (canUnload && !canUnload()) return;
  platform::FreeModule(module);
}

CUILibLink::~CUILibLink() { Unload(); }

void CUILibLink::Unload() {
  if (ui_) {
    ui_->Release();
    ui_ = nullptr;
  }
  if (module_) {
    UnloadModuleIfAllowed(module_);
    module_ = nullptr;
  }
}

bool CUILibLink::Load() {
  Unload();
  KWString name = ModuleFileName(kCustomUiModuleStem);
  module_ = LoadCompanionLibrary(GetPluginModule(), name.GetBuffer());
  if (!module_) return false;
  auto get = reinterpret_cast<GetCustomUIInterfaceFn>(platform::GetSymbol(module_, "GetCustomUIInterface"));
  if (get) ui_ = get();
  return ui_ != nullptr;
}
