#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/strings/Settings.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;
using platform::Hive;

// Both hives in a folder of the test's own.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumaset-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    hkcu_ = dir_ + "/user/registry.xml";
    hklm_ = dir_ + "/machine/registry.xml";
    for (const char* name : {"LUMASET_HKCU", "LUMASET_HKLM", "HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("LUMASET_HKCU", hkcu_.c_str(), 1);
    setenv("LUMASET_HKLM", hklm_.c_str(), 1);
  }
  void TearDown() override {
    // The process's own hives come back for the tests that follow.
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(dir_);
  }
  static void Put(Hive hive, const std::string& key, const std::string& name, const std::string& text) {
    ASSERT_EQ(platform::SetValue(hive, key, name, text), platform::kRegistryOk);
  }
  static std::string Read(const char* key, const char* name) {
    KWString s = ReadRegistryStringA(key, name);
    return s.IsEmpty() ? std::string() : std::string(s.GetBuffer());
  }

  std::string dir_, hkcu_, hklm_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

constexpr const char kCommon[] = "Software\\Korvane\\Common";

TEST_F(SettingsTest, UserHiveWinsThenMachineHive) {
  Put(Hive::LocalMachine, kCommon, "Crop Overscan", "machine");
  EXPECT_EQ(Read(kCommon, "Crop Overscan"), "machine");
  Put(Hive::CurrentUser, kCommon, "Crop Overscan", "user");
  EXPECT_EQ(Read(kCommon, "Crop Overscan"), "user");
  // Deleting the user value exposes the machine one again.
  ASSERT_EQ(platform::DeleteValue(Hive::CurrentUser, kCommon, "Crop Overscan"), platform::kRegistryOk);
  EXPECT_EQ(Read(kCommon, "Crop Overscan"), "machine");
  // A user key without the value still falls through.
  Put(Hive::CurrentUser, kCommon, "Other", "x");
  EXPECT_EQ(Read(kCommon, "Crop Overscan"), "machine");
  // An empty user value hides the machine one.
  Put(Hive::CurrentUser, kCommon, "Crop Overscan", "");
  EXPECT_EQ(Read(kCommon, "Crop Overscan"), "");
  char buffer[8] = "marker";
  EXPECT_TRUE(ReadRegistryStringToBuffer(kCommon, "Crop Overscan", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Read(kCommon, "Missing"), "");
  EXPECT_EQ(Read("Software\\Korvane\\Nowhere", "Crop Overscan"), "");
}

TEST_F(SettingsTest, ReadsStopAtTheLimitAndTheCallersBuffer) {
  std::string fits(kRegistryReadLimit - 1, 'a');  // with its NUL exactly the limit
  std::string tooLong(kRegistryReadLimit, 'b');
  Put(Hive::CurrentUser, kCommon, "Fits", fits);
  Put(Hive::CurrentUser, kCommon, "Long", tooLong);
  Put(Hive::LocalMachine, kCommon, "Long", "machine");
  EXPECT_EQ(Read(kCommon, "Fits"), fits);
  // Too long to read in the user hive: the machine hive answers.
  EXPECT_EQ(Read(kCommon, "Long"), "machine");

  Put(Hive::CurrentUser, kCommon, "Short", "12345");
  char buffer[6];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_FALSE(ReadRegistryStringToBuffer(kCommon, "Short", buffer, 5));  // no room for the NUL
  EXPECT_EQ(std::string(buffer, 6), "######");
  EXPECT_TRUE(ReadRegistryStringToBuffer(kCommon, "Short", buffer, 6));
  EXPECT_STREQ(buffer, "12345");
  EXPECT_FALSE(ReadRegistryStringToBuffer(kCommon, "Short", nullptr, 6));
  EXPECT_FALSE(ReadRegistryStringToBuffer(kCommon, "Missing", buffer, 6));
  EXPECT_STREQ(buffer, "12345");
}

TEST_F(SettingsTest, SettingsSectionsAndWrites) {
  EXPECT_STREQ(SettingsKeyPath("Common").GetBuffer(), "Software\\Korvane\\Common");
  EXPECT_TRUE(SettingsKeyPath(std::string(300, 's').c_str()).IsEmpty());
  EXPECT_TRUE(ReadSetting(std::string(300, 's').c_str(), "x").IsEmpty());

  EXPECT_TRUE(WriteSetting("Common", "Forced CPU", "yes"));
  EXPECT_STREQ(ReadSetting("Common", "Forced CPU").GetBuffer(), "yes");
  EXPECT_TRUE(WriteSetting("Common", "Forced CPU", ""));
  std::string stored;
  ASSERT_EQ(platform::QueryValue(Hive::CurrentUser, kCommon, "Forced CPU", &stored, 1), platform::kRegistryOk);
  EXPECT_EQ(stored, "");
  // Blanks and XML's own characters survive the file.
  EXPECT_TRUE(WriteSetting("Common", "Odd", "  <a & \"b\">  "));
  char buffer[32];
  EXPECT_TRUE(ReadSettingToBuffer("Common", "Odd", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "  <a & \"b\">  ");
  // Writes never go to the machine hive.
  EXPECT_FALSE(fs::exists(hklm_));
}

TEST_F(SettingsTest, DamagedHiveReadsEmptyAndIsKeptAsideOnWrite) {
  Put(Hive::LocalMachine, kCommon, "Crop Overscan", "machine");
  fs::create_directories(fs::path(hkcu_).parent_path());
  const std::string damaged = "<registry><key name=\"Software\\Korvane\\Common\"><value name=\"Crop";
  std::ofstream(hkcu_) << damaged;
  EXPECT_EQ(Read(kCommon, "Crop Overscan"), "machine");

  EXPECT_TRUE(WriteSetting("Common", "Knobs Drag Vertical", "yes"));
  EXPECT_STREQ(ReadSetting("Common", "Knobs Drag Vertical").GetBuffer(), "yes");
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(hkcu_).parent_path())) {
    if (entry.path().filename().string().rfind("registry.xml.damaged-", 0) == 0) {
      std::ifstream in(entry.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, damaged);
      ++kept;
    }
  }
  EXPECT_EQ(kept, 1);
}

// "w<writer>-<value>", appended piece by piece: g++ 12 at -O3 reports a false
// -Wrestrict inside the standard library for "literal" + std::string.
std::string WriterValueName(int writer, int value) {
  std::string name = "w";
  name += std::to_string(writer);
  name += '-';
  name += std::to_string(value);
  return name;
}

TEST_F(SettingsTest, ConcurrentWritersKeepEachOthersValues) {
  constexpr int kWriters = 4;
  constexpr int kValuesEach = 15;
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kValuesEach; ++i) {
        std::string name = WriterValueName(w, i);
        ok = WriteSetting("Common", name.c_str(), name.c_str()) && ok;
      }
      _exit(ok ? 0 : 1);
    }
    children[w] = pid;
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValuesEach; ++i) {
      std::string name = WriterValueName(w, i);
      EXPECT_EQ(Read(kCommon, name.c_str()), name);
    }
  }
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(fs::path(hkcu_).parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

TEST_F(SettingsTest, DefaultHivePaths) {
  unsetenv("LUMASET_HKCU");
  unsetenv("LUMASET_HKLM");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(platform::HivePath(Hive::CurrentUser), "/xdg/korvane/registry.xml");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(platform::HivePath(Hive::CurrentUser), "/home/someone/.config/korvane/registry.xml");
  EXPECT_EQ(platform::HivePath(Hive::LocalMachine), "/etc/korvane/registry.xml");
}

std::u16string S(const KWUnicodeString& s) { return s.IsEmpty() ? u"" : std::u16string(s.GetBuffer()); }

TEST(ModulePaths, FileNameDirectoryAndRelativePath) {
  struct Case {
    const char16_t *path, *fileName, *directory, *relative;
  } cases[] = {
      {u"/x/y.so", u"y.so", u"/x", u"/x/z.xml"},
      {u"/opt/fx/", u"/opt/fx/", u"/opt/fx", u"/opt/fx/z.xml"},  // ends in the separator
      {u"name.so", u"name.so", u"", u""},                        // no separator at all
  };
  for (const Case& c : cases) {
    KWUnicodeString path(c.path);
    EXPECT_EQ(S(GetFileNamePart(path)), c.fileName);
    EXPECT_EQ(S(DirectoryOfPath(path)), c.directory);
    EXPECT_EQ(S(RelativeToPath(path, u"z.xml")), c.relative);
  }
  // The test program itself: a full path, its folder and a file beside it.
  KWUnicodeString self = GetModulePath(nullptr);
  ASSERT_FALSE(self.IsEmpty());
  EXPECT_EQ(self.GetBuffer()[0], u'/');
  EXPECT_EQ(S(GetModuleRelativePath(nullptr, u"Lumacore.so")), S(GetModuleDirectory(nullptr)) + u"/Lumacore.so");
}

}  // namespace
