// The keyers through their real modules in the stand-in host: the result
// over a background is the effect's output with its alpha scaled by the
// host's opacity and laid over the background, worked out here pixel for
// pixel from the compositing arithmetic, at two opacities.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "host/SettingsBlob.h"

namespace {

using namespace e2e;
using host::HostFrame;
using platform::Ref;

constexpr uint32_t kFinal = 0x20000;
constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 28;

uint32_t Approx255(uint32_t p) { return (p + 1 + (p >> 8)) >> 8; }

struct KeyerCase {
  int id;
  std::vector<std::pair<int, ParamValue>> values;  // the rest at their defaults
};

TEST(Keyers, ResultOverTheBackgroundAtTwoOpacities) {
  plugintest::RegistrySandbox registry;
  Library library;
  ASSERT_TRUE(library.Ok()) << library.Error();
  const KeyerCase cases[] = {
      // Transparent margins with a soft edge.
      {102, {{0, plugintest::Slider(1.0f)}, {1, plugintest::Slider(0.9f)}, {2, plugintest::Slider(0.4f)},
             {3, plugintest::Popup(3)}}},
      // A soft spot on a transparent background, tinted and brightened inside.
      {120, {{1, plugintest::Point(0.45f, 0.55f)}, {5, plugintest::Slider(0.5f)}, {6, plugintest::Checkbox(1)},
             {9, plugintest::Color(0x2080FF)}, {10, plugintest::Slider(0.7f)}, {12, plugintest::Slider(0.6f)}}},
  };
  for (const KeyerCase& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(IsKeyer(c.id));
    ASSERT_TRUE(library.Built(c.id));
    const host::EffectRow* row = nullptr;
    for (const host::EffectRow& r : host::EffectRows()) {
      if (r.id == c.id) row = &r;
    }
    ASSERT_NE(row, nullptr);

    std::vector<ParamValue> values;
    for (const ParamInfo& info : library.Params(c.id)) values.push_back(info.defaultValue);
    std::vector<host::ParamEdit> edits;
    for (const auto& [index, value] : c.values) {
      values[static_cast<size_t>(index)] = value;
      host::ParamEdit edit;
      edit.index = index;
      edit.text = host::FormatParamValue(value);
      edits.push_back(edit);
    }
    host::PluginSession session;
    std::string error;
    ASSERT_TRUE(session.Load(ModulePathOf(*row), &error)) << error;
    std::vector<uint8_t> settings;
    ASSERT_TRUE(session.SettingsWithParams(edits, nullptr, &settings, &error)) << error;
    host::PluginInstance* instance = session.CreateInstance(&settings, &error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_NE(instance->Mixer(), nullptr);

    // The effect's own output on the converted source, once.
    Ref<HostFrame> src(plugintest::NewYuvFrame(kWidth, kHeight, true, 31));
    Ref<HostFrame> back(plugintest::NewYuvFrame(kWidth, kHeight, true, 32));
    std::vector<uint8_t> source = plugintest::ToBgra(src.Get());
    std::vector<uint8_t> effect(source.size(), 0);
    {
      IVideoEffect* e = library.Get()->CreateEffect(c.id);
      ASSERT_NE(e, nullptr);
      ValueHost host(values);
      FrameRecord s{source.data(), kWidth, kHeight, kWidth * 4, 4, 0, 0, Bgra8, 1};
      FrameRecord d{effect.data(), kWidth, kHeight, kWidth * 4, 4, 0, 0, Bgra8, 1};
      const RenderTiming timing = TimingOf(8, 2, 30.0, 1, 0);
      EXPECT_TRUE(e->Process(&host, &s, nullptr, &d, &timing));
      e->Release();
    }
    const std::vector<uint8_t> background = plugintest::ToBgra(back.Get());
    int transparent = 0;
    for (size_t i = 3; i < effect.size(); i += 4) transparent += effect[i] < 255;
    EXPECT_GT(transparent, kWidth * kHeight / 10) << "the settings key part of the picture away";

    std::vector<std::vector<uint8_t>> results;
    for (int32_t opacity : {4096, 2048}) {
      SCOPED_TRACE(opacity);
      Ref<HostFrame> dst(plugintest::NewYuvFrame(kWidth, kHeight, true, 33));
      ASSERT_TRUE(instance->BeginRender(0, 7, &error)) << error;
      const RECT rect{0, 0, kWidth, kHeight};
      ASSERT_EQ(instance->Mixer()->Render(back.Get(), src.Get(), dst.Get(), &rect, opacity, 8, 2, 0, 1, kFinal,
                                          instance->CurrentRenderContext()),
                S_OK);
      ASSERT_TRUE(instance->EndRender(&error)) << error;

      // a' = a x factor / 255 with factor = (opacity x 255 + 8) >> 12; then
      // D = m(E a') + m(m(B a_B) (255 - a')), alpha a' + m(a_B (255 - a')).
      const uint32_t factor = std::clamp((opacity * 255 + 8) >> 12, 0, 255);
      std::vector<uint8_t> composite(effect.size());
      for (size_t i = 0; i < effect.size(); i += 4) {
        const uint32_t aA = effect[i + 3] * factor / 255, aB = background[i + 3];
        for (int k = 0; k < 3; ++k) {
          composite[i + k] = static_cast<uint8_t>(Approx255(effect[i + k] * aA) +
                                                  Approx255(Approx255(background[i + k] * aB) * (255 - aA)));
        }
        composite[i + 3] = static_cast<uint8_t>(aA + Approx255(aB * (255 - aA)));
      }
      Ref<HostFrame> expected(plugintest::CopyFrame(dst.Get()));
      plugintest::ConvertInto(composite, kWidth, kHeight, expected.Get());
      EXPECT_EQ(dst->Pixels(), expected->Pixels());
      EXPECT_EQ(dst->AlphaPlane(), expected->AlphaPlane());
      results.push_back(dst->Pixels());
    }
    EXPECT_NE(results[0], results[1]) << "the opacity shows";
  }
}

}  // namespace
