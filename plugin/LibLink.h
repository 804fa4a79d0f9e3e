// The module's entry work and its link to the effects library, bound at run
// time from the stored install path or from beside the plug-in.
#pragma once

#include "HostInterfaces.h"
#include "PluginBuild.h"
#include "common/strings/KWString.h"
#include "library/core/LumaInterfaces.h"
#include "platform/WinTypes.h"

using GetEffectsLibraryFn = IEffectLibrary* (*)();

class CLibLinkBase {
 public:
  CLibLinkBase() = default;
  CLibLinkBase(const CLibLinkBase&) = delete;
  CLibLinkBase& operator=(const CLibLinkBase&) = delete;

  virtual KWString GetLibraryFileName() const = 0;
  virtual KWString GetProductKeyName() const = 0;
  virtual HostInfo GetHostInfo() const = 0;
  virtual ~CLibLinkBase() = default;

  // The stored install path first, then the plug-in module's own folder.
  bool BindEffectsLibrary(HMODULE pluginModule);
  // True once the module at exactly `path` loaded and has the library's
  // entry point, whether or not that gave an object.
  bool LoadEffectsLibrary(const KWUnicodeString& path);
  // Releases the library object and frees the module unless it says it must
  // stay; always true.
  bool Unload();

  IEffectLibrary* LibraryObject() const { return libraryObject_; }
  HMODULE LibraryModule() const { return libraryModule_; }

 protected:
  bool releaseOnUnload_ = true;
  IEffectLibrary* libraryObject_ = nullptr;
  HMODULE libraryModule_ = nullptr;
  HMODULE pluginModule_ = nullptr;
  GetEffectsLibraryFn entry_ = nullptr;
};

class CLibLink final : public CLibLinkBase {
 public:
  CLibLink() = default;
  ~CLibLink() override;

  KWString GetLibraryFileName() const override;  // "Lumacore.so"
  KWString GetProductKeyName() const override;   // "Lumaset for Vantor"
  HostInfo GetHostInfo() const override;
};

// The module's one link, built at load and unloaded at unload.
CLibLinkBase& GetLibLink();

// On the module's link.
bool BindEffectsLibrary();
bool LoadEffectsLibrary(const KWUnicodeString& path);

// The work of the module's exports: 1 when the effect was registered with
// the host, 0 on any failure; Shutdown unloads the library and gives 1.
int PluginStartup(IHvpHost* host, const PluginBuild& build);
int PluginShutdown();
