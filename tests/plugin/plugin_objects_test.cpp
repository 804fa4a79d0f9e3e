// The plug-in objects: their kinds, texts and interfaces, new instances,
// and the settings blob byte by byte with damaged and foreign blobs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "RenderFakes.h"
#include "host/StandInHost.h"
#include "plugin/PlugInObjects.h"
#include "platform/Ref.h"

namespace {

using namespace plugintest;

HostContext const kContext = reinterpret_cast<HostContext>(0x4242);

// Builds of other names over the test effect.
const PluginBuild kFlashRemoverBuild = {kTestEffectId,
                                        "Flash Remover",
                                        u"Korvane Video Plug-In Flash Remover Effect",
                                        u"Flash Remover",
                                        u"Korvane Flash Remover effect",
                                        true};
const PluginBuild kProportionHelperBuild = {kTestEffectId,
                                            "Proportion Helper",
                                            u"Korvane Video Plug-In Proportion Helper Effect",
                                            u"Proportion Helper",
                                            u"Korvane Proportion Helper effect",
                                            false};

std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class PlugInObjects : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(face_.Loaded()); }

  // A full filter instance, released by the fixture.
  CPlugInObject* NewInstance(IHvpBlob* stored = nullptr) {
    CPlugInObject* info = CEffectBase::Create(nullptr, true);
    EXPECT_NE(info, nullptr);
    if (!info) return nullptr;
    IHvpPlugInRenderer* renderer = nullptr;
    EXPECT_EQ(info->CreateInstance(stored, kContext, &renderer), S_OK);
    info->Release();
    instances_.emplace_back(renderer);
    return static_cast<CPlugInObject*>(renderer);
  }

  std::vector<uint8_t> Save(CPlugInObject* object) {
    IHvpBlob* blob = nullptr;
    EXPECT_EQ(object->SaveSettings(&blob), S_OK);
    if (!blob) return {};
    auto* data = static_cast<const uint8_t*>(blob->GetData());
    std::vector<uint8_t> bytes(data, data + blob->GetSize());
    blob->Release();
    return bytes;
  }

  platform::Ref<host::HostBlob> BlobOf(const std::vector<uint8_t>& bytes) {
    platform::Ref<host::HostBlob> blob(host::HostBlob::Create());
    blob->Assign(bytes);
    return blob;
  }

  // Sets one key of every parameter at 0.5 and the last key at 1.0.
  void SetKeys(CPlugInObject* object, float base) {
    VHost& h = object->Host();
    for (int i = 0; i < static_cast<int>(h.Parameters().Params().size()); ++i) {
      ParamValue def = library_.defaults[static_cast<size_t>(i)];
      for (double at : {0.5, 1.0}) {
        RenderTiming t = AtPosition(at);
        ParamValue* v = nullptr;
        ASSERT_TRUE(h.SetKeyAt(i, &t, &v));
        *v = def;
        if (def.type == ParamTypeSlider) *v = Slider(base + static_cast<float>(at) / 10);
        if (def.type == ParamTypePopup) v->value = at > 0.7 ? 3 : 1;
      }
    }
  }

  void ExpectDefaults(CPlugInObject* object, const char* what) {
    const ParamList& params = object->Host().Parameters().Params();
    ASSERT_EQ(params.size(), library_.defaults.size()) << what;
    for (size_t i = 0; i < params.size(); ++i) {
      EXPECT_EQ(params[i].KeyCount(), 1) << what << " param " << i;
      EXPECT_EQ(params[i].ListSize(), 2) << what << " param " << i;
      EXPECT_TRUE(SameValue(params[i].KeyAt(0)->value, library_.defaults[i])) << what << " param " << i;
    }
  }

  void TearDown() override {
    for (IHvpPlugInRenderer* r : instances_) {
      if (r) r->Release();
    }
    instances_.clear();
  }

  RegistrySandbox registry_;
  RenderLibrary library_{nullptr};
  host::StandInHost editor_;
  Lumaface face_;
  LibraryBinding libraryBinding_{&library_};
  HostBinding hostBinding_{&editor_};
  BuildBinding buildBinding_{&kTestBuild};
  std::vector<IHvpPlugInRenderer*> instances_;
};

