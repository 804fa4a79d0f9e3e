// lumaset-render: renders PNG pictures through one plug-in module in the
// stand-in host. See RenderUsage for the command line.
#include <algorithm>
#include <bit>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "EffectCatalog.h"
#include "HostImage.h"
#include "PluginSession.h"
#include "RenderOptions.h"
#include "SettingsBlob.h"
#include "StoredPreview.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/UiBackend.h"
#include "platform/Utf.h"
#include "plugin/PluginModule.h"
#include "plugin/PreviewSetting.h"

namespace {

using namespace host;
namespace fs = std::filesystem;

const char* g_program = "lumaset-render";

int Error(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", g_program, text.c_str());
  return 1;
}

void Warn(const std::string& text) { std::fprintf(stderr, "%s: warning: %s\n", g_program, text.c_str()); }

// A request the tool refuses before it writes anything: exit code 2, as for
// a bad command line.
int Refuse(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", g_program, text.c_str());
  return 2;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A module argument: a path, a module name, an effect id or an effect's
// display name (any case).
const EffectRow* FindEffectRow(const std::string& module) {
  if (module.find('/') != std::string::npos) {
    std::string stem = fs::path(module).stem().string();
    for (const EffectRow& row : EffectRows()) {
      if (stem == row.module) return &row;
    }
    return nullptr;
  }
  std::string wanted = Lower(module);
  const std::string suffix = Lower(platform::kModuleSuffix);
  if (wanted.size() > suffix.size() && wanted.compare(wanted.size() - suffix.size(), suffix.size(), suffix) == 0) {
    wanted.resize(wanted.size() - suffix.size());
  }
  for (const EffectRow& row : EffectRows()) {
    if (wanted == Lower(row.module) || wanted == Lower(row.name) || wanted == std::to_string(row.id)) return &row;
  }
  return nullptr;
}

std::string ResolveModulePath(const std::string& module) {
  if (module.find('/') != std::string::npos) return module;
  const EffectRow* row = FindEffectRow(module);
  return ModulePath(row ? row->module : module, ModuleFolder());
}

// Why a module did not start, in the words a user can act on.
std::string WhyNoStart(const std::string& path, const std::string& loadError) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    return "no module file " + path + " (a module is a path, or a module name, effect name or id from --list)";
  }
  const EffectRow* row = FindEffectRow(path);
  if (row && !row->built) {
    return path + ": the effect \"" + std::string(row->name) + "\" is not built in this library yet";
  }
  // The plug-in looks for the library at the stored install path, then in
  // its own folder.
  const std::string library = ModuleFileName("Lumacore").GetBuffer();
  std::string installed = platform::Utf16ToUtf8(std::u16string(GetInstallPath(ModuleFileName("Lumacore")).GetBuffer()));
  std::string beside = fs::path(path).parent_path().string();
  beside = (beside.empty() ? std::string(".") : beside) + "/" + library;
  bool found = fs::exists(beside, ec) || (!installed.empty() && fs::exists(installed, ec));
  if (!found) {
    std::string tried = installed.empty() ? "no \"Install Path\" is stored under Software\\Korvane\\" +
                                                std::string(kProductKeyName) + " in " +
                                                platform::HivePath(platform::Hive::CurrentUser) + " or " +
                                                platform::HivePath(platform::Hive::LocalMachine)
                                          : "tried the stored install path: " + installed;
    return path + " cannot find the effects library " + library + " (" + tried + "; tried beside the module: " +
           beside + ")";
  }
  return loadError;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

std::string Fixed(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

const char* KindName(int32_t type) {
  switch (type) {
    case kPlugInTypeFilter:
      return "filter";
    case kPlugInTypeKeyer:
      return "keyer";
    case kPlugInTypeTransition:
      return "transition";
    default:
      return "unknown kind";
  }
}

// Reads a settings file, refusing folders, devices and anything over the cap
// before reading a byte.
bool ReadSettingsFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    *error = "--settings " + path + ": no such file";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    *error = "--settings " + path + ": " + (fs::is_directory(status) ? "is a folder" : "is not a regular file");
    return false;
  }
  uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kSettingsFileLimit) {
    *error = "--settings " + path + ": " + (ec ? ec.message()
                                              : std::to_string(size) + " bytes, more than the " +
                                                    std::to_string(kSettingsFileLimit >> 20) +
                                                    " MiB a settings file may hold");
    return false;
  }
  if (!ReadBytes(path, out, error)) return false;
  if (out->empty()) {
    *error = "--settings " + path + ": the file is empty";
    return false;
  }
  return true;
}

