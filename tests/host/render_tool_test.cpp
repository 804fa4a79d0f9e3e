// The render tool's requests and refusals, run as a child process the way a
// user runs it: names and presets, exit codes and messages, safe outputs and
// settings left as the user had them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "common/strings/Settings.h"
#include "host/EffectCatalog.h"
#include "host/HostImage.h"
#include "host/RenderOptions.h"
#include "host/SettingsBlob.h"
#include "host/TestPicture.h"
#include "host/ToolRun.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/PreviewSetting.h"

namespace {

using namespace host;
namespace fs = std::filesystem;

BgraImage Picture(int width, int height) {
  BgraImage p;
  p.width = width;
  p.height = height;
  p.pixels = MakeTestPicture(width, height);
  return p;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Tint effect straight from the library, to read its own names and presets.
struct TintFacts {
  EffectsLibrary library;
  IVideoEffect* effect = nullptr;
  std::vector<ParamInfo> params;
  TintFacts() {
    std::string error;
    const EffectRow* row = FindEffectByName("Tint");
    if (row && library.Open(plugintest::BinDir(), &error)) {
      params = library.Params(row->id);
      effect = library.Library()->CreateEffect(row->id);
    }
  }
  ~TintFacts() {
    if (effect) effect->Release();
  }
  std::string Name(size_t i) const { return std::string(params[i].name, strnlen(params[i].name, sizeof params[i].name)); }
};

TEST(RenderTool, NamesAndIndicesGiveTheSameRender) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  ASSERT_TRUE(WritePng(dir + "/in.png", Picture(16, 8), nullptr));
  TintFacts tint;
  ASSERT_GE(tint.params.size(), 2u);
  ASSERT_EQ(tint.params[1].defaultValue.type, ParamTypeSlider);

  ToolRun byIndex = RunTool({"--param", "1=0.9", "Tint", "in.png", "a.png"}, dir);
  ASSERT_EQ(byIndex.status, 0) << byIndex.err;
  // The name in any case; the module by its effect id.
  ToolRun byName = RunTool({"--param", Upper(tint.Name(1)) + "=0.9", "108", "in.png", "b.png"}, dir);
  ASSERT_EQ(byName.status, 0) << byName.err;
  EXPECT_EQ(Bytes(dir + "/a.png"), Bytes(dir + "/b.png"));
  ToolRun plain = RunTool({"Tint", "in.png", "c.png"}, dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(Bytes(dir + "/a.png"), Bytes(dir + "/c.png")) << "the value took effect";
  // No temporary file stays behind.
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST(RenderTool, APresetGivesTheEffectsOwnValuesAndParamsChangeThemAfter) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  ASSERT_TRUE(WritePng(dir + "/in.png", Picture(16, 8), nullptr));
  TintFacts tint;
  ASSERT_NE(tint.effect, nullptr);
  int last = 0;
  while (tint.effect->GetPresetName(last + 1)) ++last;
  const std::string presetName = tint.effect->GetPresetName(last);

  ToolRun byName = RunTool({"--preset", Upper(presetName), "--save-settings", "p.bin", "Tint", "in.png", "p.png"}, dir);
  ASSERT_EQ(byName.status, 0) << byName.err;
  std::vector<uint8_t> blob = Bytes(dir + "/p.bin");
  StoredSettings saved;
  std::string error;
  ASSERT_TRUE(DecodeSettings(blob.data(), blob.size(), &saved, &error)) << error;
  for (size_t i = 0; i < tint.params.size(); ++i) {
    PresetValue v{};
    ASSERT_TRUE(tint.effect->GetPresetValue(last, static_cast<int>(i), &v));
    StoredParam* p = saved.Find(static_cast<int32_t>(i));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->keys.size(), 1u);
    EXPECT_EQ(p->keys[0].value.value, v.value) << i;
    EXPECT_EQ(p->keys[0].value.value2, v.value2) << i;
  }

  ToolRun byIndex = RunTool({"--preset", std::to_string(last), "Tint", "in.png", "q.png"}, dir);
  ASSERT_EQ(byIndex.status, 0) << byIndex.err;
  EXPECT_EQ(Bytes(dir + "/p.png"), Bytes(dir + "/q.png"));

  ToolRun changed = RunTool({"--preset", presetName, "--param", "1=0.125", "--save-settings", "c.bin", "Tint",
                             "in.png", "c.png"},
                            dir);
  ASSERT_EQ(changed.status, 0) << changed.err;
  blob = Bytes(dir + "/c.bin");
  ASSERT_TRUE(DecodeSettings(blob.data(), blob.size(), &saved, &error)) << error;
  EXPECT_EQ(std::bit_cast<float>(saved.Find(1)->keys[0].value.value), 0.125f);
  PresetValue v0{};
  ASSERT_TRUE(tint.effect->GetPresetValue(last, 0, &v0));
  EXPECT_EQ(saved.Find(0)->keys[0].value.value, v0.value) << "the others keep the preset's values";
}

TEST(RenderTool, RefusalsSayWhyWithTheirExitCodesAndWriteNothing) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  ASSERT_TRUE(WritePng(dir + "/in.png", Picture(16, 8), nullptr));
  ASSERT_TRUE(WritePng(dir + "/s_0001.png", Picture(8, 4), nullptr));
  ASSERT_TRUE(WritePng(dir + "/s_0003.png", Picture(8, 4), nullptr));
  fs::create_directory(dir + "/folder");
  {
    std::vector<uint8_t> png = Bytes(dir + "/in.png");
    std::ofstream(dir + "/cut.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size() * 3 / 4));
    std::ofstream(dir + "/empty.png", std::ios::binary);
    fs::copy_file(dir + "/cut.png", dir + "/d_0001.png");
    fs::copy_file(dir + "/in.png", dir + "/d_0002.png");
    std::ofstream(dir + "/huge.bin", std::ios::binary);
    fs::resize_file(dir + "/huge.bin", kSettingsFileLimit + 1);  // sparse: nothing to read in a test
  }
  const std::string notBuilt = [] {
    for (const EffectRow& row : EffectRows()) {
      if (!row.built) return std::string(row.name);
    }
    return std::string();
  }();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  std::vector<Case> cases = {
      {{"--param", "NoSuchThing=1", "Tint", "in.png", "o.png"}, 2, "no parameter of that name"},
      {{"--param", "1=1.5", "Tint", "in.png", "o.png"}, 2, "takes: 0..1 (shown as"},
      {{"--param", "1=-0.5", "Tint", "in.png", "o.png"}, 2, "takes: 0..1 (shown as"},
      {{"--param", "1=1e30", "Tint", "in.png", "o.png"}, 2, "takes: 0..1 (shown as"},
      {{"--preview", "4", "Tint", "in.png", "o.png"}, 2, "no such preview resolution (0 full size"},
      {{"--preview", "-1", "Tint", "in.png", "o.png"}, 2, "no such preview resolution"},
      {{"--opacity", "100", "Tint", "in.png", "o.png"}, 2, "--opacity is for keyers"},
      {{"--preset", "No Such Preset", "Tint", "in.png", "o.png"}, 2, "no such preset; it has 0 "},
      {{"Tint", "in.png", "./in.png"}, 2, "the output would overwrite it"},
      {{"Tint", "in.png", "folder"}, 2, "folder is a folder"},
      {{"Tint", "in.png", "/dev/null"}, 2, "not a regular file"},
      {{"Tint", "in.png", "nowhere/o.png"}, 2, "does not exist"},
      {{"--save-settings", "folder", "Tint", "in.png", "o.png"}, 2, "--save-settings folder is a folder"},
      {{"Tint", "s_%04d.png", "o_%04d.png"}, 2, "s_0002.png is missing"},
      {{"Tint", "none_%04d.png", "o_%04d.png"}, 2, "no file none_0000.png or none_0001.png"},
      {{"--frame", "2147483647", "Tint", "in.png", "o.png"}, 2, "past the last frame a clip can have"},
      {{"NoSuchModule", "in.png", "o.png"}, 1, "no module file"},
      {{"--settings", "in.png", "Tint", "in.png", "o.png"}, 1, "--ignore-bad-settings"},
      {{"--settings", "folder", "Tint", "in.png", "o.png"}, 1, "is a folder"},
      {{"--settings", "/dev/zero", "Tint", "in.png", "o.png"}, 1, "not a regular file"},
      {{"--settings", "huge.bin", "Tint", "in.png", "o.png"}, 1, "MiB a settings file may hold"},
      {{"Tint", "cut.png", "o.png"}, 1, "cut.png: the file ends before the picture does"},
      {{"Tint", "empty.png", "o.png"}, 1, "empty.png: too short to be a PNG"},
      {{"--jobs", "2", "Tint", "d_%04d.png", "o_%04d.png"}, 1, "d_0001.png: the file ends before the picture does"},
  };
  if (!notBuilt.empty()) cases.push_back({{notBuilt, "in.png", "o.png"}, 1, "is not built in this library"});
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    ToolRun run = RunTool(c.args, dir);
    EXPECT_EQ(run.status, c.status) << line << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << line << run.err;
    EXPECT_TRUE(run.out.empty()) << line << run.out;
    EXPECT_FALSE(fs::exists(dir + "/o.png")) << line;
    EXPECT_FALSE(fs::exists(dir + "/o_0001.png")) << line;
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still there";
  EXPECT_EQ(Bytes(dir + "/in.png").size(), fs::file_size(dir + "/in.png"));
}

TEST(RenderTool, GapsAndForeignSettingsWhenTheUserAllowsThem) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  for (int i : {1, 2, 4}) ASSERT_TRUE(WritePng(dir + "/s_000" + std::to_string(i) + ".png", Picture(8, 4), nullptr));
  ToolRun gaps = RunTool({"--allow-gaps", "--quiet", "Tint", "s_%04d.png", "o_%04d.png"}, dir);
  ASSERT_EQ(gaps.status, 0) << gaps.err;
  EXPECT_EQ(gaps.out, "o_0001.png\no_0002.png\no_0004.png\n");
  EXPECT_NE(gaps.err.find("s_0003.png"), std::string::npos) << gaps.err;