TEST_F(PlugInObjects, KindFollowsTheEffectFlags) {
  struct Case {
    uint32_t flags;
    int32_t type;
    const GUID* renderIid;
    const GUID* otherIid;
  };
  const Case cases[] = {
      {0x3C1, kPlugInTypeFilter, &IID_IHvpPlugInVideoFilter, &IID_IHvpPlugInVideoMixer},
      {0x3E1, kPlugInTypeFilter, &IID_IHvpPlugInVideoFilter, &IID_IHvpPlugInVideoMixer},
      {0x3C5, kPlugInTypeKeyer, &IID_IHvpPlugInVideoMixer, &IID_IHvpPlugInVideoFilter},
      {0x2, kPlugInTypeTransition, &IID_IHvpPlugInVideoMixer, &IID_IHvpPlugInVideoFilter},
      {0x6, kPlugInTypeTransition, &IID_IHvpPlugInVideoMixer, &IID_IHvpPlugInVideoFilter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CPlugInObject* info = CreatePlugInObject(c.flags, nullptr, true);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetPlugInType(), c.type);
    EXPECT_EQ(Text(info->GetName()), u"Korvane Video Plug-In Tint Effect");
    EXPECT_EQ(Text(info->GetShortName()), u"Tint");
    EXPECT_EQ(Text(info->GetFolder()), u"\\Lumaset for Vantor");
    EXPECT_EQ(Text(info->GetDescription()), u"Korvane Tint effect");
    EXPECT_EQ(Text(info->GetVendor()), u"Korvane");
    EXPECT_EQ(info->GetVersion(), 0x10000u);
    EXPECT_EQ(info->QueryInfo(7), E_NOTIMPL);
    EXPECT_FALSE(info->Full());

    // Information only: IUnknown and IHvpPlugInInfo alone.
    void* out = reinterpret_cast<void*>(1);
    for (const GUID* iid : {&IID_IUnknown, &IID_IHvpPlugInInfo}) {
      ASSERT_EQ(info->QueryInterface(*iid, &out), S_OK);
      EXPECT_EQ(out, static_cast<IHvpPlugInInfo*>(info));
      info->Release();
    }
    for (const GUID* iid : {&IID_IHvpPlugInRenderer, c.renderIid, &IID_IVideoHost}) {
      EXPECT_EQ(info->QueryInterface(*iid, &out), E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(info->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // A full instance of the same kind answers its render interface too,
    // each forwarding its count to the one object.
    IHvpPlugInRenderer* renderer = nullptr;
    ASSERT_EQ(info->CreateInstance(nullptr, kContext, &renderer), S_OK);
    ASSERT_NE(renderer, nullptr);
    auto* full = static_cast<CPlugInObject*>(renderer);
    EXPECT_TRUE(full->Full());
    EXPECT_EQ(full->Context(), kContext);
    EXPECT_EQ(full->GetPlugInType(), c.type);
    void* render = nullptr;
    ASSERT_EQ(renderer->QueryInterface(*c.renderIid, &render), S_OK);
    EXPECT_NE(render, nullptr);
    EXPECT_EQ(static_cast<IUnknown*>(render)->AddRef(), 3u);
    EXPECT_EQ(static_cast<IUnknown*>(render)->Release(), 2u);
    static_cast<IUnknown*>(render)->Release();
    EXPECT_EQ(renderer->QueryInterface(*c.otherIid, &render), E_NOINTERFACE);
    EXPECT_EQ(renderer->GetRendererFlags(), 0x11u);
    EXPECT_EQ(renderer->RendererSlot6(), S_OK);
    EXPECT_EQ(renderer->Release(), 0u);
    EXPECT_EQ(info->Release(), 0u);
  }
}

TEST_F(PlugInObjects, CreateInstanceArguments) {
  CPlugInObject* info = CEffectBase::Create(nullptr, true);
  ASSERT_NE(info, nullptr);
  // No place for the instance.
  EXPECT_EQ(info->CreateInstance(nullptr, kContext, nullptr), E_POINTER);
  info->Release();
  // Without a build no object can be made.
  SetPluginBuild(nullptr);
  EXPECT_EQ(CEffectBase::Create(nullptr, true), nullptr);
  EXPECT_EQ(CKeyerBase::Create(nullptr, false), nullptr);
  EXPECT_EQ(CTransitionBase::Create(nullptr, false), nullptr);
  SetPluginBuild(&kTestBuild);
}

TEST_F(PlugInObjects, SettingsWindowGoesThroughTheHostObject) {
  CPlugInObject* object = NewInstance();
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->IsSettingsClosed());
  HWND parent = reinterpret_cast<HWND>(0x99);
  EXPECT_EQ(object->ShowSettings(parent), S_OK);
  EXPECT_FALSE(object->IsSettingsClosed());
  EXPECT_EQ(object->CloseSettings(), S_OK);
  EXPECT_TRUE(object->IsSettingsClosed());
  EXPECT_EQ(object->ShowModalSettings(true), S_OK);
  std::vector<LumafaceCall> shown = face_.CallsOf(LumafaceCallShowSettings);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].parent, parent);
  EXPECT_EQ(shown[0].request.effectId, kTestEffectId);
  EXPECT_EQ(shown[1].request.mode, kUiModalSet);
}

