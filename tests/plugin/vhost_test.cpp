// The host object: parameter values for effects, keyframe editing for the
// custom-UI module, the settings window and the host's notifications, with
// the stand-in host and our own Lumaface.so.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "PluginTestSupport.h"
#include "host/StandInHost.h"
#include "plugin/PreviewSetting.h"
#include "plugin/VHost.h"
#include "platform/Registry.h"

namespace {

using namespace plugintest;

// Stands for the plug-in object the host object lives in; only its address
// travels to the host.
class NullRenderer final : public IHvpPlugInRenderer {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT ShowSettings(HWND) override { return E_NOTIMPL; }
  HRESULT ShowModalSettings(bool) override { return E_NOTIMPL; }
  HRESULT CloseSettings() override { return S_OK; }
  HRESULT RendererSlot6() override { return S_OK; }
  HRESULT SaveSettings(IHvpBlob**) override { return E_NOTIMPL; }
  uint32_t GetRendererFlags() override { return 0x11; }
  bool IsSettingsClosed() override { return true; }
};

HostContext const kContext = reinterpret_cast<HostContext>(0x5150);
HWND const kParent = reinterpret_cast<HWND>(0x77);

class HostObject : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(face_.Loaded()) << LumafacePath(); }

  std::unique_ptr<VHost> Make() {
    auto host = std::make_unique<VHost>(kTestEffectId);
    host->Init(&renderer_, kContext);
    return host;
  }

  void Script(const LumafaceScript& s) { face_.SetScript(s); }

  RegistrySandbox registry_;
  TestLibrary library_;
  host::StandInHost editor_;
  NullRenderer renderer_;
  Lumaface face_;
  LibraryBinding libraryBinding_{&library_};
  HostBinding hostBinding_{&editor_};
};

