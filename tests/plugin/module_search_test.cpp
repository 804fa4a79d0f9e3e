// Finding the custom-UI module: the stored install path (per-user hive, then
// the machine hive), the plug-in's own folder, the bare name; and freeing it
// only when it allows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "PluginTestSupport.h"
#include "common/strings/Settings.h"
#include "platform/Registry.h"
#include "platform/Utf.h"
#include "plugin/PluginModule.h"

namespace {

using namespace plugintest;
namespace fs = std::filesystem;
using platform::Hive;

constexpr char kProductKey[] = "Software\\Korvane\\Lumaset for Vantor";

std::string Narrow(const KWUnicodeString& s) {
  return s.IsEmpty() ? std::string() : platform::Utf16ToUtf8(s.GetBuffer(), s.GetLength());
}

bool IsLoaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

class ModuleSearch : public ::testing::Test {
 protected:
  void Put(Hive hive, const std::string& value) {
    ASSERT_EQ(platform::SetValue(hive, kProductKey, "Install Path", value), platform::kRegistryOk);
  }
  // A copy of Lumaface.so in a folder of its own, so that it is a module
  // apart from the one beside the tests.
  std::string CopyOfLumaface(const std::string& folder) {
    fs::path dir = fs::path(registry_.Dir()) / folder;
    fs::create_directories(dir);
    fs::path file = dir / ("Lumaface" + std::string(platform::kModuleSuffix));
    fs::copy_file(LumafacePath(), file, fs::copy_options::overwrite_existing);
    return file.string();
  }

  RegistrySandbox registry_;
};

TEST_F(ModuleSearch, InstallPathReadsUserThenMachineHive) {
  KWString name("Lumaface.so");
  struct Case {
    const char* name;
    const char* user;     // null: no per-user value
    const char* machine;  // null: no machine value
    const char* expected;
  };
  const Case cases[] = {
      {"user value with its separator", "/opt/fx/", nullptr, "/opt/fx/Lumaface.so"},
      {"no separator is added", "/opt/fx", nullptr, "/opt/fxLumaface.so"},
      {"user hides machine", "/home/u/fx/", "/opt/fx/", "/home/u/fx/Lumaface.so"},
      {"empty user value lets machine through", "", "/opt/fx/", "/opt/fx/Lumaface.so"},
      {"machine only", nullptr, "/srv/fx/", "/srv/fx/Lumaface.so"},
      {"nothing stored", nullptr, nullptr, ""},
      {"both empty", "", "", ""},
  };
  for (const Case& c : cases) {
    platform::DeleteValue(Hive::CurrentUser, kProductKey, "Install Path");
    platform::DeleteValue(Hive::LocalMachine, kProductKey, "Install Path");
    if (c.user) Put(Hive::CurrentUser, c.user);
    if (c.machine) Put(Hive::LocalMachine, c.machine);
    EXPECT_EQ(Narrow(GetInstallPath(name)), c.expected) << c.name;
  }
  // The shared reader keeps an empty per-user value.
  platform::DeleteValue(Hive::CurrentUser, kProductKey, "Install Path");
  Put(Hive::CurrentUser, "");
  Put(Hive::LocalMachine, "/opt/fx/");
  EXPECT_TRUE(ReadRegistryStringA(kProductKey, "Install Path").IsEmpty());
  EXPECT_EQ(Narrow(ReadRegistryString(KWString(kProductKey), KWString("Install Path"))), "/opt/fx/");
}

TEST_F(ModuleSearch, ModuleFileNamesCarryThePlatformSuffix) {
  EXPECT_STREQ(ModuleFileName("Lumaface").GetBuffer(), "Lumaface.so");
  EXPECT_STREQ(ModuleFileName("Lumacore").GetBuffer(), "Lumacore.so");
}

TEST_F(ModuleSearch, InstallPathFirstThenOwnFolder) {
  std::string copy = CopyOfLumaface("install");
  Put(Hive::CurrentUser, fs::path(copy).parent_path().string() + "/");
  HMODULE found = LoadCompanionLibrary(GetPluginModule(), "Lumaface.so");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(fs::canonical(platform::ModuleFileName(found)), fs::canonical(copy));
  platform::FreeModule(found);

  // A stored path without its separator misses; the own folder answers.
  Put(Hive::CurrentUser, fs::path(copy).parent_path().string());
  found = LoadCompanionLibrary(GetPluginModule(), "Lumaface.so");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(fs::canonical(platform::ModuleFileName(found)), fs::canonical(LumafacePath()));
  platform::FreeModule(found);

  EXPECT_EQ(LoadCompanionLibrary(GetPluginModule(), "Nowhere.so"), nullptr);
  EXPECT_EQ(LoadCompanionLibrary(GetPluginModule(), ""), nullptr);
  EXPECT_EQ(LoadCompanionLibrary(GetPluginModule(), nullptr), nullptr);
}

TEST_F(ModuleSearch, LinkFreesTheModuleOnlyWhenItAllows) {
  for (bool allows : {true, false}) {
    std::string copy = CopyOfLumaface(allows ? "allows" : "refuses");
    Put(Hive::CurrentUser, fs::path(copy).parent_path().string() + "/");
    {
      Lumaface control(copy);
      ASSERT_TRUE(control.Loaded());
      LumafaceScript s = DefaultLumafaceScript();
      s.canUnload = allows;
      control.SetScript(s);
      {
        CUILibLink link;
        ASSERT_TRUE(link.Load());
        EXPECT_EQ(control.LiveInterfaces(), 1);
      }
      // The interface was released, then the module was asked.
      EXPECT_EQ(control.LiveInterfaces(), 0);
      std::vector<LumafaceCall> calls = control.Calls();
      ASSERT_EQ(calls.size(), 3u);
      EXPECT_EQ(calls[0].kind, LumafaceCallGetInterface);
      EXPECT_EQ(calls[1].kind, LumafaceCallRelease);
      EXPECT_EQ(calls[2].kind, LumafaceCallCanUnload);
    }
    // With the test's own handle gone, only a refusing module stays.
    EXPECT_EQ(IsLoaded(copy), !allows) << (allows ? "allows" : "refuses");
  }
}

TEST_F(ModuleSearch, LinkWithoutTheInterface) {
  Lumaface control;
  ASSERT_TRUE(control.Loaded());
  LumafaceScript s = DefaultLumafaceScript();
  s.offerInterface = false;
  control.SetScript(s);
  CUILibLink link;
  EXPECT_FALSE(link.Load());
  EXPECT_NE(link.Module(), nullptr);
  EXPECT_EQ(link.Interface(), nullptr);
  // Loading again releases what was held first.
  s.offerInterface = true;
  control.SetScript(s);
  EXPECT_TRUE(link.Load());
  EXPECT_EQ(control.LiveInterfaces(), 1);
  link.Unload();
  EXPECT_EQ(control.LiveInterfaces(), 0);
  EXPECT_EQ(link.Module(), nullptr);
}

}  // namespace
