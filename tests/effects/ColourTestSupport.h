// Helpers of the colour effects' tests: colours by role (PixelFacts.h) in
// any channel order, presets and settings loaded into the test host.
#pragma once

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "EffectTestSupport.h"
#include "library/image/PixelFacts.h"

namespace colourtest {

// Every pixel red, green, blue and alpha (values 0..255 for 8-bit frames,
// 0..1 for float frames).
inline void Paint(TestFrame& frame, double r, double g, double b, double a) {
  const ChannelRoles k = RolesOf(frame.format);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      frame.Set(x, y, k.r, r);
      frame.Set(x, y, k.g, g);
      frame.Set(x, y, k.b, b);
      frame.Set(x, y, k.a, a);
    }
}

// Index of the preset with that name, -1 when there is none.
inline int PresetIndex(IVideoEffect* effect, const char* name) {
  for (int i = 0; effect->GetPresetName(i); ++i)
    if (std::strcmp(effect->GetPresetName(i), name) == 0) return i;
  return -1;
}

// The host answers the preset's stored values (group entries included).
inline void LoadPreset(IVideoEffect* effect, int preset, TestVideoHost& host) {
  for (int j = 0;; ++j) {
    ParamInfo info;
    std::memset(&info, 0, sizeof(info));
    if (!effect->GetParamInfo(j, &info)) break;
    PresetValue v{};
    if (effect->GetPresetValue(preset, j, &v)) host.SetRaw(j, {v.value, v.value2, info.defaultValue.type});
  }
}

// Sliders by index, on top of the defaults.
inline void LoadSliders(IVideoEffect* effect, TestVideoHost& host, const std::vector<std::pair<int, float>>& sliders) {
  LoadDefaults(effect, host);
  for (const auto& [index, v] : sliders) host.SetSlider(index, v);
}

}  // namespace colourtest
