// Stored settings (per-user hive first, then the machine-wide one) and the
// paths of modules and of files beside them.
#pragma once

#include <cstddef>

#include "KWString.h"
#include "platform/WinTypes.h"

// Every read may return at most this many bytes, text and NUL.
inline constexpr size_t kRegistryReadLimit = 10240;

// "Software\Korvane\<section>"; empty when the path would pass 259 bytes.
KWString SettingsKeyPath(const char* section);

// The value from the per-user hive, else the machine-wide one. A value that
// exists in the per-user hive wins even when it is empty.
KWString ReadRegistryStringA(const char* keyPath, const char* valueName);
// As above into the caller's buffer of `bufferSize` bytes: false, buffer
// untouched, when neither hive has it or the text and its NUL do not fit.
bool ReadRegistryStringToBuffer(const char* keyPath, const char* valueName, char* buffer, size_t bufferSize);

KWString ReadSetting(const char* section, const char* valueName);
bool ReadSettingToBuffer(const char* section, const char* valueName, char* buffer, size_t bufferSize);
// Always the per-user hive; true when stored.
bool WriteSetting(const char* section, const char* valueName, const char* text);

// Modules: "/" separates folders.
KWUnicodeString GetModulePath(HMODULE module);
KWUnicodeString GetFileNamePart(const KWUnicodeString& path);
KWUnicodeString GetModuleDirectory(HMODULE module);
KWUnicodeString GetModuleRelativePath(HMODULE module, const char16_t* fileName);

// The same helpers on a path already known (the module's own path above).
KWUnicodeString DirectoryOfPath(const KWUnicodeString& path);
KWUnicodeString RelativeToPath(const KWUnicodeString& path, const char16_t* fileName);

// Kept on the stack by the language loader while it builds its paths.
class PathLibrary {
 public:
  virtual ~PathLibrary() = default;
};
