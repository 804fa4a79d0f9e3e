// The custom-UI module's commands and seeks, sent by our Lumaface.so to host
// objects in the stand-in host: commit and revert, the settings record,
// frame and timing requests, the transport, the clip's timing and the
// render state, and preview frames fitted to their pixel aspect.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "PluginTestSupport.h"
#include "RenderFakes.h"
#include "host/HostImage.h"
#include "plugin/HostCommands.h"
#include "plugin/PlugInObjects.h"
#include "plugin/VHost.h"
#include "platform/Ref.h"

namespace {

using namespace plugintest;
using host::BgraImage;
using host::HostFrame;
using platform::Ref;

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

HostContext const kContext = reinterpret_cast<HostContext>(0x5152);
HWND const kParent = reinterpret_cast<HWND>(0x78);

HostCommand Command(int32_t code, uint32_t flags = 0) {
  HostCommand c{};
  c.code = code;
  c.flags = flags;
  return c;
}

LumafaceAction Send(const HostCommand& command) {
  LumafaceAction a{};
  a.kind = LumafaceCommand;
  a.command = command;
  return a;
}

LumafaceAction SeekTo(double position) {
  LumafaceAction a{};
  a.kind = LumafaceSeek;
  a.timing = AtPosition(position);
  return a;
}

HostCommand SeekCommand(double position) {
  HostCommand c = Command(kCommandTransport, kTransportSeek);
  c.timing.position = position;
  return c;
}

LumafaceAction SetKeyAt(int32_t param, double position, ParamValue value) {
  return LumafaceAction{LumafaceSetKeyAt, param, 0, 0, AtPosition(position), value};
}

LumafaceAction SetValue(int32_t param, ParamValue value) {
  return LumafaceAction{LumafaceSetValue, param, 0, 0, {}, value};
}

bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

bool SameParams(const ParamList& a, const ParamList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].ListSize() != b[i].ListSize() || a[i].KeyCount() != b[i].KeyCount()) return false;
    for (int k = 0; k < a[i].ListSize(); ++k) {
      if (!SameBytes(a[i].KeyAt(k), b[i].KeyAt(k), sizeof(KeyFrame))) return false;
    }
  }
  return true;
}

// A picture whose every row differs: B = x, G = y, R = y >> 8.
BgraImage RowPicture(int32_t width, int32_t height) {
  BgraImage p = BgraImage::Filled(width, height, 0, 0, 0, 255);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = p.Pixel(x, y);
      px[0] = static_cast<uint8_t>(x);
      px[1] = static_cast<uint8_t>(y);
      px[2] = static_cast<uint8_t>(y >> 8);
    }
  }
  return p;
}

// Top half one colour, bottom half another.
BgraImage TwoBands(int32_t width, int32_t height) {
  BgraImage p = BgraImage::Filled(width, height, 200, 40, 10, 255);
  for (int32_t y = height / 2; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = p.Pixel(x, y);
      px[0] = 10;
      px[1] = 90;
      px[2] = 220;
    }
  }
  return p;
}

host::ClipDesc MakeClip(int32_t in, int32_t out, int32_t width = 8, int32_t height = 6, int32_t bits = kBgraBits) {
  host::ClipDesc clip;
  clip.in = in;
  clip.out = out;
  clip.video.width = width;
  clip.video.height = height;
  clip.video.bits = bits;
  clip.video.rateNumerator = 25;
  clip.preview = clip.video;
  return clip;
}

// A clip-information service that hands out one frame the test keeps, so
// the test sees what a fetch did to the host's own memory.
class KeptFrameClip final : public host::Counted<IHvpClipInfo> {
 public:
  KeptFrameClip(HostFrame* frame, int32_t aspectNumerator, int32_t aspectDenominator)
      : Counted(&IID_IHvpClipInfo, false, 0), frame_(frame) {
    format_ = frame->Desc();
    format_.aspectNumerator = aspectNumerator;
    format_.aspectDenominator = aspectDenominator;
  }
  HRESULT ClipSlot3() override { return E_NOTIMPL; }
  HRESULT ClipSlot4() override { return E_NOTIMPL; }
  HRESULT ClipSlot5() override { return E_NOTIMPL; }
  HRESULT ClipSlot6() override { return E_NOTIMPL; }
  HRESULT ClipSlot7() override { return E_NOTIMPL; }
  HRESULT ClipSlot8() override { return E_NOTIMPL; }
  HRESULT GetRange(int32_t, int32_t* in, int32_t* out) override {
    *in = 0;
    *out = 9;
    return S_OK;
  }
  HRESULT PrepareVideoFrame(int32_t, int32_t, IHvpVideoFrame*) override { return S_OK; }
  HRESULT GetVideoFrame(int32_t, int32_t, int32_t, IHvpVideoFrame** out) override {
    frame_->AddRef();
    *out = frame_;
    return S_OK;
  }
  HRESULT ClipSlot12() override { return E_NOTIMPL; }
  HRESULT ClipSlot13() override { return E_NOTIMPL; }
  HRESULT GetFormat(int32_t, IHvpFormat** out) override {
    *out = host::HostFormat::Create(format_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  HostFrame* frame_;
  host::FormatDesc format_;
};

class HostCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(face_.Loaded()) << LumafacePath();
    ASSERT_NE(real_.Get(), nullptr) << "Lumacore beside the tests";
  }

