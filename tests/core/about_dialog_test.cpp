// The About and Options dialog, the Update dialog, the GPU information page
// and the logo button, played through the scripted backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/LocalHttpServer.h"
#include "common/ScriptedUi.h"
#include "common/strings/Settings.h"
#include "library/core/AboutDialog.h"
#include "library/core/EffectTable.h"
#include "library/core/LibraryServices.h"
#include "library/core/Lumaset.h"
#include "platform/Utf.h"

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary();

namespace {

namespace fs = std::filesystem;
using platform::DialogUnitsToPixelsY;
using platform::MouseEvent;

std::string Utf8(const KWUnicodeString& t) { return platform::Utf16ToUtf8(t.GetBuffer(), t.GetLength()); }

class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumaset-about-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* name : {"LUMASET_HKCU", "LUMASET_HKLM"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("LUMASET_HKCU", (dir_ + "/user.xml").c_str(), 1);
    setenv("LUMASET_HKLM", (dir_ + "/machine.xml").c_str(), 1);
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    S().ResetForTesting();
    ASSERT_TRUE(S().Init(LibraryModuleHandle(), nullptr));
    ASSERT_NE(S().Resources().Dialog(kAboutDialogId), nullptr);
  }
  void TearDown() override {
    S().ResetForTesting();
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(dir_);
  }
  static CLibraryServices& S() { return CLibraryServices::Instance(); }
  // The template's own position of a control, in pixels.
  static int TemplateY(int32_t id) {
    const ResourceDialog* d = S().Resources().Dialog(kAboutDialogId);
    for (int i = 0; i < d->controlCount; ++i) {
      if (d->controls[i].id == id) return DialogUnitsToPixelsY(d->controls[i].y);
    }
    return -1;
  }
  static int TemplateHeight() { return DialogUnitsToPixelsY(S().Resources().Dialog(kAboutDialogId)->height); }
  const testui::ScriptedUi::ShownDialog& OpenAbout(uint32_t mask, bool hideKnob = false) {
    S().SetAboutOptions(0xFFFFFFFF, true);
    S().SetAboutOptions(mask, false);
    const size_t before = ui_.shownDialogs.size();
    S().ShowAboutDialog(nullptr, hideKnob);
    EXPECT_GT(ui_.shownDialogs.size(), before);
    return ui_.shownDialogs[before];
  }

  testui::ScriptedUi ui_;
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(AboutTest, RowCompaction) {
  const std::vector<int32_t> buttons = {kAboutOk, kAboutCancel, kAboutHelp};
  struct Case {
    uint32_t mask;
    std::vector<int32_t> hidden;
    int buttonShiftUnits;  // up, in dialog units
  } cases[] = {
      {0x33, {}, 0},
      {0x11, {kAboutCropOverscan, kAboutForcedCpu, kAboutGpuButton}, 32},
      {0x10, {kAboutKnobs, kAboutCropOverscan, kAboutForcedCpu, kAboutGpuButton, kAboutOptionsGroup}, 60},
      {0x00,
       {kAboutKnobs, kAboutCropOverscan, kAboutForcedCpu, kAboutGpuButton, kAboutOptionsGroup, kAboutUpdateButton,
        kAboutUpdateLabel},
       60 + 35},
      {0x23, {kAboutUpdateButton, kAboutUpdateLabel}, 35},
  };
  for (const Case& c : cases) {
    const auto& shown = OpenAbout(c.mask);
    for (const auto& control : shown.controls) {
      const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), control.id) != c.hidden.end();
      EXPECT_EQ(control.visible, !hidden) << "mask " << c.mask << " control " << control.id;
    }
    // The two moves convert apart, as each is its own conversion.
    const int compaction = c.buttonShiftUnits >= 35 && !(c.mask & 0x10)
                               ? DialogUnitsToPixelsY(c.buttonShiftUnits - 35) + DialogUnitsToPixelsY(35)
                               : DialogUnitsToPixelsY(c.buttonShiftUnits);
    for (int32_t id : buttons) EXPECT_EQ(shown.Control(id)->y, TemplateY(id) - compaction) << c.mask << " " << id;
    EXPECT_EQ(shown.height, TemplateHeight() - compaction) << c.mask;
  }
  // Knob row hidden, overscan row shown: the overscan row takes its place.
  const auto& shown = OpenAbout(0x12);
  EXPECT_FALSE(shown.Control(kAboutKnobs)->visible);
  EXPECT_EQ(shown.Control(kAboutCropOverscan)->y, TemplateY(kAboutCropOverscan) - DialogUnitsToPixelsY(16));
  EXPECT_EQ(shown.Control(kAboutUpdateButton)->y, TemplateY(kAboutUpdateButton) - DialogUnitsToPixelsY(32));
}

