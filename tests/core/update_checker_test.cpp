// The update check: the description's interpretation, and the download from
// a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/LocalHttpServer.h"
#include "common/strings/Settings.h"
#include "library/core/UpdateChecker.h"
#include "platform/Utf.h"

namespace {

constexpr int kBuild = 100914;
constexpr const char kPath[] = "/downloads/Windows/lumasetforvantor6.xml";

std::string Utf8(const KWUnicodeString& text) { return platform::Utf16ToUtf8(text.GetBuffer(), text.GetLength()); }

const std::string kCantConnect = "Can't connect to the server. Please check your internet connection.";
const std::string kCantGetData = "Can't get data about new updates from the server.";
const std::string kCurrent = "You have the most current version.";
const std::string kNote = "Note that the NLE must be closed for the install to take place.";

// A description with one build and the given entries.
std::string Description(const std::string& entries, bool withDownload = true) {
  return std::string("<?xml version=\"1.0\"?><Version>") +
         (withDownload ? "<Download Path=\"http://example.invalid/setup.exe\"/>" : "") +
         "<Build Version=\"1.5\">" + entries + "</Build></Version>";
}

std::string Parse(const std::string& xml, const char* host, bool* found = nullptr) {
  CUpdateChecker checker;
  checker.ParseUpdateXml(xml.c_str(), host, kBuild);
  if (found) *found = checker.UpdateFound();
  return Utf8(checker.Message());
}

TEST(UpdateXml, NewerEntriesForThisHostAndOthers) {
  const std::string xml = Description(
      "<Fix Date=\"101020\" NLE=\"All\" String=\"Crash on load\"/>"
      "<Fix Date=\"101101\" NLE=\"Other Editor\" String=\"Not ours\"/>"
      "<Feature Date=\"101015\" NLE=\"vantor\" String=\"New mode\"/>"
      "<Fix Date=\"100914\" NLE=\"All\" String=\"Same build\"/>"
      "<Note Date=\"111111\" NLE=\"All\" String=\"Not an entry\"/>"
      "<Feature Date=\"100901\" NLE=\"All\" String=\"Older\"/>");
  bool found = false;
  const std::string message = Parse(xml, "Vantor", &found);
  EXPECT_TRUE(found);
  // The other host's newer entry still gives the latest date.
  EXPECT_EQ(message,
            "Latest available version 1.5 Build 101101."
            "\n\n\nList of bugs that are fixed:\n\n \xC3\xAF Crash on load"
            "\n\n\nList of features that are added:\n\n -New mode"
            "\n\n\n" + kNote);
}

TEST(UpdateXml, OnlyFeaturesOrOnlyFixes) {
  EXPECT_EQ(Parse(Description("<Feature Date=\"101020\" NLE=\"All\" String=\"A\"/>"), "Vantor"),
            "Latest available version 1.5 Build 101020.\n\n\nList of features that are added:\n\n -A\n\n\n" + kNote);
  EXPECT_EQ(Parse(Description("<Fix Date=\" 101020x\" NLE=\"ALL\" String=\"B\"/>"), nullptr),
            "Latest available version 1.5 Build  101020x.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF B\n\n\n" + kNote);
}

TEST(UpdateXml, NothingNewForThisHost) {
  struct Case {
    const char* name;
    std::string xml;
    const char* host;
  } cases[] = {
      {"other host only", Description("<Fix Date=\"101020\" NLE=\"Other\" String=\"x\"/>"), "Vantor"},
      {"equal to the build", Description("<Fix Date=\"100914\" NLE=\"All\" String=\"x\"/>"), "Vantor"},
      {"no Download", Description("<Fix Date=\"101020\" NLE=\"All\" String=\"x\"/>", false), "Vantor"},
      {"no Build", "<Version><Download Path=\"http://a/\"/></Version>", "Vantor"},
      {"no date", Description("<Fix NLE=\"All\" String=\"x\"/>"), "Vantor"},
      {"entry without NLE, host named", Description("<Fix Date=\"101020\" String=\"x\"/>"), "Vantor"},
      {"nested too deep for an entry", Description("<Group><Fix Date=\"101020\" NLE=\"All\"/></Group>"), "Vantor"},
      {"longer host name", Description("<Fix Date=\"101020\" NLE=\"Vantor\" String=\"x\"/>"), "Vantor2"},
  };
  for (const Case& c : cases) {
    bool found = true;
    EXPECT_EQ(Parse(c.xml, c.host, &found), kCurrent) << c.name;
    EXPECT_FALSE(found) << c.name;
  }
  // With no host reported, an entry without NLE counts.
  bool found = false;
  Parse(Description("<Fix Date=\"101020\" String=\"x\"/>"), nullptr, &found);
  EXPECT_TRUE(found);
}

TEST(UpdateXml, UnusableTextGivesCantGetData) {
  const char* cases[] = {"", "not xml at all", "<Version><Build>", "<Root><Version/></Root>", "<version/>",
                         "<Version><Download Path=\"x\"/><Build><Fix Date=\"1\"></Version>"};
  for (const char* text : cases) EXPECT_EQ(Parse(text, "Vantor"), kCantGetData) << text;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_EQ(Parse("<Version>" + deep, "Vantor"), kCantGetData);
  CUpdateChecker checker;
  checker.ParseUpdateXml(nullptr, "Vantor", kBuild);
  EXPECT_EQ(Utf8(checker.Message()), kCantGetData);
}

TEST(UpdateXml, DownloadAddressKeptUntilTheNextDescriptionWithOne) {
  CUpdateChecker checker;
  checker.ParseUpdateXml(Description("").c_str(), "Vantor", kBuild);
  EXPECT_STREQ(checker.DownloadUrl().GetBuffer(), "http://example.invalid/setup.exe");
  checker.ParseUpdateXml("<Version/>", "Vantor", kBuild);
  EXPECT_STREQ(checker.DownloadUrl().GetBuffer(), "http://example.invalid/setup.exe");
  checker.ParseUpdateXml("<Version><Download/></Version>", "Vantor", kBuild);
  EXPECT_TRUE(checker.DownloadUrl().IsEmpty());
}

TEST(UpdateXml, HostNameMatching) {
  struct Case {
    const char* nle;
    const char* host;
    bool match;
  } cases[] = {{"All", "Vantor", true}, {"all", "", true},       {"VANTOR", "vantor", true}, {"", "", true},
               {"Vantor", "Vantor ", false}, {"", "Vantor", false}, {"Vant", "Vantor", false}};
  for (const Case& c : cases) EXPECT_EQ(MatchesHostName(KWString(c.nle), KWString(c.host)), c.match) << c.nle;
}

// The fuzzer's corpus, kept as a regression: each file interprets without
// fault and leaves a message.
TEST(UpdateXml, FuzzCorpus) {
  const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "update_xml_corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CUpdateChecker checker;
    checker.ParseUpdateXml(text.c_str(), "Vantor", kBuild);
    EXPECT_TRUE(checker.Message().NotEmpty()) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0);
}

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing here may go through a proxy.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
  }
  void TearDown() override { WriteSetting("Common", kUpdateServerSetting, ""); }

  std::string Check(testhttp::LocalHttpServer& server, bool* found = nullptr) {
    WriteSetting("Common", kUpdateServerSetting, server.Authority().c_str());
    checker.CheckForUpdates("Vantor", kBuild);
    if (found) *found = checker.UpdateFound();
    return Utf8(checker.Message());
  }

  CUpdateChecker checker;
};