std::string Shown(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// What a parameter takes, for messages and listings.
std::string Allowed(const ParamInfo& p) {
  switch (p.defaultValue.type) {
    case ParamTypeSlider:
      return "0..1 (shown as " + Shown(p.minimum) + ".." + Shown(p.maximum) + ")";
    case ParamTypePopup: {
      std::string items;
      for (int k = 0; k < p.itemCount && k < 10; ++k) {
        items += (k ? ", " : "") + std::to_string(k) + " " + Fixed(p.items[k], sizeof p.items[k]);
      }
      return "an item " + items;
    }
    case ParamTypePoint:
      return "a point X,Y";
    case ParamTypeColor:
      return "a colour #RRGGBB";
    case ParamTypeCheckbox:
      return "on or off";
    default:
      return "no value (a group)";
  }
}

// Turns names into indices and checks each value against the parameter's
// range, before anything is rendered.
bool CheckParamEdits(std::vector<ParamEdit>* edits, const std::vector<std::string>& editNames,
                     const std::vector<ParamInfo>& params, std::string* error) {
  for (size_t k = 0; k < edits->size(); ++k) {
    ParamEdit& e = (*edits)[k];
    const std::string given = k < editNames.size() ? editNames[k] : std::string();
    if (!given.empty()) {
      std::string names;
      for (size_t i = 0; i < params.size(); ++i) {
        std::string name = Fixed(params[i].name, sizeof params[i].name);
        if (Lower(name) == Lower(given)) e.index = static_cast<int32_t>(i);
        if (params[i].defaultValue.type != ParamTypeGroup) names += (names.empty() ? "" : ", ") + ("\"" + name + "\"");
      }
      if (e.index < 0) {
        *error = "--param " + given + ": the effect has no parameter of that name; it has " +
                 (names.empty() ? std::string("none") : names) + " (or give the index, see --params)";
        return false;
      }
    }
    if (e.index < 0 || static_cast<size_t>(e.index) >= params.size()) continue;  // said when applied
    const ParamInfo& p = params[static_cast<size_t>(e.index)];
    const std::string which = "--param " + (given.empty() ? std::to_string(e.index) : given) + "=" + e.text + ": ";
    ParamValue value;
    std::string why;
    if (!ParseParamValue(e.text, p.defaultValue, &value, &why)) {
      *error = which + why;
      return false;
    }
    bool inRange = true;
    if (p.defaultValue.type == ParamTypeSlider) {
      float f = std::bit_cast<float>(value.value);
      inRange = f >= 0.0f && f <= 1.0f;
    } else if (p.defaultValue.type == ParamTypePoint) {
      inRange = std::isfinite(std::bit_cast<float>(value.value)) && std::isfinite(std::bit_cast<float>(value.value2));
    } else if (p.defaultValue.type == ParamTypePopup) {
      inRange = value.value < static_cast<uint32_t>(std::max(p.itemCount, 0));
    }
    if (!inRange) {
      *error = which + "outside what \"" + Fixed(p.name, sizeof p.name) + "\" takes: " + Allowed(p);
      return false;
    }
  }
  return true;
}

// A built-in preset by name (any case) or index; -1 with a message listing them.
int FindPreset(IVideoEffect* effect, const std::string& wanted, std::string* error) {
  std::string names;
  int count = 0;
  int found = -1;
  for (const char* name; (name = effect->GetPresetName(count)) != nullptr; ++count) {
    if (Lower(name) == Lower(wanted) || std::to_string(count) == wanted) found = count;
    names += (count ? ", " : "") + std::to_string(count) + " \"" + name + "\"";
  }
  if (found < 0) {
    *error = "--preset " + wanted + ": " +
             (count ? "the effect has no such preset; it has " + names : std::string("the effect has no presets"));
  }
  return found;
}

struct EffectFacts {
  const EffectRow* row = nullptr;
  EffectsLibrary library;
  IVideoEffect* effect = nullptr;
  std::vector<ParamInfo> params;
  ~EffectFacts() {
    if (effect) effect->Release();
  }
};

bool OpenEffectFacts(const PlugInDescription& d, EffectFacts* facts, std::string* error) {
  facts->row = FindEffectByName(d.shortName);
  if (!facts->row) {
    *error = "the effect table holds no effect named \"" + d.shortName + "\"";
    return false;
  }
  if (!facts->library.Open(ModuleFolder(), error)) return false;
  facts->params = facts->library.Params(facts->row->id);
  facts->effect = facts->library.Library()->CreateEffect(facts->row->id);
  if (!facts->effect) {
    *error = "the library makes no effect " + std::to_string(facts->row->id);
    return false;
  }
  return true;
}

// Exit codes: 0 done, 1 a failure while working, 2 a request refused before
// anything was written.
struct Outcome {
  int code = 0;
  std::string message;
};

Outcome Refused(const std::string& text) { return {2, text}; }
Outcome Failed(const std::string& text) { return {1, text}; }

// The stored settings the instance starts from: the given file, a built-in
// preset, then the --param options. `any` is false when there is nothing
// to restore.
bool ApplyPreset(const PresetRecord& preset, StoredSettings* settings, std::string* error);

Outcome StartingSettings(RenderOptions o, PluginSession& session, const EffectFacts& facts,
                         const PresetRecord* presetFile, std::vector<uint8_t>* blob, bool* any) {
  *any = false;
  std::string error;
  if (!CheckParamEdits(&o.params, o.paramNames, facts.params, &error)) return Refused(error);
  int preset = -1;
  if (o.preset && (preset = FindPreset(facts.effect, *o.preset, &error)) < 0) return Refused(error);
  if (!o.settingsIn.empty()) {
    if (!ReadSettingsFile(o.settingsIn, blob, &error)) return Failed(error);
    StoredSettings stored;
    std::string why;
    std::string problem;
    if (!DecodeSettings(blob->data(), blob->size(), &stored, &why)) {
      problem = o.settingsIn + " holds no settings this tool can read: " + why;
    } else if (platform::Utf16ToUtf8(stored.name) != session.Describe().name) {
      problem = o.settingsIn + " was saved by \"" + platform::Utf16ToUtf8(stored.name) + "\", not by \"" +
                session.Describe().name + "\"";
    }
    if (!problem.empty()) {
      if (!o.ignoreBadSettings) return Failed(problem + " (--ignore-bad-settings hands it to the plug-in anyway)");
      if (!o.params.empty() || preset >= 0) return Failed(problem + "; --param and --preset need settings it can read");
      Warn(problem + "; handed to the plug-in as it stands");
    }
    *any = true;
  }
  if (presetFile) {
    std::vector<uint8_t> base;
    if (!session.SettingsWithParams({}, *any ? blob : nullptr, &base, &error)) return Failed(error);
    StoredSettings settings;
    if (!DecodeSettings(base.data(), base.size(), &settings, &error)) return Failed(error);
    if (!ApplyPreset(*presetFile, &settings, &error)) return Failed(error);
    *blob = EncodeSettings(settings);
    *any = true;
  }
  if (preset >= 0) {
    std::vector<uint8_t> base;
    if (!session.SettingsWithParams({}, *any ? blob : nullptr, &base, &error)) return Failed(error);
    StoredSettings settings;
    if (!DecodeSettings(base.data(), base.size(), &settings, &error)) return Failed(error);
    for (StoredParam& p : settings.params) {
      PresetValue v{};
      if (p.keys.empty() || p.keys.front().value.type == ParamTypeGroup ||
          !facts.effect->GetPresetValue(preset, p.index, &v)) {
        continue;
      }
      StoredKey key;
      key.value = p.keys.front().value;
      key.value.value = v.value;
      key.value.value2 = v.value2;
      p.keys.assign(1, key);
    }
    *blob = EncodeSettings(settings);
    *any = true;
  }
  if (o.params.empty()) return {};
  std::vector<uint8_t> edited;
  if (!session.SettingsWithParams(o.params, *any ? blob : nullptr, &edited, &error)) return Failed(error);
  *blob = std::move(edited);
  *any = true;
  return {};
}

int ListParams(const RenderOptions& o, const std::string& path) {
  PluginSession session;
  std::string error;
  if (!session.Load(path, &error)) return Error(WhyNoStart(path, error));
  PlugInDescription d = session.Describe();
  EffectFacts facts;
  if (!OpenEffectFacts(d, &facts, &error)) return Error(error);
  // With --settings (and --preset, --param) the values listed are the ones a
  // render would start from.
  StoredSettings stored;
  bool haveStored = false;
  if (!o.settingsIn.empty() || o.preset || !o.params.empty()) {
    std::vector<uint8_t> blob;
    bool any = false;
    Outcome start = StartingSettings(o, session, facts, nullptr, &blob, &any);
    if (start.code) {
      std::fprintf(stderr, "%s: %s\n", g_program, start.message.c_str());
      return start.code;
    }
    haveStored = any && DecodeSettings(blob.data(), blob.size(), &stored, &error);
  }
  std::printf("%s (%s), a %s\n", d.shortName.c_str(), d.name.c_str(), KindName(d.type));
  if (facts.params.empty()) std::printf("  no parameters\n");
  IParamToolTip* tips = nullptr;
  void* asked = nullptr;
  if (Succeeded(facts.effect->QueryInterface(IID_IParamToolTip, &asked))) tips = static_cast<IParamToolTip*>(asked);
  for (size_t i = 0; i < facts.params.size(); ++i) {
    const ParamInfo& p = facts.params[i];
    std::string value = "default " + FormatParamValue(p.defaultValue);
    if (StoredParam* sp = haveStored ? stored.Find(static_cast<int32_t>(i)) : nullptr; sp && !sp->keys.empty()) {
      value = "stored " + FormatParamValue(sp->keys.front().value);
      if (sp->keys.size() > 1) value += " (" + std::to_string(sp->keys.size()) + " keys)";
    }
    std::printf("  %3zu  %-9s  %-28s  %s, takes %s\n", i, ParamTypeName(p.defaultValue.type),
                Fixed(p.name, sizeof p.name).c_str(), value.c_str(), Allowed(p).c_str());
    const char* tip = tips ? tips->GetToolTip(static_cast<int>(i)) : nullptr;
    if (tip && *tip) std::printf("       %s\n", tip);
  }
  if (tips) tips->Release();
  int count = 0;
  for (const char* name; (name = facts.effect->GetPresetName(count)) != nullptr; ++count) {
    if (count == 0) std::printf("presets:\n");
    std::string values;
    for (size_t i = 0; i < facts.params.size(); ++i) {
      PresetValue v{};
      if (facts.params[i].defaultValue.type == ParamTypeGroup ||
          !facts.effect->GetPresetValue(count, static_cast<int>(i), &v)) {
        continue;
      }
      ParamValue pv = facts.params[i].defaultValue;
      pv.value = v.value;
      pv.value2 = v.value2;
      values += (values.empty() ? "" : ", ") + std::to_string(i) + "=" + FormatParamValue(pv);
    }
    std::printf("  %3d  %-28s  %s\n", count, name, values.c_str());
  }
  return 0;
}

// Sets a variable for as long as it lives, then puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The library and the effect id the preset saver works with.
struct PresetContext {
  EffectsLibrary library;
  int effectId = 0;
  const char* language = nullptr;
};

bool OpenPresetContext(const RenderOptions& o, PluginSession& session, PresetContext* context, std::string* error) {
  const std::string shortName = session.Describe().shortName;
  const EffectRow* row = FindEffectByName(shortName);
  if (!row) {
    *error = "the effect table holds no effect named \"" + shortName + "\"";
    return false;
  }
  if (!context->library.Open(ProgramFolder(), error)) return false;
  context->effectId = row->id;
  context->language = o.language.empty() ? nullptr : o.language.c_str();
  return true;
}

// The preset saver with its dialog answering `file`: the headless UI
// backend of the library answers the open or save dialog with the path in
// its variable.
int RunPresetSaver(PresetContext& context, bool save, const std::string& file, PresetRecord* record,
                   std::string* error) {
  IPresetSaver* saver = context.library.Library()->CreatePresetSaver();
  if (!saver) {
    *error = "the effects library makes no preset saver";
    return -1;
  }
  const std::string path = fs::absolute(fs::path(file)).string();
  ScopedVariable answer(save ? platform::kSaveFileAnswerVariable : platform::kOpenFileAnswerVariable, path);
  IEffectLibrary* library = context.library.Library();
  int status = save ? saver->SavePreset(nullptr, library, context.effectId, record, context.language)
                    : saver->LoadPreset(nullptr, library, context.effectId, record, context.language);
  saver->Release();
  return status;
}

bool LoadPreset(PresetContext& context, const std::string& file, PresetRecord* record, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(file), ec)) {
    *error = "no preset file " + file;
    return false;
  }
  std::memset(record, 0, sizeof *record);
  record->count = -1;  // stays so when the dialog was cancelled
  const int status = RunPresetSaver(context, false, file, record, error);
  if (status < 0) return false;
  if (status == 2) {
    *error = file + " is a preset of another effect or library (see the warning above)";
    return false;
  }
  if (status != 0 || record->count < 0) {
    *error = file + " could not be loaded as a preset (see the message above)";
    return false;
  }
  return true;
}

