#include "Settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/Utf.h"

namespace {

constexpr size_t kKeyPathBuffer = 260;
constexpr char16_t kSeparator = u'/';

// The shared search: the per-user hive answers when it holds the value.
bool ReadEitherHive(const char* keyPath, const char* valueName, std::string* out) {
  if (!keyPath || !valueName) return false;
  for (platform::Hive hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
    if (platform::QueryValue(hive, keyPath, valueName, out, kRegistryReadLimit) == platform::kRegistryOk) {
      return true;
    }
  }
  return false;
}

int LastSeparator(const KWUnicodeString& path) {
  static const char16_t sep[] = {kSeparator, 0};
  return path.ReverseFind(KWUnicodeString(sep));
}

}  // namespace

KWString SettingsKeyPath(const char* section) {
  char buffer[kKeyPathBuffer];
  int n = std::snprintf(buffer, sizeof buffer, "Software\\Korvane\\%s", section ? section : "");
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return KWString(buffer, n);
}

KWString ReadRegistryStringA(const char* keyPath, const char* valueName) {
  std::string text;
  if (!ReadEitherHive(keyPath, valueName, &text)) return {};
  // The text ends at its first NUL, as a stored REG_SZ does.
  return KWString(text.c_str());
}

bool ReadRegistryStringToBuffer(const char* keyPath, const char* valueName, char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return false;
  std::string text;
  if (!ReadEitherHive(keyPath, valueName, &text)) return false;
  size_t n = std::strlen(text.c_str());
  if (n + 1 > bufferSize) return false;
  std::memcpy(buffer, text.c_str(), n);
  buffer[n] = '\0';
  return true;
}

KWString ReadSetting(const char* section, const char* valueName) {
  KWString key = SettingsKeyPath(section);
  if (key.IsEmpty()) return {};
  return ReadRegistryStringA(key.GetBuffer(), valueName);
}

bool ReadSettingToBuffer(const char* section, const char* valueName, char* buffer, size_t bufferSize) {
  KWString key = SettingsKeyPath(section);
  if (key.IsEmpty()) return false;
  return ReadRegistryStringToBuffer(key.GetBuffer(), valueName, buffer, bufferSize);
}

bool WriteSetting(const char* section, const char* valueName, const char* text) {
  KWString key = SettingsKeyPath(section);
  if (key.IsEmpty() || !valueName) return false;
  return platform::SetValue(platform::Hive::CurrentUser, key.GetBuffer(), valueName, text ? text : "") ==
         platform::kRegistryOk;
}

KWUnicodeString GetModulePath(HMODULE module) {
  std::u16string path = platform::Utf8ToUtf16(platform::ModuleFileName(module));
  return KWUnicodeString(path.data(), static_cast<int>(path.size()));
}

KWUnicodeString GetFileNamePart(const KWUnicodeString& path) {
  int last = LastSeparator(path);
  if (last < 0 || static_cast<uint32_t>(last) + 1 == path.GetLength()) return path;
  return path.Mid(last + 1);
}

KWUnicodeString DirectoryOfPath(const KWUnicodeString& path) {
  int last = LastSeparator(path);
  if (last < 0) return {};
  return path.Mid(0, last);
}

KWUnicodeString RelativeToPath(const KWUnicodeString& path, const char16_t* fileName) {
  int last = LastSeparator(path);
  if (last < 0) return {};
  KWUnicodeString out = path.Mid(0, last + 1);
  out.Append(fileName);
  return out;
}

KWUnicodeString GetModuleDirectory(HMODULE module) { return DirectoryOfPath(GetModulePath(module)); }

KWUnicodeString GetModuleRelativePath(HMODULE module, const char16_t* fileName) {
  return RelativeToPath(GetModulePath(module), fileName);
}
