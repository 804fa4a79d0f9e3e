// The library's one static services object: stored options, the host name
// and help file the plug-ins report, help, the resources module and the
// translations of its dialogs.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "AboutDialog.h"
#include "LumaInterfaces.h"
#include "MultiLingual.h"
#include "ResourceModule.h"
#include "UpdateChecker.h"
#include "common/strings/KWString.h"

// The library's version; `build` counts yymmdd of the build date.
struct VersionInfo {
  int major;
  int minor;
  int build;
  const char* notice;
};
const VersionInfo& LibraryVersion();

inline constexpr const char kProductDisplayName[] = "Lumaset for Vantor";
// The help file when no plug-in reported one, and the viewer program of the
// viewer form of ShowHelp (found on PATH by a backend that starts programs).
inline constexpr const char16_t kDefaultHelpFile[] = u"Lumacore.chm";
inline constexpr const char kHelpViewerProgram[] = "hh";

// One base per interface pointer, so the object has three distinct ones in
// the order ILibraryServices, ILibraryServicesGPU, ILibraryServicesGL.
class LibraryServicesPart : public ILibraryServices {
 protected:
  ~LibraryServicesPart() = default;
};
class LibraryServicesGpuPart : public ILibraryServicesGPU {
 protected:
  ~LibraryServicesGpuPart() = default;
};
class LibraryServicesGlPart : public ILibraryServicesGL {
 protected:
  ~LibraryServicesGlPart() = default;
};

class CLibraryServices final : public LibraryServicesPart, public LibraryServicesGpuPart, public LibraryServicesGlPart {
 public:
  static CLibraryServices& Instance();

  ILibraryServices* Services() { return static_cast<LibraryServicesPart*>(this); }
  ILibraryServicesGPU* ServicesGpu() { return static_cast<LibraryServicesGpuPart*>(this); }
  ILibraryServicesGL* ServicesGl() { return static_cast<LibraryServicesGlPart*>(this); }

  // IUnknown of all three: not counted; the object lives as long as the module.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  // ILibraryServices, the same in the GPU interface.
  bool SetVideoHost(IUnknown* host, void* unused) override;
  bool ReloadOptions(void* unused) override;
  bool Init(HMODULE module, IUnknown* translationProvider) override;
  void ShowAboutDialog(HWND parent, bool hideKnobOption) override;
  bool GetKnobsDragVertical() override { return knobsDragVertical_; }
  void ShowHelp(HWND owner, int topicId, bool useHhExe) override;
  void SetLanguage(const char* code) override;
  bool GetCropOverscan() override { return cropOverscan_; }
  void SetAboutOptions(uint32_t bits, bool clear) override;
  bool SetHostInfo(HostInfo info) override;
  // ILibraryServicesGPU
  bool IsForcedCpu() override { return forcedCpu_; }

  // Stored at once in the per-user hive.
  void SetKnobsDragVertical(bool on);
  void SetCropOverscan(bool on);
  void SetForcedCpu(bool on);

  // The Update dialog (true when the user chose Download) and the GPU
  // information page, owned by the given window.
  bool ShowUpdateDialog(HWND parent);
  bool ShowGpuInfoDialog(HWND parent);
  CBitButton& BitButton() { return bitButton_; }
  CUpdateChecker& UpdateChecker() { return updateChecker_; }

  // The translation of the key, else the default; valid until the next call.
  const char16_t* Translate(int table, const char* key, const char* defaultText);

  // Every library object reports its birth and its end, so the provider of
  // translations is always one that is alive: when it goes, another live
  // library object takes its place, or none.
  void LibraryCreated(IEffectLibrary* library);
  void LibraryDestroyed(IEffectLibrary* library);

  HMODULE Module() const { return module_; }
  uint32_t AboutOptions() const { return aboutOptions_; }
  const char* HostName() const { return hostName_.IsEmpty() ? nullptr : hostName_.GetBuffer(); }
  const char16_t* HelpFile() const { return helpFile_.IsEmpty() ? nullptr : helpFile_.GetBuffer(); }
  IUnknown* TranslationProvider() const;
  IUnknown* VideoHost() const { return videoHost_; }
  const CResourceModule& Resources() const { return resources_; }
  const ResourceBitmap* LogoBitmap() const { return logo_; }
  const char* Language() const { return translator_.Language(); }
  bool AboutOpen() const { return aboutOpen_; }

  // Back to the state of a freshly loaded module; tests only.
  void ResetForTesting();

 private:
  CLibraryServices() = default;
  ~CLibraryServices();
  void UseProvider(IUnknown* provider);
  void InitAboutDialog(platform::Dialog* dialog);

  HMODULE module_ = nullptr;
  CResourceModule resources_;
  const ResourceBitmap* logo_ = nullptr;
  IUnknown* videoHost_ = nullptr;
  bool knobsDragVertical_ = false;
  bool cropOverscan_ = false;
  bool forcedCpu_ = false;
  bool initialised_ = false;
  bool aboutOpen_ = false;
  uint32_t aboutOptions_ = 0x11;
  KWString hostName_;
  KWUnicodeString helpFile_;

  // First-time set-up, the provider, the live library objects and the
  // translator change under this lock: library objects come and go on any
  // thread.
  mutable std::recursive_mutex providerLock_;
  IUnknown* translationProvider_ = nullptr;
  std::vector<IEffectLibrary*> liveLibraries_;
  TranslationHelper translator_;
  CUpdateChecker updateChecker_{&translator_, &providerLock_};
  CBitButton bitButton_;
};

// "Sep 14 2010" -> 100914; the compiler's "Sep  4 2010" gives 100904; 0 for
// a text shorter than 11 characters.
int ParseBuildDate(const char* text);
