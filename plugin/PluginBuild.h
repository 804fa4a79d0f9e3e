// What one plug-in build is made for: its effect and the texts it shows the
// host. Each module's entry source fills one record from its compile
// definitions and hands it to the module at Startup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PluginBuild {
  int32_t effectId;
  const char* displayName;         // "Flash Remover"
  const char16_t* longName;        // "Korvane Video Plug-In Flash Remover Effect"
  const char16_t* shortName;       // the display name
  const char16_t* description;     // "Korvane Flash Remover effect"
  bool frameHistory;               // the build that keeps recent source frames
};

inline constexpr char16_t kPlugInFolder[] = u"\\Lumaset for Vantor";
inline constexpr char16_t kPlugInVendor[] = u"Korvane";
inline constexpr uint32_t kPlugInVersion = 0x10000;

// The build of this module; null until a build was set.
const PluginBuild* GetPluginBuild();
void SetPluginBuild(const PluginBuild* build);

// Bytes of the long name in UTF-16 with its terminating NUL.
size_t LongNameBytes(const PluginBuild& build);