// Each parameter the preset holds is set over the whole clip, as a --param
// without a position sets it: one key, the words its type uses replaced.
bool ApplyPreset(const PresetRecord& preset, StoredSettings* settings, std::string* error) {
  for (int32_t i = 0; i < preset.count && i < 100; ++i) {
    const ParamValue& v = preset.params[i];
    StoredParam* p = settings->Find(i);
    if (!p || p->keys.empty() || v.type == ParamTypeGroup) continue;
    const ParamValue& like = p->keys.front().value;
    if (like.type != v.type) {
      *error = "the preset's parameter " + std::to_string(i) + " is a " + ParamTypeName(v.type) + ", the effect's a " +
               ParamTypeName(like.type);
      return false;
    }
    StoredKey key;
    key.value = like;
    key.value.value = v.value;
    if (v.type == ParamTypePoint) key.value.value2 = v.value2;
    p->keys.assign(1, key);
  }
  return true;
}

int ListModules() {
  std::printf("  id  %-20s  %-16s  %-7s  %s\n", "effect", "module", "kind", "built");
  for (const EffectRow& row : EffectRows()) {
    std::string path = ModulePath(row.module, ModuleFolder());
    std::string kind = "-";
    if (row.built) {
      PluginSession session;
      std::string error;
      if (session.Load(path, &error)) kind = KindName(session.Describe().type);
    }
    std::printf("  %d  %-20s  %-16s  %-7s  %s\n", row.id, row.name, fs::path(path).filename().c_str(),
                kind.c_str(), row.built ? "yes" : "no");
  }
  return 0;
}

