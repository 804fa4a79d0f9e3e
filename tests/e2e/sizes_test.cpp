// Frame sizes at the edges of what the stand-in host takes: every size it
// accepts renders, and a field split it cannot make is refused up front.
#include <gtest/gtest.h>

#include <string>

#include "E2eSupport.h"
#include "platform/Registry.h"

namespace {

using namespace e2e;

class Sizes : public ::testing::Test {
 protected:
  void SetUp() override {
    const host::EffectRow* row = host::FindEffectByName("Tint");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(session_.Load(ModulePathOf(*row), &error_)) << error_;
    instance_ = session_.CreateInstance(nullptr, &error_);
    ASSERT_NE(instance_, nullptr) << error_;
  }
  bool Render(const host::BgraImage& picture, int32_t fields, uint32_t mode, host::BgraImage* out) {
    host::RenderJob job;
    job.source = &picture;
    job.fieldCount = fields;
    job.modeWord = mode;
    return instance_->Render(job, out, &error_);
  }

  plugintest::RegistrySandbox registry_;
  host::PluginSession session_;
  host::PluginInstance* instance_ = nullptr;
  std::string error_;
};

TEST_F(Sizes, TheTallestPictureRendersAtFullSizeAndInPreviews) {
  const host::BgraImage tall = host::BgraImage::Filled(2, 16384, 10, 200, 30, 255);
  host::BgraImage out;
  ASSERT_TRUE(Render(tall, 1, host::kRenderModeFinal, &out)) << error_;
  EXPECT_EQ(out.height, 16384);
  ASSERT_TRUE(Render(tall, 2, host::kRenderModeFinal, &out)) << error_;
  for (const char* preview : {"1", "2"}) {
    ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution",
                                 preview),
              platform::kRegistryOk);
    ASSERT_TRUE(Render(tall, 1, host::kRenderModePreview, &out)) << preview << ": " << error_;
  }
}

TEST_F(Sizes, AFieldSplitOfOneRowIsRefusedBeforeAnyWork) {
  host::BgraImage out;
  const host::BgraImage one = host::BgraImage::Filled(4, 1, 1, 2, 3, 255);
  EXPECT_FALSE(Render(one, 2, host::kRenderModeFinal, &out));
  EXPECT_NE(error_.find("1 row high, which cannot be split into 2 fields"), std::string::npos) << error_;
  EXPECT_TRUE(session_.Copier().Calls().empty());

  // Two rows split at full size, but not in a half-size preview.
  const host::BgraImage two = host::BgraImage::Filled(4, 2, 1, 2, 3, 255);
  EXPECT_TRUE(Render(two, 2, host::kRenderModeFinal, &out)) << error_;
  ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution", "1"),
            platform::kRegistryOk);
  EXPECT_FALSE(Render(two, 2, host::kRenderModePreview, &out));
  EXPECT_NE(error_.find("cannot be split into 2 fields"), std::string::npos) << error_;
}

}  // namespace