  ToolRun foreign = RunTool({"--ignore-bad-settings", "--settings", "s_0001.png", "Tint", "s_0001.png", "f.png"}, dir);
  EXPECT_NE(foreign.err.find("warning"), std::string::npos) << foreign.err;
  EXPECT_NE(foreign.status, 2) << foreign.err;
}

TEST(RenderTool, ProgressGoesToStandardErrorAndResultsAloneToStandardOutput) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(WritePng(dir + "/s_000" + std::to_string(i) + ".png", Picture(8, 4), nullptr));
  ToolRun run = RunTool({"Tint", "s_%04d.png", "o_%04d.png"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "o_0001.png\no_0002.png\no_0003.png\n");
  EXPECT_NE(run.err.find("frame 3 of 3"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("frames/s"), std::string::npos) << run.err;
  ToolRun quiet = RunTool({"--quiet", "Tint", "s_%04d.png", "q_%04d.png"}, dir);
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

TEST(RenderTool, APreviewResolutionLivesOnlyForTheRun) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  ASSERT_TRUE(WritePng(dir + "/in.png", Picture(16, 8), nullptr));
  ASSERT_TRUE(WriteSetting(kCommonSection, kPreviewResolutionValue, "1"));
  const std::string hiveBefore = ReadText(dir + "/user.xml");

  ToolRun bypass = RunTool({"--preview", "3", "Tint", "in.png", "bypass.png"}, dir);
  ASSERT_EQ(bypass.status, 0) << bypass.err;
  ToolRun stored = RunTool({"--mode", "preview", "Tint", "in.png", "stored.png"}, dir);
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_NE(Bytes(dir + "/bypass.png"), Bytes(dir + "/stored.png")) << "the run's value was used";
  EXPECT_EQ(ReadText(dir + "/user.xml"), hiveBefore) << "the user's hive is as it was";
  EXPECT_STREQ(ReadSetting(kCommonSection, kPreviewResolutionValue).GetBuffer(), "1");
}

}  // namespace