  std::unique_ptr<VHost> Make() {
    auto host = std::make_unique<VHost>(kTestEffectId);
    host->Init(&renderer_, kContext);
    return host;
  }

  // Opens the settings window of `host` with a script of these actions; the
  // answers of the actions.
  std::vector<LumafaceActionResult> Run(VHost& host, std::initializer_list<LumafaceAction> actions,
                                        const UiSettings& settings = kDefaultUiSettings) {
    LumafaceScript script = DefaultLumafaceScript();
    script.settings = settings;
    for (const LumafaceAction& a : actions) script.actions[script.actionCount++] = a;
    face_.Reset();
    face_.SetScript(script);
    EXPECT_EQ(host.ShowSettingsUi(kParent), S_OK);
    std::vector<LumafaceCall> shown = face_.CallsOf(LumafaceCallShowSettings);
    EXPECT_EQ(shown.size(), 1u);
    if (shown.empty()) return {};
    return std::vector<LumafaceActionResult>(shown[0].results, shown[0].results + shown[0].resultCount);
  }

  // One command sent through the settings window; the record as answered.
  HostCommand Answer(VHost& host, const HostCommand& command) {
    std::vector<LumafaceActionResult> r = Run(host, {Send(command)});
    return r.empty() ? HostCommand{} : r[0].command;
  }

  host::HostNotifier& Notifier() { return served_.editor.Notifier(); }
  host::HostTransport& Transport() { return served_.editor.Transport(); }
  host::HostClipInfo& ClipInfo() { return served_.editor.ClipInfo(); }

  RegistrySandbox registry_;
  RealLibrary real_;
  RenderLibrary library_{real_.Get()};
  ServedHost served_;
  NullRenderer renderer_;
  Lumaface face_;
  LibraryBinding libraryBinding_{&library_};
  HostBinding hostBinding_{&served_.editor};
  BuildBinding buildBinding_{&kTestBuild};
};

// ---------------------------------------------------------------------------
// Commit, revert and the settings record
// ---------------------------------------------------------------------------

TEST_F(HostCommands, CommitAndRevertAgainstTheBaseline) {
  auto host = Make();
  UiSettings committed = kDefaultUiSettings;
  committed.previewResolution = 2;
  committed.word1 = 99;
  Run(*host, {SetKeyAt(0, 0.5, Slider(0.75f)), Send(Command(kCommandCommit))}, committed);

  // The edit is the new baseline, and so are the window's settings.
  const ParamSet& params = host->Parameters();
  EXPECT_TRUE(SameParams(params.BaselineParams(), params.Params()));
  ASSERT_EQ(params.BaselineParams()[0].ListSize(), 3);
  EXPECT_FLOAT_EQ(FloatOf(params.BaselineParams()[0].KeyAt(1)->value.value), 0.75f);
  EXPECT_TRUE(SameBytes(&host->Window().uiSettings, &committed, sizeof committed));
  EXPECT_TRUE(SameBytes(&host->Window().baselineUiSettings, &committed, sizeof committed));
  EXPECT_EQ(host->Window().uiParent, nullptr);
  EXPECT_TRUE(host->IsSettingsUiClosed());
  ASSERT_EQ(Notifier().ModifiedCalls().size(), 1u);
  EXPECT_EQ(Notifier().ModifiedCalls()[0].renderer, &renderer_);
  EXPECT_TRUE(Notifier().ModifiedCalls()[0].modified);
  EXPECT_TRUE(Notifier().Refreshes().empty());

  // Later edits and settings go; the committed ones come back.
  const ParamList baseline = params.BaselineParams();
  UiSettings applied = kDefaultUiSettings;
  applied.word4 = 5;
  Run(*host,
      {SetKeyAt(1, 0.25, Point(0.1f, 0.2f)), SetValue(0, Slider(0.125f)), Send(Command(kCommandApplySettings)),
       Send(Command(kCommandRevert))},
      applied);
  EXPECT_TRUE(SameParams(params.Params(), baseline));
  EXPECT_TRUE(SameParams(params.BaselineParams(), baseline));
  EXPECT_TRUE(SameBytes(&host->Window().uiSettings, &committed, sizeof committed));
  EXPECT_EQ(host->Window().uiParent, nullptr);
  ASSERT_EQ(Notifier().ModifiedCalls().size(), 2u);
  EXPECT_FALSE(Notifier().ModifiedCalls()[1].modified);
  // One redraw for the applied settings, one for the revert.
  ASSERT_EQ(Notifier().Refreshes().size(), 2u);
  EXPECT_EQ(Notifier().Refreshes()[1].context, kContext);
  EXPECT_EQ(Notifier().Refreshes()[1].renderer, &renderer_);
  EXPECT_EQ(Notifier().RefCount(), 0);
}

TEST_F(HostCommands, RevertWithoutCommitGoesBackToTheDefaults) {
  auto host = Make();
  const ParamList defaults = host->Parameters().Params();
  Run(*host, {SetKeyAt(0, 0.5, Slider(0.75f)), SetValue(2, Color(0x00FF00FF)), Send(Command(kCommandRevert))});
  EXPECT_TRUE(SameParams(host->Parameters().Params(), defaults));
  EXPECT_EQ(host->GetKeyCount(0), 1);
}

