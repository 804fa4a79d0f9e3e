#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "plugin/KeyframedParam.h"

namespace {

using namespace plugintest;

// A parameter as the host object makes it: two keys holding the default.
CKeyframedParamVantor MadeWith(ParamValue value) {
  CKeyframedParamVantor p;
  p.FirstKey().value = value;
  p.LastKey().value = value;
  return p;
}

std::vector<double> Times(const CKeyframedParam& p) {
  std::vector<double> times;
  for (int i = 0; i < p.ListSize(); ++i) times.push_back(TimeOf(*p.KeyAt(i)));
  return times;
}

TEST(KeyframedParam, NewParameterHoldsItsDefaultEverywhere) {
  CKeyframedParamVantor p = MadeWith(Slider(0.3f));
  EXPECT_EQ(p.ListSize(), 2);
  EXPECT_EQ(p.KeyCount(), 1);
  EXPECT_FALSE(p.LastKeySet());
  EXPECT_EQ(TimeOf(p.FirstKey()), 0.0);
  EXPECT_EQ(TimeOf(p.LastKey()), 1.0);
  EXPECT_EQ(p.FirstKey().segmentMode, 1);
  EXPECT_EQ(p.FirstKey().nextSegmentMode, 1);
  for (double x : {0.0, 0.3, 0.999, 1.0}) {
    RenderTiming t = AtPosition(x);
    EXPECT_TRUE(SameValue(p.ValueAt(&t), Slider(0.3f))) << x;
  }
  // No position: the zero value.
  EXPECT_TRUE(SameValue(p.ValueAt(nullptr), ParamValue{0, 0, 0}));
  RenderTiming outside = AtPosition(1.5);
  EXPECT_TRUE(SameValue(p.ValueAt(&outside), ParamValue{0, 0, 0}));
}

TEST(KeyframedParam, KeyAtChecksItsIndex) {
  CKeyframedParamVantor p;
  EXPECT_EQ(p.KeyAt(-1), nullptr);
  EXPECT_EQ(p.KeyAt(2), nullptr);
  EXPECT_EQ(p.KeyAt(1 << 30), nullptr);
  ASSERT_NE(p.KeyAt(0), nullptr);
  ASSERT_NE(p.KeyAt(1), nullptr);
  EXPECT_EQ(p.KeyAt(1), &p.LastKey());
  const CKeyframedParam& constant = p;
  EXPECT_EQ(constant.KeyAt(2), nullptr);
}

TEST(KeyframedParam, TimingPosition) {
  struct Case {
    uint32_t flags;
    double position, time, duration;
    double expected;
  };
  const Case cases[] = {
      {0x1, 0.3, 0, 0, 0.3},     {0x6, 0, 2, 4, 0.5},  {0x7, 0.1, 2, 4, 0.1}, {0x2, 0.3, 2, 4, -1},
      {0x4, 0.3, 2, 4, -1},      {0x6, 0.3, 2, 0, -1}, {0x0, 0.3, 2, 4, -1},  {0x3F, 0.25, 9, 10, 0.25},
  };
  for (const Case& c : cases) {
    RenderTiming t{};
    t.flags = c.flags;
    t.position = c.position;
    t.time = c.time;
    t.duration = c.duration;
    EXPECT_EQ(GetTimingPosition(&t), c.expected) << "flags " << c.flags;
  }
  EXPECT_EQ(GetTimingPosition(nullptr), -1);

  // Time over duration reads the value at 0.5; time alone has no position.
  CKeyframedParamVantor p = MadeWith(Slider(0.0f));
  p.SetKey(Key(1.0, Slider(1.0f)));
  RenderTiming half{};
  half.flags = 0x6;
  half.time = 2;
  half.duration = 4;
  EXPECT_FLOAT_EQ(FloatOf(p.ValueAt(&half).value), 0.5f);
  half.flags = 0x2;
  EXPECT_TRUE(SameValue(p.ValueAt(&half), ParamValue{0, 0, 0}));
}

TEST(KeyframedParam, BracketSnapsToKeysWithinTolerance) {
  CKeyframedParamVantor p = MadeWith(Slider(0.0f));
  ASSERT_EQ(p.SetKey(Key(0.5, Slider(0.5f))), 1);
  struct Case {
    double x;
    bool found;
    int lower, upper;
  };
  const Case cases[] = {
      {0.0, true, 0, 0},       {0.000009, true, 0, 0}, {0.00002, true, 0, 1},  {0.25, true, 0, 1},
      {0.499991, true, 1, 1},  {0.5, true, 1, 1},      {0.500009, true, 1, 1}, {0.50002, true, 1, 2},
      {0.999995, true, 2, 2},  {1.0, true, 2, 2},      {1.000001, false, 0, 2}, {-0.000001, false, 0, 2},
  };
  for (const Case& c : cases) {
    int lower = -7, upper = -7;
    EXPECT_EQ(p.FindBracket(c.x, &lower, &upper), c.found) << c.x;
    EXPECT_EQ(lower, c.lower) << c.x;
    EXPECT_EQ(upper, c.upper) << c.x;
  }
}

struct InterpolationCase {
  const char* name;
  ParamValue first;   // key at 0.0
  ParamValue second;  // key at 0.5
  int32_t mode;       // of the segment ending at 0.5
  double x;
  ParamValue expected;
};

TEST(KeyframedParam, InterpolationPerValueType) {
  const uint32_t half = std::bit_cast<uint32_t>(0.5f);
  const InterpolationCase cases[] = {
      {"slider linear", Slider(0.25f), Slider(0.75f), 1, 0.25, Slider(0.5f)},
      {"slider linear keeps value2", {std::bit_cast<uint32_t>(0.0f), 77, ParamTypeSlider}, Slider(1.0f), 1, 0.125,
       {std::bit_cast<uint32_t>(0.25f), 77, ParamTypeSlider}},
      {"slider step", Slider(0.2f), Slider(0.6f), 0, 0.25, Slider(0.2f)},
      {"slider other mode is step", Slider(0.2f), Slider(0.6f), 7, 0.4, Slider(0.2f)},
      {"slider past the key, last unset", Slider(0.2f), Slider(0.6f), 1, 0.75, Slider(0.6f)},
      {"point linear", Point(0.0f, 1.0f), Point(1.0f, 0.0f), 1, 0.25, Point(0.5f, 0.5f)},
      {"point step", Point(0.0f, 1.0f), Point(1.0f, 0.0f), 0, 0.25, Point(0.0f, 1.0f)},
      {"colour linear truncates", Color(0xFF000A14), Color(0x00FF1E28), 1, 0.25, Color(0x007F141E)},
      {"colour step", Color(0x00FF0000), Color(0x00000000), 0, 0.25, Color(0x00FF0000)},
      {"popup holds", Popup(1), Popup(4), 1, 0.4, Popup(1)},
      {"check box holds", Checkbox(0), Checkbox(1), 1, 0.4, Checkbox(0)},
      {"group keeps its value", {5, 6, ParamTypeGroup}, {9, 9, ParamTypeGroup}, 1, 0.25, {5, 6, ParamTypeGroup}},
      {"type stays the lower key's", Slider(0.0f), {std::bit_cast<uint32_t>(1.0f), 0, ParamTypePoint}, 1, 0.25,
       {half, 0, ParamTypeSlider}},
      {"on the key", Slider(0.2f), Slider(0.6f), 1, 0.5, Slider(0.6f)},
  };
  for (const InterpolationCase& c : cases) {
    CKeyframedParamVantor p = MadeWith(c.first);
    ASSERT_EQ(p.SetKey(Key(0.5, c.second, c.mode)), 1) << c.name;
    RenderTiming t = AtPosition(c.x);
    ParamValue got = p.ValueAt(&t);
    EXPECT_TRUE(SameValue(got, c.expected))
        << c.name << ": got " << std::hex << got.value << " " << got.value2 << " type " << got.type;
  }
}

TEST(KeyframedParam, LinearSliderRoundsTheMixToFloat) {
  // 0.2 and 0.6 mixed half and half in double precision, then rounded.
  CKeyframedParamVantor p = MadeWith(Slider(0.2f));
  p.SetKey(Key(0.5, Slider(0.6f)));
  RenderTiming t = AtPosition(0.25);
  float expected = static_cast<float>(0.5 * static_cast<double>(0.2f) + 0.5 * static_cast<double>(0.6f));
  EXPECT_EQ(FloatOf(p.ValueAt(&t).value), expected);
  EXPECT_NEAR(FloatOf(p.ValueAt(&t).value), 0.4f, 1e-7);
}

TEST(KeyframedParam, UnsetLastKeyFollowsTheKeyBeforeIt) {
  CKeyframedParamVantor p = MadeWith(Slider(0.2f));
  p.SetKey(Key(0.5, Slider(0.6f)));
  RenderTiming late = AtPosition(0.75);
  EXPECT_TRUE(SameValue(p.ValueAt(&late), Slider(0.6f)));
  // The copy is stored in the last key.
  EXPECT_TRUE(SameValue(p.LastKey().value, Slider(0.6f)));
  EXPECT_EQ(p.KeyCount(), 2);

  // Once set by the user, the last key keeps its own value.
  p.SetKey(Key(1.0, Slider(1.0f)));
  EXPECT_TRUE(p.LastKeySet());
  EXPECT_EQ(p.KeyCount(), 3);
  EXPECT_FLOAT_EQ(FloatOf(p.ValueAt(&late).value), 0.8f);
}

TEST(KeyframedParam, SegmentSnapAndSpanOfInterpolateKeys) {
  KeyFrame k0 = Key(0.2, Slider(0.0f));
  KeyFrame k1 = Key(0.6, Slider(1.0f));
  struct Case {
    double x;
    float expected;
  };
  const Case cases[] = {{0.2 + 5e-7, 0.0f}, {0.6 - 5e-7, 1.0f}, {0.4, 0.5f}, {0.3, 0.25f}};
  KeyFrameInterpolationLinear linear;
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(FloatOf(InterpolateKeys(linear, c.x, k0, k1).value), c.expected) << c.x;
  }
  // Just past the snap the value moves.
  EXPECT_GT(FloatOf(InterpolateKeys(linear, 0.2 + 2e-6, k0, k1).value), 0.0f);
  // A span wider than the clip gives the lower key.
  KeyFrame far = Key(2.2, Slider(1.0f));
  EXPECT_FLOAT_EQ(FloatOf(InterpolateKeys(linear, 0.5, k0, far).value), 0.0f);
  // HoldValue switches only at t = 1.
  EXPECT_TRUE(SameValue(HoldValue(k0, k1, 0.999), k0.value));
  EXPECT_TRUE(SameValue(HoldValue(k0, k1, 1.0), k1.value));
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 0.25), 2.5f);
}

