// The built plug-in modules in the stand-in host, and the render tool run
// as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "plugin/PluginTestSupport.h"
#include "host/EffectCatalog.h"
#include "host/HostImage.h"
#include "host/PluginSession.h"
#include "host/SettingsBlob.h"
#include "host/StoredPreview.h"
#include "host/TestPicture.h"
#include "host/ToolRun.h"
#include "platform/Ref.h"

namespace {

using namespace host;
using platform::Ref;
namespace fs = std::filesystem;

std::string ModuleOf(const char* name) { return ModulePath(name, plugintest::BinDir()); }

BgraImage Picture(int width, int height) {
  BgraImage p;
  p.width = width;
  p.height = height;
  p.pixels = MakeTestPicture(width, height);
  return p;
}

// Renders one picture through a new instance.
BgraImage RenderThrough(PluginSession& session, const BgraImage& picture, const std::vector<uint8_t>* stored,
                        uint32_t mode = kRenderModeFinal, int32_t fields = 1) {
  std::string error;
  PluginInstance* instance = session.CreateInstance(stored, &error);
  EXPECT_NE(instance, nullptr) << error;
  BgraImage out;
  if (!instance) return out;
  RenderJob job;
  job.source = &picture;
  job.modeWord = mode;
  job.fieldCount = fields;
  EXPECT_TRUE(instance->Render(job, &out, &error)) << error;
  session.DestroyInstance(instance);
  return out;
}

TEST(PlugInModules, EveryModuleRegistersExactlyWhenItsEffectIsBuilt) {
  plugintest::RegistrySandbox registry;
  for (const EffectRow& row : EffectRows()) {
    SCOPED_TRACE(row.module);
    PluginSession session;
    std::string error;
    bool loaded = session.Load(ModuleOf(row.module), &error);
    EXPECT_EQ(loaded, row.built) << error;
    if (!loaded) {
      EXPECT_NE(error.find("registered no effect"), std::string::npos) << error;
      continue;
    }
    PlugInDescription d = session.Describe();
    EXPECT_EQ(d.shortName, row.name);
    EXPECT_EQ(d.name, std::string("Korvane Video Plug-In ") + row.name + " Effect");
    EXPECT_TRUE(d.type == kPlugInTypeFilter || d.type == kPlugInTypeKeyer) << d.type;
  }
}

// Whether a library whose file name holds `name` is mapped into the process.
bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

TEST(PlugInModules, ARenderLoadsNoLibraryThatOnlyARarePathNeeds) {
  plugintest::RegistrySandbox registry;
  PluginSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ModuleOf("Sharpen"), &error)) << error;
  ASSERT_TRUE(Mapped("Lumacore.so"));
  const BgraImage out = RenderThrough(session, Picture(32, 18), nullptr);
  EXPECT_EQ(out.width, 32);
  // The update check and the motion analysis open theirs when they run.
  EXPECT_FALSE(Mapped("libcurl"));
  EXPECT_FALSE(Mapped("libopencv_"));
}

TEST(PlugInModules, TintRendersWithTheValuesOfItsStoredSettings) {
  plugintest::RegistrySandbox registry;
  const BgraImage picture = Picture(32, 18);
  PluginSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ModuleOf("Tint"), &error)) << error;
  PluginInstance* fresh = session.CreateInstance(nullptr, &error);
  ASSERT_NE(fresh, nullptr) << error;
  std::vector<uint8_t> saved;
  ASSERT_TRUE(fresh->SaveSettings(&saved, &error)) << error;
  StoredSettings settings;
  ASSERT_TRUE(DecodeSettings(saved.data(), saved.size(), &settings, &error)) << error;
  EXPECT_EQ(settings.kind, kSettingsKindFilter);
  EXPECT_EQ(settings.name, u"Korvane Video Plug-In Tint Effect");
  ASSERT_FALSE(settings.params.empty());
  ASSERT_EQ(settings.params[0].keys.size(), 1u) << "a new parameter saves its first key only";

  // A strong colour for the tint changes the picture; restored in a new
  // instance, the blob saves back byte for byte.
  ASSERT_TRUE(ApplyParamEdits(&settings, {{0, "#FF8000", false, 0}, {1, "1", false, 0}}, &error)) << error;
  const std::vector<uint8_t> edited = EncodeSettings(settings);
  PluginInstance* restored = session.CreateInstance(&edited, &error);
  ASSERT_NE(restored, nullptr) << error;
  std::vector<uint8_t> again;
  ASSERT_TRUE(restored->SaveSettings(&again, &error)) << error;
  EXPECT_EQ(again, edited);

  const BgraImage plain = RenderThrough(session, picture, nullptr);
  const BgraImage tinted = RenderThrough(session, picture, &edited);
  ASSERT_EQ(plain.width, 32);
  ASSERT_EQ(tinted.width, 32);
  EXPECT_NE(plain.pixels, tinted.pixels);
  // A per-pixel effect gives the same picture field by field.
  EXPECT_EQ(RenderThrough(session, picture, &edited, kRenderModeFinal, 2).pixels, tinted.pixels);

  // The module holds one host: a second session cannot load it meanwhile.
  PluginSession other;
  EXPECT_FALSE(other.Load(ModuleOf("Tint"), &error));
  EXPECT_NE(error.find("already loaded"), std::string::npos) << error;
  EXPECT_EQ(RenderThrough(session, picture, &edited).pixels, tinted.pixels) << "the first session is unharmed";
}