TEST_F(HostCommands, ApplySettingsKeepsTheBaseline) {
  auto host = Make();
  UiSettings applied = kDefaultUiSettings;
  applied.previewResolution = 1;
  applied.color1 = 0x123456;
  Run(*host, {SetKeyAt(0, 0.5, Slider(0.75f)), Send(Command(kCommandApplySettings))}, applied);
  EXPECT_TRUE(SameBytes(&host->Window().uiSettings, &applied, sizeof applied));
  EXPECT_TRUE(SameBytes(&host->Window().baselineUiSettings, &kDefaultUiSettings, sizeof applied));
  // The parameters are not committed and the project is not marked.
  EXPECT_EQ(host->Parameters().BaselineParams()[0].ListSize(), 2);
  EXPECT_TRUE(Notifier().ModifiedCalls().empty());
  EXPECT_EQ(Notifier().Refreshes().size(), 1u);
  EXPECT_FALSE(host->IsSettingsUiClosed());
}

TEST_F(HostCommands, NothingWithoutCommandNotifierOrRenderer) {
  ClipInfo().SetClip(MakeClip(0, 9));
  auto check = [&](VHost& host, const char* what) {
    SCOPED_TRACE(what);
    for (int32_t code : {kCommandCommit, kCommandRevert, kCommandApplySettings, kCommandFrameRequest,
                         kCommandTransport, kCommandTimingAndState}) {
      HostCommand c = Command(code, 0xFF);
      c.timing.position = 0.5;
      const HostCommand before = c;
      host.Command(&c);
      EXPECT_TRUE(SameBytes(&c, &before, sizeof c)) << code;
    }
    EXPECT_TRUE(Notifier().ModifiedCalls().empty());
    EXPECT_TRUE(Notifier().Refreshes().empty());
    EXPECT_TRUE(Transport().Moves().empty());
    EXPECT_EQ(Transport().StopCalls(), 0);
  };

  auto host = Make();
  host->Command(nullptr);
  // Codes the host object does not know change nothing either.
  for (int32_t code : {0, -1, 99, 102, 109, 114, INT_MAX}) {
    HostCommand c = Command(code, 0xFF);
    const HostCommand before = c;
    host->Command(&c);
    EXPECT_TRUE(SameBytes(&c, &before, sizeof c)) << code;
  }
  EXPECT_TRUE(Notifier().ModifiedCalls().empty());
  EXPECT_TRUE(Notifier().Refreshes().empty());

  NullRenderer* noRenderer = nullptr;
  VHost orphan(kTestEffectId);
  orphan.Init(noRenderer, kContext);
  check(orphan, "no renderer");

  served_.editor.WithdrawService(IID_IHvpNotifier);
  check(*host, "no notification service");
}

// ---------------------------------------------------------------------------
// Frame and timing requests
// ---------------------------------------------------------------------------

TEST_F(HostCommands, FrameAndTimingRequestsByFlag) {
  host::ClipDesc clip = MakeClip(0, 99);
  clip.preview.width = 4;
  clip.preview.height = 2;
  clip.pictures = {RowPicture(8, 6)};
  ClipInfo().SetClip(clip);
  Transport().SetCurrentFrame(40);
  auto host = Make();

  struct Case {
    uint32_t flags;
    uint8_t fetchKind;
    double time;
    int32_t marked;        // after the command
    int32_t fetchedKind;   // 0: no frame fetched
    int32_t fetchedFrame;
    int32_t width;         // of the frame handed back
    bool timing;           // the clip's timing handed back
  };
  // 25 frames a second, 100 frames: 4 seconds.
  const Case cases[] = {
      {0x1, 0, 0.5, 1, 0, 0, 0, false},
      {0x3, 1, 0.5, 1, 0, 0, 0, false},                   // 1 before 2
      {0x2, 1, 0.5, 0, kClipKindPreview, 50, 4, false},   // a clip position
      {0x2, 0, 0.25, 0, kClipKindStill, 25, 8, false},
      {0x8, 0, 2.0, 0, kClipKindVideo, 50, 8, false},     // seconds
      {0x8, 1, 3.0, 0, kClipKindVideo, 75, 8, false},     // fetchKind is for flag 2 only
      {0x4, 0, 0.5, 0, 0, 0, 0, true},
      {0x6, 0, 0.5, 0, kClipKindStill, 50, 8, false},     // 2 before 4
      {0xC, 0, 1.0, 0, kClipKindVideo, 25, 8, false},     // 8 before 4
      {0x0, 0, 0.5, 0, 0, 0, 0, false},
      {0x30, 0, 0.5, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    HostCommand command = Command(kCommandFrameRequest, c.flags);
    command.fetchKind = c.fetchKind;
    command.time = c.time;
    command.wantedWidth = 320;
    command.wantedHeight = 240;
    command.timing.position = -7;  // a marker: untouched unless the timing is asked for
    const size_t requestsBefore = ClipInfo().FrameRequests().size();
    const HostCommand got = Answer(*host, command);

    EXPECT_EQ(got.marked, c.marked);
    EXPECT_EQ(got.flags, c.flags);
    std::vector<host::HostClipInfo::FrameRequest> requests = ClipInfo().FrameRequests();
    requests.erase(requests.begin(), requests.begin() + static_cast<ptrdiff_t>(requestsBefore));
    if (c.fetchedKind) {
      // The frame is given (slot 11), then filled (slot 10).
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[0].frame, c.fetchedFrame);
      EXPECT_EQ(requests[0].kind, c.fetchedKind);
      EXPECT_FALSE(requests[0].prepare);
      EXPECT_EQ(requests[1].frame, c.fetchedFrame);
      EXPECT_EQ(requests[1].kind, c.fetchedKind);
      EXPECT_TRUE(requests[1].prepare);
      EXPECT_NE(got.frame.data, nullptr);
      EXPECT_EQ(got.frame.width, c.width);
    } else {
      EXPECT_TRUE(requests.empty());
      EXPECT_EQ(got.frame.data, nullptr);
    }
    if (c.timing) {
      EXPECT_EQ(got.timing.size, 56);
      EXPECT_EQ(got.timing.flags, 0x1Fu);
      EXPECT_DOUBLE_EQ(got.timing.position, 40.0 / 99.0);
      EXPECT_EQ(got.timing.frameNumber, 40);
      EXPECT_DOUBLE_EQ(got.timing.duration, 4.0);
    } else {
      EXPECT_EQ(got.timing.position, -7) << "timing untouched";
      EXPECT_EQ(got.timing.size, 0);
    }
  }

  // Without the clip information nothing is answered, not even the mark.
  served_.editor.WithdrawService(IID_IHvpClipInfo);
  for (uint32_t flags : {0x1u, 0x2u, 0x4u, 0x8u}) {
    HostCommand command = Command(kCommandFrameRequest, flags);
    command.timing.position = -7;
    const HostCommand got = Answer(*host, command);
    EXPECT_EQ(got.marked, 0) << flags;
    EXPECT_EQ(got.frame.data, nullptr) << flags;
    EXPECT_EQ(got.timing.position, -7) << flags;
  }
}

