// What every effect shares: interfaces, declarations read back through
// them, argument and frame checks, alpha, orientation and the common area.
// Every effect the effect-id table builds runs through these, with its row
// from EffectExpectations.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EffectExpectations.h"
#include "EffectTestSupport.h"
#include "library/core/EffectTable.h"
#include "library/effects/VideoEffectBase.h"

LUMA_EXPORT IEffectLibrary* GetEffectsLibrary();

namespace {

using Read = TestVideoHost::Read;

// One effect the library builds, with its row of expectations (null when it
// has none yet).
struct BuiltEffect {
  const EffectTableRow* row;
  const EffectExpectation* expect;
};

std::string TestName(const char* displayName) {
  std::string name;
  for (const char* c = displayName; *c; ++c) {
    if (*c != ' ') name += *c;
  }
  return name;
}

int CompareIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = std::tolower(static_cast<unsigned char>(*a)), cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

void PrintTo(const BuiltEffect& e, std::ostream* os) { *os << e.row->id << " " << e.row->displayName; }

std::vector<BuiltEffect> BuiltEffects() {
  std::vector<BuiltEffect> built;
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row) {
    if (row->create) built.push_back({row, FindEffectExpectation(row->id)});
  }
  return built;
}

TEST(EffectExpectations, OneRowForEveryBuiltEffectAndNoneBeyond) {
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row) {
    if (row->create) {
      EXPECT_NE(FindEffectExpectation(row->id), nullptr)
          << "effect id " << row->id << " (" << row->displayName
          << ") is built but has no row in tests/effects/EffectExpectations.cpp";
    }
  }
  for (const EffectExpectation& e : EffectExpectations()) {
    const EffectTableRow* row = FindEffectRow(e.id);
    EXPECT_TRUE(row && row->create) << "expectations for effect id " << e.id << ", which the library does not build";
    int rows = 0;
    for (const EffectExpectation& other : EffectExpectations()) rows += other.id == e.id ? 1 : 0;
    EXPECT_EQ(rows, 1) << "effect id " << e.id;
  }
}