// The file numbers of a sequence from `first` on, and the first number that
// is missing while a later file exists (0 when none is).
std::vector<int64_t> SequenceNumbers(const SequencePattern& in, int64_t first, bool allowGaps,
                                     std::string* missing) {
  std::vector<int64_t> numbers;
  std::error_code ec;
  fs::path folder = fs::path(in.prefix).parent_path();
  std::string stem = fs::path(in.prefix).filename().string();
  int64_t last = -1;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() <= stem.size() + in.suffix.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - in.suffix.size(), in.suffix.size(), in.suffix) != 0) {
      continue;
    }
    std::string digits = name.substr(stem.size(), name.size() - stem.size() - in.suffix.size());
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    int64_t n = std::stoll(digits);
    if (n >= first && in.Name(n) == (folder.empty() ? "" : folder.string() + "/") + name) last = std::max(last, n);
  }
  for (int64_t n = first; n <= last; ++n) {
    if (fs::exists(in.Name(n), ec)) {
      numbers.push_back(n);
    } else if (missing->empty()) {
      *missing = in.Name(n);
      if (!allowGaps) break;
    }
  }
  if (!allowGaps && !missing->empty()) numbers.clear();
  return numbers;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

// A folder, a device or anything but a plain file cannot take an output.
std::string OutputProblem(const std::string& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) return path + ": the folder " + folder.string() + " does not exist";
    return {};
  }
  if (fs::is_directory(status)) return path + " is a folder, not a file to write";
  if (!fs::is_regular_file(status)) return path + " is not a regular file (a device or the like); give a file name";
  return {};
}