TEST_F(HostCommands, ClipTimingAtTheTransport) {
  struct Case {
    int32_t in, out, current;
    int32_t rateNumerator, rateDenominator;
    double position, time, duration, frameRate;
    int32_t frameNumber;
  };
  const double r = 30000.0 / 1001.0;
  const Case cases[] = {
      // 100 frames at 25: 4 seconds; the current frame counts from 0 over out - in.
      {100, 199, 50, 25, 1, 50.0 / 99.0, 4.0 * 50.0 / 99.0, 4.0, 25.0, 50},
      // Frames a host reports when it has none.
      {100, 199, static_cast<int32_t>(0x80000000u), 25, 1, 0, 0, 4.0, 25.0, 0},
      {100, 199, 0x1000000, 25, 1, 0, 0, 4.0, 25.0, 0},
      {100, 199, static_cast<int32_t>(0xFF000000u), 25, 1, 0, 0, 4.0, 25.0, 0},
      {0, 9, 9, 30000, 1001, 1.0, 10.0 / r, 10.0 / r, r, 9},
      // Two frames: a frame number but no position; one frame: nothing.
      {0, 1, 1, 25, 1, 0, 0, 2.0 / 25.0, 25.0, 1},
      {5, 5, 5, 25, 1, 0, 0, 1.0 / 25.0, 25.0, 0},
      // A rate without a denominator is whole; none at all counts as 1.
      {0, 49, 10, 25, 0, 10.0 / 49.0, 2.0 * 10.0 / 49.0, 2.0, 25.0, 10},
      {0, 49, 10, 0, 1, 10.0 / 49.0, 50.0 * 10.0 / 49.0, 50.0, 1.0, 10},
      {0, 49, 10, -25, 1, 10.0 / 49.0, 50.0 * 10.0 / 49.0, 50.0, 1.0, 10},
      // The widest range the host can give.
      {INT_MIN, INT_MAX, 1, 1, 1, 1.0 / 4294967295.0, 4294967296.0 / 4294967295.0, 4294967296.0, 1.0, 1},
  };
  auto host = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << ".." << c.out << " at " << c.current);
    host::ClipDesc clip = MakeClip(c.in, c.out);
    clip.video.rateNumerator = c.rateNumerator;
    clip.video.rateDenominator = c.rateDenominator;
    ClipInfo().SetClip(clip);
    Transport().SetCurrentFrame(c.current);
    const HostCommand got = Answer(*host, Command(kCommandFrameRequest, kFrameRequestTiming));
    const RenderTiming& t = got.timing;
    EXPECT_EQ(t.size, 56);
    EXPECT_EQ(t.flags, 0x1Fu);
    EXPECT_DOUBLE_EQ(t.position, c.position);
    EXPECT_DOUBLE_EQ(t.time, c.time);
    EXPECT_DOUBLE_EQ(t.duration, c.duration);
    EXPECT_DOUBLE_EQ(t.frameRate, c.frameRate);
    EXPECT_EQ(t.frameNumber, c.frameNumber);
    EXPECT_EQ(t.scale, 1.0);
    EXPECT_EQ(t.fieldOrder, 3);
  }
}