class EffectFrame : public ::testing::TestWithParam<BuiltEffect> {
 protected:
  void SetUp() override {
    ASSERT_NE(GetParam().expect, nullptr) << "effect id " << GetParam().row->id << " (" << GetParam().row->displayName
                                          << ") has no row in tests/effects/EffectExpectations.cpp";
  }
  const EffectExpectation& Expect() const { return *GetParam().expect; }
  // A test frame's side, grown for effects that refuse small frames.
  int Side(int n) const { return n + Expect().frameGrowth; }
  IVideoEffect* Create() const { return GetParam().row->create(); }
  EffectPtr NewEffect() const {
    EffectPtr effect(Create());
    EXPECT_NE(effect, nullptr);
    return effect;
  }
  // The defaults, with the settings under which the effect shows.
  void LoadVisible(IVideoEffect* effect, TestVideoHost& host) const {
    LoadDefaults(effect, host);
    for (const auto& [index, v] : Expect().visible) {
      ParamInfo info{};
      ASSERT_TRUE(effect->GetParamInfo(index, &info)) << index;
      host.SetRaw(index, {v.value, v.value2, info.defaultValue.type});
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Effects, EffectFrame, ::testing::ValuesIn(BuiltEffects()),
                         [](const auto& info) { return TestName(info.param.row->displayName); });

TEST_P(EffectFrame, CreateEffectAnswersItsIdWithANewObject) {
  IEffectLibrary* library = GetEffectsLibrary();
  ASSERT_NE(library, nullptr);
  EffectPtr a(library->CreateEffect(GetParam().row->id));
  EffectPtr b(library->CreateEffect(GetParam().row->id));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_STREQ(a->GetName(), GetParam().row->displayName);
  EXPECT_STREQ(NewEffect()->GetName(), a->GetName());
  library->Release();
}

TEST_P(EffectFrame, InterfacesShareOneCount) {
  IVideoEffect* effect = Create();
  ASSERT_NE(effect, nullptr);

  void* unknown = nullptr;
  void* same = nullptr;
  void* tips = nullptr;
  ASSERT_EQ(effect->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(effect->QueryInterface(IID_IVideoEffect, &same), S_OK);
  ASSERT_EQ(effect->QueryInterface(IID_IParamToolTip, &tips), S_OK);
  EXPECT_EQ(unknown, static_cast<void*>(effect));
  EXPECT_EQ(same, static_cast<void*>(effect));
  // The second interface pointer follows the first in the object.
  EXPECT_EQ(tips, static_cast<void*>(reinterpret_cast<char*>(effect) + sizeof(void*)));

  for (const GUID& iid : {IID_IEffectLibrary, IID_IVideoHost, IID_IHostAllocator, IID_IFrameProcessor}) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(effect->QueryInterface(iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(effect->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Three references added; the second interface's Release counts the same
  // object down and destroys it at 0 (the sanitizer build sees any leak).
  auto* toolTip = static_cast<IParamToolTip*>(tips);
  EXPECT_NE(toolTip->GetToolTip(0), nullptr);
  EXPECT_EQ(effect->AddRef(), 5u);
  EXPECT_EQ(effect->Release(), 4u);
  EXPECT_EQ(toolTip->Release(), 3u);
  EXPECT_EQ(effect->Release(), 2u);
  EXPECT_EQ(effect->Release(), 1u);
  EXPECT_EQ(toolTip->Release(), 0u);
}

TEST_P(EffectFrame, FlagWord) { EXPECT_EQ(NewEffect()->GetFlags(), Expect().flags); }

TEST_P(EffectFrame, EveryDeclarationIsFilledAndNoneBeyond) {
  EffectPtr effect = NewEffect();
  const int count = Expect().paramCount;
  for (int i = 0; i < count; ++i) {
    ParamInfo info;
    std::memset(&info, 0, sizeof(info));
    ASSERT_TRUE(effect->GetParamInfo(i, &info)) << i;
    EXPECT_EQ(info.defined, 1);
    EXPECT_GT(std::strlen(info.name), 0u);
    EXPECT_LT(std::strlen(info.name), sizeof(info.name));
    if (Expect().uniformLayout && Expect().layoutWidth) {
      EXPECT_EQ(info.width, Expect().layoutWidth);
    }
    if (Expect().uniformLayout && Expect().layoutHeight) {
      EXPECT_EQ(info.height, Expect().layoutHeight);
    }
  }
  for (int index : {count, count + 1, -1}) {
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    ParamInfo before = info;
    // Effects that clear the record clear it for every index.
    if (Expect().clearsParamInfo) std::memset(&before, 0, sizeof(before));
    EXPECT_FALSE(effect->GetParamInfo(index, &info)) << index;
    EXPECT_EQ(std::memcmp(&info, &before, sizeof(info)), 0) << index;
  }
  EXPECT_FALSE(effect->GetParamInfo(0, nullptr));
}

TEST_P(EffectFrame, DeclarationsLeaveUnstatedFieldsAsPassed) {
  EffectPtr effect = NewEffect();
  ParamInfo info;
  std::memset(&info, 0x5A, sizeof(info));
  ASSERT_TRUE(effect->GetParamInfo(0, &info));
  const uint8_t left = Expect().clearsParamInfo ? 0x00 : 0x5A;
  if (info.defaultValue.type != ParamTypePoint) {
    EXPECT_EQ(info.defaultValue.value2, left * 0x01010101u);  // a slider or colour has no second word
  }
  // An item slot the declaration does not use (a pop-up fills its own).
  const int unusedItem = info.defaultValue.type == ParamTypePopup ? std::max(info.itemCount, 2) : 2;
  if (unusedItem < 10) {
    EXPECT_EQ(static_cast<uint8_t>(info.items[unusedItem][0]), left);
  }
  EXPECT_EQ(info.padding[0], left);
}

TEST_P(EffectFrame, PresetTablesAndTheirBounds) {
  EffectPtr effect = NewEffect();
  const int presets = Expect().presetCount;
  const int params = Expect().paramCount;
  bool hasReset = false;
  for (int i = 0; i < presets; ++i) {
    const char* name = effect->GetPresetName(i);
    ASSERT_NE(name, nullptr) << i;
    if (i > 0 && Expect().presetsSorted) {
      const char* previous = effect->GetPresetName(i - 1);
      EXPECT_LT(Expect().presetsSortedIgnoringCase ? CompareIgnoringCase(previous, name) : std::strcmp(previous, name),
                0)
          << "sorted by name";
    }
    hasReset = hasReset || std::strcmp(name, "Reset to None") == 0;
    for (int j = 0; j < params; ++j) {
      PresetValue v{};
      EXPECT_TRUE(effect->GetPresetValue(i, j, &v));
    }
  }
  EXPECT_EQ(hasReset, Expect().hasResetPreset);
  EXPECT_EQ(effect->GetPresetName(presets), nullptr);
  EXPECT_EQ(effect->GetPresetName(-1), nullptr);

  EXPECT_FALSE(effect->GetPresetValue(0, 0, nullptr));
  for (auto [preset, param] : {std::pair{presets, 0}, {0, params}, {-1, 0}, {0, -1}}) {
    PresetValue v{0xDEADBEEF, 0xFEEDFACE};
    EXPECT_FALSE(effect->GetPresetValue(preset, param, &v)) << preset << "," << param;
    EXPECT_EQ(v.value, 0xDEADBEEFu);
    EXPECT_EQ(v.value2, 0xFEEDFACEu);
  }
}

TEST_P(EffectFrame, EveryParameterHasATooltipAndNoneBeyond) {
  EffectPtr effect = NewEffect();
  void* out = nullptr;
  ASSERT_EQ(effect->QueryInterface(IID_IParamToolTip, &out), S_OK);
  auto* tips = static_cast<IParamToolTip*>(out);
  for (int i = 0; Expect().everyParamHasToolTip && i < Expect().paramCount; ++i) {
    const bool none = std::find(Expect().noToolTip.begin(), Expect().noToolTip.end(), i) != Expect().noToolTip.end();
    EXPECT_EQ(tips->GetToolTip(i) == nullptr, none) << i;
  }
  EXPECT_EQ(tips->GetToolTip(Expect().paramCount), nullptr);
  EXPECT_EQ(tips->GetToolTip(-1), nullptr);
  tips->Release();
}

TEST_P(EffectFrame, ReadsEachParameterOnceWithItsDeclaredType) {
  EffectPtr effect = NewEffect();
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame src(Side(8), Side(6), Bgra8);
  src.Noise(7);
  TestFrame dst = MarkedLike(src);
  ASSERT_TRUE(Render(effect.get(), host, src, dst));
  if (Expect().snapshotReads && host.reads.size() > Expect().reads.size()) {
    EXPECT_EQ(std::vector<Read>(host.reads.begin(), host.reads.begin() + Expect().reads.size()), Expect().reads);
  } else {
    EXPECT_EQ(host.reads, Expect().reads);
  }

  // The declared types are the ones asked for.
  for (const Read& read : host.reads) {
    ParamInfo info{};
    ASSERT_TRUE(effect->GetParamInfo(read.index, &info));
    EXPECT_EQ(info.defaultValue.type, read.type);
  }
}

TEST_P(EffectFrame, MissingArgumentsFailAndWriteNothing) {
  EffectPtr effect = NewEffect();
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame src(Side(8), Side(6), Bgra8);
  src.Noise(3);
  TestFrame dst = MarkedLike(src);
  const TestFrame before = dst;
  const RenderTiming timing = ProgressiveTiming();

  FrameRecord s = src.Record();
  FrameRecord d = dst.Record();
  FrameRecord noSrcData = s;
  noSrcData.data = nullptr;
  FrameRecord noDstData = d;
  noDstData.data = nullptr;

  EXPECT_FALSE(effect->Process(nullptr, &s, nullptr, &d, &timing));
  EXPECT_FALSE(effect->Process(&host, nullptr, nullptr, &d, &timing));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, nullptr, &timing));
  EXPECT_FALSE(effect->Process(&host, &noSrcData, nullptr, &d, &timing));
  EXPECT_FALSE(effect->Process(&host, &s, nullptr, &noDstData, &timing));
  if (Expect().needsTiming) {
    EXPECT_FALSE(effect->Process(&host, &s, nullptr, &d, nullptr));
  }
  EXPECT_TRUE(dst.SamePixels(before));
  EXPECT_EQ(dst.bytes, before.bytes);
  EXPECT_TRUE(host.reads.empty());
}

struct BadFrame {
  const char* what;
  void (*spoil)(FrameRecord& src, FrameRecord& dst);
};

TEST_P(EffectFrame, UnusableFramesFailAndWriteNothing) {
  const BadFrame cases[] = {
      {"zero width", [](FrameRecord& s, FrameRecord&) { s.width = 0; }},
      {"negative height", [](FrameRecord&, FrameRecord& d) { d.height = -3; }},
      {"bytes per pixel unlike the format", [](FrameRecord& s, FrameRecord&) { s.bytesPerPixel = 16; }},
      {"no bytes per pixel", [](FrameRecord&, FrameRecord& d) { d.bytesPerPixel = 0; }},
      {"rows that overlap", [](FrameRecord& s, FrameRecord&) { s.stride = s.width * 4 - 1; }},
      {"rows that overlap backwards", [](FrameRecord&, FrameRecord& d) { d.stride = -(d.width * 4 - 4); }},
      {"destination in another channel order", [](FrameRecord&, FrameRecord& d) { d.format = Argb8; }},
      {"destination of another depth",
       [](FrameRecord&, FrameRecord& d) {
         d.format = Bgra32f;
         d.bytesPerPixel = 16;
         d.width /= 4;
       }},
  };
  EffectPtr effect = NewEffect();
  for (const BadFrame& c : cases) {
    if (Expect().takesOtherChannelOrder && std::strcmp(c.what, "destination in another channel order") == 0) continue;
    TestVideoHost host;
    LoadDefaults(effect.get(), host);
    TestFrame src(Side(8), Side(6), Bgra8);
    src.Noise(5);
    TestFrame dst = MarkedLike(src);
    const TestFrame before = dst;
    FrameRecord s = src.Record();
    FrameRecord d = dst.Record();
    c.spoil(s, d);
    const RenderTiming timing = ProgressiveTiming();
    EXPECT_FALSE(effect->Process(&host, &s, nullptr, &d, &timing)) << c.what;
    EXPECT_EQ(dst.bytes, before.bytes) << c.what;
  }
}

// Every colour channel written and the alpha the source's (keyers: their
// own), in each format: two renders over different markers must agree
// everywhere.
TEST_P(EffectFrame, WritesEveryPixelAndCarriesSourceAlphaInEveryFormat) {
  EffectPtr effect = NewEffect();
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    TestVideoHost host;
    LoadVisible(effect.get(), host);
    TestFrame src(Side(9), Side(7), format);
    src.Noise(11 + format);
    TestFrame a = MarkedLike(src, 0x11);
    TestFrame b = MarkedLike(src, 0xEE);
    ASSERT_TRUE(Render(effect.get(), host, src, a)) << format;
    ASSERT_TRUE(Render(effect.get(), host, src, b)) << format;
    EXPECT_TRUE(a.SamePixels(b)) << format;
    EXPECT_NE(a.SamePixels(src), !Expect().passesLoneFrame) << "format " << format;
    if (Expect().alpha == AlphaOutcome::Own) continue;
    const int alpha = AlphaOf(format);
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) ASSERT_EQ(a.Get(x, y, alpha), src.Get(x, y, alpha)) << format;
  }
}

// The effects work in memory order: a record seen from its last row with a
// negative stride gives the same bytes.
TEST_P(EffectFrame, NegativeStrideDescribesTheSamePixels) {
  EffectPtr effect = NewEffect();
  for (uint8_t bottomUp : {0, 1}) {
    TestVideoHost host;
    LoadDefaults(effect.get(), host);
    TestFrame src(Side(10), Side(8), Bgra8);
    src.bottomUp = bottomUp;
    src.Noise(21);
    TestFrame plain = MarkedLike(src);
    TestFrame reversed = MarkedLike(src);
    ASSERT_TRUE(Render(effect.get(), host, src, plain));
    FrameRecord s = src.ReversedRecord();
    FrameRecord d = reversed.ReversedRecord();
    const RenderTiming timing = ProgressiveTiming();
    ASSERT_TRUE(effect->Process(&host, &s, nullptr, &d, &timing));
    EXPECT_TRUE(plain.SamePixels(reversed));
  }
}

TEST_P(EffectFrame, WritesOnlyTheCommonArea) {
  EffectPtr effect = NewEffect();
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame src(Side(8), Side(6), Bgra8);
  src.Noise(9);

  // A larger destination keeps its pixels outside the source's area.
  TestFrame large(Side(11), Side(9), Bgra8);
  large.Mark(0x5C);
  ASSERT_TRUE(Render(effect.get(), host, src, large));
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) {
      if (x < src.width && y < src.height) continue;
      for (int c = 0; c < 4; ++c) ASSERT_EQ(large.Get(x, y, c), 0x5C) << x << "," << y;
    }
  }