TEST_F(AboutTest, TextsAndVersionLine) {
  const auto& shown = OpenAbout(0x33);
  const VersionInfo& v = LibraryVersion();
  EXPECT_EQ(shown.title, "Lumaset for Vantor");
  struct Case {
    int32_t id;
    std::string text;
  } cases[] = {
      {kAboutProduct, "Lumaset for Vantor"},
      {kAboutVersion, "Version 1.4 Build " + std::to_string(v.build)},
      {kAboutNotice, v.notice},
      {kAboutOptionsGroup, "Options"},
      {kAboutKnobs, "Up / Down mouse control of circular knobs"},
      {kAboutUpdateButton, "Check for Update..."},
      {kAboutUpdateLabel, "Check for Update."},
      {kAboutOk, "OK"},
      {kAboutCancel, "Cancel"},
      {kAboutHelp, "Help"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown.Control(c.id)->text, c.text) << c.id;
  // The headless form prints the same as one block.
  EXPECT_EQ(shown.description.rfind("[dialog] Lumaset for Vantor\n", 0), 0u);
  EXPECT_NE(shown.description.find("\n  Version 1.4 Build " + std::to_string(v.build) + "\n"), std::string::npos);
  EXPECT_NE(shown.description.find("\n  [ ] Up / Down mouse control of circular knobs\n"), std::string::npos);
}

TEST_F(AboutTest, VersionLineIsBounded) {
  const VersionInfo v = {1, 4, 100914, ""};
  char16_t line[kVersionLineLength];
  FormatVersionLine(&v, line, kVersionLineLength);
  EXPECT_EQ(std::u16string(line), u"Version 1.4 Build 100914");
  char16_t small[10];
  FormatVersionLine(&v, small, 10);
  EXPECT_EQ(std::u16string(small), u"Version 1");
  char16_t untouched[4] = {u'x', 0, 0, 0};
  FormatVersionLine(nullptr, untouched, 4);
  EXPECT_EQ(untouched[0], u'x');
  const VersionInfo big = {-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, ""};
  FormatVersionLine(&big, line, kVersionLineLength);
  EXPECT_EQ(std::u16string(line), u"Version -2147483648.-2147483648 Build -2147483648");
}

TEST_F(AboutTest, OkStoresEveryCheckBoxCancelNothing) {
  S().SetCropOverscan(true);
  // Cancel after toggling: nothing stored.
  ui_.dialogScripts.push_back([](platform::Dialog& d) {
    d.Click(kAboutKnobs);
    d.Click(kAboutCancel);
  });
  OpenAbout(0x11);
  EXPECT_TRUE(ReadSetting("Common", "Knobs Drag Vertical").IsEmpty());
  // OK: the hidden overscan box stores what it shows, the stored value.
  ui_.dialogScripts.push_back([](platform::Dialog& d) {
    EXPECT_TRUE(d.Control(kAboutCropOverscan)->checked);
    d.Click(kAboutKnobs);
    d.Click(kAboutCropOverscan);  // hidden: takes no click
    d.Click(kAboutOk);
    EXPECT_EQ(d.Result(), 1);
  });
  const auto& shown = OpenAbout(0x11);
  EXPECT_FALSE(shown.Control(kAboutCropOverscan)->visible);
  EXPECT_STREQ(ReadSetting("Common", "Knobs Drag Vertical").GetBuffer(), "yes");
  EXPECT_STREQ(ReadSetting("Common", "Crop Overscan").GetBuffer(), "yes");
  EXPECT_STREQ(ReadSetting("Common", "Forced CPU").GetBuffer(), "no");
  EXPECT_TRUE(S().GetKnobsDragVertical());
  // The next opening shows what was stored.
  EXPECT_TRUE(OpenAbout(0x33).Control(kAboutKnobs)->checked);
}

TEST_F(AboutTest, HiddenKnobRowStaysHiddenAndOneDialogAtATime) {
  EXPECT_FALSE(OpenAbout(0x11, true).Control(kAboutKnobs)->visible);
  EXPECT_EQ(S().AboutOptions() & kRowKnobs, 0u);
  ui_.dialogScripts.push_back([&](platform::Dialog&) {
    EXPECT_TRUE(S().AboutOpen());
    S().ShowAboutDialog(nullptr, false);  // already running: returns at once
  });
  S().ShowAboutDialog(nullptr, false);
  EXPECT_EQ(ui_.shownDialogs.size(), 2u);
  EXPECT_FALSE(ui_.shownDialogs.back().Control(kAboutKnobs)->visible);
  EXPECT_FALSE(S().AboutOpen());
}

TEST_F(AboutTest, HelpButtonOpensTopic300OwnedByTheDialog) {
  HWND handle = nullptr;
  ui_.dialogScripts.push_back([&](platform::Dialog& d) {
    handle = DialogHandle(&d);
    d.Click(kAboutHelp);
    EXPECT_FALSE(d.Ended());
  });
  OpenAbout(0x11);
  ASSERT_EQ(ui_.help.size(), 1u);
  EXPECT_EQ(ui_.help[0].topicId, kAboutHelpTopic);
  EXPECT_EQ(ui_.help[0].owner, handle);
  EXPECT_TRUE(ui_.help[0].viewer.empty());
}

TEST_F(AboutTest, LogoPressAndReleaseRule) {
  struct Step {
    MouseEvent event;
    int x, y;
    CBitButton::State after;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool opens;
  } cases[] = {
      {"press and release inside",
       {{MouseEvent::Move, 5, 5, CBitButton::kHot}, {MouseEvent::LeftDown, 5, 5, CBitButton::kPressed},
        {MouseEvent::LeftUp, 5, 5, CBitButton::kHot}, {MouseEvent::Leave, 0, 0, CBitButton::kNormal}},
       true},
      {"release outside",
       {{MouseEvent::Move, 5, 5, CBitButton::kHot}, {MouseEvent::LeftDown, 5, 5, CBitButton::kPressed},
        {MouseEvent::Move, 500, 5, CBitButton::kPressedOutside}, {MouseEvent::LeftUp, 500, 5, CBitButton::kNormal}},
       false},
      {"out and back in",
       {{MouseEvent::LeftDown, 5, 5, CBitButton::kPressed}, {MouseEvent::Move, -1, 5, CBitButton::kPressedOutside},
        {MouseEvent::Move, 5, 5, CBitButton::kPressed}, {MouseEvent::LeftUp, 5, 5, CBitButton::kHot}},
       true},
      {"capture lost",
       {{MouseEvent::LeftDown, 5, 5, CBitButton::kPressed}, {MouseEvent::CaptureLost, 5, 5, CBitButton::kNormal},
        {MouseEvent::LeftUp, 5, 5, CBitButton::kNormal}},
       false},
  };
  WriteSetting("Common", kWebSiteSetting, "https://127.0.0.1/about");
  for (const Case& c : cases) {
    ui_.urls.clear();
    ui_.dialogScripts.push_back([&](platform::Dialog& d) {
      CBitButton& b = S().BitButton();
      for (const Step& s : c.steps) {
        d.Mouse(kAboutLogo, s.event, s.x, s.y);
        EXPECT_EQ(b.GetState(), s.after) << c.name;
      }
      EXPECT_FALSE(b.HasCapture()) << c.name;
      EXPECT_FALSE(d.Ended()) << c.name;
    });
    OpenAbout(0x11);
    EXPECT_EQ(ui_.urls.size(), c.opens ? 1u : 0u) << c.name;
    if (c.opens && !ui_.urls.empty()) {
      EXPECT_EQ(ui_.urls[0], (std::vector<std::string>{"xdg-open", "https://127.0.0.1/about"}));
    }
  }
}

TEST_F(AboutTest, LogoSizeImagesAndPaint) {
  const auto& shown = OpenAbout(0x11);
  const ResourceBitmap* logo = S().LogoBitmap();
  ASSERT_NE(logo, nullptr);
  const platform::DialogControl* button = shown.Control(kAboutLogo);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->width, logo->width);
  EXPECT_EQ(button->height, logo->height / 3);
  EXPECT_EQ(button->x, platform::DialogUnitsToPixelsX(35));
  EXPECT_EQ(button->y, DialogUnitsToPixelsY(42));

  // Without a bitmap: 74 x 32 of button face only.
  struct Plain final : platform::Dialog {
    bool Command(int32_t) override { return true; }
  } plain;
  CBitButton b;
  ASSERT_TRUE(b.Create(&plain, 3, 4, nullptr));
  EXPECT_EQ(plain.Control(kAboutLogo)->width, 74);
  EXPECT_EQ(plain.Control(kAboutLogo)->height, 32);
  std::vector<uint8_t> pixels(74 * 32 * 4, 0x55);
  b.Paint(pixels.data(), 74 * 4);
  EXPECT_EQ(pixels[0], 0xF0);
  EXPECT_EQ(pixels[74 * 32 * 4 - 2], 0xF0);

  // Each state paints its third: pressed the top, hot and pressed-outside
  // the middle, normal the bottom.
  CBitButton withLogo;
  ASSERT_TRUE(withLogo.Create(&plain, 0, 0, logo));
  EXPECT_EQ(withLogo.PaintedImage(), 2);
  withLogo.OnMouse(MouseEvent::Move, 1, 1);
  EXPECT_EQ(withLogo.PaintedImage(), 1);
  withLogo.OnMouse(MouseEvent::LeftDown, 1, 1);
  EXPECT_EQ(withLogo.PaintedImage(), 0);
  withLogo.OnMouse(MouseEvent::Move, 100, 100);
  EXPECT_EQ(withLogo.PaintedImage(), 1);
  EXPECT_EQ(withLogo.Repaints(), 3);
  // A fully opaque source pixel paints as it stands.
  const int h = logo->height / 3;
  std::vector<uint8_t> out(static_cast<size_t>(logo->width) * h * 4);
  withLogo.Paint(out.data(), logo->width * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < logo->width; ++x) {
      const uint8_t* s = logo->pixels + (h + y) * logo->stride + x * 4;
      if (s[3] != 255) continue;
      const uint8_t* p = out.data() + (y * logo->width + x) * 4;
      ASSERT_EQ(p[0], s[0]);
      ASSERT_EQ(p[2], s[2]);
    }
  }
}