TEST_F(HostCommands, ClipTimingDefaultsWhereTheHostCannotTell) {
  ClipInfo().SetClip(MakeClip(100, 199));
  Transport().SetCurrentFrame(50);
  auto expectDefaults = [](const RenderTiming& t) {
    EXPECT_EQ(t.size, 56);
    EXPECT_EQ(t.flags, 0x1Fu);
    EXPECT_EQ(t.position, 0);
    EXPECT_EQ(t.time, 0);
    EXPECT_EQ(t.duration, 1.0);
    EXPECT_EQ(t.frameRate, 30.0);
    EXPECT_EQ(t.scale, 1.0);
    EXPECT_EQ(t.frameNumber, 0);
    EXPECT_EQ(t.fieldOrder, 3);
  };
  {
    // No transport was kept at Init.
    served_.editor.WithdrawService(IID_IHvpTransport);
    auto host = Make();
    served_.editor.OfferObject(IID_IHvpTransport, &Transport());
    SCOPED_TRACE("no transport");
    expectDefaults(GetClipTiming(*host));
  }
  auto host = Make();
  served_.editor.WithdrawService(IID_IHvpClipInfo);
  SCOPED_TRACE("no clip information");
  expectDefaults(GetClipTiming(*host));
}

// ---------------------------------------------------------------------------
// Render state
// ---------------------------------------------------------------------------

TEST_F(HostCommands, TimingAndRenderStateAfterFinalAndPreviewRenders) {
  library_.flags = 0x3C1;
  CPlugInObject* object = CreatePlugInObject(0x3C1, kContext, false);
  ASSERT_NE(object, nullptr);
  void* out = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IHvpPlugInVideoFilter, &out), S_OK);
  auto* filter = static_cast<IHvpPlugInVideoFilter*>(out);
  VHost& host = object->Host();

  Ref<HostFrame> src(NewYuvFrame(8, 6, false));
  Ref<HostFrame> dst(NewYuvFrame(8, 6, false, 2));
  const RECT rect{0, 0, 8, 6};
  host::ClipDesc clip = MakeClip(0, 7);
  ClipInfo().SetClip(clip);

  struct Step {
    uint32_t modeWord;
    uint32_t state;
  };
  const Step steps[] = {{0x20000, kStateFinal}, {0x10000, kStatePreview}, {0x60000, kStatePreview},
                        {0x20000, kStateFinal}, {0x0, kStatePreview},     {0x70000, kStatePreview},
                        {0x2FFFF, kStateFinal}};
  int32_t frame = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "mode word 0x" << std::hex << s.modeWord);
    Transport().SetCurrentFrame(frame);
    ASSERT_EQ(filter->Render(src.Get(), dst.Get(), &rect, 8, frame, 0, 1, s.modeWord, nullptr), S_OK);
    HostCommand command = Command(kCommandTimingAndState, 0xFFFF);
    const HostCommand got = Answer(host, command);
    EXPECT_EQ(got.flags, s.state);
    EXPECT_EQ(got.timing.frameNumber, frame);
    EXPECT_DOUBLE_EQ(got.timing.position, frame / 7.0);
    EXPECT_DOUBLE_EQ(got.timing.duration, 8 / 25.0);
    EXPECT_EQ(got.timing.flags, 0x1Fu);
    frame = (frame + 3) % 8;
  }
  // The host's "rendering begins" after a preview counts as final again.
  ASSERT_EQ(filter->Render(src.Get(), dst.Get(), &rect, 8, 0, 0, 1, 0x10000, nullptr), S_OK);
  EXPECT_EQ(Answer(host, Command(kCommandTimingAndState)).flags, kStatePreview);
  host.HandleNotification(kNotifyRenderBegins);
  EXPECT_EQ(Answer(host, Command(kCommandTimingAndState)).flags, kStateFinal);

  filter->Release();
  object->Release();
}

TEST_F(HostCommands, KeyerRendersLeaveTheRenderState) {
  library_.flags = 0x3C5;
  CPlugInObject* object = CreatePlugInObject(0x3C5, kContext, false);
  ASSERT_NE(object, nullptr);
  void* out = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IHvpPlugInVideoMixer, &out), S_OK);
  auto* keyer = static_cast<IHvpPlugInVideoMixer*>(out);
  ClipInfo().SetClip(MakeClip(0, 7));
  Ref<HostFrame> background(NewYuvFrame(8, 6, false, 3));
  Ref<HostFrame> src(NewYuvFrame(8, 6, false));
  Ref<HostFrame> dst(NewYuvFrame(8, 6, false, 2));
  const RECT rect{0, 0, 8, 6};
  // A new instance starts as after a final render.
  EXPECT_EQ(Answer(object->Host(), Command(kCommandTimingAndState)).flags, kStateFinal);
  ASSERT_EQ(keyer->Render(background.Get(), src.Get(), dst.Get(), &rect, 4096, 8, 1, 0, 1, 0x10000, nullptr), S_OK);
  EXPECT_EQ(Answer(object->Host(), Command(kCommandTimingAndState)).flags, kStateFinal);
  keyer->Release();
  object->Release();
}

// ---------------------------------------------------------------------------
// Transport and seek
// ---------------------------------------------------------------------------

