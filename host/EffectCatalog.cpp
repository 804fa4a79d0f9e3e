#include "EffectCatalog.h"

#include <filesystem>

#include "platform/Module.h"

namespace host {

const std::vector<EffectRow>& EffectRows() {
  static const std::vector<EffectRow> rows = {
#define LUMA_EFFECT(id, name, module, factory) {id, name, #module, true},
#define LUMA_EFFECT_PENDING(id, name, module) {id, name, #module, false},
#include "library/core/EffectIds.def"
#undef LUMA_EFFECT
#undef LUMA_EFFECT_PENDING
  };
  return rows;
}

const EffectRow* FindEffectByName(const std::string& displayName) {
  for (const EffectRow& row : EffectRows()) {
    if (displayName == row.name) return &row;
  }
  return nullptr;
}

std::string ProgramFolder() {
  return std::filesystem::path(platform::ModuleFileName(nullptr)).parent_path().string();
}

std::string ModuleFolder() {
  const std::string bin = ProgramFolder();
  std::error_code ec;
  if (std::filesystem::exists(ModulePath("Lumacore", bin), ec)) return bin;
  const std::string installed = (std::filesystem::path(bin).parent_path() / "lib" / "lumaset").string();
  if (std::filesystem::exists(ModulePath("Lumacore", installed), ec)) return installed;
  return bin;
}

std::string ModulePath(const std::string& module, const std::string& folder) {
  if (module.find('/') != std::string::npos) return module;
  std::string name = module;
  const std::string suffix = platform::kModuleSuffix;
  if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    name += suffix;
  }
  return folder.empty() ? name : folder + "/" + name;
}

EffectsLibrary::~EffectsLibrary() {
  if (library_) library_->Release();
  if (module_) platform::FreeModule(module_);
}

bool EffectsLibrary::Open(const std::string& folder, std::string* error) {
  if (module_) return true;
  std::string path = ModulePath("Lumacore", folder);
  HMODULE module = platform::LoadModule(path);
  if (!module) {
    if (error) *error = "cannot load " + path + ": " + platform::LastModuleError();
    return false;
  }
  using GetLibrary = IEffectLibrary* (*)();
  auto get = reinterpret_cast<GetLibrary>(platform::GetSymbol(module, "GetEffectsLibrary"));
  IEffectLibrary* library = get ? get() : nullptr;
  if (!library) {
    platform::FreeModule(module);
    if (error) *error = path + " offers no library object";
    return false;
  }
  module_ = module;
  library_ = library;
  return true;
}

std::vector<ParamInfo> EffectsLibrary::Params(int effectId) const {
  std::vector<ParamInfo> params;
  if (!library_) return params;
  IVideoEffect* effect = library_->CreateEffect(effectId);
  if (!effect) return params;
  // The plug-ins keep at most 100; more would be a damaged declaration table.
  for (int i = 0; i < 100; ++i) {
    ParamInfo info{};
    if (!effect->GetParamInfo(i, &info)) break;
    params.push_back(info);
  }
  effect->Release();
  return params;
}

}  // namespace host