TEST_F(AboutTest, GpuReport) {
  EXPECT_EQ(Utf8(BuildGpuReport(nullptr, nullptr)), "Video host is empty.\r\n");
  struct Host final : IVideoHostGPU {
    bool gpu = false;
    std::u16string report;
    int releases = 0;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (gpu && iid == IID_IVideoHostGPU) {
        *out = static_cast<IVideoHostGPU*>(this);
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override {
      ++releases;
      return 1;
    }
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void Reserved7() override {}
    void Reserved8() override {}
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved12() override {}
    void Reserved13() override {}
    void Reserved14() override {}
    void Reserved15() override {}
    void Reserved16() override {}
    bool QueryEffectSupport(IVideoEffect* effect, GpuEffectSupport* support) override {
      support->words[1] = std::string(effect->GetName()) == "Tint" ? 1 : 0;
      return true;
    }
    void Reserved18() override {}
    void Reserved19() override {}
    int GetReport(int code, char16_t* buffer, int length) override {
      if (code != 7) return 0;
      if (!buffer) return static_cast<int>(report.size());
      for (int i = 0; i < length - 1 && i < static_cast<int>(report.size()); ++i) buffer[i] = report[i];
      return static_cast<int>(report.size());
    }
  } host;
  IUnknown* hostUnknown = &host;
  EXPECT_EQ(Utf8(BuildGpuReport(hostUnknown, nullptr)), "Effect library is empty.\r\n");
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(Utf8(BuildGpuReport(hostUnknown, library)), "Video host does not support GPU.\r\n");

  host.gpu = true;
  host.report = u"Renderer: test\r\n";
  std::string expected = std::string("Testing ") + library->GetName() + ":\r\n";
  int listed = 0;
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row) {
    IVideoEffect* e = library->CreateEffect(row->id);
    if (!e) continue;
    const std::string name = e->GetName();
    expected += name + (name == "Tint" ? " supports OpenGL.\r\n" : " doesn`t support OpenGL.\r\n");
    e->Release();
    ++listed;
  }
  EXPECT_GT(listed, 0);
  expected += "=================\r\nRenderer: test\r\n=================\r\n";
  EXPECT_EQ(Utf8(BuildGpuReport(hostUnknown, library)), expected);
  EXPECT_EQ(host.releases, 1);

  // The page shows the same for the services object's host, and closes on 1018.
  S().SetVideoHost(hostUnknown, nullptr);
  ui_.dialogScripts.push_back([](platform::Dialog& d) { d.Click(kAboutGpuButton); });
  ui_.dialogScripts.push_back([](platform::Dialog& d) {
    d.Click(kGpuClose);
    EXPECT_TRUE(d.Ended());
  });
  S().LibraryCreated(library);
  OpenAbout(0x31);
  ASSERT_EQ(ui_.shownDialogs.size(), 2u);
  EXPECT_EQ(ui_.shownDialogs[1].templateId, kGpuInfoDialogId);
  EXPECT_EQ(ui_.shownDialogs[1].Control(kGpuReport)->text, expected);
  S().LibraryDestroyed(library);
  S().SetVideoHost(nullptr, nullptr);
  library->Release();
}

