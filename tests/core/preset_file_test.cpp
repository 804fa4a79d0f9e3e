// Preset files: the record through the file and back, the bytes written, the
// reader's rules, the extension table and matching against effects.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "library/core/PresetFile.h"

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary();

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

PresetRecord Blank() {
  PresetRecord r;
  std::memset(&r, 0, sizeof r);
  return r;
}

void Name(char (&field)[260], const char* text) { std::snprintf(field, sizeof field, "%s", text); }

ParamValue Slider(float v) { return {std::bit_cast<uint32_t>(v), 0, ParamTypeSlider}; }
ParamValue Point(float x, float y) { return {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), ParamTypePoint}; }

// One entry of every type, with names that are not ASCII.
PresetRecord EveryType() {
  PresetRecord r = Blank();
  Name(r.name, "Caf\xc3\xa9 <\"warm\"> & cold");
  Name(r.libraryName, "Korvane Lumaset for Vantor");
  Name(r.effectName, "Tint");
  r.params[0] = Point(0.25f, -0.75f);
  r.params[1] = {3, 0, ParamTypePopup};
  r.params[2] = Slider(0.3f);
  r.params[3] = {0x00FF8000, 0, ParamTypeColor};
  r.params[4] = {0xABCDEF01, 0, ParamTypeCheckbox};  // only the low byte counts
  r.params[5] = {0, 0, ParamTypeGroup};
  r.params[6] = {0xFFFFFFFF, 0, ParamTypeColor};
  r.count = 7;
  return r;
}

class PresetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumaset-presets-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(PresetFileTest, EveryTypeRoundTripsAndTheBytesAreAsStored) {
  const PresetRecord written = EveryType();
  const std::string path = Path("Caf\xc3\xa9.fxpqzvi");
  ASSERT_TRUE(WritePresetFile(path.c_str(), &written));
  EXPECT_EQ(ReadFile(path), ReadFile(fs::path(__FILE__).parent_path() / "data" / "every_type.fxpqzvi"));

  PresetRecord read = Blank();
  ASSERT_TRUE(ReadPresetFile(path.c_str(), &read));
  EXPECT_STREQ(read.name, written.name);
  EXPECT_STREQ(read.libraryName, written.libraryName);
  EXPECT_STREQ(read.effectName, written.effectName);
  ASSERT_EQ(read.count, 7);
  for (int i : {0, 1, 2, 3, 6}) {
    EXPECT_EQ(read.params[i].type, written.params[i].type) << i;
    EXPECT_EQ(read.params[i].value, written.params[i].value) << i;
  }
  EXPECT_EQ(read.params[0].value2, written.params[0].value2);
  EXPECT_EQ(read.params[4].type, ParamTypeCheckbox);
  EXPECT_EQ(read.params[4].value, 1u);
  EXPECT_EQ(read.params[5].type, ParamTypeGroup);
}

TEST_F(PresetFileTest, NumbersAreWrittenInTheCLocaleWhateverTheProcesssLocale) {
  // A German locale, compiled into a folder of the test's own.
  const fs::path locales = dir_ / "locales";
  fs::create_directories(locales);
  const std::string make = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef could not build de_DE.UTF-8 (no locale sources)";
  const PresetRecord written = EveryType();
  const std::string path = Path("comma.fxpqzvi");
  EXPECT_EXIT(
      {
        setenv("LOCPATH", locales.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) _exit(3);
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        if (std::strcmp(probe, "0,5") != 0) _exit(4);
        PresetRecord read = Blank();
        bool ok = WritePresetFile(path.c_str(), &written) && ReadPresetFile(path.c_str(), &read) &&
                  read.params[2].value == written.params[2].value && read.params[0].value2 == written.params[0].value2;
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), ReadFile(fs::path(__FILE__).parent_path() / "data" / "every_type.fxpqzvi"));
}

