// The demo: renders the built-in test picture through every plug-in module
// whose effect the library builds, writes one PNG per effect and a contact
// sheet of them all, and says where they are.
//
//   lumaset-demo [FOLDER]     (default: demo/ beside the build's bin/)
#include <cstdio>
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

// What the keyers lay their result over: broad diagonal stripes, so that
// whatever they leave transparent shows.
BgraImage Backdrop() {
  BgraImage b = BgraImage::Filled(kPictureWidth, kPictureHeight, 0, 0, 0, 255);
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      uint8_t* p = b.Pixel(x, y);
      bool stripe = ((x + y) / 40) % 2 == 0;
      p[0] = stripe ? 150 : 90;
      p[1] = stripe ? 60 : 30;
      p[2] = stripe ? 40 : 70;
    }
  }
  return b;
}

bool RenderEffect(const std::string& modulePath, const BgraImage& picture, const BgraImage& backdrop,
                  BgraImage* result, std::string* error) {
  PluginSession session;
  if (!session.Load(modulePath, error)) return false;
  PluginInstance* instance = session.CreateInstance(nullptr, error);
  if (!instance) return false;
  RenderJob job;
  job.source = &picture;
  job.background = &backdrop;
  job.modeWord = kRenderModeFinal;
  return instance->Render(job, result, error);
}

int Run(int argc, char** argv) {
  const std::string bin = ProgramFolder();
  fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(bin).parent_path() / "demo";
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) {
    std::fprintf(stderr, "cannot make %s: %s\n", folder.string().c_str(), made.message().c_str());
    return 1;
  }

  EffectsLibrary library;
  std::string error;
  if (!library.Open(bin, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", library.Library()->GetName());

  const BgraImage picture = TestPicture();
  const BgraImage backdrop = Backdrop();
  std::string sourcePath = (folder / "source.png").string();
  if (!WritePng(sourcePath, picture, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  std::vector<SheetEntry> entries{{"Source", picture}};
  int failed = 0;
  for (const EffectRow& row : EffectRows()) {
    IVideoEffect* effect = library.Library()->CreateEffect(row.id);
    if (effect) effect->Release();
    std::string modulePath = ModulePath(row.module, bin);
    std::printf("  %d %-18s %-12s ", row.id, row.name, row.module);
    if (!effect) {
      std::printf("not built yet\n");
      continue;
    }
    if (!fs::exists(modulePath)) {
      std::printf("effect built, plug-in module not built yet\n");
      continue;
    }
    BgraImage result;
    if (!RenderEffect(modulePath, picture, backdrop, &result, &error)) {
      std::printf("failed: %s\n", error.c_str());
      ++failed;
      continue;
    }
    std::string out = (folder / (std::string(row.module) + ".png")).string();
    if (!WritePng(out, result, &error)) {
      std::printf("failed: %s\n", error.c_str());
      ++failed;
      continue;
    }
    std::printf("%s\n", out.c_str());
    entries.push_back({row.name, std::move(result)});
  }

  SheetLayout layout = LayoutContactSheet(static_cast<int>(entries.size()), kPictureWidth / 2, kPictureHeight / 2,
                                          kSheetColumns);
  std::string sheetPath = (folder / "contact-sheet.png").string();
  if (!WritePng(sheetPath, MakeContactSheet(entries, layout), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%zu of %zu effects rendered; the pictures are in %s\n", entries.size() - 1, EffectRows().size(),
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
