// Startup and Shutdown of a plug-in: the registrar, binding the library from
// the stored install path or from beside the plug-in, the kind registered,
// every failure answering 0, and freeing the library only when it allows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PluginTestSupport.h"
#include "RenderFakes.h"
#include "plugin/LibLink.h"
#include "plugin/PlugInObjects.h"
#include "platform/Registry.h"

namespace {

using namespace plugintest;
namespace fs = std::filesystem;

constexpr char kProductKey[] = "Software\\Korvane\\Lumaset for Vantor";

// The effects the library does not build yet, from the effect-id table; 0
// ends the list.
constexpr int kPendingEffectIds[] = {
#define LUMA_EFFECT(id, name, module, factory)
#define LUMA_EFFECT_PENDING(id, name, module) id,
#include "library/core/EffectIds.def"
#undef LUMA_EFFECT
#undef LUMA_EFFECT_PENDING
    0};
const PluginBuild kUnbuiltBuild = {kPendingEffectIds[0], "Unbuilt", u"Korvane Video Plug-In Unbuilt Effect",
                                   u"Unbuilt", u"Korvane Unbuilt effect", false};
const PluginBuild kUnknownBuild = {999, "Nothing", u"Korvane Video Plug-In Nothing Effect", u"Nothing",
                                   u"Korvane Nothing effect", false};

std::string LibraryPath() { return BinDir() + "/Lumacore" + platform::kModuleSuffix; }

bool IsLoaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

std::string BoundLibraryFile() {
  HMODULE m = GetLibLink().LibraryModule();
  return m ? fs::weakly_canonical(platform::ModuleFileName(m)).string() : std::string();
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(face_.Loaded()); }
  void TearDown() override {
    served_.registrar.Clear();
    PluginShutdown();
    SetHostObject(nullptr);
    SetPluginBuild(nullptr);
  }

  // A folder of the test's own holding `file` under the library's name.
  std::string FolderWithLibrary(const std::string& folder, const std::string& file) {
    fs::path dir = fs::path(registry_.Dir()) / folder;
    fs::create_directories(dir);
    fs::copy_file(file, dir / ("Lumacore" + std::string(platform::kModuleSuffix)),
                  fs::copy_options::overwrite_existing);
    return dir.string();
  }
  void PutInstallPath(platform::Hive hive, const std::string& value) {
    ASSERT_EQ(platform::SetValue(hive, kProductKey, "Install Path", value), platform::kRegistryOk);
  }

  RegistrySandbox registry_;
  ServedHost served_;
  Lumaface face_;
};

TEST_F(Startup, RegistersTheEffectAndShutdownFreesTheLibrary) {
  ASSERT_EQ(PluginStartup(&served_.editor, kTestBuild), 1);
  EXPECT_EQ(GetHostObject(), &served_.editor);
  ASSERT_NE(GetEffectsLibraryObject(), nullptr);
  EXPECT_EQ(BoundLibraryFile(), fs::weakly_canonical(LibraryPath()).string());

  // The registrar was asked with no renderer and no context, and given back.
  std::vector<host::StandInHost::ServiceRequest> requests = served_.editor.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].iid, IID_IHvpRegistrar);
  EXPECT_EQ(requests[0].renderer, nullptr);
  EXPECT_EQ(requests[0].context, nullptr);
  EXPECT_EQ(served_.registrar.RefCount(), 0);

  // Tint registers a filter: an information-only object.
  std::vector<IHvpPlugInInfo*> infos = served_.registrar.Registered();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0]->GetPlugInType(), kPlugInTypeFilter);
  EXPECT_EQ(std::u16string(infos[0]->GetName()), u"Korvane Video Plug-In Tint Effect");
  void* out = nullptr;
  EXPECT_EQ(infos[0]->QueryInterface(IID_IHvpPlugInRenderer, &out), E_NOINTERFACE);
  EXPECT_EQ(static_cast<CPlugInObject*>(infos[0])->Context(), nullptr);

  // What the library made goes back before the library.
  served_.registrar.Clear();
  EXPECT_EQ(PluginShutdown(), 1);
  EXPECT_EQ(GetEffectsLibraryObject(), nullptr);
  EXPECT_EQ(GetLibLink().LibraryModule(), nullptr);
  EXPECT_FALSE(IsLoaded(LibraryPath()));
  EXPECT_EQ(PluginShutdown(), 1);
}