std::string UpdateDescription(const std::string& path) {
  return "<Version><Download Path=\"" + path +
         "\"/><Build Version=\"9.9\"><Fix Date=\"991231\" NLE=\"All\" String=\"Fixed\"/></Build></Version>";
}

TEST_F(AboutTest, DownloadOpensTheAddressAndClosesTheAboutBox) {
  testhttp::LocalHttpServer server([](const std::string&) {
    return testhttp::Response{200, UpdateDescription("https://127.0.0.1/setup.run"), {}, true, false};
  });
  WriteSetting("Common", kUpdateServerSetting, server.Authority().c_str());
  int aboutResult = -5;
  ui_.dialogScripts.push_back([&](platform::Dialog& d) {
    d.Click(kAboutUpdateButton);
    aboutResult = d.Ended() ? d.Result() : -5;
  });
  ui_.dialogScripts.push_back([](platform::Dialog& d) { d.Click(kUpdateDownload); });
  OpenAbout(0x11);
  EXPECT_EQ(aboutResult, 1);
  ASSERT_EQ(ui_.shownDialogs.size(), 2u);
  const auto& update = ui_.shownDialogs[1];
  EXPECT_EQ(update.title, "Update Lumaset for Vantor");
  EXPECT_EQ(update.focus, kUpdateDownload);
  EXPECT_TRUE(update.Control(kUpdateDownload)->visible);
  EXPECT_EQ(update.Control(kUpdateText)->text.rfind("Latest available version 9.9 Build 991231.", 0), 0u);
  ASSERT_EQ(ui_.urls.size(), 1u);
  EXPECT_EQ(ui_.urls[0], (std::vector<std::string>{"xdg-open", "https://127.0.0.1/setup.run"}));
}