TEST(KeyframedParam, SetKeyInsertsOrOverwrites) {
  struct Case {
    const char* name;
    double time;
    int index;                   // returned
    std::vector<double> times;   // afterwards
    bool lastSet;
  };
  const Case cases[] = {
      {"near an existing key overwrites", 0.500004, 1, {0.0, 0.500004, 1.0}, false},
      {"beyond the snap inserts", 0.50002, 2, {0.0, 0.5, 0.50002, 1.0}, false},
      {"before a key inserts", 0.25, 1, {0.0, 0.25, 0.5, 1.0}, false},
      {"at the end sets the last key", 1.0, 2, {0.0, 0.5, 1.0}, true},
      {"near the end sets the last key", 0.999995, 2, {0.0, 0.5, 0.999995}, true},
      {"at the start overwrites the first", 0.0, 0, {0.0, 0.5, 1.0}, false},
      {"past the end is refused", 1.5, -1, {0.0, 0.5, 1.0}, false},
      {"before the start is refused", -0.1, -1, {0.0, 0.5, 1.0}, false},
  };
  for (const Case& c : cases) {
    CKeyframedParamVantor p = MadeWith(Slider(0.0f));
    ASSERT_EQ(p.SetKey(Key(0.5, Slider(0.5f))), 1);
    EXPECT_EQ(p.SetKey(Key(c.time, Slider(0.9f), 0)), c.index) << c.name;
    EXPECT_EQ(Times(p), c.times) << c.name;
    EXPECT_EQ(p.LastKeySet(), c.lastSet) << c.name;
    if (c.index >= 0) {
      // All 28 bytes of the key were taken.
      EXPECT_TRUE(SameValue(p.KeyAt(c.index)->value, Slider(0.9f))) << c.name;
      EXPECT_EQ(p.KeyAt(c.index)->segmentMode, 0) << c.name;
    }
  }
}

