// A plug-in in a session of the stand-in host: start-up and shut-down,
// instances with stored settings, and the render calls for filters, keyers,
// fields and preview modes. The plug-in is the fake of host_fake_plugin.h.
#include <gtest/gtest.h>

#include "plugin/PluginTestSupport.h"
#include "host/PluginSession.h"
#include "host/StoredPreview.h"
#include "host_fake_plugin.h"
#include "common/strings/Settings.h"
#include "plugin/PreviewSetting.h"
#include "platform/Registry.h"
#include "platform/Ref.h"

namespace {

using namespace host;
using platform::Ref;
using hostfake::Drawing;
using hostfake::FakePlugInScope;

// A 6 x 4 picture of distinct colours.
BgraImage Picture(uint8_t base = 0) {
  BgraImage p = BgraImage::Filled(6, 4, 0, 0, 0, 255);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      uint8_t* px = p.Pixel(x, y);
      px[0] = static_cast<uint8_t>(base + 40 * x);
      px[1] = static_cast<uint8_t>(base + 60 * y);
      px[2] = static_cast<uint8_t>(base + 20 * (x + y));
      px[3] = static_cast<uint8_t>(255 - 10 * x);
    }
  }
  return p;
}

// The picture as the host hands it over and reads it back.
BgraImage RoundTrip(const BgraImage& picture, bool alpha) {
  Ref<HostFrame> frame(NewFrameFromImage(picture, alpha));
  BgraImage out;
  FrameToImage(frame.Get(), &out);
  return out;
}

bool Start(PluginSession& session, std::string* error = nullptr) {
  return session.Start(hostfake::FakeStartup, hostfake::FakeShutdown, error);
}

TEST(PluginSession, StartupRegistersAndUnloadReleasesEverythingBeforeShutdown) {
  FakePlugInScope fake;
  {
    PluginSession session;
    std::string error;
    ASSERT_TRUE(Start(session, &error)) << error;
    EXPECT_EQ(session.StartupResult(), 1);
    EXPECT_EQ(fake.state.host, &session.Host());

    // The registrar is asked for with no renderer and no context.
    std::vector<StandInHost::ServiceRequest> asked = session.Host().Requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].iid == IID_IHvpRegistrar);
    EXPECT_EQ(asked[0].renderer, nullptr);
    EXPECT_EQ(asked[0].context, nullptr);
    EXPECT_EQ(session.Registrar().RefCount(), 0) << "the plug-in gave its registrar back";

    PlugInDescription d = session.Describe();
    EXPECT_EQ(d.type, kPlugInTypeFilter);
    EXPECT_EQ(d.name, "Fake Video Plug-In Test Effect");
    EXPECT_EQ(d.shortName, "Test Effect");
    EXPECT_EQ(d.folder, "\\Fakes");
    EXPECT_EQ(d.vendor, "Nobody");
    EXPECT_EQ(d.version, 0x10000u);

    ASSERT_NE(session.CreateInstance(nullptr, &error), nullptr) << error;
    ASSERT_NE(session.CreateInstance(nullptr, &error), nullptr) << error;
    EXPECT_EQ(fake.state.liveObjects, 3);
    EXPECT_FALSE(Start(session, &error)) << "one module per session";
  }
  EXPECT_EQ(fake.state.shutdowns, 1);
  EXPECT_EQ(fake.state.liveObjectsAtShutdown, 0);
  EXPECT_EQ(fake.state.liveObjects, 0);
}

