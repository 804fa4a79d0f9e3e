// Every built-in preset of the colour effects renders in every format:
// true, every pixel written, the source's alpha kept.
#include <gtest/gtest.h>

#include "ColourTestSupport.h"
#include "library/effects/ColorTwist.h"
#include "library/effects/Huecorrect.h"
#include "library/effects/Levelwise.h"
#include "library/effects/Twinlift.h"

namespace {

using namespace colourtest;

struct ColourEffect {
  const char* name;
  IVideoEffect* (*create)();
};

class ColourPresets : public ::testing::TestWithParam<ColourEffect> {};

INSTANTIATE_TEST_SUITE_P(Colour, ColourPresets,
                         ::testing::Values(ColourEffect{"ColorFixerPlus", CreateColorFixerPlusEffect},
                                           ColourEffect{"VideoTuneup", CreateVideoTuneupEffect},
                                           ColourEffect{"DualBooster", CreateDualBoosterEffect},
                                           ColourEffect{"AutoContrast", CreateAutoContrastEffect}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ColourPresets, EveryPresetRendersInEveryFormat) {
  EffectPtr effect(GetParam().create());
  int presets = 0;
  for (int p = 0; effect->GetPresetName(p); ++p, ++presets) {
    for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
      TestVideoHost host;
      LoadPreset(effect.get(), p, host);
      TestFrame src(21, 13, format);
      src.Noise(static_cast<uint32_t>(7 * p + format));
      TestFrame a = MarkedLike(src, 0x11), b = MarkedLike(src, 0xEE);
      ASSERT_TRUE(Render(effect.get(), host, src, a)) << effect->GetPresetName(p) << " format " << format;
      ASSERT_TRUE(Render(effect.get(), host, src, b)) << effect->GetPresetName(p) << " format " << format;
      EXPECT_TRUE(a.SamePixels(b)) << effect->GetPresetName(p) << " format " << format;
      const int alpha = RolesOf(format).a;
      for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
          ASSERT_EQ(a.Get(x, y, alpha), src.Get(x, y, alpha)) << effect->GetPresetName(p) << " format " << format;
    }
  }
  EXPECT_GT(presets, 0);
}

}  // namespace
