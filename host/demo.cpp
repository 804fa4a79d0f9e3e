// The demo: renders the built-in test picture through every plug-in module
// whose effect the library builds, writes one PNG per effect and a contact
// sheet of them all, and says where they are.
//
//   lumaset-demo [FOLDER]     (default: demo/ beside the build's bin/)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ContactSheet.h"
#include "EffectCatalog.h"
#include "HostImage.h"
#include "PluginSession.h"
#include "TestPicture.h"

namespace {

using namespace host;
namespace fs = std::filesystem;

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 360;
constexpr int kSheetColumns = 4;

BgraImage TestPicture() {
  BgraImage picture;
  picture.width = kPictureWidth;
  picture.height = kPictureHeight;
  picture.pixels = MakeTestPicture(kPictureWidth, kPictureHeight);
  return picture;
}

// What the keyers lay their result over: a second generated picture, so
// that whatever they leave transparent shows.
BgraImage Backdrop() {
  BgraImage picture;
  picture.width = kPictureWidth;
  picture.height = kPictureHeight;
  picture.pixels = MakeBackdropPicture(kPictureWidth, kPictureHeight);
  return picture;
}

// At their defaults the keyers cover the whole picture; each also renders
// one built-in preset that keys part of it away.
struct KeyedPreset {
  int id;
  const char* preset;
};
constexpr KeyedPreset kKeyedPresets[] = {
    {102, "Picture in Picture"},
    {120, "Circle Overlay"},
};

// The parameter changes that give a built-in preset, as the render tool's
// --param texts.
bool PresetEdits(IEffectLibrary* library, int id, const char* preset, std::vector<ParamEdit>* edits,
                 std::string* error) {
  IVideoEffect* effect = library->CreateEffect(id);
  if (!effect) {
    *error = "no effect " + std::to_string(id);
    return false;
  }
  int found = -1;
  for (int i = 0; effect->GetPresetName(i); ++i) {
    if (std::string(effect->GetPresetName(i)) == preset) found = i;
  }
  edits->clear();
  for (int j = 0; found >= 0; ++j) {
    ParamInfo info;
    std::memset(&info, 0, sizeof(info));
    PresetValue stored{};
    if (!effect->GetParamInfo(j, &info) || !effect->GetPresetValue(found, j, &stored)) break;
    if (info.defaultValue.type == ParamTypeGroup) continue;
    ParamEdit edit;
    edit.index = j;
    edit.text = FormatParamValue(ParamValue{stored.value, stored.value2, info.defaultValue.type});
    edits->push_back(edit);
  }
  effect->Release();
  if (found < 0) *error = std::string("no preset \"") + preset + "\"";
  return found >= 0;
}

// A short clip for the effects that work across frames: the test picture
// panning to the left, each row a little later than the one above it (the
// shear of a rolling shutter), with a flash in the middle frame.
constexpr int kClipFrames = 9;
constexpr int kFlashFrame = 4;
constexpr int kPanPixels = 6;

std::vector<BgraImage> DemoClip(const BgraImage& picture) {
  std::vector<BgraImage> clip;
  for (int f = 0; f < kClipFrames; ++f) {
    BgraImage frame = picture;
    for (int y = 0; y < picture.height; ++y) {
      const int shift = f * kPanPixels + (kPanPixels * y) / (2 * picture.height);
      for (int x = 0; x < picture.width; ++x) {
        const int from = std::min(x + shift, picture.width - 1);
        std::memcpy(frame.Pixel(x, y), picture.Pixel(from, y), 4);
        if (f == kFlashFrame) {
          uint8_t* p = frame.Pixel(x, y);
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, p[c] * 3 / 2 + 70));
        }
      }
    }
    clip.push_back(std::move(frame));
  }
  return clip;
}

// The clip in order through one instance at its defaults.
bool RenderClip(const std::string& modulePath, const std::vector<BgraImage>& clip, std::vector<BgraImage>* out,
                std::string* error) {
  PluginSession session;
  if (!session.Load(modulePath, error)) return false;
  PluginInstance* instance = session.CreateInstance(nullptr, error);
  if (!instance) return false;
  const int32_t last = static_cast<int32_t>(clip.size()) - 1;
  if (!instance->BeginRender(0, last, error)) return false;
  out->assign(clip.size(), BgraImage());
  for (size_t f = 0; f < clip.size(); ++f) {
    RenderJob job;
    job.source = &clip[f];
    job.frameIndex = static_cast<int32_t>(f);
    job.clipLength = static_cast<int32_t>(clip.size());
    job.modeWord = kRenderModeFinal;
    if (!instance->RenderFrame(job, &(*out)[f], error)) return false;
  }
  return instance->EndRender(error);
}

bool RenderEffect(const std::string& modulePath, const BgraImage& picture, const BgraImage& backdrop,
                  const std::vector<ParamEdit>& edits, BgraImage* result, std::string* error) {
  PluginSession session;
  if (!session.Load(modulePath, error)) return false;
  std::vector<uint8_t> settings;
  if (!edits.empty() && !session.SettingsWithParams(edits, nullptr, &settings, error)) return false;
  PluginInstance* instance = session.CreateInstance(edits.empty() ? nullptr : &settings, error);
  if (!instance) return false;
  RenderJob job;
  job.source = &picture;
  job.background = &backdrop;
  job.modeWord = kRenderModeFinal;
  return instance->Render(job, result, error);
}

