#include "PresetSaver.h"

#include <cstring>
#include <string>

#include "PresetFile.h"
#include "platform/UiBackend.h"
#include "platform/Utf.h"

namespace {

constexpr const char kLoadErrorCaption[] = "Preset load error";
constexpr const char kLoadErrorText[] =
    "Sorry, can't open the preset specified.\nPossible reason: access denied or file is corrupted.";
constexpr const char kWrongEffectCaption[] = "Preset open warning";
constexpr const char kSaveErrorCaption[] = "Preset save error";
constexpr const char kSaveErrorText[] = "Sorry, can't save preset.\nPossible reason: access denied or disk is full.";

// OK and the exclamation icon, owned by the window in front.
void ShowMessage(const std::string& text, const char* caption) {
  platform::UiBackend& ui = platform::Ui();
  ui.MessageBox(ui.ForegroundWindow(), text, caption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

std::string Field(const char (&field)[260]) { return std::string(field, strnlen(field, sizeof field)); }

// At most `capacity` - 1 characters and a NUL; a surrogate pair is never split.
void PutWide(char16_t* out, size_t capacity, const std::u16string& text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  std::memcpy(out, text.data(), n * sizeof(char16_t));
  out[n] = 0;
}

// The filter's two parts, label first, with the label cut so that all of it
// fits the buffer.
bool PutFilter(std::u16string label, const char* libraryName, int effectId, char16_t* filter) {
  std::memset(filter, 0, kPresetFilterChars * sizeof(char16_t));
  if (!libraryName) return false;
  char16_t extension[kPresetExtensionChars];
  BuildPresetExtension(extension, libraryName, effectId);
  const std::u16string pattern = u"*." + std::u16string(extension);
  const std::u16string tail = u" (" + pattern + u")";
  // label, tail, NUL, pattern, NUL, NUL
  const size_t room = kPresetFilterChars - tail.size() - pattern.size() - 3;
  if (label.size() > room) {
    size_t n = room;
    if (n > 0 && label[n - 1] >= 0xD800 && label[n - 1] < 0xDC00) --n;
    label.resize(n);
  }
  const std::u16string first = label + tail;
  std::memcpy(filter, first.data(), first.size() * sizeof(char16_t));
  std::memcpy(filter + first.size() + 1, pattern.data(), pattern.size() * sizeof(char16_t));
  return true;
}

// The chosen path as the file functions take it: UTF-8, so every path the
// dialog can give works. A path with a broken surrogate names no file.
bool NarrowPath(const char16_t* path, std::string* out) {
  const size_t n = platform::Utf16Length(path);
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = path[i];
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 >= n || path[i + 1] < 0xDC00 || path[i + 1] >= 0xE000) return false;
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return false;
    }
  }
  *out = platform::Utf16ToUtf8(path, n);
  return true;
}

}  // namespace

bool BuildPresetFilter(const char* libraryName, int effectId, char16_t* filter) {
  if (!filter) return false;
  return PutFilter(u"Preset Files", libraryName, effectId, filter);
}

bool BuildTranslatedPresetFilter(TranslationHelper& translator, const char* libraryName, int effectId,
                                 char16_t* filter) {
  if (!filter) return false;
  if (!libraryName) {
    std::memset(filter, 0, kPresetFilterChars * sizeof(char16_t));
    return false;
  }
  return PutFilter(translator.Translate(kTablePresets, "Preset Files", nullptr), libraryName, effectId, filter);
}

bool ShowFileDialog(bool save, HWND owner, const char16_t* title, const char16_t* filter,
                    const char16_t* defaultExtension, uint32_t flags, char16_t* path) {
  if (!path) return false;
  path[0] = 0;
  platform::FileDialogRequest request;
  request.save = save;
  request.owner = owner;
  request.flags = flags;
  if (title) request.title = platform::Utf16ToUtf8(title, platform::Utf16Length(title));
  if (defaultExtension) {
    request.defaultExtension = platform::Utf16ToUtf8(defaultExtension, platform::Utf16Length(defaultExtension));
  }
  // Label, pattern, label, pattern, ..., an empty text.
  for (const char16_t* p = filter; p && *p;) {
    const size_t labelLength = platform::Utf16Length(p);
    const char16_t* pattern = p + labelLength + 1;
    const size_t patternLength = platform::Utf16Length(pattern);
    request.filters.push_back(
        {platform::Utf16ToUtf8(p, labelLength), platform::Utf16ToUtf8(pattern, patternLength)});
    if (patternLength == 0) break;
    p = pattern + patternLength + 1;
  }
  std::string chosen;
  if (!platform::Ui().FileDialog(request, &chosen)) return false;
  // A path longer than the buffer fails the dialog, as a dialog with a
  // buffer too small does.
  const std::u16string wide = platform::Utf8ToUtf16(chosen);
  if (wide.size() >= kPresetPathChars) return false;
  std::memcpy(path, wide.data(), wide.size() * sizeof(char16_t));
  path[wide.size()] = 0;
  return true;
}