TEST(PluginSession, AModuleThatRegistersNoEffectIsShutDownAgain) {
  struct Case {
    const char* what;
    int startupResult;
    bool registerInfo;
  };
  const Case cases[] = {{"Startup answers 0", 0, true}, {"Startup registers nothing", 1, false}};
  for (const Case& c : cases) {
    FakePlugInScope fake;
    fake.state.startupResult = c.startupResult;
    fake.state.registerInfo = c.registerInfo;
    PluginSession session;
    std::string error;
    EXPECT_FALSE(Start(session, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_FALSE(session.Started()) << c.what;
    EXPECT_EQ(fake.state.shutdowns, 1) << c.what;
    EXPECT_EQ(session.Info(), nullptr) << c.what;
    EXPECT_EQ(session.CreateInstance(nullptr, &error), nullptr) << c.what;
  }
}

TEST(PluginSession, ModulesThatCannotBeLoadedOrStarted) {
  PluginSession session;
  std::string error;
  EXPECT_FALSE(session.Load("/nonexistent/Nothing.so", &error));
  EXPECT_NE(error.find("/nonexistent/Nothing.so"), std::string::npos) << error;
  // The custom-UI module is a module of the pack, but no plug-in.
  EXPECT_FALSE(session.Load(plugintest::LumafacePath(), &error));
  EXPECT_NE(error.find("exports no Startup"), std::string::npos) << error;
  EXPECT_FALSE(session.Started());
  EXPECT_FALSE(session.Start(nullptr, hostfake::FakeShutdown, &error));
}

TEST(PluginSession, InstancesHaveTheirOwnContextAndRestoreWhatWasSaved) {
  FakePlugInScope fake;
  PluginSession session;
  ASSERT_TRUE(Start(session));
  std::string error;
  PluginInstance* first = session.CreateInstance(nullptr, &error);
  ASSERT_NE(first, nullptr) << error;
  std::vector<uint8_t> saved;
  ASSERT_TRUE(first->SaveSettings(&saved, &error)) << error;
  EXPECT_EQ(saved, EncodeSettings(hostfake::DefaultSettings(kPlugInTypeFilter)));

  PluginInstance* second = session.CreateInstance(&saved, &error);
  ASSERT_NE(second, nullptr) << error;
  ASSERT_EQ(fake.state.restored.size(), 2u);
  EXPECT_FALSE(fake.state.restoredGiven[0]);
  EXPECT_TRUE(fake.state.restoredGiven[1]);
  EXPECT_EQ(fake.state.restored[1], saved);
  ASSERT_EQ(fake.state.createdWith.size(), 2u);
  EXPECT_EQ(fake.state.createdWith[0], first->Context());
  EXPECT_EQ(fake.state.createdWith[1], second->Context());
  EXPECT_NE(first->Context(), second->Context());
  EXPECT_NE(first->Filter(), nullptr);
  EXPECT_EQ(first->Mixer(), nullptr);

  // What the second saves is what it was given.
  std::vector<uint8_t> again;
  ASSERT_TRUE(second->SaveSettings(&again, &error)) << error;
  EXPECT_EQ(again, saved);

  session.DestroyInstance(first);
  EXPECT_EQ(session.InstanceCount(), 1u);
  EXPECT_EQ(fake.state.liveObjects, 2);
}

TEST(PluginSession, ParameterChangesGoIntoTheSettingsAnInstanceIsMadeFrom) {
  FakePlugInScope fake;
  PluginSession session;
  ASSERT_TRUE(Start(session));
  std::string error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(session.SettingsWithParams({{1, "#FF0000", false, 0}, {0, "0.9", true, 1.0}}, nullptr, &bytes, &error))
      << error;
  EXPECT_EQ(session.InstanceCount(), 0u) << "the instance asked for its settings is gone again";
  StoredSettings s;
  ASSERT_TRUE(DecodeSettings(bytes.data(), bytes.size(), &s, &error)) << error;
  EXPECT_EQ(s.name, hostfake::kLongName);
  ASSERT_EQ(s.params.size(), 2u);
  ASSERT_EQ(s.params[0].keys.size(), 2u);
  EXPECT_EQ(s.params[0].keys[0].value.value, 0x3F000000u) << "the saved first key stays";
  EXPECT_EQ(s.params[0].keys[1].time, 1.0);
  EXPECT_EQ(s.params[1].keys[0].value.value, 0x000000FFu);

  // From given settings instead; an instance made from them receives them.
  std::vector<uint8_t> again;
  ASSERT_TRUE(session.SettingsWithParams({{0, "0.1", false, 0}}, &bytes, &again, &error)) << error;
  ASSERT_TRUE(DecodeSettings(again.data(), again.size(), &s, &error)) << error;
  EXPECT_EQ(s.params[0].keys.size(), 1u);
  EXPECT_EQ(s.params[1].keys[0].value.value, 0x000000FFu);
  ASSERT_NE(session.CreateInstance(&again, &error), nullptr) << error;
  EXPECT_EQ(fake.state.restored.back(), again);

  const std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + 10);
  EXPECT_FALSE(session.SettingsWithParams({{0, "0.1", false, 0}}, &damaged, &again, &error));
  EXPECT_NE(error.find("the given settings"), std::string::npos) << error;
  EXPECT_FALSE(session.SettingsWithParams({{5, "0.1", false, 0}}, nullptr, &again, &error));
  EXPECT_NE(error.find("parameter 5"), std::string::npos) << error;
}

TEST(PluginSession, FilterRenderCallsOneFieldAfterAnother) {
  struct Case {
    int32_t fields;
    std::vector<int32_t> fieldSteps;  // the indices the plug-in tells its render context
  };
  const Case cases[] = {{1, {}}, {2, {}}, {4, {0, 0, 1, 1, 2, 2, 3, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fields << " fields");
    FakePlugInScope fake;
    PluginSession session;
    ASSERT_TRUE(Start(session));
    std::string error;
    PluginInstance* instance = session.CreateInstance(nullptr, &error);
    ASSERT_NE(instance, nullptr) << error;
    const BgraImage picture = Picture();
    RenderJob job;
    job.source = &picture;
    job.clipLength = 10;
    job.frameIndex = 3;
    job.fieldCount = c.fields;
    job.modeWord = kRenderModeForced;
    job.rateNumerator = 25;
    BgraImage out;
    ASSERT_TRUE(instance->Render(job, &out, &error)) << error;

    ASSERT_EQ(fake.state.begins.size(), 1u);
    EXPECT_EQ(fake.state.begins[0], std::make_pair(3, 3)) << "one frame: the pass runs from it to it";
    ASSERT_EQ(fake.state.renders.size(), static_cast<size_t>(c.fields));
    for (int32_t i = 0; i < c.fields; ++i) {
      const hostfake::RenderCall& r = fake.state.renders[static_cast<size_t>(i)];
      EXPECT_EQ(r.fieldIndex, i);
      EXPECT_EQ(r.fieldCount, c.fields);
      EXPECT_EQ(r.clipLength, 10);
      EXPECT_EQ(r.frameIndex, 3);
      EXPECT_EQ(r.modeWord, kRenderModeForced);
      EXPECT_EQ(r.rect.left, 0);
      EXPECT_EQ(r.rect.top, 0);
      EXPECT_EQ(r.rect.right, 6);
      EXPECT_EQ(r.rect.bottom, 4);
      EXPECT_EQ(r.destination, fake.state.renders[0].destination) << "every field into one frame";
      EXPECT_NE(r.context, nullptr);
      EXPECT_EQ(r.rateNumerator, 25);
      EXPECT_EQ(r.rateDenominator, 1);
    }
    EXPECT_EQ(fake.state.endRenders, 1);

    // Both render-context objects were asked for by this instance and told
    // Begin (1, a, b); each is gone after EndRender.
    RenderContextLog& log = session.RenderContexts();
    ASSERT_EQ(log.Objects().size(), 2u);
    EXPECT_EQ(log.Objects()[0].context, instance->Context());
    EXPECT_EQ(log.Live(), 0);
    std::vector<int32_t> steps;
    int begins = 0;
    for (const RenderContextLog::Call& call : log.Calls()) {
      if (call.kind == RenderContextLog::Kind::Begin) {
        ++begins;
        EXPECT_EQ(call.values[0], 1);
        EXPECT_EQ(call.values[1], 3);
        EXPECT_EQ(call.values[2], 3);
      } else {
        steps.push_back(call.values[0]);
        EXPECT_EQ(call.object, call.values[0] % 2 ? 0 : 1) << "odd indices go to the first object";
      }
    }
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(steps, c.fieldSteps);

    // The fake inverts luma field by field; all fields together cover the frame.
    Ref<HostFrame> source(NewFrameFromImage(picture, false));
    Ref<HostFrame> expected(NewFrameFromImage(picture, false));
    for (int y = 0; y < 4; ++y) {
      for (int i = 0; i < expected->RowBytes(); i += 2) expected->Row(y)[i] = static_cast<uint8_t>(255 - source->Row(y)[i]);
    }
    BgraImage want;
    FrameToImage(expected.Get(), &want);
    EXPECT_EQ(out.pixels, want.pixels);
    EXPECT_EQ(session.Copier().FieldCount(), 1) << "outside renders the copier copies whole frames";
  }
}

TEST(PluginSession, TheClipAndTheTransportFollowTheRender) {
  FakePlugInScope fake;
  PluginSession session;
  ASSERT_TRUE(Start(session));
  std::string error;
  PluginInstance* instance = session.CreateInstance(nullptr, &error);
  ASSERT_NE(instance, nullptr) << error;
  const BgraImage picture = Picture();
  ASSERT_TRUE(instance->BeginRender(5, 7, &error)) << error;
  EXPECT_TRUE(instance->Rendering());
  EXPECT_FALSE(instance->BeginRender(5, 7, &error)) << "one pass at a time";
  for (int32_t frame = 5; frame <= 7; ++frame) {
    RenderJob job;
    job.source = &picture;
    job.clipLength = 8;
    job.frameIndex = frame;
    job.rateNumerator = 30000;
    job.rateDenominator = 1001;
    BgraImage out;
    ASSERT_TRUE(instance->RenderFrame(job, &out, &error)) << error;
    EXPECT_EQ(session.Host().Transport().CurrentFrame(), frame);
    int32_t in = -1, last = -1;
    EXPECT_EQ(session.Host().ClipInfo().GetRange(kPositionFrames, &in, &last), S_OK);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(fake.state.renders.back().rateNumerator, 30000);
    EXPECT_EQ(fake.state.renders.back().rateDenominator, 1001);
  }
  ASSERT_TRUE(instance->EndRender(&error)) << error;
  EXPECT_EQ(fake.state.begins.size(), 1u);
  EXPECT_EQ(fake.state.begins[0], std::make_pair(5, 7));
  EXPECT_EQ(fake.state.renders.size(), 3u);
  EXPECT_EQ(fake.state.renders[0].context, fake.state.renders[2].context) << "one render context for the pass";

  // A pass left open is ended when its instance goes.
  ASSERT_TRUE(instance->BeginRender(0, 0, &error));
  session.DestroyInstance(instance);
  EXPECT_EQ(fake.state.endRenders, 2);
  EXPECT_EQ(session.RenderContexts().Live(), 0);
}

TEST(PluginSession, KeyersGetTheBackgroundFirstAndTheOpacity) {
  FakePlugInScope fake;
  fake.state.type = kPlugInTypeKeyer;
  fake.state.drawing = Drawing::Halves;
  PluginSession session;
  ASSERT_TRUE(Start(session));
  std::string error;
  PluginInstance* instance = session.CreateInstance(nullptr, &error);
  ASSERT_NE(instance, nullptr) << error;
  EXPECT_NE(instance->Mixer(), nullptr);
  EXPECT_EQ(instance->Filter(), nullptr);
  const BgraImage source = Picture(7);
  const BgraImage background = Picture(100);
  RenderJob job;
  job.source = &source;
  job.background = &background;
  job.opacity = 2048;
  job.alpha = true;
  BgraImage out;
  ASSERT_TRUE(instance->Render(job, &out, &error)) << error;
  ASSERT_EQ(fake.state.renders.size(), 1u);
  EXPECT_EQ(fake.state.renders[0].opacity, 2048);
  EXPECT_NE(fake.state.renders[0].second, nullptr);

  // The first pair from the first frame (the background), the others from the source.
  const BgraImage back = RoundTrip(background, true);
  const BgraImage front = RoundTrip(source, true);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint8_t* want = (x < 2 ? back : front).Pixel(x, y);
      EXPECT_EQ(std::vector<uint8_t>(out.Pixel(x, y), out.Pixel(x, y) + 3), std::vector<uint8_t>(want, want + 3))
          << x << "," << y;
    }
  }
  EXPECT_EQ(out.Pixel(0, 0)[3], 0) << "the fake writes no alpha: the plane stays as the host made it";

  // The result may go over either picture it is made of.
  for (bool overSource : {true, false}) {
    BgraImage front = source, under = background;
    RenderJob inPlace = job;
    inPlace.source = &front;
    inPlace.background = &under;
    BgraImage* target = overSource ? &front : &under;
    ASSERT_TRUE(instance->Render(inPlace, target, &error)) << error;
    EXPECT_EQ(target->pixels, out.pixels) << (overSource ? "over the source" : "over the background");
  }

  // Without a background the keyer is laid over black.
  fake.state.renders.clear();
  job.background = nullptr;
  ASSERT_TRUE(instance->Render(job, &out, &error)) << error;
  const uint8_t* corner = out.Pixel(0, 0);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);

  // A background must match the source.
  const BgraImage small = BgraImage::Filled(4, 4, 1, 2, 3, 255);
  job.background = &small;
  EXPECT_FALSE(instance->Render(job, &out, &error));
  EXPECT_NE(error.find("background"), std::string::npos) << error;
}