TEST_F(PresetFileTest, ReaderRules) {
  struct Case {
    const char* label;
    const char* text;
    bool result;
    int count;
    int firstType;
  };
  const Case cases[] = {
      {"no type reads as a point", "<Preset Name=\"n\"><parameter x=\"0.5\" y=\"2\"/></Preset>", true, 1, 0},
      {"elements before the first parameter are skipped, after it counted",
       "<Preset><other type=\"2\"/><parameter type=\"1\" value=\"4\"/><other type=\"2\" value=\"1\"/></Preset>", true, 2,
       1},
      {"root other than Preset", "<Presets><parameter type=\"2\" value=\"1\"/></Presets>", false, 0, 0},
      {"the first element named Preset is the root", "<a/><Preset><parameter type=\"2\"/></Preset>", true, 1, 2},
      {"XML error", "<Preset><parameter type=\"2\"></Preset>", false, 0, 0},
      {"no parameter", "<Preset Name=\"x\"/>", false, 0, 0},
      {"negative and odd types read no value", "<Preset><parameter type=\"-3\" value=\"7\"/></Preset>", true, 1, -3},
      {"type not a number", "<Preset><parameter type=\"slider\" x=\"1\"/></Preset>", true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Path("case.prs");
    WriteFile(path, c.text);
    PresetRecord read = EveryType();
    const PresetRecord before = read;
    ASSERT_EQ(ReadPresetFile(path.c_str(), &read), c.result);
    if (!c.result) {
      // The caller's record is untouched on every failure.
      EXPECT_EQ(std::memcmp(&read, &before, sizeof read), 0);
      continue;
    }
    EXPECT_EQ(read.count, c.count);
    EXPECT_EQ(read.params[0].type, c.firstType);
  }

  // Point without type: x and y read as floats.
  WriteFile(Path("p.prs"), "<Preset><parameter x=\"0.5\" y=\" +2.25e0\"/></Preset>");
  PresetRecord p = Blank();
  ASSERT_TRUE(ReadPresetFile(Path("p.prs").c_str(), &p));
  EXPECT_EQ(std::bit_cast<float>(p.params[0].value), 0.5f);
  EXPECT_EQ(std::bit_cast<float>(p.params[0].value2), 2.25f);

  // Numbers past float's range read as the infinity of their sign.
  WriteFile(Path("big.prs"), "<Preset><parameter x=\"1e99\" y=\"-3.5e300\"/></Preset>");
  PresetRecord big = Blank();
  ASSERT_TRUE(ReadPresetFile(Path("big.prs").c_str(), &big));
  EXPECT_EQ(std::bit_cast<float>(big.params[0].value), std::numeric_limits<float>::infinity());
  EXPECT_EQ(std::bit_cast<float>(big.params[0].value2), -std::numeric_limits<float>::infinity());
}

TEST_F(PresetFileTest, MoreThanAHundredValuesKeepTheFirstHundred) {
  std::string text = "<Preset>";
  for (int i = 0; i < 150; ++i) text += "<parameter type=\"1\" value=\"" + std::to_string(i) + "\"/>";
  text += "</Preset>";
  WriteFile(Path("many.prs"), text);
  PresetRecord read = Blank();
  ASSERT_TRUE(ReadPresetFile(Path("many.prs").c_str(), &read));
  EXPECT_EQ(read.count, 100);
  EXPECT_EQ(read.params[99].value, 99u);
}

TEST_F(PresetFileTest, NamesLongerThanTheirFieldAreCutAtACharacterBoundary) {
  std::string name(258, 'a');
  name += "\xc3\xa9\xc3\xa9";  // the first two-byte character straddles byte 259
  WriteFile(Path("long.prs"), "<Preset Name=\"" + name + "\" EffectName=\"" + std::string(5000, 'e') +
                                  "\"><parameter type=\"4\" value=\"1\"/></Preset>");
  PresetRecord read = Blank();
  ASSERT_TRUE(ReadPresetFile(Path("long.prs").c_str(), &read));
  EXPECT_EQ(std::string(read.name), std::string(258, 'a'));
  EXPECT_EQ(std::string(read.effectName), std::string(259, 'e'));
}

// Names that are not UTF-8 (another program's code page, damage) read with
// U+FFFD for each broken sequence and then keep through every save.
TEST_F(PresetFileTest, NamesThatAreNotUtf8ReadWithReplacementsAndKeepThroughSaves) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    const char* label;
    std::string stored;
    std::string read;
  };
  const Case cases[] = {
      {"a lead byte before a control character", "\xc3\x01", fffd + "\x01"},
      {"a lead byte before the closing quote", "warm \xc3", "warm " + fffd},
      {"a four-byte lead before an escape", "\xf0&amp;x", fffd + "&x"},
      {"a code-page letter", "Caf\xe9 cold", "Caf" + fffd + " cold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(Path("name.prs"), "<Preset Name=\"" + c.stored + "\"><parameter type=\"1\" value=\"2\"/></Preset>");
    PresetRecord read = Blank();
    ASSERT_TRUE(ReadPresetFile(Path("name.prs").c_str(), &read));
    EXPECT_EQ(std::string(read.name), c.read);
    for (int save = 0; save < 2; ++save) {
      ASSERT_TRUE(WritePresetFile(Path("saved.prs").c_str(), &read));
      PresetRecord again = Blank();
      ASSERT_TRUE(ReadPresetFile(Path("saved.prs").c_str(), &again));
      EXPECT_EQ(std::memcmp(&again, &read, sizeof read), 0) << "save " << save;
    }
  }
}