TEST_F(AboutTest, DownloadAddressThatIsNotAWebAddressIsRefused) {
  const char* addresses[] = {"file:///etc/passwd", "ftp://127.0.0.1/x", "$(touch /tmp/x)", "http://", "http:///x",
                             "sh -c 'id'", "http://127.0.0.1/a b", "javascript:alert(1)", ""};
  for (const char* address : addresses) {
    testhttp::LocalHttpServer server(
        [&](const std::string&) { return testhttp::Response{200, UpdateDescription(address), {}, true, false}; });
    WriteSetting("Common", kUpdateServerSetting, server.Authority().c_str());
    ui_.urls.clear();
    std::string text;
    bool ended = true;
    ui_.dialogScripts.push_back([&](platform::Dialog& d) {
      d.Click(kUpdateDownload);
      ended = d.Ended();
      text = d.Control(kUpdateText)->text;
    });
    EXPECT_FALSE(S().ShowUpdateDialog(nullptr)) << address;
    EXPECT_FALSE(ended) << "[" << address << "] " << Utf8(S().UpdateChecker().Message());
    EXPECT_TRUE(ui_.urls.empty()) << address;
    EXPECT_NE(text.find("not an http or https address and was not opened"), std::string::npos) << address;
  }
}

TEST_F(AboutTest, NoUpdateHidesDownloadAndFailuresAreNotDownload) {
  testhttp::LocalHttpServer server([](const std::string&) {
    return testhttp::Response{200, "<Version><Download Path=\"http://a/\"/></Version>", {}, true, false};
  });
  WriteSetting("Common", kUpdateServerSetting, server.Authority().c_str());
  EXPECT_FALSE(S().ShowUpdateDialog(nullptr));
  const auto& update = ui_.shownDialogs.back();
  EXPECT_EQ(update.Control(kUpdateText)->text, "You have the most current version.");
  EXPECT_FALSE(update.Control(kUpdateDownload)->visible);
  EXPECT_EQ(update.focus, kUpdateCancel);
  const ResourceDialog* t = S().Resources().Dialog(kUpdateDialogId);
  EXPECT_EQ(update.height, DialogUnitsToPixelsY(t->height) - DialogUnitsToPixelsY(200));
  int cancelY = -1;
  for (int i = 0; i < t->controlCount; ++i) {
    if (t->controls[i].id == kUpdateCancel) cancelY = DialogUnitsToPixelsY(t->controls[i].y);
  }
  EXPECT_EQ(update.Control(kUpdateCancel)->y, cancelY - DialogUnitsToPixelsY(200));

  // A dialog that cannot be shown, or no resources at all, chose nothing.
  ui_.failDialogs = true;
  EXPECT_FALSE(S().ShowUpdateDialog(nullptr));
  ui_.failDialogs = false;
  S().ResetForTesting();
  const size_t shown = ui_.shownDialogs.size();
  EXPECT_FALSE(S().ShowUpdateDialog(nullptr));
  S().ShowAboutDialog(nullptr, false);
  EXPECT_EQ(ui_.shownDialogs.size(), shown);
}

TEST(WebUrl, OnlyHttpAndHttpsWithAHost) {
  struct Case {
    const char* url;
    bool web;
  } cases[] = {{"http://a", true},       {"HTTPS://a/b?c=d", true}, {"https://", false},    {"http:/a", false},
               {"file:///x", false},     {"ftp://a", false},        {" http://a", false},   {"http://a\nb", false},
               {"httpx://a", false},     {"", false},               {"-http://a", false}, {"http:///a", false}};
  for (const Case& c : cases) EXPECT_EQ(platform::IsWebUrl(c.url), c.web) << c.url;
}

}  // namespace