TEST_F(HostCommands, TransportActions) {
  ClipInfo().SetClip(MakeClip(100, 199));
  auto host = Make();
  struct Case {
    uint32_t flags;
    double position;
    int stops;
    int plays;
    std::vector<int32_t> moves;
  };
  const Case cases[] = {
      {0x20, 0.5, 1, 0, {}},
      {0x40, 0.5, 0, 1, {149}},    // play, then to the position
      {0x40, 0.0, 0, 1, {100}},
      {0x40, -1.0, 0, 1, {}},      // a negative position only plays
      {0x60, 0.5, 1, 0, {}},       // stop before play
      {0x80, 0.25, 0, 0, {124}},
      {0x80, 1.5, 0, 0, {199}},    // clamped to the clip's last frame
      {0xA0, 0.25, 1, 0, {}},      // the seek is for neither stop nor play
      {0xC0, 1.0, 0, 1, {199}},
      {0x0, 0.5, 0, 0, {}},
      {0x11F, 0.5, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    const int stopsBefore = Transport().StopCalls();
    const int playsBefore = Transport().PlayCalls();
    const size_t movesBefore = Transport().Moves().size();
    const size_t refreshesBefore = Notifier().Refreshes().size();
    HostCommand command = Command(kCommandTransport, c.flags);
    command.timing.position = c.position;
    const HostCommand got = Answer(*host, command);
    EXPECT_EQ(got.flags, c.flags);
    EXPECT_EQ(Transport().StopCalls() - stopsBefore, c.stops);
    EXPECT_EQ(Transport().PlayCalls() - playsBefore, c.plays);
    std::vector<int32_t> moves = Transport().Moves();
    moves.erase(moves.begin(), moves.begin() + static_cast<ptrdiff_t>(movesBefore));
    EXPECT_EQ(moves, c.moves);
    // Every move asks the host to redraw.
    EXPECT_EQ(Notifier().Refreshes().size() - refreshesBefore, c.moves.size());
    if (c.stops) {
      EXPECT_FALSE(Transport().Playing());
    }
    if (c.plays) {
      EXPECT_TRUE(Transport().Playing());
    }
  }
  for (int32_t mode : Transport().StopModes()) EXPECT_EQ(mode, 0);

  // Stop and play ask for a transport of their own; seeking uses the one
  // kept since Init.
  served_.editor.WithdrawService(IID_IHvpTransport);
  const std::vector<int32_t> before = Transport().Moves();
  for (uint32_t flags : {0x20u, 0x40u}) {
    HostCommand command = Command(kCommandTransport, flags);
    command.timing.position = 0.5;
    Answer(*host, command);
  }
  EXPECT_EQ(Transport().Moves(), before);
  Answer(*host, SeekCommand(0.0));
  EXPECT_EQ(Transport().Moves().back(), 100);
}

TEST_F(HostCommands, SeekMapsIntoTheClipFromItsFirstFrame) {
  struct Case {
    int32_t in, out;
    double position;
    std::vector<int32_t> moves;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {100, 199, 0.0, {100}},   {100, 199, 0.5, {149}},   {100, 199, 1.0, {199}},
      {100, 199, 1.5, {199}},   {100, 199, -0.5, {100}},  {100, 199, inf, {199}},
      {100, 199, -inf, {100}},  {100, 199, nan, {}},      {0, 9, 0.5, {4}},
      {5, 5, 0.7, {5}},         {-20, -11, 1.0, {-11}},   {INT_MIN, INT_MAX, 1.0, {INT_MAX}},
      {INT_MIN, INT_MAX, 0.0, {INT_MIN}},
  };
  auto host = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << ".." << c.out << " to " << c.position);
    ClipInfo().SetClip(MakeClip(c.in, c.out));
    const size_t movesBefore = Transport().Moves().size();
    const size_t refreshesBefore = Notifier().Refreshes().size();
    Run(*host, {SeekTo(c.position)});
    std::vector<int32_t> moves = Transport().Moves();
    moves.erase(moves.begin(), moves.begin() + static_cast<ptrdiff_t>(movesBefore));
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(Notifier().Refreshes().size() - refreshesBefore, c.moves.size());
  }
}

TEST_F(HostCommands, SeekWithoutTransportOrClipDoesNothing) {
  ClipInfo().SetClip(MakeClip(100, 199));
  served_.editor.WithdrawService(IID_IHvpTransport);
  auto host = Make();
  ASSERT_EQ(host->Commands().transport.Get(), nullptr);
  Run(*host, {SeekTo(0.5), Send(SeekCommand(0.5))});
  EXPECT_TRUE(Transport().Moves().empty());
  EXPECT_TRUE(Notifier().Refreshes().empty());

  // With a transport but no clip range there is no frame to go to.
  served_.editor.OfferObject(IID_IHvpTransport, &Transport());
  auto second = Make();
  served_.editor.WithdrawService(IID_IHvpClipInfo);
  Run(*second, {SeekTo(0.5)});
  EXPECT_TRUE(Transport().Moves().empty());
  EXPECT_TRUE(Notifier().Refreshes().empty());
}

// ---------------------------------------------------------------------------
// Preview frames
// ---------------------------------------------------------------------------

