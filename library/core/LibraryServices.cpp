#include "LibraryServices.h"

#include <cstring>

#include "common/strings/Settings.h"

namespace {

constexpr const char kSection[] = "Common";
constexpr const char kKnobsDragVertical[] = "Knobs Drag Vertical";
constexpr const char kCropOverscan[] = "Crop Overscan";
constexpr const char kForcedCpu[] = "Forced CPU";

bool ReadYesOption(const char* name) {
  static const KWString yes("yes");
  return ReadSetting(kSection, name).EqualsNoCase(yes);
}

}  // namespace

CLibraryServices& CLibraryServices::Instance() {
  static CLibraryServices instance;
  return instance;
}

HRESULT CLibraryServices::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ILibraryServices) {
    *out = static_cast<ILibraryServices*>(static_cast<ILibraryServicesGPU*>(this));
  } else if (iid == IID_ILibraryServicesGPU) {
    *out = static_cast<ILibraryServicesGPU*>(this);
  } else if (iid == IID_ILibraryServicesGL) {
    *out = static_cast<ILibraryServicesGL*>(this);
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
  // option keeps its value.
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
  // The first call in the process wins.
  if (initialised_) return false;
  initialised_ = true;
  module_ = module;
  knobsDragVertical_ = ReadYesOption(kKnobsDragVertical);
  cropOverscan_ = ReadYesOption(kCropOverscan);
  forcedCpu_ = ReadYesOption(kForcedCpu);
  translationProvider_ = translationProvider;
  return true;
}

void CLibraryServices::ShowAboutDialog(HWND, bool) {}

void CLibraryServices::ShowHelp(HWND, int, bool) {}

void CLibraryServices::SetLanguage(const char*) {}

void CLibraryServices::SetAboutOptions(uint32_t bits, bool clear) {
  if (clear) {
    aboutOptions_ &= ~bits;
  } else {
    aboutOptions_ |= bits;
  }
}

bool CLibraryServices::SetHostInfo(HostInfo info) {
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

void CLibraryServices::ResetForTesting() {
  module_ = nullptr;
  videoHost_ = nullptr;
  translationProvider_ = nullptr;
  knobsDragVertical_ = cropOverscan_ = forcedCpu_ = false;
  initialised_ = false;
  aboutOptions_ = 0x11;
  hostName_.Clear();
  helpFile_.Clear();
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
  auto digit = [](char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; };
  int day = digit(text[4]) * 10 + digit(text[5]);
  int year = digit(text[9]) * 10 + digit(text[10]);
  return (year * 100 + month) * 100 + day;
}
