// Translated texts: the library object's language binding, the helper's
// fallbacks, and a library installed without its language files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/core/Lumaset.h"
#include "library/core/MultiLingual.h"
#include "platform/Module.h"

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary();

namespace {

namespace fs = std::filesystem;

std::u16string Text(const char16_t* t) { return t ? std::u16string(t) : std::u16string(); }

fs::path BinDir() {
  const char* dir = std::getenv("LUMASET_BIN_DIR");
  return dir ? fs::path(dir) : fs::current_path();
}

TEST(MultiLingual, TheLibraryObjectOffersTranslationsWhileTheFileIsLoaded) {
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  void* out = nullptr;
  ASSERT_EQ(library->QueryInterface(IID_IMultiLingual, &out), S_OK);
  auto* lingual = static_cast<IMultiLingual*>(out);
  char16_t buffer[64];
  EXPECT_EQ(lingual->GetText("fr", kTableCommon, "Cancel", buffer, 64), 7);
  EXPECT_EQ(Text(buffer), u"Annuler");
  // The buffer's length bounds what is written, NUL included.
  EXPECT_EQ(lingual->GetText("de", kTableCommon, "Cancel", buffer, 4), 3);
  EXPECT_EQ(Text(buffer), u"Abb");
  EXPECT_EQ(lingual->GetText("fr", kTableCommon, "No such key", buffer, 64), 0);
  EXPECT_EQ(lingual->GetCount(), 3);
  EXPECT_TRUE(lingual->Check(const_cast<char*>("de")));
  EXPECT_FALSE(lingual->Check(const_cast<char*>("xx")));
  lingual->Release();

  TranslationHelper helper;
  helper.SetProvider(library, "de");
  EXPECT_EQ(Text(helper.Translate(kTablePresets, "Open Preset", nullptr)), u"Preset \u00f6ffnen");
  EXPECT_EQ(Text(helper.Translate(kTableAbout, "Not translated", "English default")), u"English default");
  helper.SetLanguage("it");  // not in the file
  EXPECT_EQ(Text(helper.Translate(kTableAbout, "Up/Down Knobs Control", "Up / Down mouse control of circular knobs")),
            u"Up / Down mouse control of circular knobs");
  library->Release();
}

TEST(MultiLingual, HelperLanguageCodesAndFallbacks) {
  TranslationHelper helper;
  EXPECT_STREQ(helper.Language(), "en");
  struct Case {
    const char* code;
    const char* stored;
  };
  for (const Case& c : {Case{"fr", "fr"}, Case{"fra", "en"}, Case{"", "en"}, Case{nullptr, "en"}, Case{"d", "en"}}) {
    helper.SetLanguage(c.code);
    EXPECT_STREQ(helper.Language(), c.stored) << (c.code ? c.code : "(null)");
  }
  // No provider: defaults, the key when there is none, nothing for neither.
  EXPECT_EQ(Text(helper.Translate(kTableCommon, "OK", nullptr)), u"OK");
  EXPECT_EQ(Text(helper.Translate(kTableCommon, "Build", "Build")), u"Build");
  EXPECT_EQ(Text(helper.Translate(kTableCommon, nullptr, nullptr)), u"");
  EXPECT_EQ(Text(helper.Translate(kTableCommon, "k", "caf\xc3\xa9")), u"caf\u00e9");
  const std::string longText(5000, 'x');
  EXPECT_EQ(Text(helper.Translate(kTableCommon, "k", longText.c_str())).size(), 2047u);

  // A provider without IMultiLingual gives the defaults too.
  struct NoLanguage final : IUnknown {
    HRESULT QueryInterface(REFIID, void** out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
  } none;
  helper.SetProvider(&none, "fr");
  EXPECT_EQ(Text(helper.Translate(kTableCommon, "Cancel", nullptr)), u"Cancel");
}

// A copy of the library in a folder of its own, with what the test puts
// beside it; the folder is the current directory, where the bare names
// would be found too.
class InstalledLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumaset-lang-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::copy_file(BinDir() / "Lumacore.so", dir_ / "Lumacore.so");
    cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(cwd_);
    fs::remove_all(dir_);
  }
  // Whether a library object of the copy offers IMultiLingual.
  HRESULT Offered() {
    HMODULE module = platform::LoadModule((dir_ / "Lumacore.so").string());
    if (!module) return E_FAIL;
    auto get = reinterpret_cast<IEffectLibrary* (*)()>(platform::GetSymbol(module, "GetEffectsLibrary"));
    IEffectLibrary* library = get ? get() : nullptr;
    HRESULT hr = E_FAIL;
    if (library) {
      void* out = reinterpret_cast<void*>(1);
      hr = library->QueryInterface(IID_IMultiLingual, &out);
      if (hr == S_OK) static_cast<IUnknown*>(out)->Release();
      else if (out != nullptr) hr = E_FAIL;
      library->Release();
    }
    platform::FreeModule(module);
    return hr;
  }

  fs::path dir_, cwd_;
};

TEST_F(InstalledLibrary, NoLanguageModuleNoInterface) { EXPECT_EQ(Offered(), E_NOINTERFACE); }

TEST_F(InstalledLibrary, ModuleWithoutFileOrWithADamagedFile) {
  fs::copy_file(BinDir() / "Lumalang.so", dir_ / "Lumalang.so");
  EXPECT_EQ(Offered(), E_NOINTERFACE);
  std::ofstream(dir_ / "Lumawords.xml") << "<Lumawords><language code=\"fr\"><table id=\"4\">";
  EXPECT_EQ(Offered(), E_NOINTERFACE);
  fs::copy_file(BinDir() / "Lumawords.xml", dir_ / "Lumawords.xml", fs::copy_options::overwrite_existing);
  EXPECT_EQ(Offered(), S_OK);
}

}  // namespace
