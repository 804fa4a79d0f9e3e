// The pack end to end in the stand-in host: every plug-in module starts and
// registers its kind, every built effect renders what the library's own
// Process gives on the converted frame (whole frames, fields, previews,
// keyers over a background), settings survive a save and restore, and a
// plug-in without its library answers 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "host/SettingsBlob.h"
#include "platform/Registry.h"
#include "plugin/RenderPaths.h"
#include "platform/Ref.h"

namespace {

using namespace e2e;
using host::HostFrame;
using platform::Ref;
namespace fs = std::filesystem;

constexpr uint32_t kPreview = 0x10000;
constexpr uint32_t kFinal = 0x20000;
constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 28;
HWND const kParent = reinterpret_cast<HWND>(0x1234);

void SetPreview(const char* text) {
  ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution", text),
            platform::kRegistryOk);
}

bool SameFrame(HostFrame* a, HostFrame* b) { return a->Pixels() == b->Pixels() && a->AlphaPlane() == b->AlphaPlane(); }

class Pack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Ok()) << library_.Error();
    ASSERT_TRUE(face_.Loaded());
    for (const host::EffectRow& row : host::EffectRows()) {
      if (library_.Built(row.id)) built_.push_back(row);
    }
    ASSERT_FALSE(built_.empty());
  }

  // Values for every parameter through the custom-UI module: one for the
  // clip, another keyed at its middle; the result is what each parameter
  // holds at frame 2 of 8.
  std::vector<ParamValue> SetValuesThroughUi(host::PluginInstance* instance, int effectId) {
    const std::vector<ParamInfo> params = library_.Params(effectId);
    std::vector<ParamValue> values(params.size());
    for (size_t start = 0; start < params.size(); start += 5) {
      LumafaceScript script = DefaultLumafaceScript();
      std::vector<std::pair<size_t, int>> reads;
      for (size_t i = start; i < params.size() && i < start + 5; ++i) {
        values[i] = params[i].defaultValue;
        if (params[i].defaultValue.type == ParamTypeGroup) continue;
        ParamValue a, b;
        ValuesFor(params[i], static_cast<int>(i), &a, &b);
        LumafaceAction set{LumafaceSetValue, static_cast<int32_t>(i), 0, 0, {}, a};
        LumafaceAction key{LumafaceSetKeyAt, static_cast<int32_t>(i), 0, 0, plugintest::AtPosition(0.5), b};
        LumafaceAction read{LumafaceValueAt, static_cast<int32_t>(i), 0, 0, plugintest::AtPosition(0.25), a};
        for (const LumafaceAction& action : {set, key, read}) script.actions[script.actionCount++] = action;
        reads.push_back({i, script.actionCount - 1});
      }
      face_.Reset();
      face_.SetScript(script);
      EXPECT_EQ(instance->Renderer()->ShowSettings(kParent), S_OK);
      std::vector<LumafaceCall> shown = face_.CallsOf(LumafaceCallShowSettings);
      EXPECT_EQ(shown.size(), 1u);
      if (shown.empty()) return values;
      for (const auto& [param, result] : reads) {
        EXPECT_EQ(shown[0].results[result].answer, 1) << param;
        values[param] = shown[0].results[result].value;
      }
      EXPECT_EQ(instance->Renderer()->CloseSettings(), S_OK);
    }
    return values;
  }

  HRESULT RenderField(host::PluginInstance* instance, HostFrame* background, HostFrame* src, HostFrame* dst,
                      int32_t opacity, int32_t field, int32_t fieldCount, uint32_t mode, int32_t frameIndex = 2) {
    const RECT rect{0, 0, src->Desc().width, src->Desc().height};
    if (instance->Filter()) {
      return instance->Filter()->Render(src, dst, &rect, 8, frameIndex, field, fieldCount, mode,
                                        instance->CurrentRenderContext());
    }
    return instance->Mixer()->Render(background, src, dst, &rect, opacity, 8, frameIndex, field, fieldCount, mode,
                                     instance->CurrentRenderContext());
  }

  std::vector<uint8_t> Save(host::PluginInstance* instance) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(instance->SaveSettings(&bytes, &error)) << error;
    return bytes;
  }

  plugintest::RegistrySandbox registry_;
  Library library_;
  plugintest::Lumaface face_;
  std::vector<host::EffectRow> built_;
};

