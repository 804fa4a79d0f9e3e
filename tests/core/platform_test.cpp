#include <gtest/gtest.h>

#include "library/image/ImageLibrary.h"
#include "library/image/KernelFamily.h"
#include "platform/Tick.h"
#include "platform/UiBackend.h"

namespace {

TEST(ImageLibrary, KernelLevelFollowsTheBestFeature) {
  auto features = [](bool sse2, bool sse3, bool ssse3, bool sse41, bool avx2) {
    platform::CpuFeatures f;
    f.queried = true;
    f.sse2 = sse2;
    f.sse3 = sse3;
    f.ssse3 = ssse3;
    f.sse41 = sse41;
    f.avx2 = avx2;
    return f;
  };
  EXPECT_EQ(BestKernelLevel(features(true, true, true, true, true)), KernelLevel::Avx2);
  EXPECT_EQ(BestKernelLevel(features(true, true, true, true, false)), KernelLevel::Sse41);
  EXPECT_EQ(BestKernelLevel(features(true, true, true, false, false)), KernelLevel::Reference);
  EXPECT_EQ(BestKernelLevel(features(true, true, false, false, false)), KernelLevel::Reference);
  EXPECT_EQ(BestKernelLevel(features(true, false, false, false, true)), KernelLevel::Reference);  // never AVX2 without SSE4.1
  EXPECT_EQ(BestKernelLevel(features(false, false, false, false, false)), KernelLevel::Reference);
  EXPECT_EQ(BestKernelLevel(platform::CpuFeatures{}), KernelLevel::Reference);  // the query failed
  // The library was started when the program loaded, every family at the
  // highest level this processor runs that it has code for.
  const KernelLevel best = BestKernelLevel(platform::QueryCpuFeatures());
  ASSERT_NE(KernelFamilyList(), nullptr);
  for (KernelFamilyBase* f = KernelFamilyList(); f; f = f->next) {
    KernelLevel expected = KernelLevel::Reference;
    for (KernelLevel level : kKernelLevels)
      if (level <= best && f->Has(level)) expected = level;
    EXPECT_EQ(f->Bound(), expected) << f->Name();
  }
}

uint32_t FixedClock() { return 0xFFFFFFF0u; }

TEST(Platform, TickSourceCanBeInjected) {
  platform::SetTickSource(&FixedClock);
  EXPECT_EQ(platform::GetTickCount(), 0xFFFFFFF0u);
  platform::SetTickSource(nullptr);
  uint32_t a = platform::GetTickCount();
  uint32_t b = platform::GetTickCount();
  EXPECT_LE(static_cast<uint32_t>(b - a), 1000u);
}

class ScriptedUi final : public platform::UiBackend {
 public:
  int MessageBox(HWND, const std::string& text, const std::string& caption, uint32_t) override {
    shown = caption + ": " + text;
    return platform::IDYES;
  }
  void MessageBeep(uint32_t) override {}
  HWND ForegroundWindow() override { return nullptr; }
  bool FileDialog(const platform::FileDialogRequest&, std::string*) override { return false; }
  void ShowHelp(const platform::HelpRequest&) override {}
  std::string shown;
};

TEST(Platform, UiBackendIsHeadlessUnlessReplaced) {
  EXPECT_EQ(platform::CloseAnswer(platform::MB_OK | platform::MB_ICONERROR), platform::IDOK);
  EXPECT_EQ(platform::CloseAnswer(platform::MB_OKCANCEL), platform::IDCANCEL);
  EXPECT_EQ(platform::CloseAnswer(platform::MB_YESNOCANCEL), platform::IDCANCEL);
  EXPECT_EQ(platform::CloseAnswer(platform::MB_YESNO), platform::IDNO);
  EXPECT_EQ(platform::Ui().MessageBox(nullptr, "text", "caption", platform::MB_YESNO), platform::IDNO);

  ScriptedUi scripted;
  platform::SetUiBackend(&scripted);
  EXPECT_EQ(platform::Ui().MessageBox(nullptr, "text", "caption", platform::MB_YESNO), platform::IDYES);
  EXPECT_EQ(scripted.shown, "caption: text");
  platform::SetUiBackend(nullptr);
  EXPECT_NE(&platform::Ui(), &scripted);
}

}  // namespace
