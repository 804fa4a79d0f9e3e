// Two registry hives, each an XML file: keys by their full backslash name,
// string values by name. A missing or damaged hive reads as empty; one that
// exists but cannot be read fails reads and writes alike (the cause goes to
// stderr) and is never replaced.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// Status codes: 0 success, negative error.
inline constexpr int kRegistryOk = 0;
inline constexpr int kRegistryNotFound = -2;
inline constexpr int kRegistryMoreData = -234;  // value larger than the caller's limit
inline constexpr int kRegistryWriteFailed = -5;
inline constexpr int kRegistryUnreadable = -13;   // the hive exists but cannot be read
inline constexpr int kRegistryInvalidText = -87;  // a key, name or value that is not UTF-8

// $LUMASET_HKCU, else $XDG_CONFIG_HOME/korvane/registry.xml, else
// ~/.config/korvane/registry.xml; $LUMASET_HKLM, else /etc/korvane/registry.xml.
std::string HivePath(Hive hive);

// 0 when the key exists in the hive.
int OpenKey(Hive hive, const std::string& key);

// Reads a string value. `maxBytes` bounds the stored size, text plus its NUL,
// as a registry query's buffer would.
int QueryValue(Hive hive, const std::string& key, const std::string& name, std::string* out, size_t maxBytes);

// Creates the key when needed and stores the value. The hive is locked,
// re-read, rewritten to a temporary file and renamed over the old one, so
// concurrent writers keep each other's values and a crash leaves no torn
// file. A damaged hive is kept aside (renamed, under a name of its own)
// rather than overwritten; a hive that is a symbolic link has its target
// replaced. Text that is not UTF-8 is refused.
int SetValue(Hive hive, const std::string& key, const std::string& name, const std::string& text);
int DeleteValue(Hive hive, const std::string& key, const std::string& name);

}  // namespace platform