TEST_F(UpdateCheck, NewerBuildFromTheServer) {
  testhttp::LocalHttpServer server([](const std::string& path) {
    testhttp::Response r;
    if (path != kPath) {
      r.status = 404;
      return r;
    }
    r.body = Description("<Fix Date=\"101020\" NLE=\"All\" String=\"Crash\"/>");
    return r;
  });
  bool found = false;
  EXPECT_EQ(Check(server, &found),
            "Latest available version 1.5 Build 101020.\n\n\nList of bugs that are fixed:\n\n \xC3\xAF Crash\n\n\n" +
                kNote);
  EXPECT_TRUE(found);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].find("User-Agent: Korvane Check Update 1.0\r\n"), std::string::npos);
  EXPECT_NE(server.Requests()[0].find("Pragma: no-cache\r\n"), std::string::npos);
}

TEST_F(UpdateCheck, SameBuildIsCurrent) {
  testhttp::LocalHttpServer server([](const std::string&) {
    testhttp::Response r;
    r.body = Description("<Fix Date=\"100914\" NLE=\"All\" String=\"x\"/>");
    return r;
  });
  bool found = true;
  EXPECT_EQ(Check(server, &found), kCurrent);
  EXPECT_FALSE(found);
}

TEST_F(UpdateCheck, UnusableAnswersGiveCantGetData) {
  struct Case {
    const char* name;
    testhttp::Response response;
  } cases[] = {
      {"not found", {404, Description("<Fix Date=\"101020\" NLE=\"All\"/>"), {}, true, false}},
      {"server error", {500, "", {}, true, false}},
      {"malformed", {200, "<Version><Download Path='x'/><Build><Fix", {}, true, false}},
      {"3 MiB with its length", {200, std::string(3 << 20, ' '), {}, true, false}},
      {"3 MiB without a length", {200, std::string(3 << 20, ' '), {}, false, false}},
      {"redirect to a file", {302, "", {"Location: file:///etc/passwd"}, true, false}},
      {"redirect to another scheme", {302, "", {"Location: ftp://127.0.0.1/x.xml"}, true, false}},
      {"redirect to itself", {302, "", {std::string("Location: ") + kPath}, true, false}},
  };
  for (const Case& c : cases) {
    testhttp::LocalHttpServer server([&](const std::string&) { return c.response; });
    EXPECT_EQ(Check(server), kCantGetData) << c.name;
    EXPECT_FALSE(checker.UpdateFound()) << c.name;
  }
}