  EXPECT_TRUE(large.PaddingIs(0x5C));

  // A smaller one is written only inside itself (the sanitizer build sees
  // any stray write past its exact-size buffer).
  TestFrame small(Side(5), Side(4), Bgra8);
  small.Mark(0x5C);
  ASSERT_TRUE(Render(effect.get(), host, src, small));
  EXPECT_TRUE(small.PaddingIs(0x5C));
}

TEST_P(EffectFrame, OneChannelFrames) {
  EffectPtr effect = NewEffect();
  for (int format : {Gray8, Gray32f}) {
    TestVideoHost host;
    LoadDefaults(effect.get(), host);
    TestFrame src(Side(9), Side(7), format);
    src.Noise(31);
    TestFrame dst = MarkedLike(src);
    const TestFrame before = dst;
    const bool result = Render(effect.get(), host, src, dst);
    switch (Expect().gray) {
      case GrayOutcome::CopiedAndFalse:
        EXPECT_FALSE(result) << format;
        EXPECT_TRUE(dst.SamePixels(src)) << format;
        break;
      case GrayOutcome::UntouchedAndFalse:
        EXPECT_FALSE(result) << format;
        EXPECT_EQ(dst.bytes, before.bytes) << format;
        break;
      case GrayOutcome::Processed: {
        EXPECT_TRUE(result) << format;
        TestFrame again = MarkedLike(src, 0x3C);
        EXPECT_TRUE(Render(effect.get(), host, src, again));
        EXPECT_TRUE(again.SamePixels(dst)) << "every pixel written, format " << format;
        EXPECT_FALSE(dst.SamePixels(src)) << format;
        break;
      }
      case GrayOutcome::CopiedAndTrue:
        EXPECT_TRUE(result) << format;
        EXPECT_TRUE(dst.SamePixels(src)) << format;
        break;
    }
  }
}