TEST_F(Pack, EveryModuleStartsAndRegistersItsKind) {
  ASSERT_EQ(host::EffectRows().size(), 20u);
  for (const host::EffectRow& row : host::EffectRows()) {
    SCOPED_TRACE(row.module);
    host::PluginSession session;
    std::string error;
    const bool loaded = session.Load(ModulePathOf(row), &error);
    if (!library_.Built(row.id)) {
      // Without its effect the plug-in registers nothing and answers 0.
      EXPECT_FALSE(loaded);
      EXPECT_EQ(session.StartupResult(), 0);
      EXPECT_EQ(session.Info(), nullptr);
      continue;
    }
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(session.StartupResult(), 1);
    host::PlugInDescription d = session.Describe();
    EXPECT_EQ(d.type, IsKeyer(row.id) ? kPlugInTypeKeyer : kPlugInTypeFilter);
    EXPECT_EQ(d.name, std::string("Korvane Video Plug-In ") + row.name + " Effect");
    EXPECT_EQ(d.shortName, row.name);
    EXPECT_EQ(d.folder, "\\Lumaset for Vantor");
    EXPECT_EQ(d.description, std::string("Korvane ") + row.name + " effect");
    EXPECT_EQ(d.vendor, "Korvane");
    EXPECT_EQ(d.version, 0x10000u);
  }
}

TEST_F(Pack, BuiltEffectsRenderWhatTheLibraryGives) {
  struct Case {
    const char* preview;
    uint32_t mode;
    int32_t fieldCount;
    bool alpha;
    int divisor;  // 0: not scaled
  };
  const Case cases[] = {
      {"0", kFinal, 1, false, 0},   {"0", kFinal, 1, true, 0},    {"0", kFinal, 2, true, 0},
      {"0", kPreview, 1, false, 0}, {"1", kPreview, 1, false, 2}, {"2", kPreview, 1, true, 4},
      {"1", kPreview, 2, false, 2}, {"2", kFinal, 2, false, 0},   {"3", kFinal, 1, false, 0},
      {"7", kPreview, 1, false, 1},
  };
  for (const host::EffectRow& row : built_) {
    SCOPED_TRACE(row.module);
    host::PluginSession session;
    std::string error;
    ASSERT_TRUE(session.Load(ModulePathOf(row), &error)) << error;
    host::PluginInstance* instance = session.CreateInstance(nullptr, &error);
    ASSERT_NE(instance, nullptr) << error;
    const std::vector<ParamValue> values = SetValuesThroughUi(instance, row.id);
    const bool keyer = IsKeyer(row.id);

    for (const Case& c : cases) {
      for (int32_t opacity : keyer ? std::vector<int32_t>{4096, 2048} : std::vector<int32_t>{4096}) {
        SCOPED_TRACE(std::string("preview ") + c.preview + " mode " + std::to_string(c.mode) + " fields " +
                     std::to_string(c.fieldCount) + " opacity " + std::to_string(opacity));
        SetPreview(c.preview);
        ASSERT_TRUE(instance->BeginRender(0, 7, &error)) << error;
        session.Copier().SetFieldCount(c.fieldCount);
        Ref<HostFrame> src(plugintest::NewYuvFrame(kWidth, kHeight, c.alpha, 11));
        Ref<HostFrame> background(plugintest::NewYuvFrame(kWidth, kHeight, c.alpha, 12));
        Ref<HostFrame> dst(plugintest::NewYuvFrame(kWidth, kHeight, c.alpha, 13));
        Ref<HostFrame> expected(plugintest::CopyFrame(dst.Get()));
        ReferenceRender reference;
        reference.library = library_.Get();
        reference.effectId = row.id;
        reference.values = values;
        reference.scaled = c.divisor > 0;
        reference.divisor = std::max(c.divisor, 1);
        reference.keyer = keyer;
        reference.opacity = opacity;
        for (int32_t field = 0; field < c.fieldCount; ++field) {
          ASSERT_EQ(RenderField(instance, background.Get(), src.Get(), dst.Get(), opacity, field, c.fieldCount,
                                c.mode),
                    S_OK);
          ASSERT_TRUE(reference.Run(src.Get(), keyer ? background.Get() : nullptr, field,
                                    std::min(c.fieldCount, 2), expected.Get()));
        }
        EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));
        EXPECT_FALSE(SameFrame(dst.Get(), src.Get()));
        ASSERT_TRUE(instance->EndRender(&error)) << error;
      }
    }

    // Previews that show the source with the effect's name.
    SetPreview("3");
    ASSERT_TRUE(instance->BeginRender(0, 7, &error)) << error;
    session.Copier().SetFieldCount(1);
    Ref<HostFrame> src(plugintest::NewYuvFrame(kWidth, kHeight, true, 21));
    Ref<HostFrame> background(plugintest::NewYuvFrame(kWidth, kHeight, true, 22));
    Ref<HostFrame> dst(plugintest::NewYuvFrame(kWidth, kHeight, true, 23));
    ASSERT_EQ(RenderField(instance, background.Get(), src.Get(), dst.Get(), 4096, 0, 1, kPreview), S_OK);
    Ref<HostFrame> expected(plugintest::CopyFrame(src.Get()));
    DrawTextIntoYuvFrame(expected.Get(), row.name);
    EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));
    EXPECT_FALSE(SameFrame(dst.Get(), src.Get()));
    ASSERT_TRUE(instance->EndRender(&error)) << error;
    EXPECT_EQ(session.RenderContexts().Live(), 0);
  }
}