TEST_F(UpdateCheck, RedirectLoopStopsAtTheLimit) {
  testhttp::LocalHttpServer server([](const std::string&) {
    return testhttp::Response{302, "", {std::string("Location: ") + kPath}, true, false};
  });
  EXPECT_EQ(Check(server), kCantGetData);
  EXPECT_EQ(server.Requests().size(), static_cast<size_t>(kMaxUpdateRedirects + 1));
}

TEST_F(UpdateCheck, RedirectOnHttpIsFollowed) {
  testhttp::LocalHttpServer server([](const std::string& path) {
    if (path == kPath) return testhttp::Response{301, "", {"Location: /moved.xml"}, true, false};
    return testhttp::Response{200, Description("<Feature Date=\"101020\" NLE=\"All\" String=\"F\"/>"), {}, true, false};
  });
  bool found = false;
  Check(server, &found);
  EXPECT_TRUE(found);
}

TEST_F(UpdateCheck, SlowServerEndsAtTheTimeout) {
  testhttp::LocalHttpServer server([](const std::string&) {
    testhttp::Response r;
    r.neverAnswer = true;
    return r;
  });
  checker.SetTimeouts(2000, 300);
  EXPECT_EQ(Check(server), kCantGetData);
}

TEST_F(UpdateCheck, RefusedConnectionGivesCantConnect) {
  const std::string closed = "127.0.0.1:" + std::to_string(testhttp::LocalHttpServer::ClosedPort());
  WriteSetting("Common", kUpdateServerSetting, closed.c_str());
  checker.CheckForUpdates("Vantor", kBuild);
  EXPECT_EQ(Utf8(checker.Message()), kCantConnect);
  EXPECT_FALSE(checker.UpdateFound());
}

TEST_F(UpdateCheck, ServerSettingDefaultsWhenUnset) {
  WriteSetting("Common", kUpdateServerSetting, "");
  EXPECT_STREQ(ReadUpdateServer().GetBuffer(), kDefaultUpdateServer);
  EXPECT_STREQ(ReadWebSite().GetBuffer(), kDefaultWebSite);
  WriteSetting("Common", kWebSiteSetting, "http://127.0.0.1/");
  EXPECT_STREQ(ReadWebSite().GetBuffer(), "http://127.0.0.1/");
  WriteSetting("Common", kWebSiteSetting, "");
}

}  // namespace