// Frames done of the total, the rate and the time left, on one line of
// standard error that rewrites itself.
class Progress {
 public:
  Progress(int64_t total, bool on) : total_(total), on_(on && total > 1), start_(std::chrono::steady_clock::now()) {}
  void Frame(int64_t done) {
    if (!on_) return;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0.0;
    std::fprintf(stderr, "\r%s: frame %lld of %lld, %.1f frames/s, %.0f s left   ", g_program,
                 static_cast<long long>(done), static_cast<long long>(total_), rate, left);
    if (done == total_) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  int64_t total_;
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

int Finish(const Outcome& outcome) {
  if (outcome.code) std::fprintf(stderr, "%s: %s\n", g_program, outcome.message.c_str());
  return outcome.code;
}

// The instance's parameters as a preset named after the file: each one's
// value at the start of the clip (its first key), else its declared default.
bool SavePreset(PresetContext& context, PluginInstance& instance, const std::string& file, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!instance.SaveSettings(&bytes, error)) return false;
  StoredSettings settings;
  std::string why;
  if (!DecodeSettings(bytes.data(), bytes.size(), &settings, &why)) {
    *error = "the instance's settings: " + why;
    return false;
  }
  const std::vector<ParamInfo> declared = context.library.Params(context.effectId);
  PresetRecord record;
  std::memset(&record, 0, sizeof record);
  std::string name = fs::path(file).stem().string();
  if (name.size() > sizeof record.name - 1) {
    size_t n = sizeof record.name - 1;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;  // a whole character
    name.resize(n);
  }
  std::memcpy(record.name, name.data(), name.size());
  for (size_t i = 0; i < declared.size() && i < 100; ++i) {
    const StoredParam* p = settings.Find(static_cast<int32_t>(i));
    record.params[i] = p && !p->keys.empty() ? p->keys.front().value : declared[i].defaultValue;
    record.params[i].type = declared[i].defaultValue.type;
  }
  record.count = static_cast<int32_t>(declared.size() < 100 ? declared.size() : 100);
  const int status = RunPresetSaver(context, true, file, &record, error);
  if (status < 0) return false;
  std::error_code ec;
  if (status != 0 || !fs::is_regular_file(fs::path(file), ec)) {
    *error = file + " could not be saved as a preset (see the message above)";
    return false;
  }
  return true;
}

// The first frames of a sequence, one for each worker, read while the
// plug-in loads: the load runs on one core, and reading (and the first pages
// of the workers' frames) need not wait for it.
class EarlyReads {
 public:
  EarlyReads(const SequencePattern& in, const std::vector<int64_t>& numbers, size_t count, const FormatDesc& like)
      : slots_(std::min(count, numbers.size())) {
    for (size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = slots_[i];
      slot.reader = std::thread([&slot, name = in.Name(numbers[i]), like] {
        slot.ok = ReadPngFrame(name, like, &slot.frame, &slot.why);
      });
    }
  }
  ~EarlyReads() {
    for (Slot& slot : slots_) {
      if (slot.reader.joinable()) slot.reader.join();
    }
  }
  EarlyReads(const EarlyReads&) = delete;
  EarlyReads& operator=(const EarlyReads&) = delete;