TEST(PluginSession, TheFrameCopierServesABypassRenderFieldByField) {
  for (int32_t fields : {1, 2}) {
    SCOPED_TRACE(testing::Message() << fields << " fields");
    FakePlugInScope fake;
    fake.state.drawing = Drawing::Copier;
    PluginSession session;
    ASSERT_TRUE(Start(session));
    std::string error;
    PluginInstance* instance = session.CreateInstance(nullptr, &error);
    ASSERT_NE(instance, nullptr) << error;
    const BgraImage picture = Picture();
    RenderJob job;
    job.source = &picture;
    job.fieldCount = fields;
    job.alpha = true;
    job.modeWord = kRenderModePreview;
    BgraImage out;
    ASSERT_TRUE(instance->Render(job, &out, &error)) << error;
    EXPECT_EQ(out.pixels, RoundTrip(picture, true).pixels);
    std::vector<HostFrameCopier::Call> calls = session.Copier().Calls();
    ASSERT_EQ(calls.size(), static_cast<size_t>(fields));
    for (int32_t i = 0; i < fields; ++i) {
      EXPECT_EQ(calls[static_cast<size_t>(i)].fieldIndex, i);
      EXPECT_EQ(calls[static_cast<size_t>(i)].mode, 3);
      EXPECT_EQ(calls[static_cast<size_t>(i)].result, S_OK);
    }
  }
}