namespace {

// A short clip that changes from frame to frame, with one flash in it.
void WriteClip(const std::string& dir, int frames) {
  for (int i = 1; i <= frames; ++i) {
    BgraImage p = Picture(24, 12);
    for (size_t k = 0; k < p.pixels.size(); k += 4) {
      for (int c = 0; c < 3; ++c) {
        int v = p.pixels[k + static_cast<size_t>(c)] + (i == 5 ? 120 : 7 * i);
        p.pixels[k + static_cast<size_t>(c)] = static_cast<uint8_t>(std::min(v, 255));
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "/s_%04d.png", i);
    ASSERT_TRUE(WritePng(dir + name, p, nullptr));
  }
}

TEST(RenderTool, EveryJobCountGivesTheSameFilesInOrder) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  const int frames = 12;
  WriteClip(dir, frames);
  // Sharpen renders frames at once; Flash Remover looks at earlier frames and
  // renders in order, so a wrong order would show in its files.
  for (const char* effect : {"Sharpen", "Flash Remover"}) {
    SCOPED_TRACE(effect);
    ToolRun one = RunTool({"--quiet", "--jobs", "1", effect, "s_%04d.png", "a_%04d.png"}, dir);
    ASSERT_EQ(one.status, 0) << one.err;
    ToolRun many = RunTool({"--quiet", "--jobs", "8", effect, "s_%04d.png", "b_%04d.png"}, dir);
    ASSERT_EQ(many.status, 0) << many.err;
    std::string expected;
    for (int i = 1; i <= frames; ++i) {
      char a[32], b[32];
      std::snprintf(a, sizeof a, "/a_%04d.png", i);
      std::snprintf(b, sizeof b, "/b_%04d.png", i);
      EXPECT_EQ(Bytes(dir + a), Bytes(dir + b)) << i;
      expected += std::string(b + 1) + "\n";
    }
    EXPECT_EQ(many.out, expected) << "result lines in frame order";
  }
  ToolRun bad = RunTool({"--jobs", "0", "Sharpen", "s_%04d.png", "c_%04d.png"}, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--jobs 0"), std::string::npos) << bad.err;
}

}  // namespace

namespace {

TEST(DemoTool, HelpAndUnknownOptionsMakeNoFolder) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  ToolRun help = RunProgram("lumaset-demo", {"--help"}, dir);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("Usage: lumaset-demo [FOLDER]"), std::string::npos) << help.out;
  ToolRun bad = RunProgram("lumaset-demo", {"--bogus"}, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown option --bogus"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir + "/--help"));
  EXPECT_FALSE(fs::exists(dir + "/--bogus"));
}

}  // namespace