TEST_F(HostCommands, PreviewFramesInto320x240ByPixelAspect) {
  struct Case {
    int32_t aspectNumerator, aspectDenominator;
    int32_t wantedWidth, wantedHeight;
    int32_t width, height;  // of the frame handed back; 0: none
  };
  const Case cases[] = {
      {1, 1, 320, 240, 720, 480},     // square pixels: the host's frame as it is
      {2, 1, 320, 240, 320, 106},     // 1440 x 480 is wider than the box
      {1, 2, 320, 240, 180, 240},     // 360 x 480 is not
      {12, 11, 320, 240, 320, 195},   // 785 x 480
      {23, 22, 320, 240, 720, 480},   // within 0.09 of square
      {1, 0, 320, 240, 720, 480},     // no denominator: square
      {2, 1, 0, 0, 1440, 480},        // no box: the frame's own shape
      {2, 1, 320, 0, 1440, 480},
      {2, 1, -320, 240, 1440, 480},
      {2, 1, 2, 240, 0, 0},           // fitted to no height
      {2, 1, INT_MAX, INT_MAX, 0, 0},  // far too large
      {0, 1, 320, 240, 0, 0},         // no width
  };
  const BgraImage picture = TwoBands(720, 480);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "aspect " << c.aspectNumerator << "/" << c.aspectDenominator << " into "
                                    << c.wantedWidth << " x " << c.wantedHeight);
    host::ClipDesc clip = MakeClip(0, 9, 720, 480);
    clip.video.aspectNumerator = c.aspectNumerator;
    clip.video.aspectDenominator = c.aspectDenominator;
    clip.pictures = {picture};
    ClipInfo().SetClip(clip);
    auto host = Make();
    HostCommand command = Command(kCommandFrameRequest, kFrameRequestAtPosition);
    command.time = 0.5;
    command.wantedWidth = c.wantedWidth;
    command.wantedHeight = c.wantedHeight;
    const FrameRecord got = Answer(*host, command).frame;
    if (c.width == 0) {
      const FrameRecord none{};
      EXPECT_TRUE(SameBytes(&got, &none, sizeof got));
      continue;
    }
    ASSERT_NE(got.data, nullptr);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.stride, c.width * 4);
    EXPECT_EQ(got.bytesPerPixel, 4);
    EXPECT_EQ(got.format, Bgra8);
    // The bottom band comes first: the rows are flipped for the window.
    const uint8_t bottom[4] = {10, 90, 220, 255};
    const uint8_t top[4] = {200, 40, 10, 255};
    for (int32_t x : {0, c.width / 2, c.width - 1}) {
      EXPECT_TRUE(SameBytes(got.data + 4 * x, bottom, 4)) << x;
      EXPECT_TRUE(SameBytes(got.data + static_cast<ptrdiff_t>(got.stride) * (c.height - 1) + 4 * x, top, 4)) << x;
    }
    // The preview lives in the host object until its next fetch.
    const uint8_t* own = c.width == 720 ? host->Commands().previewCopy2.bytes.data()
                                        : host->Commands().previewCopy.bytes.data();
    EXPECT_EQ(got.data, own);
  }
}

TEST_F(HostCommands, PreviewFrameIsACopyAndTheHostFrameIsLeftAlone) {
  for (int32_t bits : {kBgraBits, kYuv422Bits}) {
    for (int32_t aspect : {1, 2}) {
      if (bits == kYuv422Bits && aspect == 2) continue;  // packed frames cannot be scaled as B, G, R, A
      SCOPED_TRACE(testing::Message() << bits << " bits, aspect " << aspect);
      host::FormatDesc desc;
      desc.width = 12;
      desc.height = 7;
      desc.bits = bits;
      // Padded rows: only the pixels of each row are the host's to give.
      Ref<HostFrame> frame(HostFrame::Create(desc, 1, 64));
      ASSERT_NE(frame.Get(), nullptr);
      for (size_t i = 0; i < frame->Pixels().size(); ++i) frame->Pixels()[i] = static_cast<uint8_t>(i * 7 + 3);
      const std::vector<uint8_t> hostBytes = frame->Pixels();
      KeptFrameClip clip(frame.Get(), aspect, 1);
      served_.editor.OfferObject(IID_IHvpClipInfo, &clip);
      auto host = Make();

      HostCommand command = Command(kCommandFrameRequest, kFrameRequestAtPosition);
      command.time = 0.3;
      command.wantedWidth = 320;
      command.wantedHeight = 240;
      const FrameRecord got = Answer(*host, command).frame;
      EXPECT_EQ(frame->Pixels(), hostBytes) << "the host's frame is not written";
      ASSERT_NE(got.data, nullptr);
      const uint8_t* hostStart = frame->Pixels().data();
      EXPECT_TRUE(got.data < hostStart || got.data >= hostStart + hostBytes.size());
      if (aspect == 1) {
        EXPECT_EQ(got.width, 12);
        EXPECT_EQ(got.height, 7);
        EXPECT_EQ(got.stride, frame->RowBytes());
        EXPECT_EQ(got.bytesPerPixel, bits / 8);
        const size_t pixels = static_cast<size_t>(12 * bits / 8);
        for (int32_t y = 0; y < 7; ++y) {
          EXPECT_TRUE(SameBytes(got.data + static_cast<ptrdiff_t>(got.stride) * y, frame->Row(6 - y), pixels)) << y;
        }
      } else {
        EXPECT_EQ(got.width, 320);
        EXPECT_EQ(got.height, 93);  // 24 x 7 fitted by its width
      }
      EXPECT_EQ(clip.RefCount(), 0) << "the host's frame service was given back";
      EXPECT_EQ(frame->RefCount(), 1) << "the host's frame was given back";
      served_.editor.OfferObject(IID_IHvpClipInfo, &ClipInfo());
    }
  }
}

