#include "Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

HMODULE LoadModule(const std::string& path) {
  if (path.empty()) return nullptr;
  return reinterpret_cast<HMODULE>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* GetSymbol(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(reinterpret_cast<void*>(module), name);
}

void FreeModule(HMODULE module) {
  if (module) dlclose(reinterpret_cast<void*>(module));
}

HMODULE ModuleOfAddress(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return nullptr;
  // RTLD_NOLOAD takes a reference on the already loaded module; drop it again
  // so the handle stays a plain identifier, as an instance handle is.
  void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return reinterpret_cast<HMODULE>(handle);
}

static std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ModuleFileName(HMODULE module) {
  if (!module) return ExecutablePath();
  link_map* map = nullptr;
  if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  if (!map->l_name || map->l_name[0] == '\0') return ExecutablePath();
  return map->l_name;
}

std::string ModuleFileNameOfAddress(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return {};
  std::string name = info.dli_fname;
  if (!name.empty() && name[0] != '/') {
    // A module loaded by a relative name reports that name; make it whole.
    char resolved[PATH_MAX];
    if (realpath(name.c_str(), resolved)) name = resolved;
  }
  return name;
}

std::string LastModuleError() {
  const char* e = dlerror();
  return e ? e : "";
}

}  // namespace platform
