#include "LibraryServices.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Lumaset.h"
#include "common/strings/Settings.h"
#include "platform/UiBackend.h"
#include "platform/Utf.h"

namespace {

constexpr const char kSection[] = "Common";
constexpr const char kKnobsDragVertical[] = "Knobs Drag Vertical";
constexpr const char kCropOverscan[] = "Crop Overscan";
constexpr const char kForcedCpu[] = "Forced CPU";

bool ReadYesOption(const char* name) {
  static const KWString yes("yes");
  return ReadSetting(kSection, name).EqualsNoCase(yes);
}

std::string Utf8(const KWUnicodeString& text) { return platform::Utf16ToUtf8(text.GetBuffer(), text.GetLength()); }

}  // namespace

const VersionInfo& LibraryVersion() {
  static const VersionInfo version = {1, 4, ParseBuildDate(__DATE__),
                                      "Copyright (C) Korvane. All rights reserved."};
  return version;
}

CLibraryServices& CLibraryServices::Instance() {
  static CLibraryServices instance;
  return instance;
}

CLibraryServices::~CLibraryServices() {
  logo_ = nullptr;
  if (resources_.Loaded()) CBitButton::UnregisterWindowClass();
  resources_.Unload();
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  translator_.SetProvider(nullptr, nullptr);
  translationProvider_ = nullptr;
}

HRESULT CLibraryServices::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ILibraryServices) {
    *out = Services();
  } else if (iid == IID_ILibraryServicesGPU) {
    *out = ServicesGpu();
  } else if (iid == IID_ILibraryServicesGL) {
    *out = ServicesGl();
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

bool CLibraryServices::SetVideoHost(IUnknown* host, void*) {
  videoHost_ = host;
  return true;
}

bool CLibraryServices::ReloadOptions(void*) {
  // Only the first character counts here, case-sensitive; an unreadable
  // option, or one too long for the buffer, keeps its value.
  struct Option {
    const char* name;
    bool* field;
  } options[] = {{kKnobsDragVertical, &knobsDragVertical_}, {kCropOverscan, &cropOverscan_}, {kForcedCpu, &forcedCpu_}};
  for (const Option& o : options) {
    char buffer[260] = {};
    if (ReadSettingToBuffer(kSection, o.name, buffer, sizeof buffer)) *o.field = buffer[0] == 'y';
  }
  return true;
}

bool CLibraryServices::Init(HMODULE module, IUnknown* translationProvider) {
  // The first call in the process wins; library objects may be made on
  // several threads at once.
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  if (initialised_) return false;
  initialised_ = true;
  module_ = module;
  // The resources module only beside the library, never by a bare name.
  const KWUnicodeString resources = GetModuleRelativePath(module, KWUnicodeString(kResourceModuleName).GetBuffer());
  if (resources.NotEmpty() && resources_.Load(Utf8(resources).c_str())) logo_ = resources_.Bitmap(kLogoBitmapId);
  knobsDragVertical_ = ReadYesOption(kKnobsDragVertical);
  cropOverscan_ = ReadYesOption(kCropOverscan);
  forcedCpu_ = ReadYesOption(kForcedCpu);
  translationProvider_ = translationProvider;
  translator_.SetProvider(translationProvider, nullptr);
  return true;
}

void CLibraryServices::ShowHelp(HWND owner, int topicId, bool useHhExe) {
  try {
    HMODULE module = module_ ? module_ : LibraryModuleHandle();
    KWUnicodeString helpFile;
    {
      std::lock_guard<std::recursive_mutex> lock(providerLock_);
      helpFile = helpFile_;
    }
    const char16_t* file = helpFile.NotEmpty() ? helpFile.GetBuffer() : kDefaultHelpFile;
    platform::HelpRequest request;
    request.owner = owner;
    request.file = Utf8(GetModuleRelativePath(module, file));
    request.topicId = topicId;
    request.workingDirectory = Utf8(GetModuleDirectory(module));
    // The folder goes to the viewer as its working directory; the process's
    // own current directory is never changed. The path is one argument.
    if (useHhExe) request.viewer = {kHelpViewerProgram, "-mapID", std::to_string(topicId), request.file};
    platform::Ui().ShowHelp(request);
  } catch (...) {
  }
}

void CLibraryServices::SetLanguage(const char* code) {
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  translator_.SetLanguage(code);
}

void CLibraryServices::SetAboutOptions(uint32_t bits, bool clear) {
  if (clear) {
    aboutOptions_ &= ~bits;
  } else {
    aboutOptions_ |= bits;
  }
}

bool CLibraryServices::SetHostInfo(HostInfo info) {
  // Every plug-in module sets it as it starts, and modules may start on
  // several threads at once.
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  hostName_.Assign(info.hostName);
  helpFile_.Assign(info.helpFile);
  return true;
}

void CLibraryServices::SetKnobsDragVertical(bool on) {
  knobsDragVertical_ = on;
  WriteSetting(kSection, kKnobsDragVertical, on ? "yes" : "no");
}

void CLibraryServices::SetCropOverscan(bool on) {
  cropOverscan_ = on;
  WriteSetting(kSection, kCropOverscan, on ? "yes" : "no");
}

void CLibraryServices::SetForcedCpu(bool on) {
  forcedCpu_ = on;
  WriteSetting(kSection, kForcedCpu, on ? "yes" : "no");
}

const char16_t* CLibraryServices::Translate(int table, const char* key, const char* defaultText) {
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  return translator_.Translate(table, key, defaultText);
}

IUnknown* CLibraryServices::TranslationProvider() const {
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  return translationProvider_;
}

void CLibraryServices::UseProvider(IUnknown* provider) {
  // The language chosen stays.
  char language[4];
  std::memcpy(language, translator_.Language(), sizeof language);
  translationProvider_ = provider;
  translator_.SetProvider(provider, language);
}

void CLibraryServices::LibraryCreated(IEffectLibrary* library) {
  if (!library) return;
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  liveLibraries_.push_back(library);
  if (initialised_ && !translationProvider_) UseProvider(library);
}

void CLibraryServices::LibraryDestroyed(IEffectLibrary* library) {
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  liveLibraries_.erase(std::remove(liveLibraries_.begin(), liveLibraries_.end(), library), liveLibraries_.end());
  if (translationProvider_ && translationProvider_ == static_cast<IUnknown*>(library)) {
    UseProvider(liveLibraries_.empty() ? nullptr : liveLibraries_.front());
  }
}

void CLibraryServices::ResetForTesting() {
  std::lock_guard<std::recursive_mutex> lock(providerLock_);
  module_ = nullptr;
  logo_ = nullptr;
  bitButton_.Detach();
  CBitButton::UnregisterWindowClass();
  resources_.Unload();
  videoHost_ = nullptr;
  knobsDragVertical_ = cropOverscan_ = forcedCpu_ = false;
  initialised_ = false;
  aboutOpen_ = false;
  aboutOptions_ = 0x11;
  hostName_.Clear();
  helpFile_.Clear();
  translationProvider_ = nullptr;
  translator_.SetProvider(nullptr, nullptr);
}

int ParseBuildDate(const char* text) {
  if (!text || std::strlen(text) < 11) return 0;
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (std::strncmp(text, kMonths[i], 3) == 0) {
      month = i + 1;
      break;
    }
  }
  // The compiler writes a one-digit day after a blank ("Sep  4 2010").
  auto digit = [](char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; };
  int day = digit(text[4]) * 10 + digit(text[5]);
  int year = digit(text[9]) * 10 + digit(text[10]);
  return (year * 100 + month) * 100 + day;
}
