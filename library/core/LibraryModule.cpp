// The library module's exports and its start-up.
#include <new>

#include "library/image/ImageLibrary.h"
#include "Lumaset.h"
#include "platform/Module.h"

namespace {
// Any symbol of this module tells dladdr which module we are.
const char kModuleMarker = 0;
}  // namespace

HMODULE LibraryModuleHandle() {
  static HMODULE handle = platform::ModuleOfAddress(&kModuleMarker);
  return handle;
}

// Process attach: after the static objects of the module are built.
__attribute__((constructor)) static void AttachLibraryModule() {
  InitImageLibrary();
}

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary() {
  try {
    CLumaset* library = new (std::nothrow) CLumaset();
    return library ? static_cast<IEffectLibrary*>(library) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

LUMA_EXPORT bool CanUnloadDLLNow() { return DLLDependentObject::LiveObjectCount() == 0; }
