// Module-wide state of a plug-in and the search for the modules it binds at
// run time (the effects library and the custom-UI module).
#pragma once

#include "CustomUI.h"
#include "HostInterfaces.h"
#include "common/strings/KWString.h"
#include "library/core/LumaInterfaces.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/WinTypes.h"

// The product's registry subkey and folder name.
inline constexpr char kProductKeyName[] = "Lumaset for Vantor";
inline constexpr char kInstallPathValue[] = "Install Path";
// The custom-UI module's file name without its suffix.
inline constexpr char kCustomUiModuleStem[] = "Lumaface";

// The host given to Startup, kept without a reference; null before.
IHvpHost* GetHostObject();
void SetHostObject(IHvpHost* host);

// A service of the module's host by interface id, with the one reference
// the host gave; null without a host, on a failure code or for no object.
template <typename T>
platform::Ref<T> GetHostService(IHvpPlugInRenderer* renderer, HostContext context, REFIID iid) {
  IHvpHost* host = GetHostObject();
  if (!host) return {};
  void* service = nullptr;
  if (Failed(host->GetService(renderer, context, iid, &service))) return {};
  return platform::Ref<T>(static_cast<T*>(service));
}

// The library object of the bound effects library, or null.
IEffectLibrary* GetEffectsLibraryObject();
void SetEffectsLibraryObject(IEffectLibrary* library);

// The handle of the module this code is linked into (null in a program).
HMODULE GetPluginModule();

// A module file name with the platform's suffix: "Lumaface" -> "Lumaface.so".
KWString ModuleFileName(const char* stem);

// A string value of one hive, empty when the key or value is missing.
KWUnicodeString QueryRegistryString(platform::Hive hive, const KWUnicodeString& key,
                                    const KWUnicodeString& valueName);
// The per-user hive, else the machine hive. Unlike ReadRegistryStringA, an
// empty per-user value lets the machine value through.
KWUnicodeString ReadRegistryString(const KWString& key, const KWString& valueName);
// The stored install path followed directly by `fileName` (the stored value
// carries its own trailing separator); empty when no path is stored.
KWUnicodeString GetInstallPath(const KWString& fileName);

// The first that loads of: the install path, the plug-in module's folder,
// the bare name through the system's search.
HMODULE LoadCompanionLibrary(HMODULE pluginModule, const char* fileName);

// Frees a module unless it exports CanUnloadDLLNow and that answers false;
// then the module stays loaded for the life of the process.
void UnloadModuleIfAllowed(HMODULE module);

// The custom-UI module of one host object and the interface it gave.
class CUILibLink {
 public:
  CUILibLink() = default;
  ~CUILibLink();
  CUILibLink(const CUILibLink&) = delete;
  CUILibLink& operator=(const CUILibLink&) = delete;

  // True only when both the module and its interface are present.
  bool Load();
  void Unload();

  ICustomUI* Interface() const { return ui_; }
  HMODULE Module() const { return module_; }

 private:
  HMODULE module_ = nullptr;
  ICustomUI* ui_ = nullptr;
};
