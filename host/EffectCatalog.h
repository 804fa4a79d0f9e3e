// What the stand-in host knows of the pack: the effect-id table (id, display
// name, plug-in module, whether the library builds it), where the modules
// are, and the effects library itself, for the parameter declarations.
#pragma once

#include <string>
#include <vector>

#include "library/core/LumaInterfaces.h"
#include "platform/WinTypes.h"

namespace host {

struct EffectRow {
  int id;
  const char* name;    // the display name
  const char* module;  // the plug-in module without its suffix
  bool built;          // the library answers this effect
};

const std::vector<EffectRow>& EffectRows();
const EffectRow* FindEffectByName(const std::string& displayName);

// The folder of the running program, where a build puts every module.
std::string ProgramFolder();
// Where the modules are: beside the program in a build, lib/lumaset beside
// the program's bin/ in an install.
std::string ModuleFolder();
// A module argument as a path: a name without a slash is the module of that
// name (the suffix added when missing) in `folder`.
std::string ModulePath(const std::string& module, const std::string& folder);

// Lumacore loaded from a folder, with its library object; both go with it.
class EffectsLibrary {
 public:
  EffectsLibrary() = default;
  ~EffectsLibrary();
  EffectsLibrary(const EffectsLibrary&) = delete;
  EffectsLibrary& operator=(const EffectsLibrary&) = delete;

  bool Open(const std::string& folder, std::string* error);
  IEffectLibrary* Library() const { return library_; }

  // The effect's declarations, in index order; empty when it is not built.
  std::vector<ParamInfo> Params(int effectId) const;

 private:
  HMODULE module_ = nullptr;
  IEffectLibrary* library_ = nullptr;
};

}  // namespace host