TEST_F(Startup, EveryFailureAnswersZero) {
  struct Case {
    const char* what;
    const PluginBuild* build;
    int registrar;  // 0 offered, 1 withdrawn, 2 success without an object, 3 a failure code
    bool host;
  };
  const Case cases[] = {
      {"no host", &kTestBuild, 0, false},
      {"no registrar", &kTestBuild, 1, true},
      {"success without a registrar", &kTestBuild, 2, true},
      {"registrar failing with its own code", &kTestBuild, 3, true},
      {"effect not built", &kUnbuiltBuild, 0, true},
      {"effect the library does not know", &kUnknownBuild, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Once every effect is built there is no unbuilt one to ask for.
    if (c.build == &kUnbuiltBuild && kUnbuiltBuild.effectId == 0) continue;
    ServedHost served;
    if (c.registrar == 1) served.editor.WithdrawService(IID_IHvpRegistrar);
    if (c.registrar >= 2) {
      HRESULT answer = c.registrar == 2 ? S_OK : static_cast<HRESULT>(0x80070057u);
      served.editor.OfferService(IID_IHvpRegistrar, [answer](IHvpPlugInRenderer*, HostContext, void** o) {
        *o = nullptr;
        return answer;
      });
    }
    EXPECT_EQ(PluginStartup(c.host ? &served.editor : nullptr, *c.build), 0);
    EXPECT_TRUE(served.registrar.Registered().empty());
    EXPECT_EQ(served.registrar.RefCount(), 0);
    EXPECT_EQ(PluginShutdown(), 1);
    EXPECT_EQ(GetEffectsLibraryObject(), nullptr);
  }
  EXPECT_FALSE(IsLoaded(LibraryPath()));
}

TEST_F(Startup, LibraryFromTheStoredInstallPath) {
  const std::string copy = FolderWithLibrary("fx", LibraryPath());
  const std::string copyFile = fs::weakly_canonical(copy + "/Lumacore" + platform::kModuleSuffix).string();
  const std::string beside = fs::weakly_canonical(LibraryPath()).string();
  // A module without the library's entry point.
  const std::string impostor = FolderWithLibrary("impostor", LumafacePath());
  struct Case {
    const char* what;
    const char* user;
    const char* machine;
    std::string expected;
  };
  const Case cases[] = {
      {"per-user path", "fx/", nullptr, copyFile},
      {"no separator is added: the plug-in's folder", "fx", nullptr, beside},
      {"per-user hides machine", "fx/", "impostor/", copyFile},
      {"empty per-user value lets the machine's through", "", "fx/", copyFile},
      {"a module without the entry point: the plug-in's folder", "impostor/", nullptr, beside},
      {"a folder without the library", "nothing/", nullptr, beside},
      {"nothing stored", nullptr, nullptr, beside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::DeleteValue(platform::Hive::CurrentUser, kProductKey, "Install Path");
    platform::DeleteValue(platform::Hive::LocalMachine, kProductKey, "Install Path");
    const std::string root = registry_.Dir() + "/";
    if (c.user) PutInstallPath(platform::Hive::CurrentUser, *c.user ? root + c.user : "");
    if (c.machine) PutInstallPath(platform::Hive::LocalMachine, root + c.machine);
    ServedHost served;
    ASSERT_EQ(PluginStartup(&served.editor, kTestBuild), 1);
    EXPECT_EQ(BoundLibraryFile(), c.expected);
    served.registrar.Clear();
    EXPECT_EQ(PluginShutdown(), 1);
  }
  EXPECT_FALSE(IsLoaded(copyFile));
  EXPECT_FALSE(IsLoaded(beside));
}

TEST_F(Startup, LibraryWithObjectsOutStaysLoaded) {
  // A copy of the library of this test's own, so that the one beside the
  // tests is not kept loaded.
  const std::string copy = FolderWithLibrary("kept", LibraryPath()) + "/Lumacore" + platform::kModuleSuffix;
  PutInstallPath(platform::Hive::CurrentUser, registry_.Dir() + "/kept/");
  HMODULE own = platform::LoadModule(copy);
  ASSERT_NE(own, nullptr);
  auto get = reinterpret_cast<IEffectLibrary* (*)()>(platform::GetSymbol(own, "GetEffectsLibrary"));
  ASSERT_NE(get, nullptr);
  IEffectLibrary* held = get();
  ASSERT_NE(held, nullptr);

  ASSERT_EQ(PluginStartup(&served_.editor, kTestBuild), 1);
  served_.registrar.Clear();
  EXPECT_EQ(PluginShutdown(), 1);
  EXPECT_EQ(GetLibLink().LibraryModule(), nullptr);
  held->Release();
  platform::FreeModule(own);
  // The plug-in let go of its handle without freeing the module.
  EXPECT_TRUE(IsLoaded(copy));
}

}  // namespace
