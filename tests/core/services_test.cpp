// The services object: its three interface pointers, the stored options,
// help through the UI backend, the provider of translations, the resources
// module and the version record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/ScriptedUi.h"
#include "common/strings/Settings.h"
#include "library/core/LibraryServices.h"
#include "library/core/Lumaset.h"
#include "platform/Registry.h"
#include "platform/Utf.h"

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary();
LUMA_EXPORT bool CanUnloadDLLNow();

namespace {

namespace fs = std::filesystem;
using platform::Hive;

constexpr const char kCommon[] = "Software\\Korvane\\Common";
constexpr const char* kOptions[] = {"Knobs Drag Vertical", "Crop Overscan", "Forced CPU"};

std::u16string Text(const char16_t* t) { return t ? std::u16string(t) : std::u16string(); }

std::string LibraryFolder() {
  KWUnicodeString folder = GetModuleDirectory(LibraryModuleHandle());
  return platform::Utf16ToUtf8(folder.GetBuffer(), folder.GetLength());
}

// Hives of the test's own; the services object starts afresh and is left so.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumaset-services-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    hkcu_ = dir_ + "/user.xml";
    hklm_ = dir_ + "/machine.xml";
    for (const char* name : {"LUMASET_HKCU", "LUMASET_HKLM"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("LUMASET_HKCU", hkcu_.c_str(), 1);
    setenv("LUMASET_HKLM", hklm_.c_str(), 1);
    Services().ResetForTesting();
  }
  void TearDown() override {
    Services().ResetForTesting();
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(dir_);
  }
  static CLibraryServices& Services() { return CLibraryServices::Instance(); }
  static void Put(Hive hive, const char* name, const std::string& text) {
    ASSERT_EQ(platform::SetValue(hive, kCommon, name, text), platform::kRegistryOk);
  }
  static std::vector<bool> Options() {
    CLibraryServices& s = Services();
    return {s.GetKnobsDragVertical(), s.GetCropOverscan(), s.IsForcedCpu()};
  }

  std::string dir_, hkcu_, hklm_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ServicesTest, ThreeDistinctInterfacePointersOnOneObject) {
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  ILibraryServices* services = library->GetLibraryServices();
  void* gpu = nullptr;
  void* gl = nullptr;
  void* unknown = nullptr;
  ASSERT_EQ(services->QueryInterface(IID_ILibraryServicesGPU, &gpu), S_OK);
  ASSERT_EQ(services->QueryInterface(IID_ILibraryServicesGL, &gl), S_OK);
  ASSERT_EQ(static_cast<ILibraryServicesGPU*>(gpu)->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_NE(gpu, static_cast<void*>(services));
  EXPECT_NE(gl, static_cast<void*>(services));
  EXPECT_NE(gl, gpu);
  EXPECT_EQ(unknown, static_cast<void*>(services));
  EXPECT_EQ(services->QueryInterface(IID_ILibraryServicesGPU, nullptr), E_POINTER);

  // Every pointer reaches the same state.
  auto* second = static_cast<ILibraryServicesGPU*>(gpu);
  EXPECT_EQ(second->AddRef(), 2u);
  EXPECT_EQ(second->Release(), 1u);
  second->SetAboutOptions(0x02, false);
  EXPECT_EQ(Services().AboutOptions(), 0x13u);
  services->SetAboutOptions(0x10, true);
  EXPECT_EQ(Services().AboutOptions(), 0x03u);
  Services().SetForcedCpu(true);
  EXPECT_TRUE(second->IsForcedCpu());
  auto* third = static_cast<ILibraryServicesGL*>(gl);
  EXPECT_EQ(third->AddRef(), 2u);
  EXPECT_EQ(third->Release(), 1u);
  void* back = nullptr;
  EXPECT_EQ(third->QueryInterface(IID_ILibraryServicesGPU, &back), S_OK);
  EXPECT_EQ(back, gpu);
  library->Release();
}

TEST_F(ServicesTest, InitComparesTheWholeTextAndReloadTheFirstCharacter) {
  struct Case {
    std::optional<std::string> stored;
    bool atInit;
    bool afterReload;
  } cases[] = {
      {"yes", true, true}, {"YES", true, false}, {"Yes", true, false}, {"no", false, false},
      {"y", false, true},  {"yesterday", false, true}, {"", false, false}, {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    fs::remove(hkcu_);
    for (const char* name : kOptions) {
      if (c.stored) Put(Hive::CurrentUser, name, *c.stored);
    }
    Services().ResetForTesting();
    EXPECT_TRUE(Services().Init(LibraryModuleHandle(), nullptr));
    const std::string what = c.stored ? "\"" + *c.stored + "\"" : "(missing)";
    EXPECT_EQ(Options(), std::vector<bool>(3, c.atInit)) << what;
    EXPECT_TRUE(Services().ReloadOptions(nullptr));
    EXPECT_EQ(Options(), std::vector<bool>(3, c.afterReload)) << what;
  }

  // The machine-wide hive answers what the user's does not hold.
  fs::remove(hkcu_);
  Put(Hive::LocalMachine, "Crop Overscan", "yes");
  Services().ResetForTesting();
  Services().Init(LibraryModuleHandle(), nullptr);
  EXPECT_EQ(Options(), (std::vector<bool>{false, true, false}));

  // Options that cannot be read keep their values on reload: gone, or longer
  // than the 260-byte buffer (which is never overrun).
  Put(Hive::CurrentUser, "Knobs Drag Vertical", "yes");
  Put(Hive::CurrentUser, "Forced CPU", "yes");
  Services().ResetForTesting();
  Services().Init(LibraryModuleHandle(), nullptr);
  ASSERT_EQ(Options(), (std::vector<bool>{true, true, true}));
  Put(Hive::CurrentUser, "Knobs Drag Vertical", std::string(300, 'n'));
  fs::remove(hklm_);
  Services().ReloadOptions(nullptr);
  EXPECT_EQ(Options(), (std::vector<bool>{true, true, true}));
}

TEST_F(ServicesTest, SettersStoreEachOptionAtOnceInTheUsersHive) {
  Services().Init(LibraryModuleHandle(), nullptr);
  Services().SetKnobsDragVertical(true);
  Services().SetCropOverscan(false);
  Services().SetForcedCpu(true);
  const char* expected[] = {"yes", "no", "yes"};
  for (int i = 0; i < 3; ++i) {
    std::string text;
    ASSERT_EQ(platform::QueryValue(Hive::CurrentUser, kCommon, kOptions[i], &text, 100), platform::kRegistryOk);
    EXPECT_EQ(text, expected[i]) << kOptions[i];
  }
  EXPECT_FALSE(fs::exists(hklm_));
  // What was stored is what a later start reads.
  Services().ResetForTesting();
  Services().Init(LibraryModuleHandle(), nullptr);
  EXPECT_EQ(Options(), (std::vector<bool>{true, false, true}));
  Services().SetCropOverscan(true);
  Services().ReloadOptions(nullptr);
  EXPECT_EQ(Options(), (std::vector<bool>{true, true, true}));
}

TEST_F(ServicesTest, HelpGoesToTheBackendWithTheFullPathAsOneArgument) {
  testui::ScriptedUi ui;
  Services().Init(LibraryModuleHandle(), nullptr);
  const fs::path cwd = fs::current_path();
  const std::string folder = LibraryFolder();
  HWND owner = reinterpret_cast<HWND>(0x42);

  Services().ShowHelp(owner, 300, false);
  ASSERT_EQ(ui.help.size(), 1u);
  EXPECT_EQ(ui.help[0].owner, owner);
  EXPECT_EQ(ui.help[0].file, folder + "/Lumacore.chm");
  EXPECT_EQ(ui.help[0].topicId, 300);
  EXPECT_TRUE(ui.help[0].viewer.empty());

  // A reported help file, blanks and shell characters included, reaches the
  // viewer as one argument; the viewer starts in the library's folder while
  // the process keeps its own.
  const char16_t* odd = u"My Help; $(touch x) 'q' \u00e9.chm";
  Services().SetHostInfo({"Host", odd, 0, 0});
  Services().ShowHelp(owner, 42, true);
  ASSERT_EQ(ui.help.size(), 2u);
  const std::string full = folder + "/" + platform::Utf16ToUtf8(odd, platform::Utf16Length(odd));
  EXPECT_EQ(ui.help[1].file, full);
  EXPECT_EQ(ui.help[1].viewer, (std::vector<std::string>{kHelpViewerProgram, "-mapID", "42", full}));
  EXPECT_EQ(ui.help[1].workingDirectory, folder);
  EXPECT_EQ(fs::current_path(), cwd);

  // The library object's help is the help control at the topic.
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  library->ShowHelp(owner, 7);
  library->Release();
  ASSERT_EQ(ui.help.size(), 3u);
  EXPECT_EQ(ui.help[2].topicId, 7);
  EXPECT_TRUE(ui.help[2].viewer.empty());
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(ServicesTest, TranslationsAlwaysComeFromALiveLibraryObject) {
  IEffectLibrary* first = GetEffectsLibrary();
  IEffectLibrary* second = GetEffectsLibrary();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Services().TranslationProvider(), static_cast<IUnknown*>(first));
  Services().SetLanguage("fr");
  EXPECT_EQ(Text(Services().Translate(kTableCommon, "Cancel", nullptr)), u"Annuler");

  // The provider goes: the other object takes over, keeping the language.
  first->Release();
  EXPECT_EQ(Services().TranslationProvider(), static_cast<IUnknown*>(second));
  EXPECT_EQ(Text(Services().Translate(kTableCommon, "Cancel", nullptr)), u"Annuler");
  // None is left: English defaults.
  second->Release();
  EXPECT_EQ(Services().TranslationProvider(), nullptr);
  EXPECT_EQ(Text(Services().Translate(kTableCommon, "Cancel", nullptr)), u"Cancel");
  EXPECT_EQ(Text(Services().Translate(kTableAbout, "Up/Down Knobs Control", "Up / Down mouse control of circular knobs")),
            u"Up / Down mouse control of circular knobs");
  // The next library object provides again.
  IEffectLibrary* third = GetEffectsLibrary();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Services().TranslationProvider(), static_cast<IUnknown*>(third));
  EXPECT_EQ(Text(Services().Translate(kTableCommon, "Cancel", nullptr)), u"Annuler");
  EXPECT_STREQ(Services().Language(), "fr");
  third->Release();
}

TEST_F(ServicesTest, ResourcesModuleBesideTheLibrary) {
  Services().Init(LibraryModuleHandle(), nullptr);
  const CResourceModule& resources = Services().Resources();
  ASSERT_TRUE(resources.Loaded());

  // The templates hold the controls the dialogs work with.
  struct Template {
    int32_t id;
    std::vector<int32_t> controls;
  } templates[] = {
      {kAboutDialogId, {1, 2, 9, 230, 231, 234, 1002, 1004, 1011, 1012, 1015, 1016, 1023}},
      {kUpdateDialogId, {1008, 260, 2}},
      {kGpuInfoDialogId, {1017, 1018}},
  };
  for (const Template& t : templates) {
    const ResourceDialog* d = resources.Dialog(t.id);
    ASSERT_NE(d, nullptr) << t.id;
    EXPECT_GT(d->width, 0);
    EXPECT_GT(d->height, 0);
    for (int32_t id : t.controls) {
      int found = 0;
      for (int32_t i = 0; i < d->controlCount; ++i) {
        const ResourceControl& c = d->controls[i];
        if (c.id != id) continue;
        ++found;
        EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.width <= d->width && c.y + c.height <= d->height)
            << t.id << "/" << id;
      }
      EXPECT_EQ(found, 1) << t.id << "/" << id;
    }
  }
  EXPECT_EQ(resources.Dialog(116), nullptr);

  // The logo: three images of one height, premultiplied alpha, clear
  // corners and an opaque middle, each image its own.
  const ResourceBitmap* logo = Services().LogoBitmap();
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo, resources.Bitmap(kLogoBitmapId));
  EXPECT_EQ(logo->height % 3, 0);
  const int third = logo->height / 3;
  auto pixel = [&](int x, int y) { return logo->pixels + y * logo->stride + x * 4; };
  for (int y = 0; y < logo->height; ++y) {
    for (int x = 0; x < logo->width; ++x) {
      const uint8_t* p = pixel(x, y);
      ASSERT_TRUE(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]) << x << "," << y;
    }
  }
  for (int image = 0; image < 3; ++image) {
    EXPECT_EQ(pixel(0, image * third)[3], 0) << image;
    EXPECT_EQ(pixel(logo->width / 2, image * third + third / 2)[3], 255) << image;
  }
  auto same = [&](int a, int b) {
    return std::memcmp(pixel(0, a * third), pixel(0, b * third), static_cast<size_t>(logo->stride * third)) == 0;
  };
  EXPECT_FALSE(same(0, 1));
  EXPECT_FALSE(same(1, 2));
  EXPECT_FALSE(same(0, 2));
  EXPECT_EQ(resources.Bitmap(238), nullptr);

  // A missing module, or a module that is not one, answers nothing.
  CResourceModule other;
  EXPECT_FALSE(other.Load((dir_ + "/Lumares.so").c_str()));
  EXPECT_EQ(other.Dialog(kAboutDialogId), nullptr);
  ASSERT_TRUE(other.Load((LibraryFolder() + "/Lumalang.so").c_str()));
  EXPECT_EQ(other.Dialog(kAboutDialogId), nullptr);
  EXPECT_EQ(other.Bitmap(kLogoBitmapId), nullptr);
}