TEST_F(HostObject, InterfacesAndCounts) {
  auto host = Make();
  IVideoHost* video = host.get();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(video->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<IVideoHost*>(host.get()));
  EXPECT_EQ(video->QueryInterface(IID_IVideoHost, &out), S_OK);
  EXPECT_EQ(out, static_cast<IVideoHost*>(host.get()));
  EXPECT_EQ(video->QueryInterface(IID_IKeyframedHost, &out), S_OK);
  EXPECT_EQ(out, static_cast<IKeyframedHost*>(host.get()));
  for (const GUID& iid : {IID_IHostAllocator, IID_IVideoEffect, IID_IVideoHostGPU}) {
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(video->QueryInterface(iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(video->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(video->AddRef(), 1u);
  EXPECT_EQ(video->Release(), 0u);
  EXPECT_EQ(static_cast<IKeyframedHost*>(host.get())->Release(), 0u);

  HostInfo info{};
  EXPECT_EQ(host->GetHostInfo(&info), &info);
  EXPECT_STREQ(info.hostName, "Halvard Vantor");
  EXPECT_EQ(std::u16string(info.helpFile), u"Lumacore.chm");
  EXPECT_EQ(info.flags, 0u);
  EXPECT_EQ(info.instanceKey, 0u);
  EXPECT_EQ(host->GetHostInfo(nullptr), nullptr);
  EXPECT_EQ(host->GetVersion(), 1);
  // No frame history in this build.
  RenderTiming at = AtPosition(0.5);
  FrameRecord frame{};
  EXPECT_EQ(host->GetFrame(&at, &frame), nullptr);
  EXPECT_FALSE(host->ReleaseFrame(nullptr, &frame));
}

TEST_F(HostObject, InitialisationAndTeardown) {
  ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution", "2"),
            platform::kRegistryOk);
  {
    auto host = Make();
    EXPECT_EQ(host->EffectId(), kTestEffectId);
    ASSERT_NE(host->Effect(), nullptr);
    EXPECT_EQ(host->Parameters().Params().size(), library_.defaults.size());
    for (size_t i = 0; i < host->Parameters().Params().size(); ++i) {
      EXPECT_TRUE(SameValue(host->Parameters().Params()[i].KeyAt(0)->value, library_.defaults[i])) << i;
      EXPECT_TRUE(SameValue(host->Parameters().Params()[i].KeyAt(1)->value, library_.defaults[i])) << i;
      EXPECT_EQ(host->Parameters().BaselineParams()[i].KeyCount(), 1) << i;
    }
    // The stored preview resolution goes into the current settings only.
    UiSettings want = kDefaultUiSettings;
    want.previewResolution = 2;
    EXPECT_EQ(std::memcmp(&host->Window().uiSettings, &want, sizeof want), 0);
    EXPECT_EQ(std::memcmp(&host->Window().baselineUiSettings, &kDefaultUiSettings, sizeof want), 0);
    EXPECT_EQ(host->Rendering().renderState, 1);
    EXPECT_TRUE(host->IsKeyframingEnabled());
    EXPECT_TRUE(host->IsSettingsUiClosed());
    EXPECT_EQ(host->Rendering().currentTiming.size, 56);
    EXPECT_EQ(host->Rendering().currentTiming.flags, 2u);
    // The transport is asked for and held.
    EXPECT_EQ(host->Commands().transport.Get(), &editor_.Transport());
    EXPECT_EQ(editor_.Transport().RefCount(), 1);
    EXPECT_NE(host->Window().uiLink.Interface(), nullptr);
    EXPECT_EQ(library_.liveEffects, 1);
  }
  // Everything held was given back.
  EXPECT_EQ(editor_.Transport().RefCount(), 0);
  EXPECT_EQ(editor_.Notifier().RefCount(), 0);
  EXPECT_EQ(library_.liveEffects, 0);
  EXPECT_EQ(face_.LiveInterfaces(), 0);
}

TEST_F(HostObject, StoredPreviewResolutionText) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {{"abc", 0},         {"2x", 2},           {" \t3", 3},           {"+1", 1},
                        {"-2", -2},         {"", 0},             {"99999999999", 0},    {"2147483647", 0},
                        {"-2147483648", 0}, {"2147483646", 2147483646}, {"-99999999999", 0}, {"7 1", 7}};
  for (const Case& c : cases) EXPECT_EQ(ParsePreviewResolution(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(ParsePreviewResolution(nullptr), 0);
  EXPECT_EQ(ReadStoredPreviewResolution(), 0);
  platform::SetValue(platform::Hive::LocalMachine, "Software\\Korvane\\Common", "PreviewResolution", "1");
  EXPECT_EQ(ReadStoredPreviewResolution(), 1);
}

TEST_F(HostObject, WithoutLibrary) {
  SetEffectsLibraryObject(nullptr);
  auto host = Make();
  EXPECT_EQ(host->Effect(), nullptr);
  EXPECT_TRUE(host->Parameters().Params().empty());
  ParamValue v{};
  for (int i : {0, 1, 5}) EXPECT_FALSE(host->GetValue(i, &v, 0)) << i;
  EXPECT_EQ(host->ShowSettingsUi(kParent), E_NOTIMPL);
  EXPECT_EQ(host->Parameters().GetParamDataSize(), 0);
}

TEST_F(HostObject, ValuesInsideAndOutsideProcess) {
  auto host = Make();
  RenderTiming at = AtPosition(0.5);
  ParamValue* key = nullptr;
  ASSERT_TRUE(host->SetKeyAt(0, &at, &key));
  *key = Slider(0.75f);
  // Keys at 0 (0.25) and 0.5 (0.75); a render at 0.25 sees 0.5.
  RenderTiming quarter = AtPosition(0.25);
  host->Rendering().currentTiming = quarter;

  ParamValue v{};
  ASSERT_TRUE(host->GetValue(0, &v, ParamTypeSlider));
  EXPECT_FLOAT_EQ(FloatOf(v.value), 0.25f) << "outside Process: the first key";

  TestEffect* effect = static_cast<TestEffect*>(host->Effect());
  host->Rendering().inProcess = true;
  effect->Process(host.get(), nullptr, nullptr, nullptr, &quarter);
  host->Rendering().inProcess = false;
  ASSERT_EQ(effect->seen.size(), library_.defaults.size());
  EXPECT_FLOAT_EQ(FloatOf(effect->seen[0].value), 0.5f);
  for (size_t i = 1; i < effect->seen.size(); ++i) EXPECT_TRUE(SameValue(effect->seen[i], library_.defaults[i])) << i;

  host->SetKeyframingEnabled(false);
  host->Rendering().inProcess = true;
  ASSERT_TRUE(host->GetValue(0, &v, ParamTypeSlider));
  host->Rendering().inProcess = false;
  EXPECT_FLOAT_EQ(FloatOf(v.value), 0.25f) << "keyframing off: the first key";

  for (int bad : {-1, 6, INT_MAX, INT_MIN}) EXPECT_FALSE(host->GetValue(bad, &v, 0)) << bad;
  EXPECT_FALSE(host->GetValue(0, nullptr, 0));
}

TEST_F(HostObject, SetValueChangesFirstAndLastKeyOnly) {
  auto host = Make();
  for (double x : {0.25, 0.5, 1.0}) {
    RenderTiming at = AtPosition(x);
    ParamValue* key = nullptr;
    ASSERT_TRUE(host->SetKeyAt(0, &at, &key));
    *key = Slider(static_cast<float>(x));
  }
  ASSERT_EQ(host->GetKeyCount(0), 4);
  ParamValue v = Slider(0.125f);
  EXPECT_TRUE(host->SetValue(0, &v, false));
  const float want[] = {0.125f, 0.25f, 0.5f, 0.125f};
  for (int k = 0; k < 4; ++k) {
    KeyFrame key{};
    ASSERT_TRUE(host->GetKey(0, k, &key));
    EXPECT_FLOAT_EQ(FloatOf(key.value.value), want[k]) << k;
  }
  EXPECT_TRUE(editor_.Notifier().Refreshes().empty());

  // An index past the parameters is answered true and changes nothing.
  auto before = host->Parameters().Params();
  EXPECT_TRUE(host->SetValue(99, &v, false));
  EXPECT_TRUE(host->SetValue(-1, &v, false));
  EXPECT_TRUE(host->SetValue(1, nullptr, false));
  for (size_t i = 0; i < before.size(); ++i) {
    for (int k = 0; k < before[i].ListSize(); ++k) {
      EXPECT_EQ(std::memcmp(before[i].KeyAt(k), host->Parameters().Params()[i].KeyAt(k), sizeof(KeyFrame)), 0);
    }
  }
  // Notify asks the host to redraw.
  EXPECT_TRUE(host->SetValue(1, &v, true));
  ASSERT_EQ(editor_.Notifier().Refreshes().size(), 1u);
  EXPECT_EQ(editor_.Notifier().Refreshes()[0].context, kContext);
  EXPECT_EQ(editor_.Notifier().Refreshes()[0].renderer, &renderer_);
  EXPECT_EQ(editor_.Notifier().RefCount(), 0);
}

TEST_F(HostObject, KeyframedHostChecksEveryIndex) {
  auto host = Make();
  IKeyframedHost* keys = host.get();
  RenderTiming at = AtPosition(0.5);
  RenderTiming nowhere{};
  nowhere.flags = RenderTimingTime;
  ParamValue v{};
  ParamValue* slot = nullptr;
  KeyFrame key{};
  for (int bad : {-1, 6, 100, INT_MAX, INT_MIN}) {
    EXPECT_FALSE(keys->ValueAt(bad, &at, &v, 0)) << bad;
    EXPECT_FALSE(keys->SetKeyAt(bad, &at, &slot)) << bad;
    EXPECT_EQ(keys->GetKeyCount(bad), -1) << bad;
    EXPECT_FALSE(keys->GetKey(bad, 0, &key)) << bad;
    EXPECT_FALSE(keys->DeleteKey(bad, 1)) << bad;
  }
  // Key indices run over the whole list, the unset last key included.
  EXPECT_TRUE(keys->GetKey(0, 0, &key));
  EXPECT_TRUE(keys->GetKey(0, 1, &key));
  EXPECT_EQ(TimeOf(key), 1.0);
  for (int bad : {-1, 2, INT_MAX, INT_MIN}) EXPECT_FALSE(keys->GetKey(0, bad, &key)) << bad;
  for (int any : {-1, 0, 2, INT_MAX}) EXPECT_TRUE(keys->DeleteKey(0, any)) << any;
  EXPECT_EQ(keys->GetKeyCount(0), 1);

  // Null pointers and positions outside the keys.
  EXPECT_FALSE(keys->ValueAt(0, nullptr, &v, 0));
  EXPECT_FALSE(keys->ValueAt(0, &at, nullptr, 0));
  EXPECT_FALSE(keys->SetKeyAt(0, nullptr, &slot));
  EXPECT_FALSE(keys->SetKeyAt(0, &at, nullptr));
  EXPECT_FALSE(keys->SetKeyAt(0, &nowhere, &slot));
  RenderTiming past = AtPosition(1.5);
  EXPECT_FALSE(keys->SetKeyAt(0, &past, &slot));
  EXPECT_FALSE(keys->GetKey(0, 0, nullptr));
  EXPECT_EQ(keys->GetKeyCount(0), 1);

  // A key set through the interface is linear and holds the value it replaced
  // until the caller writes it.
  ASSERT_TRUE(keys->SetKeyAt(0, &at, &slot));
  ASSERT_TRUE(keys->GetKey(0, 1, &key));
  EXPECT_EQ(key.segmentMode, 1);
  EXPECT_EQ(key.nextSegmentMode, 1);
  EXPECT_TRUE(SameValue(key.value, library_.defaults[0]));
  *slot = Slider(0.9f);
  ASSERT_TRUE(keys->ValueAt(0, &at, &v, 0));
  EXPECT_FLOAT_EQ(FloatOf(v.value), 0.9f);
}

TEST_F(HostObject, SettingsWindow) {
  struct Case {
    uint32_t flags;
    bool opens;
    int32_t mode;
  };
  const Case cases[] = {{0x3C1, true, 0x40023 + 0xC00}, {0x3C0, true, 0x40023}, {0x3C5, false, 0x40C23}};
  for (const Case& c : cases) {
    library_.flags = c.flags;
    LumafaceScript s = DefaultLumafaceScript();
    s.showResult = c.opens;
    Script(s);
    auto host = Make();
    face_.Reset();
    face_.SetScript(s);
    EXPECT_EQ(host->ShowSettingsUi(kParent), c.opens ? S_OK : E_FAIL);
    std::vector<LumafaceCall> shown = face_.CallsOf(LumafaceCallShowSettings);
    ASSERT_EQ(shown.size(), 1u);
    const LumafaceCall& call = shown[0];
    EXPECT_EQ(call.parent, kParent);
    EXPECT_EQ(call.effect, host->Effect());
    EXPECT_EQ(call.host, static_cast<IVideoHost*>(host.get()));
    EXPECT_EQ(call.request.mode, c.mode) << std::hex << c.flags;
    EXPECT_EQ(call.request.flag, 0);
    EXPECT_EQ(call.request.effectId, kTestEffectId);
    EXPECT_EQ(call.library, static_cast<IEffectLibrary*>(&library_));
    EXPECT_EQ(std::memcmp(&call.settings, &host->Window().uiSettings, sizeof(UiSettings)), 0);
    EXPECT_STREQ(call.effectName, "Test Effect");
    EXPECT_EQ(call.effectParamCount, 6);
    EXPECT_EQ(call.hostVersion, 1);
    EXPECT_EQ(host->IsSettingsUiClosed(), !c.opens);
    EXPECT_EQ(host->Window().subscribed, c.opens);
    EXPECT_EQ(editor_.Notifier().Subscriptions().size(), c.opens ? 1u : 0u);
    if (c.opens) {
      host::HostNotifier::Subscription sub = editor_.Notifier().Subscriptions()[0];
      EXPECT_EQ(sub.mask, 3072u);
      EXPECT_EQ(sub.renderer, &renderer_);
      EXPECT_EQ(sub.context, kContext);
      EXPECT_EQ(sub.cookie, host.get());
      EXPECT_EQ(sub.callback, &VHost::NotificationCallback);
      // Opening again does not subscribe twice.
      EXPECT_EQ(host->ShowSettingsUi(kParent), S_OK);
      EXPECT_EQ(editor_.Notifier().Subscriptions().size(), 1u);
      EXPECT_EQ(host->CloseSettingsUi(), S_OK);
      EXPECT_TRUE(host->IsSettingsUiClosed());
      EXPECT_FALSE(host->Window().subscribed);
      EXPECT_TRUE(editor_.Notifier().Subscriptions().empty());
    }
    EXPECT_EQ(editor_.Notifier().RefCount(), 0);
  }
}

TEST_F(HostObject, ModalCall) {
  auto host = Make();
  for (bool flag : {true, false}) {
    for (bool answer : {true, false}) {
      face_.Reset();
      LumafaceScript s = DefaultLumafaceScript();
      s.showResult = answer;
      Script(s);
      EXPECT_EQ(host->ShowModalUi(flag), answer ? S_OK : E_FAIL);
      std::vector<LumafaceCall> shown = face_.CallsOf(LumafaceCallShowSettings);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].request.mode, flag ? 2 : 4);
      EXPECT_EQ(shown[0].request.effectId, 0);
      EXPECT_EQ(shown[0].parent, nullptr);
      EXPECT_EQ(shown[0].effect, nullptr);
      EXPECT_EQ(shown[0].library, static_cast<IEffectLibrary*>(&library_));
      const UiSettings modal = {0, 0, 0, 0, 0, 0, {0, 0, 0}, 1.0f, 1.0f, 1, 1.0f, 70, 80, 28, 164};
      EXPECT_EQ(std::memcmp(&shown[0].settings, &modal, sizeof modal), 0);
    }
  }
  EXPECT_FALSE(host->Window().subscribed);
}

TEST_F(HostObject, WithoutTheInterface) {
  LumafaceScript s = DefaultLumafaceScript();
  s.offerInterface = false;
  Script(s);
  auto host = Make();
  EXPECT_EQ(host->Window().uiLink.Interface(), nullptr);
  EXPECT_NE(host->Window().uiLink.Module(), nullptr);
  EXPECT_EQ(host->ShowSettingsUi(kParent), E_NOTIMPL);
  EXPECT_EQ(host->ShowModalUi(true), E_FAIL);
  EXPECT_TRUE(face_.CallsOf(LumafaceCallShowSettings).empty());
  // The parent is kept even so.
  EXPECT_EQ(host->Window().uiParent, kParent);
}

TEST_F(HostObject, NotificationsRefreshOncePerRender) {
  auto host = Make();
  ASSERT_EQ(host->ShowSettingsUi(kParent), S_OK);
  host::HostNotifier& n = editor_.Notifier();
  auto refreshes = [&n] { return n.Refreshes().size(); };
  // A fresh host object counts as rendering already.
  EXPECT_EQ(n.Notify(kNotifyRenderBegins), 1);
  EXPECT_EQ(refreshes(), 0u);
  n.Notify(kNotifyRenderEnds);
  EXPECT_EQ(host->Rendering().renderState, 0);
  n.Notify(kNotifyRenderBegins);
  n.Notify(kNotifyRenderBegins);
  EXPECT_EQ(refreshes(), 1u);
  n.Notify(kNotifyRenderEnds);
  n.Notify(kNotifyRenderBegins);
  EXPECT_EQ(refreshes(), 2u);
  EXPECT_EQ(n.Refreshes()[1].renderer, &renderer_);
  EXPECT_EQ(n.Refreshes()[1].context, kContext);

  EXPECT_EQ(VHost::NotificationCallback(kNotifyRenderBegins, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(VHost::NotificationCallback(4096, 0, 0, host.get()), E_FAIL);
  EXPECT_EQ(VHost::NotificationCallback(kNotifyRenderEnds, 0, 0, host.get()), S_OK);
  EXPECT_EQ(n.RefCount(), 0);

  // Destroyed while subscribed: the subscription goes with it.
  host.reset();
  EXPECT_TRUE(n.Subscriptions().empty());
  EXPECT_EQ(n.UnsubscribeCalls(), 1);
}

TEST_F(HostObject, HostServicesThatCannotBeHad) {
  editor_.WithdrawService(IID_IHvpNotifier);
  editor_.WithdrawService(IID_IHvpTransport);
  auto host = Make();
  EXPECT_EQ(host->Commands().transport.Get(), nullptr);
  EXPECT_EQ(host->ShowSettingsUi(kParent), S_OK);
  EXPECT_FALSE(host->Window().subscribed);
  ParamValue v = Slider(0.5f);
  EXPECT_TRUE(host->SetValue(0, &v, true));
  host->HandleNotification(kNotifyRenderEnds);
  host->HandleNotification(kNotifyRenderBegins);
  EXPECT_EQ(host->Rendering().renderState, 1);
}

TEST_F(HostObject, CustomUiEditsThroughTheInterfacesItIsHanded) {
  auto host = Make();
  LumafaceScript s = DefaultLumafaceScript();
  auto act = [&s](LumafaceActionKind kind, int param, int key = 0, double at = 0, ParamValue value = {}, int flag = 0) {
    LumafaceAction& a = s.actions[s.actionCount++];
    a = LumafaceAction{};
    a.kind = kind;
    a.param = param;
    a.key = key;
    a.flag = flag;
    a.timing = AtPosition(at);
    a.value = value;
  };
  act(LumafaceSetKeyAt, 0, 0, 0.5, Slider(0.9f));  // 0
  act(LumafaceGetKeyCount, 0);                       // 1
  act(LumafaceGetKey, 0, 1);                         // 2
  act(LumafaceValueAt, 0, 0, 0.375);                 // 3
  act(LumafaceSetKeyAt, 42, 0, 0.5, Slider(0.1f));   // 4
  act(LumafaceGetKey, 0, 99);                        // 5
  act(LumafaceDeleteKey, -1, 0);                     // 6
  act(LumafaceGetKeyCount, -5);                      // 7
  act(LumafaceSetValue, 1, 0, 0, Point(0.1f, 0.2f), 1);  // 8
  act(LumafaceDeleteKey, 0, 1);                      // 9
  act(LumafaceGetKeyCount, 0);                       // 10
  act(LumafaceSetKeyframing, 0, 0, 0, {}, 0);        // 11
  act(LumafaceGetValue, 1);                          // 12
  Script(s);
  ASSERT_EQ(host->ShowSettingsUi(kParent), S_OK);

  std::vector<LumafaceCall> shown = face_.CallsOf(LumafaceCallShowSettings);
  ASSERT_EQ(shown.size(), 1u);
  const LumafaceCall& call = shown[0];
  ASSERT_EQ(call.resultCount, s.actionCount);
  const LumafaceActionResult* r = call.results;
  EXPECT_EQ(r[0].answer, 1);
  EXPECT_EQ(r[1].answer, 2);
  EXPECT_EQ(r[2].answer, 1);
  EXPECT_EQ(TimeOf(r[2].key), 0.5);
  EXPECT_FLOAT_EQ(FloatOf(r[2].key.value.value), 0.9f);
  EXPECT_EQ(r[3].answer, 1);
  EXPECT_FLOAT_EQ(FloatOf(r[3].value.value), 0.25f + 0.75f * (0.9f - 0.25f));
  EXPECT_EQ(r[4].answer, 0);
  EXPECT_EQ(r[5].answer, 0);
  EXPECT_EQ(r[6].answer, 0);
  EXPECT_EQ(r[7].answer, -1);
  EXPECT_EQ(r[8].answer, 1);
  EXPECT_EQ(r[9].answer, 1);
  EXPECT_EQ(r[10].answer, 1);
  EXPECT_EQ(r[11].answer, 0);
  EXPECT_EQ(r[12].answer, 1);
  EXPECT_TRUE(SameValue(r[12].value, Point(0.1f, 0.2f)));

  EXPECT_FALSE(host->IsKeyframingEnabled());
  EXPECT_EQ(host->GetKeyCount(0), 1);
  EXPECT_TRUE(SameValue(host->Parameters().Params()[1].KeyAt(1)->value, Point(0.1f, 0.2f)));
  // The notified SetValue asked for one redraw.
  EXPECT_EQ(editor_.Notifier().Refreshes().size(), 1u);
}

TEST_F(HostObject, NullValuePointerFromTheCustomUi) {
  auto host = Make();
  LumafaceScript s = DefaultLumafaceScript();
  s.passNullValuePointer = true;
  s.actionCount = 1;
  s.actions[0] = LumafaceAction{};
  s.actions[0].kind = LumafaceSetKeyAt;
  s.actions[0].timing = AtPosition(0.5);
  Script(s);
  ASSERT_EQ(host->ShowSettingsUi(kParent), S_OK);
  std::vector<LumafaceCall> shown = face_.CallsOf(LumafaceCallShowSettings);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].results[0].answer, 0);
  EXPECT_EQ(host->GetKeyCount(0), 1);
}

TEST_F(HostObject, ApplyUiSettingsSetsBoth) {
  auto host = Make();
  UiSettings s = kDefaultUiSettings;
  s.previewResolution = 3;
  s.word13 = 999;
  host->ApplyUiSettings(&s);
  EXPECT_EQ(std::memcmp(&host->Window().uiSettings, &s, sizeof s), 0);
  EXPECT_EQ(std::memcmp(&host->Window().baselineUiSettings, &s, sizeof s), 0);
  host->ApplyUiSettings(nullptr);
  EXPECT_EQ(host->Window().uiSettings.previewResolution, 3);
}

}  // namespace
