// The preset saver through a scripted UI: the dialogs it shows, what it
// loads and saves, and the messages of every failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/ScriptedUi.h"
#include "library/core/PresetFile.h"
#include "library/core/PresetSaver.h"

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary();
LUMA_EXPORT bool CanUnloadDLLNow();

namespace {

namespace fs = std::filesystem;
using platform::FileDialogRequest;

constexpr int kTint = 108;
constexpr int kSharpen = 106;
constexpr const char kLoadError[] =
    "Sorry, can't open the preset specified.\nPossible reason: access denied or file is corrupted.";
constexpr const char kSaveError[] = "Sorry, can't save preset.\nPossible reason: access denied or disk is full.";

HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

PresetRecord Blank() {
  PresetRecord r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// The effect's declared defaults with the given sliders changed.
PresetRecord Defaults(IEffectLibrary* library, int effectId) {
  PresetRecord r = Blank();
  std::snprintf(r.name, sizeof r.name, "%s", "Warm");
  IVideoEffect* effect = library->CreateEffect(effectId);
  // Not every effect clears the declaration it fills.
  ParamInfo info;
  std::memset(&info, 0, sizeof info);
  for (int i = 0; effect && effect->GetParamInfo(i, &info); ++i) {
    r.params[r.count++] = info.defaultValue;
    std::memset(&info, 0, sizeof info);
  }
  if (effect) effect->Release();
  return r;
}

bool SameRecord(const PresetRecord& a, const PresetRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PresetSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumaset-saver-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    library_ = GetEffectsLibrary();
    ASSERT_NE(library_, nullptr);
    saver_ = library_->CreatePresetSaver();
    ASSERT_NE(saver_, nullptr);
    ui_.foreground = FakeWindow(0x77);
  }
  void TearDown() override {
    if (saver_) saver_->Release();
    if (library_) library_->Release();
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A preset with changed values, saved through the saver at `name`.
  PresetRecord SaveTint(const std::string& name, int effectId = kTint) {
    PresetRecord r = Defaults(library_, effectId);
    r.params[0].value = 0x00336699;
    r.params[1].value = std::bit_cast<uint32_t>(0.25f);
    r.params[2].value = std::bit_cast<uint32_t>(0.875f);
    ui_.AnswerFileDialog(Path(name));
    EXPECT_EQ(saver_->SavePreset(nullptr, library_, effectId, &r, nullptr), 0);
    return r;
  }

  testui::ScriptedUi ui_;
  fs::path dir_;
  IEffectLibrary* library_ = nullptr;
  IPresetSaver* saver_ = nullptr;
};

TEST_F(PresetSaverTest, ObjectRulesAndTheSaverIsNotCountedAsALibraryObject) {
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(saver_->QueryInterface(IID_IPresetSaver, nullptr), E_FAIL);
  EXPECT_EQ(saver_->QueryInterface(IID_IPresetSaver, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(saver_));
  EXPECT_EQ(saver_->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(saver_));
  EXPECT_EQ(saver_->QueryInterface(IID_IEffectLibrary, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(saver_->AddRef(), 4u);
  EXPECT_EQ(saver_->Release(), 3u);
  EXPECT_EQ(saver_->Release(), 2u);
  EXPECT_EQ(saver_->Release(), 1u);

  // A saver outliving every library object leaves the module unloadable.
  IPresetSaver* second = library_->CreatePresetSaver();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, saver_);
  library_->Release();
  library_ = nullptr;
  EXPECT_TRUE(CanUnloadDLLNow());
  EXPECT_EQ(second->Release(), 0u);
}

TEST_F(PresetSaverTest, SaveAndLoadThroughTheDialogsWithNonAsciiNames) {
  const std::string name = "pr\xc3\xa9r\xc3\xa9glage \xe6\x9a\x96.fxpqzvi";
  PresetRecord saved = SaveTint(name);
  ASSERT_EQ(ui_.dialogs.size(), 1u);
  const FileDialogRequest& save = ui_.dialogs[0];
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.title, "Save Preset");
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].label, "Preset Files (*.fxpqzvi)");
  EXPECT_EQ(save.filters[0].pattern, "*.fxpqzvi");
  EXPECT_EQ(save.defaultExtension, "fxpqzvi");
  EXPECT_EQ(save.flags, platform::OFN_OVERWRITEPROMPT);
  EXPECT_TRUE(ui_.messages.empty());
  // The saver names the library and the effect in the record it writes.
  EXPECT_STREQ(saved.libraryName, "Korvane Lumaset for Vantor");
  EXPECT_STREQ(saved.effectName, "Tint");
  ASSERT_TRUE(fs::exists(fs::u8path(Path(name))));

  PresetRecord loaded = Blank();
  ui_.AnswerFileDialog(Path(name));
  EXPECT_EQ(saver_->LoadPreset(FakeWindow(0x55), library_, kTint, &loaded, nullptr), 0);
  ASSERT_EQ(ui_.dialogs.size(), 2u);
  const FileDialogRequest& open = ui_.dialogs[1];
  EXPECT_FALSE(open.save);
  EXPECT_EQ(open.owner, FakeWindow(0x55));
  EXPECT_EQ(open.title, "Load Preset");
  EXPECT_EQ(open.flags, platform::OFN_EXPLORER | platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST);
  EXPECT_EQ(open.defaultExtension, "fxpqzvi");
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(SameRecord(loaded, saved));
}

TEST_F(PresetSaverTest, CancellingEitherDialogChangesNothing) {
  PresetRecord r = Defaults(library_, kTint);
  const PresetRecord before = r;
  EXPECT_EQ(saver_->LoadPreset(nullptr, library_, kTint, &r, nullptr), 0);
  EXPECT_EQ(saver_->SavePreset(nullptr, library_, kTint, &r, nullptr), 0);
  // A chosen path longer than the dialog's buffer fails the dialog as a cancel.
  ui_.AnswerFileDialog("/" + std::string(1100, 'x'));
  EXPECT_EQ(saver_->SavePreset(nullptr, library_, kTint, &r, nullptr), 0);
  EXPECT_EQ(ui_.dialogs.size(), 3u);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(SameRecord(r, before));
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(PresetSaverTest, AnotherEffectsPresetGivesTheWarning) {
  SaveTint("sharpen.fxpqzvg", kSharpen);
  ASSERT_TRUE(ui_.messages.empty());
  PresetRecord r = Defaults(library_, kTint);
  ui_.AnswerFileDialog(Path("sharpen.fxpqzvg"));
  EXPECT_EQ(saver_->LoadPreset(FakeWindow(0x55), library_, kTint, &r, nullptr), 2);
  ASSERT_EQ(ui_.messages.size(), 1u);
  const testui::ShownMessage& m = ui_.messages[0];
  EXPECT_EQ(m.caption, "Preset open warning");
  EXPECT_EQ(m.text,
            "Error trying to open a Sharpen preset. This can only open Tint presets. Please try again.");
  EXPECT_EQ(m.type, 0x30u);
  // Owned by the window in front, not by the caller's window.
  EXPECT_EQ(m.owner, FakeWindow(0x77));
  // What was read stays in the record, as the warning says what it holds.
  EXPECT_STREQ(r.effectName, "Sharpen");

  // A preset of an effect the library does not know cannot be checked.
  ui_.AnswerFileDialog(Path("sharpen.fxpqzvg"));
  EXPECT_EQ(saver_->LoadPreset(nullptr, library_, 999, &r, nullptr), 1);
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[1].text, kLoadError);
}

TEST_F(PresetSaverTest, LoadFailuresShowTheMessageAndLeaveTheRecordAlone) {
  std::ofstream(Path("empty.fxpqzvi")) << "<Preset Name=\"x\" LibraryName=\"a\" EffectName=\"b\"></Preset>";
  std::ofstream(Path("damaged.fxpqzvi")) << "<Preset><parameter type=\"2\" value=";
  struct Case {
    const char* what;
    std::optional<std::string> answer;
  } cases[] = {
      {"a root without parameters", Path("empty.fxpqzvi")},
      {"a damaged file", Path("damaged.fxpqzvi")},
      {"a file that has gone", Path("gone.fxpqzvi")},
      {"an empty path", std::string()},
  };
  for (const Case& c : cases) {
    ui_.messages.clear();
    PresetRecord r = Defaults(library_, kTint);
    const PresetRecord before = r;
    ui_.AnswerFileDialog(c.answer);
    EXPECT_EQ(saver_->LoadPreset(nullptr, library_, kTint, &r, nullptr), 1) << c.what;
    ASSERT_EQ(ui_.messages.size(), 1u) << c.what;
    EXPECT_EQ(ui_.messages[0].caption, "Preset load error");
    EXPECT_EQ(ui_.messages[0].text, kLoadError);
    EXPECT_EQ(ui_.messages[0].type, 0x30u);
    EXPECT_TRUE(SameRecord(r, before)) << c.what;
  }

  // No record: the message without a dialog.
  ui_.messages.clear();
  const size_t dialogs = ui_.dialogs.size();
  EXPECT_EQ(saver_->LoadPreset(nullptr, library_, kTint, nullptr, nullptr), 1);
  EXPECT_EQ(saver_->SavePreset(nullptr, library_, kTint, nullptr, nullptr), 1);
  EXPECT_EQ(ui_.dialogs.size(), dialogs);
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[0].text, kLoadError);
  EXPECT_EQ(ui_.messages[1].text, kSaveError);
}