TEST_F(PlugInObjects, SavedBlobByteByByte) {
  ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution", "2"),
            platform::kRegistryOk);
  CPlugInObject* object = NewInstance();
  ASSERT_NE(object, nullptr);
  std::vector<uint8_t> b = Save(object);
  const size_t n = 68;  // "Korvane Video Plug-In Tint Effect" and its NUL in UTF-16
  ASSERT_EQ(b.size(), 16 + n + library_.defaults.size() * (8 + 28));
  EXPECT_EQ(U32At(b, 0), 0x20000u);
  EXPECT_EQ(U32At(b, 4), n);
  std::u16string name;
  for (size_t i = 0; i < n / 2; ++i) name.push_back(static_cast<char16_t>(b[8 + 2 * i] | b[9 + 2 * i] << 8));
  EXPECT_EQ(name, std::u16string(u"Korvane Video Plug-In Tint Effect") + u'\0');
  EXPECT_EQ(U32At(b, 8 + n), 0x10000u);
  EXPECT_EQ(U32At(b, 12 + n), 2u);
  // Each parameter: its index, one key (the unset last key is not stored),
  // the key's time 0 and its value.
  size_t at = 16 + n;
  for (size_t i = 0; i < library_.defaults.size(); ++i, at += 36) {
    EXPECT_EQ(U32At(b, at), i);
    EXPECT_EQ(U32At(b, at + 4), 1u);
    EXPECT_EQ(U32At(b, at + 8) | U32At(b, at + 12), 0u);
    EXPECT_EQ(U32At(b, at + 16), library_.defaults[i].value);
    EXPECT_EQ(U32At(b, at + 20), library_.defaults[i].value2);
    EXPECT_EQ(U32At(b, at + 24), static_cast<uint32_t>(library_.defaults[i].type));
    EXPECT_EQ(U32At(b, at + 28), 1u);
  }

  // Keyers and transitions write the other kind.
  CPlugInObject* keyer = CKeyerBase::Create(kContext, false);
  ASSERT_NE(keyer, nullptr);
  std::vector<uint8_t> kb = Save(keyer);
  ASSERT_EQ(kb.size(), b.size());
  EXPECT_EQ(U32At(kb, 0), 0x10000u);
  keyer->Release();
}

TEST_F(PlugInObjects, SaveFailures) {
  CPlugInObject* object = NewInstance();
  ASSERT_NE(object, nullptr);
  IHvpBlob* blob = reinterpret_cast<IHvpBlob*>(1);
  EXPECT_EQ(object->SaveSettings(nullptr), E_POINTER);
  {
    // The blob cannot hold the bytes: out of memory, and no blob is left
    // with the host.
    FlakyHost refusing(&editor_);
    HostBinding bind(&refusing);
    EXPECT_EQ(object->SaveSettings(&blob), E_OUTOFMEMORY);
    EXPECT_EQ(blob, nullptr);
    refusing.nullBlob = true;
    blob = reinterpret_cast<IHvpBlob*>(1);
    EXPECT_EQ(object->SaveSettings(&blob), E_OUTOFMEMORY);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(refusing.blobsMade, 2);
    // The host was held only during the calls.
    EXPECT_EQ(refusing.RefCount(), 1);
  }
  {
    HostBinding none(nullptr);
    EXPECT_EQ(object->SaveSettings(&blob), E_FAIL);
  }
}

TEST_F(PlugInObjects, RoundTripGivesTheSameBytes) {
  CPlugInObject* first = NewInstance();
  ASSERT_NE(first, nullptr);
  SetKeys(first, 0.2f);
  UiSettings ui = first->Host().Window().uiSettings;
  ui.previewResolution = 1;
  first->Host().ApplyUiSettings(&ui);
  std::vector<uint8_t> saved = Save(first);

  platform::Ref<host::HostBlob> blob = BlobOf(saved);
  CPlugInObject* second = NewInstance(blob.Get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Host().Window().uiSettings.previewResolution, 1);
  EXPECT_EQ(second->Host().Window().baselineUiSettings.previewResolution, 1);
  for (size_t i = 0; i < library_.defaults.size(); ++i) {
    EXPECT_EQ(second->Host().Parameters().Params()[i].KeyCount(), 3) << i;
    EXPECT_EQ(second->Host().Parameters().BaselineParams()[i].KeyCount(), 3) << i;
  }
  EXPECT_EQ(Save(second), saved);
}

