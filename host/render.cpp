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
#include <string>
#include <vector>

#include "EffectCatalog.h"
#include "HostImage.h"
#include "PluginSession.h"
#include "RenderOptions.h"
#include "SettingsBlob.h"
#include "StoredPreview.h"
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

// The stored settings the instance starts from: the given file, changed by
// the --param options (applied to what a fresh instance saves when no file
// is given). `any` is false when there is nothing to restore.
bool StartingSettings(const RenderOptions& o, PluginSession& session, std::vector<uint8_t>* blob, bool* any,
                      std::string* error) {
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
      if (!o.params.empty()) {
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
  if (o.params.empty()) return true;
  std::vector<uint8_t> edited;
  if (!session.SettingsWithParams(o.params, *any ? blob : nullptr, &edited, error)) return false;
  *blob = std::move(edited);
  *any = true;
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
  std::vector<uint8_t> blob;
  bool restore = false;
  if (!StartingSettings(o, session, &blob, &restore, &error)) return Error(error);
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
    std::string path = ModulePath(options.module, ProgramFolder());
    return options.listParams ? ListParams(path) : Render(options, path);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}
