// Hives that are damaged, hostile or in odd places: nothing crashes, no
// stored value is lost, and every refusal says so.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;
using platform::Hive;

constexpr const char kKey[] = "Software\\Korvane\\Common";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::optional<std::string> Query(Hive hive, const std::string& name, int* status = nullptr) {
  std::string out;
  int st = platform::QueryValue(hive, kKey, name, &out, 4096);
  if (status) *status = st;
  if (st != platform::kRegistryOk) return std::nullopt;
  return out;
}

std::vector<fs::path> Asides(const std::string& hive) {
  std::vector<fs::path> found;
  const std::string prefix = fs::path(hive).filename().string() + ".damaged-";
  for (const auto& e : fs::directory_iterator(fs::path(hive).parent_path())) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  }
  return found;
}

class HiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumaset-hives-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    hkcu_ = dir_ + "/user/registry.xml";
    hklm_ = dir_ + "/machine/registry.xml";
    for (const char* name : {"LUMASET_HKCU", "LUMASET_HKLM"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("LUMASET_HKCU", hkcu_.c_str(), 1);
    setenv("LUMASET_HKLM", hklm_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    fs::permissions(dir_ + "/user", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string dir_, hkcu_, hklm_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(HiveTest, DeeplyNestedHiveIsDamageNotACrash) {
  ASSERT_EQ(platform::SetValue(Hive::LocalMachine, kKey, "Crop Overscan", "machine"), platform::kRegistryOk);
  std::string nested = "<registry>";
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  for (int i = 0; i < 100000; ++i) nested += "</a>";
  nested += "</registry>";
  WriteFile(hkcu_, nested);

  // In a child (which leaves with _exit, keeping the process hives): a stack
  // overflow would take the test program down.
  EXPECT_EXIT(
      {
        bool ok = !Query(Hive::CurrentUser, "Crop Overscan") && Query(Hive::LocalMachine, "Crop Overscan") == "machine";
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  // Damage is kept aside on the next write, as for any damaged hive.
  ASSERT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "Knobs Drag Vertical", "yes"), platform::kRegistryOk);
  EXPECT_EQ(Query(Hive::CurrentUser, "Knobs Drag Vertical"), "yes");
  ASSERT_EQ(Asides(hkcu_).size(), 1u);
  EXPECT_EQ(ReadFile(Asides(hkcu_)[0].string()), nested);
}

TEST_F(HiveTest, ShallowNestingAndTrickyTextStillParse) {
  // Quoted '>' and '/>' inside values, comments and self-closing tags do not
  // count as nesting.
  WriteFile(hkcu_,
            "<?xml version=\"1.0\"?><!-- <a><b><c> --><registry><key name=\"Software\\Korvane\\Common\">"
            "<value name=\"Odd\" data=\"a/> > b\" /><value name=\"Crop Overscan\" data=\"no\"/></key></registry>");
  EXPECT_EQ(Query(Hive::CurrentUser, "Odd"), "a/> > b");
  EXPECT_EQ(Query(Hive::CurrentUser, "Crop Overscan"), "no");
}

TEST_F(HiveTest, TextThatIsNotUtf8) {
  ASSERT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "Crop Overscan", "yes"), platform::kRegistryOk);
  // Refused by SetValue, and the hive keeps what it had.
  EXPECT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "p", "caf\xe9"), platform::kRegistryInvalidText);
  EXPECT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "caf\xe9", "x"), platform::kRegistryInvalidText);
  EXPECT_EQ(platform::SetValue(Hive::CurrentUser, "Software\\\xff", "p", "x"), platform::kRegistryInvalidText);
  EXPECT_EQ(Query(Hive::CurrentUser, "Crop Overscan"), "yes");
  EXPECT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "p", "caf\xc3\xa9"), platform::kRegistryOk);
  EXPECT_EQ(Query(Hive::CurrentUser, "p"), "caf\xc3\xa9");

  // Written by something else: the other values still read, the bad one
  // reads with U+FFFD, and a write keeps the hive instead of setting it aside.
  WriteFile(hkcu_,
            "<registry><key name=\"Software\\Korvane\\Common\"><value name=\"p\" data=\"caf\xe9\"/>"
            "<value name=\"Crop Overscan\" data=\"yes\"/></key></registry>");
  EXPECT_EQ(Query(Hive::CurrentUser, "Crop Overscan"), "yes");
  EXPECT_EQ(Query(Hive::CurrentUser, "p"), "caf\xef\xbf\xbd");
  ASSERT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "Forced CPU", "no"), platform::kRegistryOk);
  EXPECT_EQ(Query(Hive::CurrentUser, "Crop Overscan"), "yes");
  EXPECT_TRUE(Asides(hkcu_).empty());
}