TEST(KeyframedParam, DeleteKeyRules) {
  // Keys 0 (0.1), 0.25 (0.2), 0.5 (0.3), last unset or set to 0.4.
  auto make = [](bool lastSet) {
    CKeyframedParamVantor p = MadeWith(Slider(0.1f));
    p.SetKey(Key(0.25, Slider(0.2f)));
    p.SetKey(Key(0.5, Slider(0.3f)));
    if (lastSet) p.SetKey(Key(1.0, Slider(0.4f)));
    return p;
  };
  struct Case {
    const char* name;
    bool lastSet;
    int index;
    std::vector<double> times;
    float lastValue;
    bool lastSetAfter;
    int keyCount;
  };
  const Case cases[] = {
      {"first key stays", false, 0, {0.0, 0.25, 0.5, 1.0}, 0.1f, false, 3},
      {"negative index", true, -1, {0.0, 0.25, 0.5, 1.0}, 0.4f, true, 4},
      {"past the list", true, 4, {0.0, 0.25, 0.5, 1.0}, 0.4f, true, 4},
      {"middle key", true, 1, {0.0, 0.5, 1.0}, 0.4f, true, 3},
      {"last key is kept but unset", true, 3, {0.0, 0.25, 0.5, 1.0}, 0.3f, false, 3},
      {"second to last hands its value on", false, 2, {0.0, 0.25, 1.0}, 0.3f, false, 2},
      {"second to last with the last set", true, 2, {0.0, 0.25, 1.0}, 0.4f, true, 3},
  };
  for (const Case& c : cases) {
    CKeyframedParamVantor p = make(c.lastSet);
    p.DeleteKey(c.index);
    EXPECT_EQ(Times(p), c.times) << c.name;
    EXPECT_FLOAT_EQ(FloatOf(p.LastKey().value.value), c.lastValue) << c.name;
    EXPECT_EQ(p.LastKeySet(), c.lastSetAfter) << c.name;
    EXPECT_EQ(p.KeyCount(), c.keyCount) << c.name;
  }
}

}  // namespace