TEST_F(HostCommands, PreviewFrameFailuresGiveNoFrame) {
  host::ClipDesc clip = MakeClip(0, 9, 16, 8);
  clip.video.aspectNumerator = 2;
  clip.pictures = {RowPicture(16, 8)};
  ClipInfo().SetClip(clip);
  auto host = Make();
  HostCommand command = Command(kCommandFrameRequest, kFrameRequestAtPosition);
  command.wantedWidth = 320;
  command.wantedHeight = 240;
  ASSERT_NE(Answer(*host, command).frame.data, nullptr);

  // No frame processor to scale with: no frame, not the last one again.
  library_.offerFrameProcessor = false;
  EXPECT_EQ(Answer(*host, command).frame.data, nullptr);
  library_.offerFrameProcessor = true;
  // Packed frames do not scale as B, G, R, A.
  clip.video.bits = kYuv422Bits;
  ClipInfo().SetClip(clip);
  EXPECT_EQ(Answer(*host, command).frame.data, nullptr);

  // A kind the host has no frames of.
  clip.video.bits = kBgraBits;
  clip.video.aspectNumerator = 1;
  ClipInfo().SetClip(clip);
  EXPECT_EQ(FetchPreviewFrame(*host, 3, 0.5, 320, 240).data, nullptr);
  EXPECT_EQ(FetchPreviewFrame(*host, kClipKindVideo, 0.5, 320, 240).width, 16);
  // Positions far outside the clip are the host's to answer; nothing overflows.
  for (double position : {-1e300, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_NE(FetchPreviewFrame(*host, kClipKindVideo, position, 320, 240).data, nullptr) << position;
  }
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

TEST(PreviewFit, FitsTheFrameIntoTheBox) {
  struct Case {
    int64_t width, height;
    int32_t wantedWidth, wantedHeight;
    bool ok;
    int32_t fittedWidth, fittedHeight;
  };
  const Case cases[] = {
      {1440, 480, 320, 240, true, 320, 106},  // 3 is not below 4/3 + 0.1
      {720, 480, 320, 240, true, 320, 213},
      {640, 480, 320, 240, true, 320, 240},
      {680, 480, 320, 240, true, 340, 240},   // within 0.1 of the box's shape: its height
      {360, 480, 320, 240, true, 180, 240},
      {720, 480, 0, 240, true, 720, 480},     // no box
      {720, 480, 320, -1, true, 720, 480},
      {1440, 480, 2, 240, false, 0, 0},       // no height left
      {1, 100000, 320, 240, false, 0, 0},     // no width left
      {1440, 480, INT_MAX, INT_MAX, false, 0, 0},
      {3, 1, INT_MAX, 1, true, 3, 1},
      {1, 1000, 1, INT_MAX, false, 0, 0},     // far too tall
      {0, 480, 320, 240, false, 0, 0},
      {720, 0, 320, 240, false, 0, 0},
      {-720, 480, 320, 240, false, 0, 0},
      {23170, 23170, 0, 0, true, 23170, 23170},  // 4 x 23170^2 bytes still fit
      {23171, 23171, 0, 0, false, 0, 0},
      {int64_t{1} << 40, 1, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " into " << c.wantedWidth << " x "
                                    << c.wantedHeight);
    int32_t w = -5;
    int32_t h = -5;
    EXPECT_EQ(FitPreviewSize(c.width, c.height, c.wantedWidth, c.wantedHeight, &w, &h), c.ok);
    if (c.ok) {
      EXPECT_EQ(w, c.fittedWidth);
      EXPECT_EQ(h, c.fittedHeight);
    }
  }
  int32_t w = 0;
  EXPECT_FALSE(FitPreviewSize(10, 10, 5, 5, &w, nullptr));
}

TEST(FlipImageVertically, SwapsRowsInPlace) {
  for (int32_t height : {0, 1, 2, 5, 6}) {
    SCOPED_TRACE(height);
    const int32_t stride = 7;  // 3 bytes of pixels and 4 of padding, swapped with their row
    std::vector<uint8_t> bytes(static_cast<size_t>(stride * std::max(height, 1)));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> before = bytes;
    FrameRecord r{bytes.data(), 3, height, stride, 1, 0, 0, Gray8, 0};
    FlipImageVertically(&r);
    for (int32_t y = 0; y < height; ++y) {
      EXPECT_TRUE(SameBytes(&bytes[static_cast<size_t>(y * stride)],
                            &before[static_cast<size_t>((height - 1 - y) * stride)], stride))
          << y;
    }
    FlipImageVertically(&r);
    EXPECT_EQ(bytes, before) << "twice is the picture again";
  }
  // Rows walked upwards from the last one in memory.
  std::vector<uint8_t> bytes = {1, 1, 2, 2, 3, 3};
  FrameRecord up{bytes.data() + 4, 2, 3, -2, 1, 0, 0, Gray8, 1};
  FlipImageVertically(&up);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 3, 2, 2, 1, 1}));
  FrameRecord none{nullptr, 2, 3, 2, 1, 0, 0, Gray8, 0};
  FlipImageVertically(&none);
  FlipImageVertically(nullptr);
}

}  // namespace