TEST_F(PresetFileTest, CountZeroWritesTheRootAloneWhichDoesNotReadBack) {
  PresetRecord r = EveryType();
  r.count = 0;
  ASSERT_TRUE(WritePresetFile(Path("empty.prs").c_str(), &r));
  const std::string text = ReadFile(Path("empty.prs"));
  EXPECT_NE(text.find("<Preset Name="), std::string::npos);
  EXPECT_EQ(text.find("<parameter"), std::string::npos);
  PresetRecord read = Blank();
  EXPECT_FALSE(ReadPresetFile(Path("empty.prs").c_str(), &read));
  EXPECT_FALSE(WritePresetFile(Path("null.prs").c_str(), nullptr));
  EXPECT_FALSE(fs::exists(Path("null.prs")));
}

TEST_F(PresetFileTest, AFailedWriteLeavesTheOldPresetIntact) {
  const PresetRecord r = EveryType();
  const std::string path = Path("kept.prs");
  WriteFile(path, "old preset");
  // A folder cannot be written into as root either when it is a file.
  EXPECT_FALSE(WritePresetFile((path + "/inside.prs").c_str(), &r));
  if (geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WritePresetFile(path.c_str(), &r));
    fs::permissions(dir_, fs::perms::owner_all);
  }
  EXPECT_EQ(ReadFile(path), "old preset");
  // Replacing works and leaves no temporary file behind.
  ASSERT_TRUE(WritePresetFile(path.c_str(), &r));
  EXPECT_NE(ReadFile(path), "old preset");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(PresetFileTest, DamagedAndRandomFilesNeverCrashAndLeaveTheRecordAlone) {
  const PresetRecord good = EveryType();
  ASSERT_TRUE(WritePresetFile(Path("seed.prs").c_str(), &good));
  const std::string seed = ReadFile(Path("seed.prs"));
  std::mt19937 rng(1234);
  std::string deep = "<Preset>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  WriteFile(Path("deep.prs"), deep);
  PresetRecord r = EveryType();
  EXPECT_FALSE(ReadPresetFile(Path("deep.prs").c_str(), &r));
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        case 0:
          if (at < text.size()) text[at] = static_cast<char>(rng());
          break;
        case 1:
          text.insert(at, 1, "<>\"'/=&;x0-9."[rng() % 13]);
          break;
        default:
          text = text.substr(0, at);
      }
    }
    WriteFile(Path("fuzz.prs"), text);
    PresetRecord read = EveryType();
    if (!ReadPresetFile(Path("fuzz.prs").c_str(), &read)) {
      ASSERT_EQ(std::memcmp(&read, &good, sizeof read), 0) << text;
    } else {
      ASSERT_GE(read.count, 1);
      ASSERT_LE(read.count, 100);
      ASSERT_LT(strnlen(read.name, sizeof read.name), sizeof read.name);
    }
  }
  EXPECT_FALSE(ReadPresetFile(Path("missing.prs").c_str(), &r));
  EXPECT_FALSE(ReadPresetFile(dir_.c_str(), &r));
  EXPECT_FALSE(ReadPresetFile(nullptr, &r));
}