TEST_F(Pack, SettingsSurviveSaveAndRestore) {
  for (const host::EffectRow& row : built_) {
    SCOPED_TRACE(row.module);
    host::PluginSession session;
    std::string error;
    ASSERT_TRUE(session.Load(ModulePathOf(row), &error)) << error;
    host::PluginInstance* fresh = session.CreateInstance(nullptr, &error);
    ASSERT_NE(fresh, nullptr) << error;
    const std::vector<uint8_t> defaults = Save(fresh);
    host::PluginInstance* first = session.CreateInstance(nullptr, &error);
    ASSERT_NE(first, nullptr) << error;
    SetValuesThroughUi(first, row.id);
    const std::vector<uint8_t> saved = Save(first);
    ASSERT_NE(saved, defaults);

    host::PluginInstance* second = session.CreateInstance(&saved, &error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(Save(second), saved);

    // Both render the same frame alike.
    Ref<HostFrame> src(plugintest::NewYuvFrame(kWidth, kHeight, false, 5));
    Ref<HostFrame> background(plugintest::NewYuvFrame(kWidth, kHeight, false, 6));
    std::vector<Ref<HostFrame>> outputs;
    for (host::PluginInstance* instance : {first, second}) {
      ASSERT_TRUE(instance->BeginRender(0, 7, &error)) << error;
      outputs.emplace_back(plugintest::NewYuvFrame(kWidth, kHeight, false, 7));
      ASSERT_EQ(RenderField(instance, background.Get(), src.Get(), outputs.back().Get(), 4096, 0, 1, kFinal, 3),
                S_OK);
      ASSERT_TRUE(instance->EndRender(&error)) << error;
    }
    EXPECT_TRUE(SameFrame(outputs[0].Get(), outputs[1].Get()));

    // Blobs that do not fit give an instance with the defaults.
    host::StoredSettings decoded;
    ASSERT_TRUE(host::DecodeSettings(saved.data(), saved.size(), &decoded, &error)) << error;
    host::StoredSettings otherTypes = decoded;
    for (host::StoredParam& p : otherTypes.params) {
      for (host::StoredKey& k : p.keys) k.value.type = (k.value.type + 1) % 5;
    }
    std::vector<uint8_t> otherKind = saved;
    otherKind[2] = 0x07;
    std::vector<uint8_t> garbage = saved;
    const size_t paramStart = 16 + 2 * (decoded.name.size() + 1);
    for (size_t i = paramStart; i < garbage.size(); ++i) garbage[i] = 0xA5;
    const std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(saved.begin(), saved.begin() + 10),
        std::vector<uint8_t>(saved.begin(), saved.begin() + 20),
        otherKind,
        host::EncodeSettings(otherTypes),
        garbage,
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
      host::PluginInstance* restored = session.CreateInstance(&damaged[i], &error);
      ASSERT_NE(restored, nullptr) << error;
      EXPECT_EQ(Save(restored), defaults) << "damaged blob " << i;
    }
  }
}

TEST_F(Pack, PlugInWithoutItsLibraryAnswersZero) {
  const host::EffectRow& row = built_.front();
  const fs::path dir = fs::path(registry_.Dir());
  fs::create_directories(dir / "alone");
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "impostor");
  const fs::path plugin = dir / "alone" / (std::string(row.module) + platform::kModuleSuffix);
  fs::copy_file(ModulePathOf(row), plugin);
  // A module of the library's name without its entry point.
  fs::copy_file(plugintest::LumafacePath(), dir / "impostor" / (std::string("Lumacore") + platform::kModuleSuffix));
  struct Case {
    const char* what;
    std::string installPath;  // empty: none stored
    int startup;
  };
  const Case cases[] = {
      {"nothing stored, nothing beside the plug-in", "", 0},
      {"stored path without the library", (dir / "empty").string() + "/", 0},
      {"stored path to a folder that does not exist", (dir / "gone").string() + "/", 0},
      {"library without its entry point", (dir / "impostor").string() + "/", 0},
      {"stored path to the build's folder", BinDir() + "/", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::DeleteValue(platform::Hive::CurrentUser, "Software\\Korvane\\Lumaset for Vantor", "Install Path");
    if (!c.installPath.empty()) {
      ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Lumaset for Vantor",
                                   "Install Path", c.installPath),
                platform::kRegistryOk);
    }
    host::PluginSession session;
    std::string error;
    EXPECT_EQ(session.Load(plugin.string(), &error), c.startup == 1) << error;
    EXPECT_EQ(session.StartupResult(), c.startup);
  }
}

}  // namespace