TEST_P(EffectFrame, FieldRendersOnlyWhereSizesFollowTheHeight) {
  EffectPtr effect = NewEffect();
  TestVideoHost host;
  LoadDefaults(effect.get(), host);
  TestFrame src(Side(24), Side(20), Bgra8);
  src.Noise(41);
  TestFrame progressive = MarkedLike(src);
  TestFrame field = MarkedLike(src);
  const RenderTiming p = ProgressiveTiming();
  const RenderTiming f = FieldTiming(1);
  ASSERT_TRUE(Render(effect.get(), host, src, progressive, &p));
  ASSERT_TRUE(Render(effect.get(), host, src, field, &f));
  EXPECT_EQ(!field.SamePixels(progressive), Expect().rendersFields);
}

}  // namespace

namespace {

// Sliders outside 0..1 (a damaged settings blob) render or fail, but
// never crash or leave the picture's bounds.
TEST_P(EffectFrame, SlidersOutOfRangeStayDefined) {
  EffectPtr effect = NewEffect();
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1e30f};
  for (int format : {Bgra8, Bgra32f}) {
    for (float v : odd) {
      TestVideoHost host;
      LoadDefaults(effect.get(), host);
      for (int i = 0; i < Expect().paramCount; ++i) {
        ParamInfo info{};
        effect->GetParamInfo(i, &info);
        if (info.defaultValue.type == ParamTypeSlider) host.SetSlider(i, v);
      }
      TestFrame src(Side(9), Side(7), format);
      src.Noise(61);
      TestFrame dst = MarkedLike(src);
      Render(effect.get(), host, src, dst);
      EXPECT_TRUE(dst.PaddingIs(0xA5)) << v;
    }
  }
}

