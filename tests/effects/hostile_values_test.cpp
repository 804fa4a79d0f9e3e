// Parameter values no control would give but a damaged preset file or an
// outside host can: NaN and infinite sliders and points, values far outside
// the shown range, pop-up items past the list. Every effect must answer
// without crashing or undefined behaviour (the sanitizer builds run this),
// whatever it answers.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "library/core/EffectTable.h"

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const float kHostileFloats[] = {kNan, kInf, -kInf, 1e30f, -1e30f, 2.0f, -1.0f, 1e-40f};
const uint32_t kHostileWords[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 255u, 11u, 2u};

std::vector<ParamValue> HostileValues(const ParamInfo& info) {
  std::vector<ParamValue> values;
  const int32_t type = info.defaultValue.type;
  switch (type) {
    case ParamTypeSlider:
      for (float v : kHostileFloats) values.push_back({std::bit_cast<uint32_t>(v), 0, type});
      break;
    case ParamTypePoint:
      for (float v : kHostileFloats) {
        const uint32_t other = info.defaultValue.value2;
        values.push_back({std::bit_cast<uint32_t>(v), other, type});
        values.push_back({info.defaultValue.value, std::bit_cast<uint32_t>(v), type});
        values.push_back({std::bit_cast<uint32_t>(v), std::bit_cast<uint32_t>(-v), type});
      }
      break;
    case ParamTypePopup:
      values.push_back({static_cast<uint32_t>(info.itemCount), 0, type});
      [[fallthrough]];
    default:
      for (uint32_t w : kHostileWords) values.push_back({w, w, type});
      break;
  }
  return values;
}

struct Shape {
  int width, height, format;
  bool field;
};
// Small frames of both depths (the smallest some effects take is 16 x 16),
// odd sizes, and a field render.
const Shape kShapes[] = {{23, 19, Bgra8, false}, {17, 17, Bgra32f, false}, {20, 34, Argb8, true}};

std::string Describe(const EffectTableRow& row, int param, const ParamValue& v, const Shape& s) {
  return std::string(row.displayName) + " parameter " + std::to_string(param) + " value " + std::to_string(v.value) +
         "/" + std::to_string(v.value2) + " on " + std::to_string(s.width) + "x" + std::to_string(s.height) +
         " format " + std::to_string(s.format) + (s.field ? " field" : "");
}

TEST(HostileValues, EveryEffectSurvivesEveryParameterOutOfRange) {
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row) {
    if (!row->create) continue;
    EffectPtr probe(row->create());
    ASSERT_NE(probe, nullptr) << row->displayName;
    std::vector<ParamInfo> infos;
    for (int i = 0;; ++i) {
      ParamInfo info;
      std::memset(&info, 0, sizeof(info));
      if (!probe->GetParamInfo(i, &info)) break;
      infos.push_back(info);
    }
    for (const Shape& shape : kShapes) {
      TestFrame src(shape.width, shape.height, shape.format);
      src.Noise(static_cast<uint32_t>(row->id) * 7u + static_cast<uint32_t>(shape.width));
      TestFrame second(shape.width, shape.height, shape.format);
      second.Noise(99);
      const RenderTiming timing = shape.field ? FieldTiming(1) : ProgressiveTiming();
      for (size_t p = 0; p < infos.size(); ++p) {
        if (infos[p].defaultValue.type == ParamTypeGroup) continue;
        for (const ParamValue& v : HostileValues(infos[p])) {
          SCOPED_TRACE(Describe(*row, static_cast<int>(p), v, shape));
          EffectPtr effect(row->create());
          TestVideoHost host;
          LoadDefaults(effect.get(), host);
          host.SetRaw(static_cast<int>(p), v);
          TestFrame dst = MarkedLike(src);
          FrameRecord s = src.Record(), b = second.Record(), d = dst.Record();
          // Twice: effects that keep state between frames read it back.
          effect->Process(&host, &s, &b, &d, &timing);
          effect->Process(&host, &s, &b, &d, &timing);
          EXPECT_TRUE(dst.PaddingIs(0xA5)) << "wrote past the rows' pixels";
          if (HasFatalFailure() || HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
