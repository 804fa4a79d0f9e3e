// The custom-UI module's commands to a plug-in module in a session of the
// stand-in host, as the render tool runs them: the clip's timing and the
// render state follow the session's renders, and seeks move its transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2eSupport.h"
#include "plugin/HostCommands.h"

namespace {

using namespace e2e;

HWND const kParent = reinterpret_cast<HWND>(0x4321);

class SessionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(face_.Loaded());
    const host::EffectRow* row = host::FindEffectByName("Tint");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(session_.Load(ModulePathOf(*row), &error_)) << error_;
    instance_ = session_.CreateInstance(nullptr, &error_);
    ASSERT_NE(instance_, nullptr) << error_;
  }

  bool Render(int32_t frameIndex, uint32_t mode) {
    host::RenderJob job;
    job.source = &picture_;
    job.clipLength = 8;
    job.frameIndex = frameIndex;
    job.modeWord = mode;
    job.rateNumerator = 25;
    host::BgraImage out;
    return instance_->Render(job, &out, &error_);
  }

  // The answers of the actions, run while the settings window opens.
  std::vector<LumafaceActionResult> Run(const std::vector<LumafaceAction>& actions) {
    LumafaceScript script = DefaultLumafaceScript();
    for (const LumafaceAction& a : actions) script.actions[script.actionCount++] = a;
    face_.Reset();
    face_.SetScript(script);
    EXPECT_EQ(instance_->Renderer()->ShowSettings(kParent), S_OK);
    std::vector<LumafaceCall> shown = face_.CallsOf(LumafaceCallShowSettings);
    EXPECT_EQ(shown.size(), 1u);
    if (shown.empty()) return {};
    return std::vector<LumafaceActionResult>(shown[0].results, shown[0].results + shown[0].resultCount);
  }

  static LumafaceAction Send(int32_t code, uint32_t flags = 0, double position = 0) {
    LumafaceAction a{};
    a.kind = LumafaceCommand;
    a.command.code = code;
    a.command.flags = flags;
    a.command.timing.position = position;
    return a;
  }

  plugintest::RegistrySandbox registry_;
  plugintest::Lumaface face_;
  host::PluginSession session_;
  host::PluginInstance* instance_ = nullptr;
  host::BgraImage picture_ = host::BgraImage::Filled(16, 8, 40, 120, 200, 255);
  std::string error_;
};

TEST_F(SessionCommands, TimingAndRenderStateFollowTheRenders) {
  struct Step {
    int32_t frame;
    uint32_t mode;
    uint32_t state;
  };
  const Step steps[] = {{2, host::kRenderModeFinal, kStateFinal},
                        {5, host::kRenderModePreview, kStatePreview},
                        {7, host::kRenderModeForced, kStatePreview},
                        {0, host::kRenderModeFinal, kStateFinal}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "frame " << s.frame << " mode 0x" << std::hex << s.mode);
    ASSERT_TRUE(Render(s.frame, s.mode)) << error_;
    const std::vector<LumafaceActionResult> r =
        Run({Send(kCommandTimingAndState), Send(kCommandFrameRequest, kFrameRequestTiming)});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].command.flags, s.state);
    for (const LumafaceActionResult& answer : r) {
      const RenderTiming& t = answer.command.timing;
      EXPECT_EQ(t.flags, 0x1Fu);
      EXPECT_EQ(t.frameNumber, s.frame);
      EXPECT_DOUBLE_EQ(t.position, s.frame / 7.0);
      EXPECT_DOUBLE_EQ(t.duration, 8 / 25.0);
      EXPECT_DOUBLE_EQ(t.frameRate, 25.0);
    }
  }
}

TEST_F(SessionCommands, SeeksAndTransportActionsReachTheSessionsTransport) {
  ASSERT_TRUE(Render(3, host::kRenderModeFinal)) << error_;
  LumafaceAction seek{};
  seek.kind = LumafaceSeek;
  seek.timing = plugintest::AtPosition(0.5);
  Run({seek, Send(kCommandTransport, kTransportPlay, 1.0), Send(kCommandFrameRequest, kFrameRequestTiming)});
  host::HostTransport& transport = session_.Host().Transport();
  // 8 frames from 0: the middle is frame 3, the end frame 7.
  EXPECT_EQ(transport.Moves(), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(transport.CurrentFrame(), 7);
  EXPECT_TRUE(transport.Playing());
  Run({Send(kCommandTransport, kTransportStop)});
  EXPECT_FALSE(transport.Playing());
  EXPECT_EQ(transport.StopModes(), std::vector<int32_t>{0});
}

}  // namespace