// Tables that disagree with themselves do not pass the check beside them.
constexpr ParamRow kTwoRows[] = {SliderRow(0, "A", 0, 1, 0.5f, 1, {}), SliderRow(1, "B", 0, 1, 0.5f, 1, {})};
constexpr ParamRow kRowsOutOfOrder[] = {SliderRow(1, "B", 0, 1, 0.5f, 1, {}), SliderRow(0, "A", 0, 1, 0.5f, 1, {})};
constexpr const char* kTwoTips[] = {"a", nullptr};
constexpr const char* kOneTip[] = {"a"};
constexpr const char* kOnePreset[] = {"P"};
constexpr PresetValue kTwoValues[] = {SliderValue(0.1f), SliderValue(0.2f)};
constexpr PresetValue kThreeValues[] = {SliderValue(0.1f), SliderValue(0.2f), SliderValue(0.3f)};
constexpr const char* kItems[] = {"one", "two"};
constexpr ParamRow kPopupPastItems[] = {PopupRow(0, "A", 2, kItems, {})};
static_assert(TablesAgree({"Fine", GetStandardEffectFlags(), kTwoRows, kTwoTips, kOnePreset, kTwoValues}));
static_assert(!TablesAgree({"Tips", GetStandardEffectFlags(), kTwoRows, kOneTip, kOnePreset, kTwoValues}));
static_assert(!TablesAgree({"Values", GetStandardEffectFlags(), kTwoRows, kTwoTips, kOnePreset, kThreeValues}));
static_assert(!TablesAgree({"Order", GetStandardEffectFlags(), kRowsOutOfOrder, kTwoTips, kOnePreset, kTwoValues}));
static_assert(!TablesAgree({"Popup", GetStandardEffectFlags(), kPopupPastItems, kOneTip, {}, {}}));

// Work images come from the host's allocator when it offers one, and every
// one is returned before Process does.
TEST_P(EffectFrame, WorkImagesFromTheHostAreAllReturned) {
  EffectPtr effect = NewEffect();
  TestFrame src(Side(12), Side(10), Bgra8);
  src.Noise(51);
  TestVideoHost plain, offering;
  LoadDefaults(effect.get(), plain);
  LoadDefaults(effect.get(), offering);
  TestHostAllocator& memory = offering.OfferAllocator(1000);
  TestFrame a = MarkedLike(src), b = MarkedLike(src);
  ASSERT_TRUE(Render(effect.get(), plain, src, a));
  ASSERT_TRUE(Render(effect.get(), offering, src, b));
  EXPECT_TRUE(a.SamePixels(b));
  EXPECT_EQ(memory.liveImages, 0);
}

}  // namespace