namespace {

TEST(RenderTool, ParamsListNamesTipsPresetsAndTheStoredValues) {
  plugintest::RegistrySandbox registry;
  const std::string dir = registry.Dir();
  ASSERT_TRUE(WritePng(dir + "/in.png", Picture(16, 8), nullptr));
  TintFacts tint;
  ASSERT_NE(tint.effect, nullptr);
  ToolRun list = RunTool({"--params", "tint"}, dir);
  ASSERT_EQ(list.status, 0) << list.err;
  void* asked = nullptr;
  ASSERT_TRUE(Succeeded(tint.effect->QueryInterface(IID_IParamToolTip, &asked)));
  auto* tips = static_cast<IParamToolTip*>(asked);
  for (size_t i = 0; i < tint.params.size(); ++i) {
    EXPECT_NE(list.out.find(tint.Name(i)), std::string::npos) << i;
    if (const char* tip = tips->GetToolTip(static_cast<int>(i)); tip && *tip) {
      EXPECT_NE(list.out.find(tip), std::string::npos) << tip;
    }
  }
  tips->Release();
  EXPECT_NE(list.out.find("takes 0..1 (shown as"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(tint.effect->GetPresetName(0)), std::string::npos) << list.out;

  ToolRun save = RunTool({"--param", "1=0.25", "--save-settings", "s.bin", "Tint", "in.png", "o.png"}, dir);
  ASSERT_EQ(save.status, 0) << save.err;
  ToolRun stored = RunTool({"--params", "--settings", "s.bin", "Tint"}, dir);
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_NE(stored.out.find("stored 0.25"), std::string::npos) << stored.out;
}

}  // namespace