TEST_F(PresetSaverTest, UnwritableFoldersGiveTheSaveMessage) {
  PresetRecord r = Defaults(library_, kTint);
  fs::create_directory(dir_ / "a folder.fxpqzvi");
  std::ofstream(Path("plain file")) << "x";
  for (const char* name : {"no such folder/x.fxpqzvi", "a folder.fxpqzvi", "plain file/x.fxpqzvi"}) {
    ui_.messages.clear();
    ui_.AnswerFileDialog(Path(name));
    EXPECT_EQ(saver_->SavePreset(nullptr, library_, kTint, &r, nullptr), 1) << name;
    ASSERT_EQ(ui_.messages.size(), 1u) << name;
    EXPECT_EQ(ui_.messages[0].caption, "Preset save error");
    EXPECT_EQ(ui_.messages[0].text, kSaveError);
    EXPECT_EQ(ui_.messages[0].type, 0x30u);
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "a folder.fxpqzvi"));

  // A folder the user may not write to (root writes anywhere).
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder takes the file";
  fs::create_directory(dir_ / "locked");
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  ui_.AnswerFileDialog(Path("locked/x.fxpqzvi"));
  EXPECT_EQ(saver_->SavePreset(nullptr, library_, kTint, &r, nullptr), 1);
  EXPECT_EQ(ui_.messages.size(), 2u);
  EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