  // Frame i as ReadPngFrame gives it, once its read is done; false, nothing
  // touched, for a frame not read early. Each frame is taken once.
  bool Take(size_t i, platform::Ref<HostFrame>* out, bool* ok, std::string* why) {
    if (i >= slots_.size()) return false;
    Slot& slot = slots_[i];
    slot.reader.join();
    *ok = slot.ok;
    if (slot.ok) {
      *out = std::move(slot.frame);
    } else {
      *why = slot.why;
    }
    return true;
  }

 private:
  struct Slot {
    std::thread reader;
    platform::Ref<HostFrame> frame;
    bool ok = false;
    std::string why;
  };
  std::vector<Slot> slots_;
};

int Render(const RenderOptions& o, const std::string& path) {
  std::string error;
  SequencePattern in, out, back;
  ParseSequencePattern(o.input, &in, &error);
  ParseSequencePattern(o.output, &out, &error);
  if (!o.background.empty()) ParseSequencePattern(o.background, &back, &error);

  if (o.preview && (*o.preview < 0 || *o.preview > 3)) {
    return Refuse("--preview " + std::to_string(*o.preview) +
                  ": there is no such preview resolution (0 full size, 1 half, 2 quarter, 3 bypass)");
  }

  std::vector<int64_t> numbers;
  if (in.numbered) {
    std::error_code ec;
    int64_t first = o.start ? *o.start : (fs::exists(in.Name(0), ec) ? 0 : 1);
    if (!fs::exists(in.Name(first), ec)) {
      return Refuse(o.start ? "no file " + in.Name(first) + " to start the sequence (--start " +
                                  std::to_string(first) + ")"
                            : "no file " + in.Name(0) + " or " + in.Name(1) + " to start the sequence");
    }
    std::string missing;
    numbers = SequenceNumbers(in, first, o.allowGaps, &missing);
    if (!missing.empty()) {
      if (!o.allowGaps) {
        return Refuse("the sequence has a gap: " + missing + " is missing while later files exist" +
                      " (--allow-gaps renders the files there are)");
      }
      Warn("the sequence has gaps (the first: " + missing + "); rendering the files there are");
    }
  } else {
    numbers.push_back(0);
  }
  const int64_t count = static_cast<int64_t>(numbers.size());
  const int64_t clipLength = o.clipLength ? *o.clipLength : o.frame + count;
  if (o.frame + count > INT32_MAX) {
    return Refuse("--frame " + std::to_string(o.frame) + ": " + std::to_string(count) + " frame" +
                  (count == 1 ? "" : "s") + " from there go past the last frame a clip can have (" +
                  std::to_string(INT32_MAX - 1) + ")");
  }
  if (o.frame + count > clipLength) {
    return Refuse(std::to_string(count) + " frame" + (count == 1 ? "" : "s") + " from frame " +
                  std::to_string(o.frame) + " do not fit in a clip of " + std::to_string(clipLength) +
                  " frames (frames count from 0)");
  }
  for (int64_t n : numbers) {
    std::string problem = OutputProblem(out.Name(n));
    if (!problem.empty()) return Refuse(problem);
    if (SameFile(in.Name(n), out.Name(n)) ||
        (!o.background.empty() && SameFile(back.Name(n), out.Name(n)))) {
      return Refuse(out.Name(n) + " is an input of this render; the output would overwrite it");
    }
    if (!o.settingsIn.empty() && SameFile(o.settingsIn, out.Name(n))) {
      return Refuse(out.Name(n) + " is the --settings file; the output would overwrite it");
    }
  }
  if (!o.settingsOut.empty()) {
    std::string problem = OutputProblem(o.settingsOut);
    if (!problem.empty()) return Refuse("--save-settings " + problem);
    for (int64_t n : numbers) {
      if (SameFile(o.settingsOut, out.Name(n)) || SameFile(o.settingsOut, in.Name(n))) {
        return Refuse("--save-settings " + o.settingsOut + " is a picture of this render");
      }
    }
  }

  // The plug-ins read the preview resolution at every BeginRender; this run's
  // value is handed to them in the environment, never written to the hive.
  if (o.preview) setenv(kPreviewResolutionEnvironment, std::to_string(*o.preview).c_str(), 1);

  // What every frame of the run shares; each worker fills in its frame.
  RenderJob shared;
  shared.clipLength = static_cast<int32_t>(clipLength);
  shared.fieldCount = o.fields;
  shared.modeWord = o.modeWord;
  shared.opacity = o.opacity;
  shared.alpha = o.alpha;
  shared.rateNumerator = o.rateNumerator;
  shared.rateDenominator = o.rateDenominator;
  const FormatDesc like = JobFormat(shared);

  const int64_t jobsWanted = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  EarlyReads early(in, numbers, static_cast<size_t>(std::min<int64_t>(jobsWanted, count)), like);

  PluginSession session;
  if (!session.Load(path, &error)) return Error(WhyNoStart(path, error));
  EffectFacts facts;
  if (!OpenEffectFacts(session.Describe(), &facts, &error)) return Error(error);
  if (o.opacityGiven && session.Describe().type == kPlugInTypeFilter) {
    return Refuse("--opacity is for keyers; " + session.Describe().shortName + " is a filter");
  }
  PresetContext presets;
  if ((!o.presetIn.empty() || !o.presetOut.empty()) && !OpenPresetContext(o, session, &presets, &error)) {
    return Error(error);
  }
  std::optional<PresetRecord> presetFile;
  if (!o.presetIn.empty()) {
    presetFile.emplace();
    if (!LoadPreset(presets, o.presetIn, &*presetFile, &error)) return Error(error);
  }
  std::vector<uint8_t> blob;
  bool restore = false;
  Outcome start = StartingSettings(o, session, facts, presetFile ? &*presetFile : nullptr, &blob, &restore);
  if (start.code) return Finish(start);
  PluginInstance* instance = session.CreateInstance(restore ? &blob : nullptr, &error);
  if (!instance) return Error(error);

  // One background for the whole sequence is read once; the renders only
  // read it.
  platform::Ref<HostFrame> background;
  if (!o.background.empty() && instance->Type() == kPlugInTypeFilter) {
    Warn("a filter takes no background; " + o.background + " is not used");
  } else if (!o.background.empty() && !back.numbered && !ReadPngFrame(o.background, like, &background, &error)) {
    return Error(error);
  }

  const int32_t firstFrame = o.frame;
  const int32_t lastFrame = static_cast<int32_t>(o.frame + count - 1);
  // Effects that look at earlier frames render in order on the one instance;
  // the others render several frames at once through instances of their own.
  // Reading and writing run on every worker either way.
  const bool inOrder = (facts.effect->GetFlags() & EffectFlagMultiFrame) != 0;
  const int64_t jobs = std::min<int64_t>(jobsWanted, count);
  std::vector<PluginInstance*> instances{instance};
  for (int64_t k = 1; k < (inOrder ? 1 : jobs); ++k) {
    PluginInstance* more = session.CreateInstance(restore ? &blob : nullptr, &error);
    if (!more) return Error(error);
    instances.push_back(more);
  }
  for (PluginInstance* each : instances) {
    if (!each->BeginRender(firstFrame, lastFrame, &error)) return Error(error);
  }

  std::mutex lock;
  std::condition_variable changed;
  std::atomic<int64_t> nextFrame{0};
  int64_t turn = 0;  // the frame whose render is next when in order
  int64_t rendersLeft = count;
  std::vector<char> done(static_cast<size_t>(count), 0);
  bool failed = false;
  std::string failure;
  auto fail = [&](const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    if (!failed) failure = text;
    failed = true;
    changed.notify_all();
  };
  auto work = [&](PluginInstance* own) {
    // Each PNG is decoded straight into the frame the plug-in reads, and the
    // file written straight from the frame it renders: no whole picture in
    // between. Released frames lend their pages to the next ones.
    platform::Ref<HostFrame> source, frameBackground, result;
    for (int64_t i; (i = nextFrame.fetch_add(1)) < count;) {
      {
        std::lock_guard<std::mutex> hold(lock);
        if (failed) return;
      }
      const int64_t number = numbers[static_cast<size_t>(i)];
      std::string why;
      const std::string inName = in.Name(number);
      bool read = false;
      if (!early.Take(static_cast<size_t>(i), &source, &read, &why)) read = ReadPngFrame(inName, like, &source, &why);
      if (!read) return fail(why);
      if (back.numbered && instance->Type() != kPlugInTypeFilter &&
          !ReadPngFrame(back.Name(number), like, &frameBackground, &why)) {
        return fail(why);
      }
      HostFrame* useBackground = back.numbered ? frameBackground.Get() : background.Get();
      RenderJob job = shared;
      job.frameIndex = static_cast<int32_t>(firstFrame + i);
      bool rendered = false;
      if (inOrder) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return failed || turn == i; });
        if (failed) return;
        rendered = instance->RenderFrames(job, source.Get(), useBackground, &result, &why);
        ++turn;
        changed.notify_all();
      } else {
        rendered = own->RenderFrames(job, source.Get(), useBackground, &result, &why);
      }
      source.Reset();
      frameBackground.Reset();
      if (!rendered) return fail(inName + ": " + why);
      {
        std::lock_guard<std::mutex> hold(lock);
        if (--rendersLeft == 0) changed.notify_all();
      }
      if (!WritePngFrame(out.Name(number), result.Get(), &why, !o.pngCompression)) return fail(why);
      result.Reset();
      std::lock_guard<std::mutex> hold(lock);
      done[static_cast<size_t>(i)] = 1;
      changed.notify_all();
    }
    // Once every frame is rendered, the writes still running need no more
    // frames: the first worker with nothing left to do frees the frames kept
    // for reuse, alongside those writes rather than at exit (the later ones
    // find nothing left to free).
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return failed || rendersLeft == 0; });
      if (failed) return;
    }
    StopKeepingStorage();
  };
  Progress progress(count, !o.quiet);
  std::vector<std::thread> workers;
  for (int64_t k = 0; k < jobs; ++k) {
    workers.emplace_back(work, instances[static_cast<size_t>(inOrder ? 0 : k)]);
  }
  // Result lines in frame order as the frames are written.
  for (int64_t printed = 0; printed < count; ++printed) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return failed || done[static_cast<size_t>(printed)]; });
    if (failed) break;
    hold.unlock();
    std::printf("%s\n", out.Name(numbers[static_cast<size_t>(printed)]).c_str());
    std::fflush(stdout);
    progress.Frame(printed + 1);
  }
  for (std::thread& t : workers) t.join();
  if (failed) return Error(failure);
  for (PluginInstance* each : instances) {
    if (!each->EndRender(&error)) return Error(error);
  }

  if (!o.settingsOut.empty()) {
    std::vector<uint8_t> saved;
    if (!instance->SaveSettings(&saved, &error) ||
        !WriteFileSafely(o.settingsOut, saved.data(), saved.size(), &error)) {
      return Error(error);
    }
    std::printf("settings saved to %s\n", o.settingsOut.c_str());
  }
  if (!o.presetOut.empty()) {
    if (!SavePreset(presets, *instance, o.presetOut, &error)) return Error(error);
    std::printf("preset saved to %s\n", o.presetOut.c_str());
  }
  return 0;
}

// The headless backend prints the dialog as one block and closes it.
int ShowAbout() {
  EffectsLibrary library;
  std::string error;
  if (!library.Open(ProgramFolder(), &error)) return Error(error);
  ILibraryServices* services = library.Library()->GetLibraryServices();
  if (!services) return Error("the library offers no services object");
  services->ShowAboutDialog(nullptr, false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    RenderOptions options;
    std::string error;
    if (!ParseRenderOptions(args, &options, &error)) {
      std::fprintf(stderr, "%s: %s\n", g_program, error.c_str());
      return 2;
    }
    if (options.help) {
      std::fputs(RenderUsage(g_program).c_str(), stdout);
      return 0;
    }
    if (options.about) return ShowAbout();
    std::string path = ResolveModulePath(options.module);
    if (options.listModules) return ListModules();
    return options.listParams ? ListParams(options, path) : Render(options, path);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}