TEST(PluginSession, RenderFailuresAreReportedAndNothingIsLeftOpen) {
  FakePlugInScope fake;
  PluginSession session;
  ASSERT_TRUE(Start(session));
  std::string error;
  PluginInstance* instance = session.CreateInstance(nullptr, &error);
  ASSERT_NE(instance, nullptr) << error;
  const BgraImage picture = Picture();
  const BgraImage odd = BgraImage::Filled(5, 4, 1, 2, 3, 255);
  BgraImage out;

  RenderJob job;
  job.source = &picture;
  EXPECT_FALSE(instance->RenderFrame(job, &out, &error)) << "outside a pass";

  struct Case {
    const char* what;
    RenderJob job;
    const char* message;
  };
  auto with = [&](auto change) {
    RenderJob j;
    j.source = &picture;
    change(j);
    return j;
  };
  const Case cases[] = {
      {"no source", with([](RenderJob& j) { j.source = nullptr; }), "no source"},
      {"odd width", with([&](RenderJob& j) { j.source = &odd; }), "even"},
      {"frame past the clip", with([](RenderJob& j) { j.frameIndex = 1; }), "outside the clip"},
      {"negative frame", with([](RenderJob& j) { j.frameIndex = -1; }), "outside the clip"},
      {"no fields", with([](RenderJob& j) { j.fieldCount = 0; }), "field count"},
      {"opacity too high", with([](RenderJob& j) { j.opacity = 4097; }), "opacity"},
      {"no frame rate", with([](RenderJob& j) { j.rateDenominator = 0; }), "frame rate"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(instance->Render(c.job, &out, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(instance->Rendering()) << c.what;
  }
  EXPECT_TRUE(fake.state.renders.empty()) << "nothing reached the plug-in";

  fake.state.renderResult = E_FAIL;
  EXPECT_FALSE(instance->Render(job, &out, &error));
  EXPECT_NE(error.find("0x80004005"), std::string::npos) << error;
  fake.state.beginResult = E_OUTOFMEMORY;
  EXPECT_FALSE(instance->Render(job, &out, &error));
  EXPECT_NE(error.find("BeginRender"), std::string::npos) << error;
  EXPECT_EQ(session.RenderContexts().Live(), 0);
}

TEST(StoredPreview, IsWrittenForARenderAndPutBack) {
  plugintest::RegistrySandbox registry;
  const std::string key = SettingsKeyPath(kCommonSection).GetBuffer();
  {
    StoredPreviewOverride preview;
    std::string error;
    ASSERT_TRUE(preview.Set(2, &error)) << error;
    EXPECT_EQ(ReadStoredPreviewResolution(), 2);
  }
  std::string text;
  EXPECT_EQ(platform::QueryValue(platform::Hive::CurrentUser, key, kPreviewResolutionValue, &text, 64),
            platform::kRegistryNotFound)
      << "a value that was not there is removed again";

  ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, key, kPreviewResolutionValue, "1"), platform::kRegistryOk);
  {
    StoredPreviewOverride preview;
    ASSERT_TRUE(preview.Set(3, nullptr));
    ASSERT_TRUE(preview.Set(0, nullptr));
    EXPECT_EQ(ReadStoredPreviewResolution(), 0);
  }
  EXPECT_EQ(platform::QueryValue(platform::Hive::CurrentUser, key, kPreviewResolutionValue, &text, 64),
            platform::kRegistryOk);
  EXPECT_EQ(text, "1") << "the earlier value, not the one of the first Set";
}

}  // namespace