// Library objects made and released on several threads at once, the first
// ones racing to set the services object up; CI runs it under
// ThreadSanitizer.
TEST(ServicesThreads, LibraryObjectsComeAndGoOnManyThreads) {
  CLibraryServices::Instance().ResetForTesting();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 25; ++i) {
        IEffectLibrary* a = GetEffectsLibrary();
        IEffectLibrary* b = GetEffectsLibrary();
        if (a) a->Release();
        if (b) b->Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(CanUnloadDLLNow());
  EXPECT_EQ(CLibraryServices::Instance().TranslationProvider(), nullptr);
  EXPECT_TRUE(CLibraryServices::Instance().Resources().Loaded());
  CLibraryServices::Instance().ResetForTesting();
}

TEST(VersionRecord, BuildDateAsTheCompilerWritesIt) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"Sep 14 2010", 100914}, {"Sep  4 2010", 100904}, {"Jan  1 2026", 260101}, {"Dec 31 1999", 991231},
      {"sep 14 2010", 100014}, {"Sep 14 201", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBuildDate(c.text), c.expected) << c.text;

  // The compiler's own date, read another way.
  char month[4] = {};
  int day = 0, year = 0;
  ASSERT_EQ(std::sscanf(__DATE__, "%3s %d %d", month, &day, &year), 3);
  const int monthNumber = static_cast<int>(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(month)) / 3 + 1;
  EXPECT_EQ(ParseBuildDate(__DATE__), ((year % 100) * 100 + monthNumber) * 100 + day);

  const VersionInfo& version = LibraryVersion();
  EXPECT_EQ(version.major, 1);
  EXPECT_EQ(version.minor, 4);
  EXPECT_GE(version.build % 100, 1);
  EXPECT_GE(version.build / 100 % 100, 1);
  EXPECT_LE(version.build / 100 % 100, 12);
  ASSERT_NE(version.notice, nullptr);
  EXPECT_GT(std::strlen(version.notice), 0u);
}

}  // namespace
