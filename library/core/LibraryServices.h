// The library's one static services object: stored options, host name and
// help file, and (later) the dialogs, help and translations.
#pragma once

#include <cstdint>
#include <string>

#include "LumaInterfaces.h"
#include "common/strings/KWString.h"

class CLibraryServices final : public ILibraryServicesGPU, public ILibraryServicesGL {
 public:
  static CLibraryServices& Instance();

  // IUnknown: not counted; the object lives as long as the module.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  // ILibraryServices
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

  void SetKnobsDragVertical(bool on);
  void SetCropOverscan(bool on);
  void SetForcedCpu(bool on);

  HMODULE Module() const { return module_; }
  uint32_t AboutOptions() const { return aboutOptions_; }
  const char* HostName() const { return hostName_.IsEmpty() ? nullptr : hostName_.GetBuffer(); }
  const char16_t* HelpFile() const { return helpFile_.IsEmpty() ? nullptr : helpFile_.GetBuffer(); }
  IUnknown* TranslationProvider() const { return translationProvider_; }

  // Back to the state of a freshly loaded module; tests only.
  void ResetForTesting();

 private:
  CLibraryServices() = default;

  HMODULE module_ = nullptr;
  IUnknown* videoHost_ = nullptr;
  IUnknown* translationProvider_ = nullptr;
  bool knobsDragVertical_ = false;
  bool cropOverscan_ = false;
  bool forcedCpu_ = false;
  bool initialised_ = false;
  uint32_t aboutOptions_ = 0x11;
  KWString hostName_;
  KWUnicodeString helpFile_;
};

// "Sep 14 2010" -> 100914; 0 for a text shorter than 11 characters.
int ParseBuildDate(const char* text);