TEST_F(PlugInObjects, FlashRemoverSizedBlob) {
  // Five parameters of two keys each, the last set by the user.
  BuildBinding bind(&kFlashRemoverBuild);
  library_.defaults = {Slider(0.1f), Slider(0.2f), Slider(0.3f), Slider(0.4f), Slider(0.5f)};
  CPlugInObject* first = NewInstance();
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 5; ++i) {
    RenderTiming end = AtPosition(1.0);
    ParamValue* v = nullptr;
    ASSERT_TRUE(first->Host().SetKeyAt(i, &end, &v));
    *v = Slider(0.9f - 0.1f * static_cast<float>(i));
  }
  std::vector<uint8_t> saved = Save(first);
  EXPECT_EQ(saved.size(), 422u);
  platform::Ref<host::HostBlob> blob = BlobOf(saved);
  CPlugInObject* second = NewInstance(blob.Get());
  ASSERT_NE(second, nullptr);
  for (int i = 0; i < 5; ++i) {
    const CKeyframedParamVantor& p = second->Host().Parameters().Params()[static_cast<size_t>(i)];
    EXPECT_EQ(p.KeyCount(), 2);
    EXPECT_TRUE(SameValue(p.KeyAt(1)->value, Slider(0.9f - 0.1f * static_cast<float>(i))));
    EXPECT_TRUE(SameValue(p.KeyAt(0)->value, library_.defaults[static_cast<size_t>(i)]));
  }
}

