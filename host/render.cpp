// lumaset-render: renders PNG pictures through one plug-in module in the
// stand-in host. See RenderUsage for the command line.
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
#include "platform/UiBackend.h"
#include "platform/Utf.h"

namespace {

using namespace host;
namespace fs = std::filesystem;

const char* g_program = "lumaset-render";

int Error(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", g_program, text.c_str());
  return 1;
}

void Warn(const std::string& text) { std::fprintf(stderr, "%s: warning: %s\n", g_program, text.c_str()); }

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

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    *error = "cannot write " + path;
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

int ListParams(const std::string& path) {
  PluginSession session;
  std::string error;
  if (!session.Load(path, &error)) return Error(error);
  PlugInDescription d = session.Describe();
  std::printf("%s (%s), a %s\n", d.shortName.c_str(), d.name.c_str(), KindName(d.type));
  const EffectRow* row = FindEffectByName(d.shortName);
  EffectsLibrary library;
  if (!row) return Error("the effect table holds no effect named \"" + d.shortName + "\"");
  if (!library.Open(ProgramFolder(), &error)) return Error(error);
  std::vector<ParamInfo> params = library.Params(row->id);
  if (params.empty()) {
    std::printf("  no parameters\n");
    return 0;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const ParamInfo& p = params[i];
    std::string extra;
    if (p.defaultValue.type == ParamTypeSlider) {
      // Stored 0..1; the settings window shows minimum + v x (maximum - minimum).
      char range[96];
      std::snprintf(range, sizeof range, "  (0..1, shown as %g..%g)", static_cast<double>(p.minimum),
                    static_cast<double>(p.maximum));
      extra = range;
    } else if (p.defaultValue.type == ParamTypePopup) {
      for (int k = 0; k < p.itemCount && k < 10; ++k) {
        extra += (k ? ", " : "  items ") + std::to_string(k) + " " + Fixed(p.items[k], sizeof p.items[k]);
      }
    }
    std::printf("  %3zu  %-9s  %-28s  default %s%s\n", i, ParamTypeName(p.defaultValue.type),
                Fixed(p.name, sizeof p.name).c_str(), FormatParamValue(p.defaultValue).c_str(), extra.c_str());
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

// The stored settings the instance starts from: the given file, then the
// preset, then the --param options (applied to what a fresh instance saves
// when no file is given). `any` is false when there is nothing to restore.
bool StartingSettings(const RenderOptions& o, PluginSession& session, const PresetRecord* preset,
                      std::vector<uint8_t>* blob, bool* any, std::string* error) {
  *any = false;
  if (!o.settingsIn.empty()) {
    if (!ReadBytes(o.settingsIn, blob, error)) return false;
    if (blob->empty()) {
      *error = o.settingsIn + " is empty";
      return false;
    }
    // The plug-in restores whatever it is given; say so when it was not its own.
    StoredSettings stored;
    std::string why;
    if (!DecodeSettings(blob->data(), blob->size(), &stored, &why)) {
      if (!o.params.empty() || preset) {
        *error = o.settingsIn + ": " + why;
        return false;
      }
      Warn(o.settingsIn + ": " + why + "; handed to the plug-in as it stands");
    } else if (platform::Utf16ToUtf8(stored.name) != session.Describe().name) {
      Warn(o.settingsIn + " was saved by \"" + platform::Utf16ToUtf8(stored.name) + "\", not by \"" +
           session.Describe().name + "\"");
    }
    *any = true;
  }
  if (preset) {
    std::vector<uint8_t> bytes;
    if (!session.SettingsWithParams({}, *any ? blob : nullptr, &bytes, error)) return false;
    StoredSettings settings;
    std::string why;
    if (!DecodeSettings(bytes.data(), bytes.size(), &settings, &why)) {
      *error = "the settings the preset goes into: " + why;
      return false;
    }
    if (!ApplyPreset(*preset, &settings, error)) return false;
    *blob = EncodeSettings(settings);
    *any = true;
  }
  if (o.params.empty()) return true;
  std::vector<uint8_t> edited;
  if (!session.SettingsWithParams(o.params, *any ? blob : nullptr, &edited, error)) return false;
  *blob = std::move(edited);
  *any = true;
  return true;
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

int Render(const RenderOptions& o, const std::string& path) {
  std::string error;
  SequencePattern in, out, back;
  ParseSequencePattern(o.input, &in, &error);
  ParseSequencePattern(o.output, &out, &error);
  if (!o.background.empty()) ParseSequencePattern(o.background, &back, &error);

  std::vector<int64_t> numbers;
  if (in.numbered) {
    int64_t first = o.start ? *o.start : (fs::exists(in.Name(0)) ? 0 : 1);
    for (int64_t n = first; fs::exists(in.Name(n)); ++n) numbers.push_back(n);
    if (numbers.empty()) return Error("no file " + in.Name(first) + " to start the sequence");
  } else {
    numbers.push_back(0);
  }
  const int64_t count = static_cast<int64_t>(numbers.size());
  const int64_t clipLength = o.clipLength ? *o.clipLength : o.frame + count;
  if (clipLength > INT32_MAX || o.frame + count > clipLength) {
    return Error(std::to_string(count) + " frames from frame " + std::to_string(o.frame) +
                 " do not fit in a clip of " + std::to_string(clipLength) + " frames");
  }

  StoredPreviewOverride preview;
  if (o.preview && !preview.Set(*o.preview, &error)) return Error(error);

  PluginSession session;
  if (!session.Load(path, &error)) return Error(error);
  PresetContext presets;
  if ((!o.presetIn.empty() || !o.presetOut.empty()) && !OpenPresetContext(o, session, &presets, &error)) {
    return Error(error);
  }
  std::optional<PresetRecord> preset;
  if (!o.presetIn.empty()) {
    preset.emplace();
    if (!LoadPreset(presets, o.presetIn, &*preset, &error)) return Error(error);
  }
  std::vector<uint8_t> blob;
  bool restore = false;
  if (!StartingSettings(o, session, preset ? &*preset : nullptr, &blob, &restore, &error)) return Error(error);
  PluginInstance* instance = session.CreateInstance(restore ? &blob : nullptr, &error);
  if (!instance) return Error(error);

  BgraImage background;
  if (!o.background.empty() && instance->Type() == kPlugInTypeFilter) {
    Warn("a filter takes no background; " + o.background + " is not used");
  } else if (!o.background.empty() && !back.numbered && !ReadPng(o.background, &background, &error)) {
    return Error(error);
  }

  const int32_t firstFrame = o.frame;
  const int32_t lastFrame = static_cast<int32_t>(o.frame + count - 1);
  if (!instance->BeginRender(firstFrame, lastFrame, &error)) return Error(error);
  for (int64_t i = 0; i < count; ++i) {
    BgraImage source, result;
    std::string inName = in.Name(numbers[static_cast<size_t>(i)]);
    std::string outName = out.Name(numbers[static_cast<size_t>(i)]);
    if (!ReadPng(inName, &source, &error)) return Error(error);
    if (back.numbered && instance->Type() != kPlugInTypeFilter &&
        !ReadPng(back.Name(numbers[static_cast<size_t>(i)]), &background, &error)) {
      return Error(error);
    }
    RenderJob job;
    job.source = &source;
    job.background = background.Empty() ? nullptr : &background;
    job.frameIndex = static_cast<int32_t>(firstFrame + i);
    job.clipLength = static_cast<int32_t>(clipLength);
    job.fieldCount = o.fields;
    job.modeWord = o.modeWord;
    job.opacity = o.opacity;
    job.alpha = o.alpha;
    job.rateNumerator = o.rateNumerator;
    job.rateDenominator = o.rateDenominator;
    if (!instance->RenderFrame(job, &result, &error)) return Error(inName + ": " + error);
    if (!WritePng(outName, result, &error)) return Error(error);
    std::printf("%s\n", outName.c_str());
  }
  if (!instance->EndRender(&error)) return Error(error);

  if (!o.settingsOut.empty()) {
    std::vector<uint8_t> saved;
    if (!instance->SaveSettings(&saved, &error) || !WriteBytes(o.settingsOut, saved, &error)) return Error(error);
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
    std::string path = ModulePath(options.module, ProgramFolder());
    return options.listParams ? ListParams(path) : Render(options, path);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}