TEST_F(PresetSaverTest, APresetReplacedWhileOpen) {
  const PresetRecord first = SaveTint("tint.fxpqzvi");
  const std::string firstBytes = ReadFile(Path("tint.fxpqzvi"));

  // A reader that has the old file open keeps reading it whole while a save
  // replaces it; the name then gives the new one.
  int held = ::open(Path("tint.fxpqzvi").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  PresetRecord second = first;
  second.params[3].value = std::bit_cast<uint32_t>(0.125f);
  ui_.AnswerFileDialog(Path("tint.fxpqzvi"));
  EXPECT_EQ(saver_->SavePreset(nullptr, library_, kTint, &second, nullptr), 0);
  std::string oldBytes(firstBytes.size() + 16, '\0');
  oldBytes.resize(static_cast<size_t>(::read(held, oldBytes.data(), oldBytes.size())));
  ::close(held);
  EXPECT_EQ(oldBytes, firstBytes);
  EXPECT_NE(ReadFile(Path("tint.fxpqzvi")), firstBytes);
  EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "tint.fxpqzvi");  // no temporary left

  // The file is replaced while the open dialog shows it: the load reads
  // what is there once the dialog answers.
  ui_.whileDialogOpen = [&] {
    std::ofstream(Path("newer.tmp"), std::ios::binary) << firstBytes;
    fs::rename(Path("newer.tmp"), Path("tint.fxpqzvi"));
  };
  PresetRecord loaded = Blank();
  ui_.AnswerFileDialog(Path("tint.fxpqzvi"));
  EXPECT_EQ(saver_->LoadPreset(nullptr, library_, kTint, &loaded, nullptr), 0);
  EXPECT_TRUE(SameRecord(loaded, first));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(PresetSaverTest, TranslatedTitlesAndFilterLabelWithTheLanguagePresentAndAbsent) {
  struct Case {
    const char* language;
    const char* open;
    const char* save;
    const char* label;
  } cases[] = {
      {nullptr, "Load Preset", "Save Preset", "Preset Files"},
      {"fr", "Ouvrir un pr\xc3\xa9r\xc3\xa9glage", "Enregistrer le pr\xc3\xa9r\xc3\xa9glage sous",
       "Fichiers de pr\xc3\xa9r\xc3\xa9glages"},
      {"de", "Preset \xc3\xb6" "ffnen", "Preset speichern unter", "Preset-Dateien"},
      // Not in the language file: the keys themselves.
      {"it", "Open Preset", "Save Preset As", "Preset Files"},
      // Not a language code: English from the file.
      {"deu", "Open Preset", "Save Preset As", "Preset Files"},
  };
  PresetRecord r = Defaults(library_, kTint);
  for (const Case& c : cases) {
    ui_.dialogs.clear();
    saver_->LoadPreset(nullptr, library_, kTint, &r, c.language);
    saver_->SavePreset(nullptr, library_, kTint, &r, c.language);
    ASSERT_EQ(ui_.dialogs.size(), 2u);
    const std::string which = c.language ? c.language : "(null)";
    EXPECT_EQ(ui_.dialogs[0].title, c.open) << which;
    EXPECT_EQ(ui_.dialogs[1].title, c.save) << which;
    ASSERT_EQ(ui_.dialogs[0].filters.size(), 1u);
    EXPECT_EQ(ui_.dialogs[0].filters[0].label, std::string(c.label) + " (*.fxpqzvi)") << which;
    EXPECT_EQ(ui_.dialogs[0].filters[0].pattern, "*.fxpqzvi");
  }

  // Messages stay English whatever the language.
  ui_.messages.clear();
  ui_.AnswerFileDialog(Path("gone.fxpqzvi"));
  EXPECT_EQ(saver_->LoadPreset(nullptr, library_, kTint, &r, "fr"), 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, kLoadError);

  // Without a library: no translations, no filter, the extension "prs", and
  // any preset with a parameter loads.
  ui_.dialogs.clear();
  ui_.messages.clear();
  SaveTint("tint.fxpqzvi");
  PresetRecord loaded = Blank();
  ui_.AnswerFileDialog(Path("tint.fxpqzvi"));
  EXPECT_EQ(saver_->LoadPreset(nullptr, nullptr, kTint, &loaded, "fr"), 0);
  ASSERT_EQ(ui_.dialogs.size(), 2u);
  EXPECT_EQ(ui_.dialogs[1].title, "Open Preset");
  EXPECT_TRUE(ui_.dialogs[1].filters.empty());
  EXPECT_EQ(ui_.dialogs[1].defaultExtension, "prs");
  EXPECT_GT(loaded.count, 0);
  EXPECT_TRUE(ui_.messages.empty());
}

// A provider whose every translation is the same text.
class OneTextProvider final : public IMultiLingual {
 public:
  explicit OneTextProvider(std::u16string text) : text_(std::move(text)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IMultiLingual ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  int GetTextEx(const char*, int, const char*, char16_t*, int, int, void*) override { return 0; }
  int GetText(const char*, int, const char*, char16_t* buffer, int length) override {
    const int n = std::min(static_cast<int>(text_.size()), length - 1);
    std::memcpy(buffer, text_.data(), static_cast<size_t>(n) * sizeof(char16_t));
    buffer[n] = 0;
    return n;
  }
  int GetCount() override { return 1; }
  bool Check(void*) override { return true; }

 private:
  std::u16string text_;
};

TEST(PresetFilter, BuiltWithinItsBufferWhateverTheLabel) {
  char16_t filter[kPresetFilterChars + 8];
  for (char16_t& c : filter) c = u'#';
  ASSERT_TRUE(BuildPresetFilter("Korvane Lumaset for Vantor", 104, filter));
  const std::u16string expected = std::u16string(u"Preset Files (*.fxpqzve)") + u'\0' + u"*.fxpqzve" + u'\0' + u'\0';
  EXPECT_EQ(std::u16string(filter, expected.size()), expected);
  EXPECT_FALSE(BuildPresetFilter(nullptr, 104, filter));
  EXPECT_EQ(filter[0], u'\0');

  // A translation far longer than the buffer is cut so that the pattern
  // part and both NULs still fit, and nothing past the buffer is written;
  // a surrogate pair at the cut goes whole.
  std::u16string pairs = u"L";
  for (int i = 0; i < 1000; ++i) pairs += u"\U0001F600";
  for (const std::u16string& text : {std::u16string(2000, u'L'), pairs}) {
    OneTextProvider provider(text);
    TranslationHelper translator;
    translator.SetProvider(&provider, "fr");
    for (char16_t& c : filter) c = u'#';
    ASSERT_TRUE(BuildTranslatedPresetFilter(translator, "Korvane Lumaset for Vantor", 108, filter));
    for (size_t i = kPresetFilterChars; i < std::size(filter); ++i) EXPECT_EQ(filter[i], u'#');
    const std::u16string label(filter);
    const std::u16string tail = u" (*.fxpqzvi)";
    ASSERT_GT(label.size(), tail.size());
    EXPECT_EQ(label.substr(label.size() - tail.size()), tail);
    const char16_t last = label[label.size() - tail.size() - 1];
    EXPECT_FALSE(last >= 0xD800 && last < 0xDC00);
    const char16_t* pattern = filter + label.size() + 1;
    EXPECT_EQ(std::u16string(pattern), u"*.fxpqzvi");
    const size_t end = label.size() + 1 + 9;
    ASSERT_LT(end + 1, kPresetFilterChars + 1);
    EXPECT_EQ(filter[end], u'\0');
    EXPECT_EQ(filter[end + 1], u'\0');
  }
}

}  // namespace