TEST_F(PlugInObjects, BlobsThatDoNotFitGiveTheDefaults) {
  CPlugInObject* source = NewInstance();
  ASSERT_NE(source, nullptr);
  SetKeys(source, 0.3f);
  const std::vector<uint8_t> good = Save(source);
  const std::vector<uint8_t> fresh = Save(NewInstance());
  const size_t n = 68;

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"kind only", {0, 0, 2, 0}});
  cases.push_back({"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 15 + n)});
  {
    std::vector<uint8_t> b = good;
    PutU32(b, 0, 0x30000);
    cases.push_back({"another kind", b});
  }
  {
    std::vector<uint8_t> b = good;
    for (size_t at = 16 + n; at < b.size(); ++at) b[at] = 0xEE;
    cases.push_back({"parameter data of no parameter", b});
  }
  {
    // Every key's type changed: the keys belong to another effect.
    std::vector<uint8_t> b = good;
    size_t at = 16 + n;
    while (at + 8 <= b.size()) {
      uint32_t keys = U32At(b, at + 4);
      for (uint32_t k = 0; k < keys; ++k) {
        size_t typeAt = at + 8 + 28 * k + 16;
        PutU32(b, typeAt, (U32At(b, typeAt) + 1) % 5);
      }
      at += 8 + 28 * keys;
    }
    cases.push_back({"keys of other types", b});
  }
  for (const Case& c : cases) {
    platform::Ref<host::HostBlob> blob = BlobOf(c.bytes);
    CPlugInObject* object = NewInstance(blob.Get());
    ASSERT_NE(object, nullptr) << c.what;
    ExpectDefaults(object, c.what);
    EXPECT_EQ(object->Host().Window().uiSettings.previewResolution, 0) << c.what;
    // Nothing else of the instance changed either.
    EXPECT_EQ(Save(object), fresh) << c.what;
  }
  // A null blob and a blob without data restore nothing.
  platform::Ref<host::HostBlob> empty(host::HostBlob::Create());
  CPlugInObject* object = NewInstance(empty.Get());
  ASSERT_NE(object, nullptr);
  object->RestoreSettings(nullptr);
  ExpectDefaults(object, "no data");
}

TEST_F(PlugInObjects, DamagedParameterDataKeepsWhatCameBefore) {
  CPlugInObject* source = NewInstance();
  ASSERT_NE(source, nullptr);
  SetKeys(source, 0.3f);
  std::vector<uint8_t> good = Save(source);
  const size_t n = 68;
  const size_t record = 8 + 3 * 28;  // every parameter holds three keys

  // Cut inside the third parameter: the first two are restored.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 16 + n + 2 * record + 20);
  platform::Ref<host::HostBlob> cutBlob = BlobOf(cut);
  CPlugInObject* object = NewInstance(cutBlob.Get());
  ASSERT_NE(object, nullptr);
  const ParamList& params = object->Host().Parameters().Params();
  EXPECT_EQ(params[0].KeyCount(), 3);
  EXPECT_EQ(params[1].KeyCount(), 3);
  for (size_t i = 2; i < params.size(); ++i) {
    EXPECT_EQ(params[i].KeyCount(), 1) << i;
    EXPECT_TRUE(SameValue(params[i].KeyAt(0)->value, library_.defaults[i])) << i;
  }

  // One parameter whose keys are of another type keeps its default; the
  // others are restored.
  std::vector<uint8_t> mixed = good;
  const size_t second = 16 + n + record;
  PutU32(mixed, second + 8 + 28 + 16, ParamTypeCheckbox);
  platform::Ref<host::HostBlob> mixedBlob = BlobOf(mixed);
  object = NewInstance(mixedBlob.Get());
  ASSERT_NE(object, nullptr);
  for (size_t i = 0; i < object->Host().Parameters().Params().size(); ++i) {
    EXPECT_EQ(object->Host().Parameters().Params()[i].KeyCount(), i == 1 ? 1 : 3) << i;
  }
  EXPECT_TRUE(SameValue(object->Host().Parameters().Params()[1].KeyAt(0)->value, library_.defaults[1]));
}

TEST_F(PlugInObjects, KindTestAndForeignBuilds) {
  CPlugInObject* filter = NewInstance();
  ASSERT_NE(filter, nullptr);
  SetKeys(filter, 0.1f);
  std::vector<uint8_t> filterBlob = Save(filter);

  // A mixer's kind is taken by a filter, a filter's by a keyer.
  std::vector<uint8_t> mixerKind = filterBlob;
  PutU32(mixerKind, 0, 0x10000);
  platform::Ref<host::HostBlob> asMixer = BlobOf(mixerKind);
  CPlugInObject* restored = NewInstance(asMixer.Get());
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->Host().Parameters().Params()[0].KeyCount(), 3);

  CPlugInObject* keyer = CKeyerBase::Create(kContext, false);
  ASSERT_NE(keyer, nullptr);
  platform::Ref<host::HostBlob> asFilter = BlobOf(filterBlob);
  keyer->RestoreSettings(asFilter.Get());
  EXPECT_EQ(keyer->Host().Parameters().Params()[0].KeyCount(), 3);
  keyer->Release();

  // A build with a longer name reads its own offset: the shorter build's
  // parameter records are not where it looks, so it keeps its defaults.
  BuildBinding bind(&kProportionHelperBuild);
  CPlugInObject* other = CKeyerBase::Create(kContext, false);
  ASSERT_NE(other, nullptr);
  other->RestoreSettings(asFilter.Get());
  for (const CKeyframedParamVantor& p : other->Host().Parameters().Params()) EXPECT_EQ(p.KeyCount(), 1);
  other->Release();
}

TEST_F(PlugInObjects, OlderValueFormRestoresTwoKeysPerParameter) {
  const size_t n = 68;
  std::vector<ParamValue> stored = {Slider(0.75f), Point(0.1f, 0.2f), Color(0x123456), Popup(4), Checkbox(0),
                                    Group()};
  std::vector<uint8_t> b(16 + n + 4 + 12 * stored.size(), 0);
  PutU32(b, 0, 0x20000);
  PutU32(b, 16 + n, static_cast<uint32_t>(stored.size()));
  for (size_t i = 0; i < stored.size(); ++i) {
    PutU32(b, 16 + n + 4 + 12 * i, stored[i].value);
    PutU32(b, 16 + n + 8 + 12 * i, stored[i].value2);
    PutU32(b, 16 + n + 12 + 12 * i, static_cast<uint32_t>(stored[i].type));
  }
  platform::Ref<host::HostBlob> blob = BlobOf(b);
  CPlugInObject* object = NewInstance(blob.Get());
  ASSERT_NE(object, nullptr);
  for (size_t i = 0; i < stored.size(); ++i) {
    const CKeyframedParamVantor& p = object->Host().Parameters().Params()[i];
    EXPECT_EQ(p.ListSize(), 2) << i;
    EXPECT_TRUE(SameValue(p.KeyAt(0)->value, stored[i])) << i;
    EXPECT_TRUE(SameValue(p.KeyAt(1)->value, stored[i])) << i;
  }
}

}  // namespace