TEST(PresetExtension, ProductTableAndEffectLetters) {
  struct Case {
    const char* library;
    int id;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"Korvane Lumaset for Vantor", 104, u"fxpqzve"}, {"Korvane Lumaset for Vantor", 101, u"fxpqzvb"},
      {"Korvane Lumaset for Vantor", 120, u"fxpqzvu"}, {"korvane lumaset for vantor", 108, u"fxpunki"},
      {"Korvane Lumaset for Vantor ", 108, u"fxpunki"}, {"", 101, u"fxpunkb"},
      {nullptr, 104, u"prs"},
  };
  for (const Case& c : cases) {
    char16_t out[kPresetExtensionChars];
    for (char16_t& ch : out) ch = u'#';
    BuildPresetExtension(out, c.library, c.id);
    EXPECT_EQ(std::u16string(out), std::u16string(c.expected)) << (c.library ? c.library : "(null)") << " " << c.id;
    for (size_t i = std::u16string(out).size(); i < kPresetExtensionChars; ++i) EXPECT_EQ(out[i], u'\0');
  }
  BuildPresetExtension(nullptr, "x", 101);  // nothing happens
}

TEST(PresetMatch, LibraryEffectAndDeclaredTypes) {
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  IVideoEffect* tint = library->CreateEffect(108);
  ASSERT_NE(tint, nullptr);
  PresetRecord r = Blank();
  Name(r.libraryName, library->GetName());
  Name(r.effectName, tint->GetName());
  ParamInfo info;
  for (int i = 0; tint->GetParamInfo(i, &info); ++i) r.params[r.count++] = info.defaultValue;
  tint->Release();
  ASSERT_GT(r.count, 1);

  EXPECT_TRUE(MatchPresetToEffect(108, library, &r));
  PresetRecord more = r;
  more.params[more.count++] = Slider(0.5f);
  EXPECT_TRUE(MatchPresetToEffect(108, library, &more));
  PresetRecord fewer = r;
  fewer.count -= 1;
  EXPECT_FALSE(MatchPresetToEffect(108, library, &fewer));
  PresetRecord otherType = r;
  otherType.params[1].type = otherType.params[1].type == ParamTypeSlider ? ParamTypeColor : ParamTypeSlider;
  EXPECT_FALSE(MatchPresetToEffect(108, library, &otherType));
  PresetRecord otherEffect = r;
  Name(otherEffect.effectName, "tint");
  EXPECT_FALSE(MatchPresetToEffect(108, library, &otherEffect));
  PresetRecord otherLibrary = r;
  Name(otherLibrary.libraryName, "Korvane Lumaset");
  EXPECT_FALSE(MatchPresetToEffect(108, library, &otherLibrary));
  EXPECT_FALSE(MatchPresetToEffect(106, library, &r));
  EXPECT_FALSE(MatchPresetToEffect(999, library, &r));
  EXPECT_FALSE(MatchPresetToEffect(108, library, nullptr));
  // Without a library any non-empty record matches.
  EXPECT_TRUE(MatchPresetToEffect(108, nullptr, &r));
  PresetRecord none = Blank();
  EXPECT_FALSE(MatchPresetToEffect(108, nullptr, &none));
  library->Release();
}

}  // namespace