int Run(int argc, char** argv) {
  const std::string bin = ProgramFolder();
  if (argc > 1 && argv[1][0] == '-') {
    bool help = std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0;
    std::fprintf(help ? stdout : stderr,
                 "%sUsage: lumaset-demo [FOLDER]\n"
                 "Renders the test picture through every plug-in module whose effect is built,\n"
                 "writes one PNG per effect and a contact sheet of them all into FOLDER\n"
                 "(default: demo/ beside the folder of this program), and says where they are.\n",
                 help ? "" : ("lumaset-demo: unknown option " + std::string(argv[1]) + "\n").c_str());
    return help ? 0 : 2;
  }
  if (argc > 2) {
    std::fprintf(stderr, "lumaset-demo: one FOLDER at most (see --help)\n");
    return 2;
  }
  fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(bin).parent_path() / "demo";
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) {
    std::fprintf(stderr, "cannot make %s: %s\n", folder.string().c_str(), made.message().c_str());
    return 1;
  }

  EffectsLibrary library;
  std::string error;
  if (!library.Open(ModuleFolder(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", library.Library()->GetName());

  const BgraImage picture = TestPicture();
  const BgraImage backdrop = Backdrop();
  const std::vector<BgraImage> clip = DemoClip(picture);
  std::string sourcePath = (folder / "source.png").string();
  if (!WritePng(sourcePath, picture, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  std::vector<SheetEntry> entries{{"Source", picture}, {"Background", backdrop}};
  int rendered = 0;
  int failed = 0;
  for (const EffectRow& row : EffectRows()) {
    IVideoEffect* effect = library.Library()->CreateEffect(row.id);
    const bool acrossFrames = effect && (effect->GetFlags() & EffectFlagMultiFrame) != 0;
    if (effect) effect->Release();
    std::string modulePath = ModulePath(row.module, ModuleFolder());
    std::printf("  %d %-18s %-12s ", row.id, row.name, row.module);
    if (!effect) {
      std::printf("not built yet\n");
      continue;
    }
    if (!fs::exists(modulePath)) {
      std::printf("effect built, plug-in module not built yet\n");
      continue;
    }
    if (acrossFrames) {
      // The frames before, at and after the flash, in and out.
      std::vector<BgraImage> frames;
      if (!RenderClip(modulePath, clip, &frames, &error)) {
        std::printf("failed: %s\n", error.c_str());
        ++failed;
        continue;
      }
      for (int f = kFlashFrame - 1; f <= kFlashFrame + 1; ++f) {
        const std::string name = std::string(row.module) + "-frame" + std::to_string(f) + ".png";
        if (!WritePng((folder / name).string(), frames[static_cast<size_t>(f)], &error)) {
          std::printf("failed: %s\n", error.c_str());
          ++failed;
          break;
        }
        const std::string label = std::string(row.name) + ": frame " + std::to_string(f);
        entries.push_back({label + " in", clip[static_cast<size_t>(f)]});
        entries.push_back({label + " out", std::move(frames[static_cast<size_t>(f)])});
      }
      std::printf("%s (a clip of %d frames)\n", (folder / (std::string(row.module) + "-frame*.png")).string().c_str(),
                  kClipFrames);
      ++rendered;
      continue;
    }
    // The defaults first (no preset), then the effect's keyed presets.
    std::vector<const char*> presets{nullptr};
    for (const KeyedPreset& k : kKeyedPresets) {
      if (k.id == row.id) presets.push_back(k.preset);
    }
    for (const char* preset : presets) {
      if (preset) std::printf("  %34s ", preset);
      std::vector<ParamEdit> edits;
      BgraImage result;
      std::string name = std::string(row.module) + (preset ? std::string("-") + preset : std::string());
      std::replace(name.begin(), name.end(), ' ', '-');
      std::string out = (folder / (name + ".png")).string();
      if ((preset && !PresetEdits(library.Library(), row.id, preset, &edits, &error)) ||
          !RenderEffect(modulePath, picture, backdrop, edits, &result, &error) || !WritePng(out, result, &error)) {
        std::printf("failed: %s\n", error.c_str());
        ++failed;
        continue;
      }
      std::printf("%s\n", out.c_str());
      if (!preset) ++rendered;
      entries.push_back({preset ? std::string(row.name) + ": " + preset : std::string(row.name), std::move(result)});
    }
  }

  SheetLayout layout = LayoutContactSheet(static_cast<int>(entries.size()), kPictureWidth / 2, kPictureHeight / 2,
                                          kSheetColumns);
  std::string sheetPath = (folder / "contact-sheet.png").string();
  if (!WritePng(sheetPath, MakeContactSheet(entries, layout), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%zu of %zu effects rendered; the pictures are in %s\n", static_cast<size_t>(rendered), EffectRows().size(),
              fs::absolute(folder).lexically_normal().string().c_str());
  std::printf("contact sheet: %s\n", fs::absolute(sheetPath).lexically_normal().string().c_str());
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumaset-demo: %s\n", e.what());
    return 1;
  }
}
