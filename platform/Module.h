// Module loading and a module's own file name.
#pragma once

#include <string>

#include "WinTypes.h"

namespace platform {

// Every module of the pack ends in this suffix.
inline constexpr const char kModuleSuffix[] = ".so";

// dlopen(path, RTLD_NOW | RTLD_LOCAL); null on failure.
HMODULE LoadModule(const std::string& path);
void* GetSymbol(HMODULE module, const char* name);
void FreeModule(HMODULE module);

// The handle of the module that holds `address` (a symbol of its own), kept
// open only long enough to learn the handle; null when unknown.
HMODULE ModuleOfAddress(const void* address);

// Full file name of the module (the executable for null), UTF-8; empty when
// it cannot be told.
std::string ModuleFileName(HMODULE module);

// Full file name of the module holding `address`.
std::string ModuleFileNameOfAddress(const void* address);

// The last dlerror() text, for messages.
std::string LastModuleError();

}  // namespace platform