HRESULT CPresetSaver::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_FAIL;
  if (iid == IID_IUnknown || iid == IID_IPresetSaver) {
    *out = static_cast<IPresetSaver*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t CPresetSaver::AddRef() { return static_cast<uint32_t>(platform::InterlockedIncrement(refCount_)); }

uint32_t CPresetSaver::Release() {
  int32_t count = platform::InterlockedDecrement(refCount_);
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

void CPresetSaver::PrepareDialog(bool save, IEffectLibrary* library, int effectId, const char* language,
                                 char16_t* title, char16_t* filter, char16_t* extension) {
  const char* libraryName = library ? library->GetName() : nullptr;
  if (language) {
    translator_.SetProvider(library, language);
    PutWide(title, kPresetTitleChars, translator_.Translate(kTablePresets, save ? "Save Preset As" : "Open Preset",
                                                            nullptr));
    BuildTranslatedPresetFilter(translator_, libraryName, effectId, filter);
  } else {
    PutWide(title, kPresetTitleChars, save ? u"Save Preset" : u"Load Preset");
    BuildPresetFilter(libraryName, effectId, filter);
  }
  BuildPresetExtension(extension, libraryName, effectId);
}

int CPresetSaver::LoadPreset(HWND owner, IEffectLibrary* library, int effectId, PresetRecord* preset,
                             const char* language) {
  try {
    int status = preset ? 0 : 1;
    char16_t path[kPresetPathChars] = {};
    char16_t title[kPresetTitleChars] = {};
    char16_t filter[kPresetFilterChars] = {};
    char16_t extension[kPresetExtensionChars] = {};
    PrepareDialog(false, library, effectId, language, title, filter, extension);

    IVideoEffect* effect = nullptr;
    if (preset) {
      const uint32_t flags = platform::OFN_EXPLORER | platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST;
      if (!ShowFileDialog(false, owner, title, filter, extension, flags, path)) return 0;
      status = 1;
      if (path[0]) {
        if (library) effect = library->CreateEffect(effectId);
        // The record changes only when the file was read: a failed load
        // leaves the caller's values and names as they were.
        std::string narrow;
        if (NarrowPath(path, &narrow) && ReadPresetFile(narrow.c_str(), preset)) status = 0;
        if (status == 0 && !MatchPresetToEffect(effectId, library, preset)) status = 2;
      }
    }

    if (status == 1 || (status != 0 && !effect)) {
      ShowMessage(kLoadErrorText, kLoadErrorCaption);
      status = 1;
    } else if (status == 2) {
      const char* current = effect->GetName();
      ShowMessage("Error trying to open a " + Field(preset->effectName) + " preset. This can only open " +
                      std::string(current ? current : "") + " presets. Please try again.",
                  kWrongEffectCaption);
    }
    if (effect) effect->Release();
    return status;
  } catch (...) {
    return 1;
  }
}

int CPresetSaver::SavePreset(HWND owner, IEffectLibrary* library, int effectId, PresetRecord* preset,
                             const char* language) {
  try {
    int status = preset ? 0 : 1;
    char16_t path[kPresetPathChars] = {};
    char16_t title[kPresetTitleChars] = {};
    char16_t filter[kPresetFilterChars] = {};
    char16_t extension[kPresetExtensionChars] = {};
    PrepareDialog(true, library, effectId, language, title, filter, extension);

    if (preset) {
      if (!ShowFileDialog(true, owner, title, filter, extension, platform::OFN_OVERWRITEPROMPT, path)) return 0;
      status = 1;
      if (path[0]) {
        if (library) {
          if (IVideoEffect* effect = library->CreateEffect(effectId)) {
            CopyPresetName(preset->libraryName, library->GetName());
            CopyPresetName(preset->effectName, effect->GetName());
            effect->Release();
          }
        }
        std::string narrow;
        if (NarrowPath(path, &narrow) && WritePresetFile(narrow.c_str(), preset)) status = 0;
      }
    }
    if (status != 0) ShowMessage(kSaveErrorText, kSaveErrorCaption);
    return status;
  } catch (...) {
    return 1;
  }
}
