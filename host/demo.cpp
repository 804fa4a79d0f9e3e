// Loads the effects library from beside this program and lists what it
// offers.
#include <cstdio>
#include <string>

#include "common/strings/Settings.h"
#include "library/core/LumaInterfaces.h"
#include "platform/Module.h"
#include "platform/Utf.h"

int main() {
  KWUnicodeString path = GetModuleRelativePath(nullptr, u"Lumacore.so");
  std::string file = platform::Utf16ToUtf8(path.GetBuffer(), path.GetLength());
  HMODULE module = platform::LoadModule(file);
  if (!module) {
    std::fprintf(stderr, "cannot load %s: %s\n", file.c_str(), platform::LastModuleError().c_str());
    return 1;
  }
  using GetLibrary = IEffectLibrary* (*)();
  auto get = reinterpret_cast<GetLibrary>(platform::GetSymbol(module, "GetEffectsLibrary"));
  IEffectLibrary* library = get ? get() : nullptr;
  if (!library) {
    std::fprintf(stderr, "%s offers no library object\n", file.c_str());
    return 1;
  }
  std::printf("%s\n", library->GetName());
  int built = 0;
  for (int id = 101; id <= 120; ++id) {
    IVideoEffect* effect = library->CreateEffect(id);
    if (effect) {
      std::printf("  effect %d: %s\n", id, effect->GetName());
      effect->Release();
      ++built;
    } else {
      std::printf("  effect %d: not built yet\n", id);
    }
  }
  std::printf("%d of 20 effects built\n", built);
  library->Release();
  platform::FreeModule(module);
  return 0;
}