// Every answer about a hive this process cannot read.
bool UnreadableAnswers() {
  int status = 0;
  if (Query(Hive::CurrentUser, "Crop Overscan", &status) || status != platform::kRegistryUnreadable) return false;
  if (platform::OpenKey(Hive::CurrentUser, kKey) != platform::kRegistryUnreadable) return false;
  if (platform::SetValue(Hive::CurrentUser, kKey, "Forced CPU", "no") == platform::kRegistryOk) return false;
  return platform::DeleteValue(Hive::CurrentUser, kKey, "Crop Overscan") != platform::kRegistryOk;
}

TEST_F(HiveTest, UnreadableHiveIsNeitherReadAsEmptyNorReplaced) {
  ASSERT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "Crop Overscan", "yes"), platform::kRegistryOk);
  const std::string before = ReadFile(hkcu_);
  // The folder stays writable, so a rewrite could replace the hive.
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(dir_ + "/user", fs::perms::all);
  const bool root = geteuid() == 0;
  if (!root) fs::permissions(hkcu_, fs::perms::none);

  // As root the child becomes an unprivileged user, who cannot read the
  // root-owned 0600 hive.
  EXPECT_EXIT(
      {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        _exit(UnreadableAnswers() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "cannot read");

  fs::permissions(hkcu_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(hkcu_), before);
  EXPECT_TRUE(Asides(hkcu_).empty());
}

TEST_F(HiveTest, HiveThatIsADirectoryIsUnreadableAndKept) {
  fs::create_directories(hkcu_);
  int status = 0;
  EXPECT_FALSE(Query(Hive::CurrentUser, "Crop Overscan", &status));
  EXPECT_EQ(status, platform::kRegistryUnreadable);
  EXPECT_NE(platform::SetValue(Hive::CurrentUser, kKey, "Forced CPU", "no"), platform::kRegistryOk);
  EXPECT_TRUE(fs::is_directory(hkcu_));
}

TEST_F(HiveTest, TwoSetAsidesInOneSecondKeepBoth) {
  const std::string first = "<registry><key name=\"first";
  const std::string second = "<registry><key name=\"second";
  WriteFile(hkcu_, first);
  ASSERT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "a", "1"), platform::kRegistryOk);
  WriteFile(hkcu_, second);
  ASSERT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "a", "2"), platform::kRegistryOk);

  std::vector<std::string> kept;
  for (const fs::path& p : Asides(hkcu_)) kept.push_back(ReadFile(p.string()));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{first, second}));
}

TEST_F(HiveTest, SymlinkedHiveKeepsItsLinkAndUpdatesItsTarget) {
  const std::string target = dir_ + "/elsewhere/real.xml";
  fs::create_directories(fs::path(target).parent_path());
  fs::create_directories(fs::path(hkcu_).parent_path());
  // A relative link, as a user's dotfile manager makes them.
  fs::create_symlink("../elsewhere/real.xml", hkcu_);
  ASSERT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "Crop Overscan", "yes"), platform::kRegistryOk);
  ASSERT_EQ(platform::SetValue(Hive::CurrentUser, kKey, "Forced CPU", "no"), platform::kRegistryOk);

  EXPECT_TRUE(fs::is_symlink(hkcu_));
  EXPECT_NE(ReadFile(target).find("Forced CPU"), std::string::npos);
  EXPECT_EQ(Query(Hive::CurrentUser, "Crop Overscan"), "yes");
  EXPECT_EQ(Query(Hive::CurrentUser, "Forced CPU"), "no");
}

}  // namespace