TEST(PlugInModules, ABypassPreviewShowsTheSourceWithTheEffectsName) {
  plugintest::RegistrySandbox registry;
  const BgraImage picture = Picture(64, 40);
  BgraImage bypass, final;
  PluginSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ModuleOf("Tint"), &error)) << error;
  {
    StoredPreviewOverride preview;
    ASSERT_TRUE(preview.Set(3, nullptr));
    bypass = RenderThrough(session, picture, nullptr, kRenderModePreview);
    final = RenderThrough(session, picture, nullptr, kRenderModeFinal);
  }
  Ref<HostFrame> source(NewFrameFromImage(picture, false));
  BgraImage unprocessed;
  FrameToImage(source.Get(), &unprocessed);
  ASSERT_EQ(bypass.pixels.size(), unprocessed.pixels.size());
  // The name is written from (width / 20, height / 20); the rest is the source.
  int differing = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (std::memcmp(bypass.Pixel(x, y), unprocessed.Pixel(x, y), 4) == 0) continue;
      ++differing;
      EXPECT_GE(x, 64 / 20);
      EXPECT_GE(y, 40 / 20);
    }
  }
  EXPECT_GT(differing, 0);
  EXPECT_NE(final.pixels, bypass.pixels) << "a final render runs the effect";
}

// ---------------------------------------------------------------------------
// The render tool
// ---------------------------------------------------------------------------

TEST(RenderTool, RendersAPictureWithParametersAndSavesTheSettings) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  ASSERT_TRUE(WritePng(dir + "/in.png", Picture(16, 8), nullptr));

  ToolRun help = RunTool({"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--param INDEX=VALUE[@POSITION]"), std::string::npos);
  ToolRun bad = RunTool({"--fields", "3", "Tint", "in.png", "out.png"}, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--fields 3"), std::string::npos) << bad.err;

  ToolRun render = RunTool({"--param", "0=#FF8000", "--param", "1=0@0", "--param", "1=1@1", "--clip-length", "3",
                        "--frame", "1", "--save-settings", "tint.bin", "Tint", "in.png", "out.png"},
                       dir);
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_NE(render.out.find("out.png"), std::string::npos);
  BgraImage out;
  std::string error;
  ASSERT_TRUE(ReadPng(dir + "/out.png", &out, &error)) << error;
  EXPECT_EQ(out.width, 16);
  EXPECT_EQ(out.height, 8);
  std::ifstream blobFile(dir + "/tint.bin", std::ios::binary);
  std::vector<uint8_t> blob((std::istreambuf_iterator<char>(blobFile)), std::istreambuf_iterator<char>());
  StoredSettings saved;
  ASSERT_TRUE(DecodeSettings(blob.data(), blob.size(), &saved, &error)) << error;
  ASSERT_GE(saved.params.size(), 2u);
  EXPECT_EQ(saved.params[0].keys[0].value.value, 0x000080FFu);
  ASSERT_EQ(saved.params[1].keys.size(), 2u) << "a key at 0 and one at 1";
  EXPECT_EQ(saved.params[1].keys[1].time, 1.0);
  EXPECT_EQ(std::bit_cast<float>(saved.params[1].keys[1].value.value), 1.0f);

  // The saved settings give the same picture again.
  ToolRun again = RunTool({"--settings", "tint.bin", "--clip-length", "3", "--frame", "1", "Tint", "in.png", "again.png"},
                      dir);
  ASSERT_EQ(again.status, 0) << again.err;
  BgraImage second;
  ASSERT_TRUE(ReadPng(dir + "/again.png", &second, &error)) << error;
  EXPECT_EQ(second.pixels, out.pixels);

  ToolRun missing = RunTool({"--param", "7=1", "Tint", "in.png", "x.png"}, dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("parameter 7 does not exist"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir + "/x.png"));
}

TEST(RenderTool, RendersANumberedSequenceAndListsParameters) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(WritePng(dir + "/in_000" + std::to_string(i) + ".png", Picture(8, 4), nullptr));
  }
  ToolRun run = RunTool({"--param", "0=#FF8000", "--param", "1=0@0", "--param", "1=1@1", "Tint", "in_%04d.png",
                     "out_%02d.png"},
                    dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out_01.png\nout_02.png\nout_03.png\n");
  BgraImage first, last;
  ASSERT_TRUE(ReadPng(dir + "/out_01.png", &first, nullptr));
  ASSERT_TRUE(ReadPng(dir + "/out_03.png", &last, nullptr));
  EXPECT_NE(first.pixels, last.pixels) << "the keyed value moves over the clip";

  ToolRun list = RunTool({"--params", "Tint"}, dir);
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("Tint (Korvane Video Plug-In Tint Effect), a filter"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("colour"), std::string::npos) << list.out;

  // The About box, as the headless backend shows it: one block on stderr.
  ToolRun about = RunTool({"--about"}, dir);
  ASSERT_EQ(about.status, 0) << about.err;
  EXPECT_EQ(about.err.rfind("[dialog] Lumaset for Vantor\n  Lumaset for Vantor\n  Version 1.4 Build ", 0), 0u)
      << about.err;
  EXPECT_NE(about.err.find("\n  [ ] Up / Down mouse control of circular knobs\n"), std::string::npos) << about.err;
  EXPECT_NE(about.err.find("\n  [Check for Update...] [Help] [Cancel] [OK]\n"), std::string::npos) << about.err;
}

}  // namespace
