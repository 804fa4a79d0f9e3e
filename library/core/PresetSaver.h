// Loading and saving preset files through the open and save dialogs, with
// the effect's filter and extension and a message box on failure.
#pragma once

#include <cstddef>

#include "LumaInterfaces.h"
#include "MultiLingual.h"
#include "platform/Sync.h"

class CPresetSaver final : public IPresetSaver {
 public:
  CPresetSaver() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // A null language gives the English titles; any other asks the library
  // for translated titles and filter label. Messages are always English.
  int LoadPreset(HWND owner, IEffectLibrary* library, int effectId, PresetRecord* preset,
                 const char* language) override;
  int SavePreset(HWND owner, IEffectLibrary* library, int effectId, PresetRecord* preset,
                 const char* language) override;

  const TranslationHelper& Translator() const { return translator_; }

 private:
  ~CPresetSaver() = default;
  // Builds the title, filter and extension of one call.
  void PrepareDialog(bool save, IEffectLibrary* library, int effectId, const char* language, char16_t* title,
                     char16_t* filter, char16_t* extension);

  platform::RefCount refCount_{1};
  TranslationHelper translator_;
};

// Buffers of one call, in UTF-16 characters.
inline constexpr size_t kPresetPathChars = 1024;
inline constexpr size_t kPresetFilterChars = 260;
inline constexpr size_t kPresetTitleChars = 260;

// "Preset Files (*.ext)", NUL, "*.ext", NUL, NUL into a buffer of 260;
// false, the buffer empty, without a library name.
bool BuildPresetFilter(const char* libraryName, int effectId, char16_t* filter);
// The same with the translation of "Preset Files" as its label, cut where
// it would not leave room for the rest.
bool BuildTranslatedPresetFilter(TranslationHelper& translator, const char* libraryName, int effectId,
                                 char16_t* filter);

// The open (save false) or save dialog through the UI backend; true with
// the chosen path in `path` (1024 characters) when the user confirmed it.
bool ShowFileDialog(bool save, HWND owner, const char16_t* title, const char16_t* filter,
                    const char16_t* defaultExtension, uint32_t flags, char16_t* path);
