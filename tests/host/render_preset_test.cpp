// Preset files in the render tool: saved from the values a render used,
// loaded back through the library's preset saver, with translated dialog
// titles and the saver's messages on failure.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "host/HostImage.h"
#include "host/RenderOptions.h"
#include "host/TestPicture.h"
#include "plugin/PluginTestSupport.h"

namespace {

using namespace host;
namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RenderPresets : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = registry_.Dir();
    BgraImage picture;
    picture.width = 16;
    picture.height = 8;
    picture.pixels = MakeTestPicture(16, 8);
    ASSERT_TRUE(WritePng(dir_ + "/in.png", picture, nullptr));
  }
  ToolRun Run(std::vector<std::string> args) { return RunTool(args, dir_); }
  std::string File(const std::string& name) { return ReadText(dir_ + "/" + name); }

  plugintest::RegistrySandbox registry_;
  std::string dir_;
};

const std::vector<std::string> kChanged = {"--param", "0=#336699", "--param", "1=0.25", "--param", "2=0.875",
                                           "--param", "4=0.125"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST_F(RenderPresets, ASavedPresetRendersBackByteForByte) {
  const std::string preset = "warm \xc3\xa9t\xc3\xa9.fxpqzvi";
  ToolRun save = Run(With(kChanged, {"--save-preset", preset, "Tint", "in.png", "saved.png"}));
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_TRUE(Contains(save.out, "preset saved to " + preset)) << save.out;
  EXPECT_TRUE(Contains(save.err, "[save file dialog] Save Preset (Preset Files (*.fxpqzvi)): " + dir_ + "/" + preset))
      << save.err;
  const std::string text = File(preset);
  EXPECT_TRUE(Contains(text, "<Preset Name=\"warm \xc3\xa9t\xc3\xa9\" LibraryName=\"Korvane Lumaset for Vantor\" "
                             "EffectName=\"Tint\">"))
      << text;
  EXPECT_TRUE(Contains(text, "<parameter type=\"3\" value=\"10053171\" />")) << text;
  EXPECT_TRUE(Contains(text, "<parameter type=\"2\" value=\"0.875000\" />")) << text;

  ToolRun load = Run({"--preset-file", preset, "Tint", "in.png", "loaded.png"});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_TRUE(Contains(load.err, "[open file dialog] Load Preset (Preset Files (*.fxpqzvi)): " + dir_ + "/" + preset))
      << load.err;
  ToolRun direct = Run(With(kChanged, {"Tint", "in.png", "direct.png"}));
  ASSERT_EQ(direct.status, 0) << direct.err;
  ToolRun plain = Run({"Tint", "in.png", "plain.png"});
  ASSERT_EQ(plain.status, 0) << plain.err;

  EXPECT_EQ(File("loaded.png"), File("direct.png"));
  EXPECT_EQ(File("saved.png"), File("direct.png"));
  EXPECT_NE(File("plain.png"), File("direct.png")) << "the changed values must show";

  // --param applies after the preset.
  ToolRun over = Run({"--preset-file", preset, "--param", "1=0.75", "Tint", "in.png", "over.png"});
  ASSERT_EQ(over.status, 0) << over.err;
  std::vector<std::string> changedAgain = kChanged;
  changedAgain[3] = "1=0.75";
  ToolRun overDirect = Run(With(changedAgain, {"Tint", "in.png", "over-direct.png"}));
  ASSERT_EQ(overDirect.status, 0) << overDirect.err;
  EXPECT_EQ(File("over.png"), File("over-direct.png"));
}

TEST_F(RenderPresets, KeyedParametersAreSavedWithTheirValueAtTheStart) {
  ToolRun save = Run({"--param", "1=0.125@0", "--param", "1=1@1", "--clip-length", "3", "--save-preset", "keys.prs",
                      "Tint", "in.png", "out.png"});
  ASSERT_EQ(save.status, 0) << save.err;
  const std::string text = File("keys.prs");
  EXPECT_TRUE(Contains(text, "<parameter type=\"2\" value=\"0.125000\" />")) << text;
}

TEST_F(RenderPresets, DialogTitlesInTheChosenLanguage) {
  ASSERT_EQ(Run({"--save-preset", "p.fxpqzvi", "Tint", "in.png", "out.png"}).status, 0);
  struct Case {
    const char* language;
    const char* title;
  } cases[] = {
      {"fr", "Ouvrir un pr\xc3\xa9r\xc3\xa9glage (Fichiers de pr\xc3\xa9r\xc3\xa9glages (*.fxpqzvi))"},
      {"de", "Preset \xc3\xb6" "ffnen (Preset-Dateien (*.fxpqzvi))"},
      {"it", "Open Preset (Preset Files (*.fxpqzvi))"},
  };
  for (const Case& c : cases) {
    ToolRun run = Run({"--language", c.language, "--preset-file", "p.fxpqzvi", "Tint", "in.png", "out.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, std::string("[open file dialog] ") + c.title)) << c.language << ": " << run.err;
  }
  ToolRun save = Run({"--language", "fr", "--save-preset", "q.fxpqzvi", "Tint", "in.png", "out.png"});
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_TRUE(Contains(save.err, "[save file dialog] Enregistrer le pr\xc3\xa9r\xc3\xa9glage sous")) << save.err;
}

TEST_F(RenderPresets, FailuresShowTheSaversMessagesAndRenderNothing) {
  ASSERT_EQ(Run({"--save-preset", "tint.fxpqzvi", "Tint", "in.png", "out.png"}).status, 0);

  ToolRun other = Run({"--preset-file", "tint.fxpqzvi", "Sharpen", "in.png", "sharpen.png"});
  EXPECT_EQ(other.status, 1);
  EXPECT_TRUE(Contains(other.err, "[message box] Preset open warning: Error trying to open a Tint preset. This can "
                                  "only open Sharpen presets. Please try again."))
      << other.err;
  EXPECT_FALSE(fs::exists(dir_ + "/sharpen.png"));

  std::ofstream(dir_ + "/damaged.fxpqzvi") << "<Preset><parameter type=";
  ToolRun damaged = Run({"--preset-file", "damaged.fxpqzvi", "Tint", "in.png", "damaged.png"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_TRUE(Contains(damaged.err, "[message box] Preset load error: Sorry, can't open the preset specified.\n"
                                    "Possible reason: access denied or file is corrupted."))
      << damaged.err;
  EXPECT_FALSE(fs::exists(dir_ + "/damaged.png"));

  ToolRun missing = Run({"--preset-file", "missing.fxpqzvi", "Tint", "in.png", "missing.png"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.err, "no preset file missing.fxpqzvi")) << missing.err;

  ToolRun unwritable = Run({"--save-preset", "no such folder/p.fxpqzvi", "Tint", "in.png", "out.png"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_TRUE(Contains(unwritable.err, "[message box] Preset save error: Sorry, can't save preset.\n"
                                       "Possible reason: access denied or disk is full."))
      << unwritable.err;
}

TEST(RenderPresetOptions, ParsedAndChecked) {
  RenderOptions o;
  std::string error;
  ASSERT_TRUE(ParseRenderOptions({"--preset-file", "a.prs", "--save-preset=b.prs", "--language", "fr", "Tint",
                                  "in.png", "out.png"},
                                 &o, &error))
      << error;
  EXPECT_EQ(o.presetIn, "a.prs");
  EXPECT_EQ(o.presetOut, "b.prs");
  EXPECT_EQ(o.language, "fr");
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--language", "fra", "Tint", "in.png", "out.png"},
           {"--language", "f1", "Tint", "in.png", "out.png"},
           {"--preset-file", "", "Tint", "in.png", "out.png"},
           {"Tint", "in.png", "out.png", "--save-preset"}}) {
    EXPECT_FALSE(ParseRenderOptions(bad, &o, &error)) << bad[0] << " " << bad[1];
  }
  EXPECT_FALSE(ParseRenderOptions({"--language", "fra", "Tint", "in.png", "out.png"}, &o, &error));
  EXPECT_TRUE(Contains(error, "two-letter language code")) << error;
  EXPECT_TRUE(Contains(RenderUsage("lumaset-render"), "--preset-file FILE"));
}

}  // namespace
