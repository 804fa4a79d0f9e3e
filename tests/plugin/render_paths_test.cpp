// The render paths of the plug-in objects: conversions around Process,
// fields, preview sizes and the bypass label, keyer opacity and compositing,
// transitions, render contexts, the render timing and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "RenderFakes.h"
#include "plugin/BitmapFont.h"
#include "plugin/PlugInObjects.h"
#include "plugin/RenderPaths.h"
#include "platform/Registry.h"
#include "platform/Ref.h"

namespace {

using namespace plugintest;
using host::HostFrame;
using platform::Ref;

HostContext const kContext = reinterpret_cast<HostContext>(0x5151);
constexpr uint32_t kPreview = 0x10000;
constexpr uint32_t kFinal = 0x20000;
constexpr int32_t kClipLength = 10;
constexpr int32_t kFrameIndex = 3;

void SetPreview(const char* text) {
  ASSERT_EQ(platform::SetValue(platform::Hive::CurrentUser, "Software\\Korvane\\Common", "PreviewResolution", text),
            platform::kRegistryOk);
}

bool SameFrame(HostFrame* a, HostFrame* b) { return a->Pixels() == b->Pixels() && a->AlphaPlane() == b->AlphaPlane(); }

// Rows of a frame that differ from another's.
std::vector<int> ChangedRows(HostFrame* a, HostFrame* b) {
  std::vector<int> rows;
  for (int32_t y = 0; y < a->Desc().height; ++y) {
    bool same = std::memcmp(a->Row(y), b->Row(y), static_cast<size_t>(a->RowBytes())) == 0;
    if (a->HasAlpha()) same = same && std::memcmp(a->AlphaRow(y), b->AlphaRow(y), a->Desc().width * 2u) == 0;
    if (!same) rows.push_back(y);
  }
  return rows;
}

class RenderPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(face_.Loaded());
    ASSERT_NE(real_.Get(), nullptr) << "Lumacore beside the tests";
  }
  void TearDown() override {
    for (CPlugInObject* o : objects_) o->Release();
    objects_.clear();
  }

  CPlugInObject* NewObject(uint32_t flags) {
    library_.flags = flags;
    CPlugInObject* object = CreatePlugInObject(flags, kContext, false);
    EXPECT_NE(object, nullptr);
    if (object) objects_.push_back(object);
    return object;
  }
  IHvpPlugInVideoFilter* NewFilter() { return Interface<IHvpPlugInVideoFilter>(NewObject(0x3C1), IID_IHvpPlugInVideoFilter); }
  IHvpPlugInVideoMixer* NewKeyer() { return Interface<IHvpPlugInVideoMixer>(NewObject(0x3C5), IID_IHvpPlugInVideoMixer); }
  IHvpPlugInVideoMixer* NewTransition() {
    return Interface<IHvpPlugInVideoMixer>(NewObject(0x3C3), IID_IHvpPlugInVideoMixer);
  }
  template <typename T>
  T* Interface(CPlugInObject* object, const GUID& iid) {
    if (!object) return nullptr;
    void* out = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, &out), S_OK);
    object->Release();  // the fixture's reference keeps it
    return static_cast<T*>(out);
  }
  static CPlugInObject* ObjectOf(IUnknown* renderInterface) {
    void* out = nullptr;
    renderInterface->QueryInterface(IID_IHvpPlugInInfo, &out);
    auto* info = static_cast<IHvpPlugInInfo*>(out);
    info->Release();
    return static_cast<CPlugInObject*>(info);
  }

  HRESULT Filter(IHvpPlugInVideoFilter* f, HostFrame* src, HostFrame* dst, uint32_t mode = kFinal,
                 int32_t fieldIndex = 0, int32_t fieldCount = 1, RenderContext* context = nullptr) {
    const RECT rect{0, 0, src->Desc().width, src->Desc().height};
    served_.copier.SetFieldCount(fieldCount);
    return f->Render(src, dst, &rect, kClipLength, kFrameIndex, fieldIndex, fieldCount, mode, context);
  }

  // The pattern effect's output of a source, converted into a copy of the
  // destination as it was.
  Ref<HostFrame> Expected(HostFrame* src, HostFrame* dstBefore) {
    Ref<HostFrame> expected(CopyFrame(dstBefore));
    ConvertInto(Patterned(ToBgra(src), library_.alpha), src->Desc().width, src->Desc().height, expected.Get());
    return expected;
  }

  RegistrySandbox registry_;
  RealLibrary real_;
  RenderLibrary library_{real_.Get()};
  ServedHost served_;
  Lumaface face_;
  LibraryBinding libraryBinding_{&library_};
  HostBinding hostBinding_{&served_.editor};
  BuildBinding buildBinding_{&kTestBuild};
  std::vector<CPlugInObject*> objects_;
};

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

TEST(RenderHelpers, AlphaScaledByOpacity) {
  struct Case {
    int32_t opacity;
    uint8_t alpha;
    uint8_t expected;
  };
  const Case cases[] = {
      {4096, 255, 255}, {4096, 77, 77}, {2048, 255, 127},  // (2048 x 255 + 8) >> 12 = 127
      {2048, 200, 99},  {0, 255, 0},    {1, 255, 0},       {17, 255, 1},
      {5000, 255, 255}, {-4096, 255, 0}, {INT32_MAX, 90, 90}, {INT32_MIN, 90, 0},
  };
  for (const Case& c : cases) {
    // Two rows of three pixels with a gap in the row step: only alpha bytes
    // of the pixels change.
    std::vector<uint8_t> bytes(2 * 16, 9);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) bytes[y * 16 + x * 4 + 3] = c.alpha;
    }
    FrameRecord r{bytes.data(), 3, 2, 16, 4, 0, 0, Bgra8, 1};
    ScaleAlphaByOpacity(c.opacity, &r);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          uint8_t want = x < 3 && ch == 3 ? c.expected : 9;
          EXPECT_EQ(bytes[y * 16 + x * 4 + ch], want) << c.opacity << " at " << x << "," << y << " channel " << ch;
        }
      }
    }
  }
  ScaleAlphaByOpacity(2048, nullptr);
  FrameRecord empty{};
  ScaleAlphaByOpacity(2048, &empty);
}

TEST(RenderHelpers, PreviewDivisorAndModeWord) {
  const int divisors[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 1}, {4, 1}, {-1, 1}, {100, 1}};
  for (const auto& d : divisors) EXPECT_EQ(GetPreviewDivisor(d[0]), d[1]) << d[0];

  struct Case {
    uint32_t word;
    bool final;
    bool forced;
  };
  const Case words[] = {{0x20000, true, false},     {0xFF02FFFFu, true, false}, {0x60000, false, true},
                        {0x70000, false, true},     {0x670000, false, false},   {0x10000, false, false},
                        {0, false, false},          {0x30000, false, false},    {0x2000000, false, false}};
  for (const Case& c : words) {
    RenderQuality q = ReadModeWord(c.word);
    EXPECT_EQ(q.final, c.final) << std::hex << c.word;
    EXPECT_EQ(q.forced, c.forced) << std::hex << c.word;
  }
}

TEST_F(RenderPaths, TimingInFloatingPoint) {
  struct Case {
    int32_t rateNumerator, rateDenominator, clipLength, frameIndex, fieldIndex, fieldMode;
    double rate, position;
    int16_t fieldOrder;
  };
  const Case cases[] = {
      {30000, 1001, 100, 33, 0, 1, 30000.0 / 1001, 0.33, 3},
      {25, 1, 8, 3, 0, 2, 25.0, 0.375, 1},
      {25, 1, 8, 3, 1, 2, 25.0, 0.375, 2},
      {24, 0, 0, 5, 0, 0, 24.0, 5.0, 1},  // no clip length and no denominator count as 1
      {0, 1, 4, 2, 0, 1, 1.0, 0.5, 3},    // no rate counts as 1
      {-5, 1, 4, 1, 0, 1, 1.0, 0.25, 3},
  };
  for (const Case& c : cases) {
    Ref<HostFrame> src(NewYuvFrame(8, 4, false, 1, c.rateNumerator, c.rateDenominator));
    Ref<HostFrame> dst(NewYuvFrame(8, 4, false, 2));
    RenderFrameSet set;
    ASSERT_TRUE(set.Prepare(dst.Get(), src.Get(), nullptr, 0, 1, c.fieldIndex, c.fieldMode));
    RenderTiming t = BuildRenderTiming(set, c.clipLength, c.frameIndex);
    SCOPED_TRACE(c.rateNumerator);
    EXPECT_EQ(t.size, 56);
    EXPECT_EQ(t.flags, 0x3Fu);
    EXPECT_DOUBLE_EQ(t.frameRate, c.rate);
    EXPECT_DOUBLE_EQ(t.position, c.position);
    EXPECT_DOUBLE_EQ(t.time, c.frameIndex / c.rate);
    EXPECT_DOUBLE_EQ(t.duration, c.clipLength / c.rate);
    EXPECT_EQ(t.frameNumber, c.frameIndex);
    EXPECT_EQ(t.fieldOrder, c.fieldOrder);
    EXPECT_EQ(t.scale, 1.0);
  }
  // Without a working frame the timing holds no more than its defaults.
  RenderFrameSet none;
  RenderTiming t = BuildRenderTiming(none, 10, 3);
  EXPECT_EQ(t.size, 56);
  EXPECT_EQ(t.flags, 2u);
  EXPECT_EQ(t.scale, 1.0);
  EXPECT_EQ(t.position, 0.0);
  EXPECT_EQ(t.frameNumber, 0);
}

TEST(RenderHelpers, LabelDrawnIntoTheHostFrame) {
  struct Case {
    int32_t width, height;
    bool alpha;
    const char* text;
  };
  const Case cases[] = {
      {64, 48, true, "Tint"},           // font scale 1 from (3, 2)
      {200, 160, false, "Soft Focus"},  // height >> 3 = 20: scale 2 from (10, 8)
      {30, 17, true, "Detail Enhancer"},  // clipped at the right and bottom edges
      {31, 9, false, "Sharpen"},          // odd width: the last pixel has a pair of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ref<HostFrame> frame(NewUniformYuvFrame(c.width, c.height, c.alpha, 50, 100, 150, 1000));
    Ref<HostFrame> before(CopyFrame(frame.Get()));
    DrawTextIntoYuvFrame(frame.Get(), c.text);
    const font::Mask mask = font::RenderText(c.text, font::ScaleForHeight(c.height >> 3));
    const int top = c.height / 20;
    const int left = c.width / 20;
    int ink = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        bool glyph = y >= top && x >= left && y - top < mask.height && x - left < mask.width &&
                     mask.At(x - left, y - top);
        ink += glyph;
        const uint8_t* pair = frame->Row(y) + (x / 2) * 4;
        const uint8_t* was = before->Row(y) + (x / 2) * 4;
        const int luma = (x & 1) * 2;
        ASSERT_EQ(pair[luma], glyph ? 239 : was[luma]) << x << "," << y;
        if (glyph) {
          ASSERT_EQ(pair[luma + 1], 128) << x << "," << y;
        }
        if (c.alpha) {
          ASSERT_EQ(frame->AlphaRow(y)[x], glyph ? 4096 : 1000) << x << "," << y;
        }
      }
    }
    EXPECT_GT(ink, 20);
  }

  // Nothing for no text, or for pixels the host keeps to itself.
  Ref<HostFrame> frame(NewUniformYuvFrame(64, 48, true, 50, 100, 150));
  Ref<HostFrame> before(CopyFrame(frame.Get()));
  DrawTextIntoYuvFrame(frame.Get(), nullptr);
  DrawTextIntoYuvFrame(frame.Get(), "");
  frame->SetAccessible(false);
  DrawTextIntoYuvFrame(frame.Get(), "Tint");
  DrawTextIntoYuvFrame(nullptr, "Tint");
  EXPECT_TRUE(SameFrame(frame.Get(), before.Get()));
}

// ---------------------------------------------------------------------------
// Filters
// ---------------------------------------------------------------------------

TEST_F(RenderPaths, FilterRunsTheEffectOnTheConvertedFrame) {
  struct Case {
    int32_t width, height;
    bool alpha;
    uint8_t effectAlpha;
  };
  const Case cases[] = {{10, 6, false, 255}, {10, 6, true, 200}, {11, 5, true, 255}, {2, 1, false, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    library_.alpha = c.effectAlpha;
    library_.seen.clear();
    IHvpPlugInVideoFilter* filter = NewFilter();
    ASSERT_NE(filter, nullptr);
    Ref<HostFrame> src(NewYuvFrame(c.width, c.height, c.alpha, 3));
    Ref<HostFrame> dst(NewUniformYuvFrame(c.width, c.height, c.alpha, 7, 7, 7, 77));
    Ref<HostFrame> expected = Expected(src.Get(), dst.Get());
    ASSERT_EQ(Filter(filter, src.Get(), dst.Get()), S_OK);
    EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));

    ASSERT_EQ(library_.seen.size(), 1u);
    const SeenProcess& seen = library_.seen[0];
    for (const FrameRecord* view : {&seen.source, &seen.destination}) {
      EXPECT_EQ(view->width, c.width);
      EXPECT_EQ(view->height, c.height);
      EXPECT_GE(view->stride, c.width * 4);
      EXPECT_EQ(view->bytesPerPixel, 4);
      EXPECT_EQ(view->format, Bgra8);
      EXPECT_EQ(view->bottomUp, 1);
    }
    EXPECT_FALSE(seen.hadSecond);
    EXPECT_EQ(seen.timing.flags, 0x3Fu);
    EXPECT_EQ(seen.timing.fieldOrder, 3);
    EXPECT_EQ(seen.timing.frameNumber, kFrameIndex);
    EXPECT_DOUBLE_EQ(seen.timing.position, 0.3);
    for (size_t i = 0; i < seen.values.size(); ++i) EXPECT_TRUE(SameValue(seen.values[i], library_.defaults[i])) << i;
  }
  // Every frame the render held was given back.
  EXPECT_EQ(served_.contexts->Live(), 0);
}

TEST_F(RenderPaths, ParameterValuesAtTheRenderPosition) {
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  VHost& host = ObjectOf(filter)->Host();
  // Slider 0.25 at the start, 0.75 at 0.5: frame 3 of 10 lies at 0.3.
  RenderTiming half = AtPosition(0.5);
  ParamValue* v = nullptr;
  ASSERT_TRUE(host.SetKeyAt(0, &half, &v));
  *v = Slider(0.75f);
  Ref<HostFrame> src(NewYuvFrame(4, 2, false, 1));
  Ref<HostFrame> dst(NewYuvFrame(4, 2, false, 2));
  ASSERT_EQ(Filter(filter, src.Get(), dst.Get()), S_OK);
  ASSERT_EQ(library_.seen.size(), 1u);
  EXPECT_FLOAT_EQ(FloatOf(library_.seen[0].values[0].value), Lerp(0.25f, 0.75f, 0.6));
  // The render leaves its timing with the host object and reads values at
  // the first key again once it is over.
  EXPECT_DOUBLE_EQ(host.Rendering().currentTiming.position, 0.3);
  ParamValue after{};
  ASSERT_TRUE(host.GetValue(0, &after, ParamTypeSlider));
  EXPECT_FLOAT_EQ(FloatOf(after.value), 0.25f);
}

TEST_F(RenderPaths, FieldsRenderTheirOwnRows) {
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  const int32_t w = 10, h = 7;
  Ref<HostFrame> src(NewYuvFrame(w, h, true, 5));
  Ref<HostFrame> marker(NewUniformYuvFrame(w, h, true, 7, 7, 7, 77));
  Ref<HostFrame> whole = Expected(src.Get(), marker.Get());

  Ref<HostFrame> dst(CopyFrame(marker.Get()));
  for (int32_t field = 0; field < 2; ++field) {
    library_.seen.clear();
    Ref<HostFrame> before(CopyFrame(dst.Get()));
    ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kFinal, field, 2), S_OK) << field;
    // Only the field's rows changed, and they hold the whole frame's result.
    for (int y : ChangedRows(dst.Get(), before.Get())) EXPECT_EQ(y % 2, field) << y;
    for (int32_t y = field; y < h; y += 2) {
      EXPECT_EQ(std::memcmp(dst->Row(y), whole->Row(y), static_cast<size_t>(dst->RowBytes())), 0) << y;
    }
    ASSERT_EQ(library_.seen.size(), 1u);
    const SeenProcess& seen = library_.seen[0];
    EXPECT_EQ(seen.source.height, field == 0 ? (h + 1) / 2 : h / 2);
    EXPECT_EQ(seen.destination.height, seen.source.height);
    EXPECT_EQ(seen.source.stride, 2 * w * 4);
    EXPECT_EQ(seen.timing.fieldOrder, field + 1);
  }
  EXPECT_TRUE(SameFrame(dst.Get(), whole.Get()));
}

TEST_F(RenderPaths, MoreThanTwoFieldsAndTheRenderContext) {
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  RenderContext* context = nullptr;
  ASSERT_EQ(filter->BeginRender(0, 0, &context), S_OK);
  ASSERT_NE(context, nullptr);
  served_.contexts->Clear();
  Ref<HostFrame> src(NewYuvFrame(8, 8, false, 5));
  // The first object made serves odd fields, the second even ones.
  struct Case {
    int32_t fieldIndex;
    int object;
    bool rendered;
  };
  const Case cases[] = {{0, 1, true}, {1, 0, true}, {2, 1, false}, {3, 0, false}, {9, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fieldIndex);
    served_.contexts->Clear();
    library_.seen.clear();
    Ref<HostFrame> dst(NewUniformYuvFrame(8, 8, false, 7, 7, 7));
    Ref<HostFrame> before(CopyFrame(dst.Get()));
    ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kFinal, c.fieldIndex, 4, context), S_OK);
    std::vector<host::RenderContextLog::Call> calls = served_.contexts->Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const host::RenderContextLog::Call& call : calls) {
      EXPECT_EQ(call.object, c.object);
      EXPECT_EQ(call.kind, host::RenderContextLog::Kind::FieldStep);
      EXPECT_EQ(call.values[0], c.fieldIndex);
    }
    EXPECT_EQ(library_.seen.size(), c.rendered ? 1u : 0u);
    EXPECT_EQ(SameFrame(dst.Get(), before.Get()), !c.rendered);
  }
  // Two fields or fewer tell the context nothing.
  served_.contexts->Clear();
  Ref<HostFrame> dst(NewYuvFrame(8, 8, false, 6));
  ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kFinal, 1, 2, context), S_OK);
  EXPECT_TRUE(served_.contexts->Calls().empty());
  EXPECT_EQ(filter->EndRender(context), S_OK);
  EXPECT_EQ(served_.contexts->Live(), 0);
}

TEST_F(RenderPaths, FieldIndexOutsideTheFrameFails) {
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  const int32_t cases[][2] = {{1, 1}, {-1, 1}, {2, 2}, {-1, 2}, {0, 0}, {-1, 4}, {0, -3}};
  for (const auto& c : cases) {
    for (const char* preview : {"0", "3"}) {
      SetPreview(preview);
      RenderContext* context = nullptr;
      ASSERT_EQ(filter->BeginRender(0, 0, &context), S_OK);
      library_.seen.clear();
      Ref<HostFrame> src(NewYuvFrame(8, 4, false, 5));
      Ref<HostFrame> dst(NewUniformYuvFrame(8, 4, false, 7, 7, 7));
      Ref<HostFrame> before(CopyFrame(dst.Get()));
      EXPECT_EQ(Filter(filter, src.Get(), dst.Get(), kPreview, c[0], c[1], context), E_FAIL)
          << "field " << c[0] << " of " << c[1] << ", preview " << preview;
      EXPECT_TRUE(library_.seen.empty());
      EXPECT_TRUE(SameFrame(dst.Get(), before.Get()));
      // The host hears of no field it was refused.
      for (const host::RenderContextLog::Call& call : served_.contexts->Calls()) {
        EXPECT_NE(call.kind, host::RenderContextLog::Kind::FieldStep);
      }
      filter->EndRender(context);
    }
  }
}

TEST_F(RenderPaths, PreviewSizes) {
  struct Case {
    const char* stored;
    uint32_t mode;
    int32_t width, height;  // what the effect sees of a 64 x 36 frame
  };
  const Case cases[] = {
      {"0", kPreview, 64, 36},  {"1", kPreview, 32, 18},    {"2", kPreview, 16, 9},
      {"2", kFinal, 64, 36},    {"2", 0x60000, 64, 36},     {"1", 0x70000, 64, 36},
      {"7", kPreview, 64, 36},  {"-1", kPreview, 64, 36},   {"abc", kPreview, 64, 36},
      {"2x", kPreview, 16, 9},  {" +1", kPreview, 32, 18},  {"99999999999", kPreview, 64, 36},
      {"3", kFinal, 64, 36},    {"3", 0x60000, 64, 36},
  };
  // A uniform picture looks the same at any size.
  Ref<HostFrame> src(NewUniformYuvFrame(64, 36, true, 120, 90, 160, 4096));
  Ref<HostFrame> marker(NewUniformYuvFrame(64, 36, true, 7, 7, 7, 77));
  Ref<HostFrame> expected = Expected(src.Get(), marker.Get());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " mode " + std::to_string(c.mode));
    SetPreview(c.stored);
    IHvpPlugInVideoFilter* filter = NewFilter();
    ASSERT_NE(filter, nullptr);
    RenderContext* context = nullptr;
    ASSERT_EQ(filter->BeginRender(0, 0, &context), S_OK);
    library_.seen.clear();
    Ref<HostFrame> dst(CopyFrame(marker.Get()));
    ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), c.mode, 0, 1, context), S_OK);
    ASSERT_EQ(library_.seen.size(), 1u);
    EXPECT_EQ(library_.seen[0].source.width, c.width);
    EXPECT_EQ(library_.seen[0].source.height, c.height);
    EXPECT_EQ(library_.seen[0].destination.width, c.width);
    EXPECT_EQ(library_.seen[0].destination.height, c.height);
    EXPECT_EQ(library_.seen[0].source.bottomUp, 1);
    EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));
    EXPECT_EQ(filter->EndRender(context), S_OK);
  }
}

TEST_F(RenderPaths, QuarterPreviewOfAFullHdFrame) {
  SetPreview("2");
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  RenderContext* context = nullptr;
  ASSERT_EQ(filter->BeginRender(0, 0, &context), S_OK);
  Ref<HostFrame> src(NewYuvFrame(1920, 1080, false, 1));
  Ref<HostFrame> dst(NewYuvFrame(1920, 1080, false, 2));
  ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kPreview, 0, 1, context), S_OK);
  ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kFinal, 0, 1, context), S_OK);
  ASSERT_EQ(library_.seen.size(), 2u);
  EXPECT_EQ(library_.seen[0].source.width, 480);
  EXPECT_EQ(library_.seen[0].source.height, 270);
  EXPECT_EQ(library_.seen[1].source.width, 1920);
  EXPECT_EQ(library_.seen[1].source.height, 1080);
  EXPECT_EQ(filter->EndRender(context), S_OK);
}

TEST_F(RenderPaths, PreviewFieldsAreScaledFieldByField) {
  SetPreview("1");
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  RenderContext* context = nullptr;
  ASSERT_EQ(filter->BeginRender(0, 0, &context), S_OK);
  Ref<HostFrame> src(NewUniformYuvFrame(32, 20, false, 120, 90, 160));
  Ref<HostFrame> marker(NewUniformYuvFrame(32, 20, false, 7, 7, 7));
  Ref<HostFrame> expected = Expected(src.Get(), marker.Get());
  Ref<HostFrame> dst(CopyFrame(marker.Get()));
  for (int32_t field = 0; field < 2; ++field) {
    Ref<HostFrame> before(CopyFrame(dst.Get()));
    ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kPreview, field, 2, context), S_OK);
    for (int y : ChangedRows(dst.Get(), before.Get())) EXPECT_EQ(y % 2, field) << y;
  }
  ASSERT_EQ(library_.seen.size(), 2u);
  // A 16 x 10 buffer, of which each field takes every other row.
  EXPECT_EQ(library_.seen[0].source.width, 16);
  EXPECT_EQ(library_.seen[0].source.height, 5);
  EXPECT_EQ(library_.seen[0].source.stride, 2 * 16 * 4);
  EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));
  EXPECT_EQ(filter->EndRender(context), S_OK);
}

TEST_F(RenderPaths, BypassShowsTheSourceWithTheEffectName) {
  SetPreview("3");
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  RenderContext* context = nullptr;
  ASSERT_EQ(filter->BeginRender(0, 0, &context), S_OK);
  Ref<HostFrame> src(NewYuvFrame(64, 48, true, 9));
  Ref<HostFrame> dst(NewUniformYuvFrame(64, 48, true, 7, 7, 7));
  served_.copier.ClearCalls();
  ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kPreview, 0, 1, context), S_OK);
  EXPECT_TRUE(library_.seen.empty());
  std::vector<host::HostFrameCopier::Call> calls = served_.copier.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mode, 3);
  EXPECT_EQ(calls[0].fieldIndex, 0);
  EXPECT_EQ(calls[0].source.right, 64);
  EXPECT_EQ(calls[0].destination.bottom, 48);
  Ref<HostFrame> expected(CopyFrame(src.Get()));
  DrawTextIntoYuvFrame(expected.Get(), "Pattern");
  EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));
  EXPECT_FALSE(SameFrame(dst.Get(), src.Get()));

  // Without the copier the preview cannot be made.
  served_.editor.WithdrawService(IID_IHvpFrameCopier);
  EXPECT_EQ(Filter(filter, src.Get(), dst.Get(), kPreview, 0, 1, context), E_FAIL);
  EXPECT_EQ(filter->EndRender(context), S_OK);
}

TEST_F(RenderPaths, StoredPreviewResolutionIsReadAtBeginRender) {
  SetPreview("1");
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  VHost& host = ObjectOf(filter)->Host();
  EXPECT_EQ(host.Window().uiSettings.previewResolution, 1);
  // A value from elsewhere (a restored blob) lasts until the next
  // BeginRender.
  UiSettings ui = host.Window().uiSettings;
  ui.previewResolution = 2;
  host.ApplyUiSettings(&ui);
  Ref<HostFrame> src(NewUniformYuvFrame(64, 36, false, 100, 128, 128));
  Ref<HostFrame> dst(NewYuvFrame(64, 36, false, 2));
  ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kPreview), S_OK);
  RenderContext* context = nullptr;
  ASSERT_EQ(filter->BeginRender(0, 0, &context), S_OK);
  EXPECT_EQ(host.Window().uiSettings.previewResolution, 1);
  EXPECT_EQ(host.Window().baselineUiSettings.previewResolution, 2);
  ASSERT_EQ(Filter(filter, src.Get(), dst.Get(), kPreview, 0, 1, context), S_OK);
  ASSERT_EQ(library_.seen.size(), 2u);
  EXPECT_EQ(library_.seen[0].source.width, 16);
  EXPECT_EQ(library_.seen[1].source.width, 32);
  EXPECT_EQ(filter->EndRender(context), S_OK);
}

// ---------------------------------------------------------------------------
// Keyers and transitions
// ---------------------------------------------------------------------------

TEST_F(RenderPaths, KeyerResultScaledByOpacityOverTheBackground) {
  Ref<HostFrame> background(NewUniformYuvFrame(12, 6, true, 60, 200, 70, 4096));
  Ref<HostFrame> src(NewYuvFrame(12, 6, true, 4));
  const std::vector<uint8_t> back = ToBgra(background.Get());
  struct Case {
    int32_t opacity;
    uint8_t effectAlpha;
  };
  const Case cases[] = {{4096, 255}, {0, 255}, {2048, 255}, {2048, 180}, {1000, 0}, {4096, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.opacity) + " alpha " + std::to_string(c.effectAlpha));
    library_.alpha = c.effectAlpha;
    library_.seen.clear();
    IHvpPlugInVideoMixer* keyer = NewKeyer();
    ASSERT_NE(keyer, nullptr);
    Ref<HostFrame> dst(NewUniformYuvFrame(12, 6, true, 7, 7, 7, 77));
    const RECT rect{0, 0, 12, 6};
    ASSERT_EQ(keyer->Render(background.Get(), src.Get(), dst.Get(), &rect, c.opacity, kClipLength, kFrameIndex, 0, 1,
                            kFinal, nullptr),
              S_OK);
    ASSERT_EQ(library_.seen.size(), 1u);
    EXPECT_FALSE(library_.seen[0].hadSecond);
    EXPECT_EQ(library_.seen[0].source.bottomUp, 1);

    // The effect's output with its alpha scaled, laid over the background
    // by the library's own compositing.
    std::vector<uint8_t> over = Patterned(ToBgra(src.Get()), c.effectAlpha);
    const int factor = std::clamp((c.opacity * 255 + 8) >> 12, 0, 255);
    for (size_t i = 3; i < over.size(); i += 4) over[i] = static_cast<uint8_t>(over[i] * factor / 255);
    std::vector<uint8_t> under = back;
    FrameRecord o{over.data(), 12, 6, 48, 4, 0, 0, Bgra8, 1};
    FrameRecord u{under.data(), 12, 6, 48, 4, 0, 0, Bgra8, 1};
    IFrameProcessor* fp = real_.Get()->CreateFrameProcessor();
    ASSERT_TRUE(fp->AlphaComposite(&o, &o, &u, false));
    fp->Release();
    Ref<HostFrame> expected(CopyFrame(dst.Get()));
    ConvertInto(over, 12, 6, expected.Get());
    EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));
    if (c.effectAlpha == 255 && c.opacity == 4096) {
      // Opaque and whole: the effect's colours.
      Ref<HostFrame> plain(CopyFrame(dst.Get()));
      ConvertInto(Patterned(ToBgra(src.Get()), 255), 12, 6, plain.Get());
      EXPECT_TRUE(SameFrame(dst.Get(), plain.Get()));
    }
    if (c.opacity == 0) {
      Ref<HostFrame> plain(CopyFrame(dst.Get()));
      ConvertInto(back, 12, 6, plain.Get());
      EXPECT_TRUE(SameFrame(dst.Get(), plain.Get()));
    }
  }
}

TEST_F(RenderPaths, KeyerPreviewScalesBothFrames) {
  SetPreview("1");
  IHvpPlugInVideoMixer* keyer = NewKeyer();
  ASSERT_NE(keyer, nullptr);
  RenderContext* context = nullptr;
  ASSERT_EQ(keyer->BeginRender(0, 0, &context), S_OK);
  Ref<HostFrame> background(NewUniformYuvFrame(16, 8, false, 60, 200, 70));
  Ref<HostFrame> src(NewUniformYuvFrame(16, 8, false, 150, 100, 120));
  Ref<HostFrame> dst(NewYuvFrame(16, 8, false, 3));
  const RECT rect{0, 0, 16, 8};
  ASSERT_EQ(keyer->Render(background.Get(), src.Get(), dst.Get(), &rect, 4096, kClipLength, kFrameIndex, 1, 2,
                          kPreview, context),
            S_OK);
  ASSERT_EQ(library_.seen.size(), 1u);
  EXPECT_EQ(library_.seen[0].source.width, 8);
  EXPECT_EQ(library_.seen[0].source.height, 2);
  EXPECT_EQ(library_.seen[0].timing.fieldOrder, 2);
  EXPECT_EQ(keyer->EndRender(context), S_OK);
  EXPECT_EQ(served_.contexts->Live(), 0);
}

TEST_F(RenderPaths, TransitionMixesTwoSources) {
  IHvpPlugInVideoMixer* transition = NewTransition();
  ASSERT_NE(transition, nullptr);
  CPlugInObject* object = ObjectOf(transition);
  EXPECT_EQ(object->GetPlugInType(), kPlugInTypeTransition);
  // A key the filter would read at frame 3 of 10; a transition reads the
  // first key.
  RenderTiming at = AtPosition(0.3);
  ParamValue* v = nullptr;
  ASSERT_TRUE(object->Host().SetKeyAt(0, &at, &v));
  *v = Slider(0.9f);

  RenderContext* context = reinterpret_cast<RenderContext*>(1);
  ASSERT_EQ(transition->BeginRender(1, 2, &context), S_OK);
  EXPECT_EQ(context, nullptr);
  for (const host::StandInHost::ServiceRequest& r : served_.editor.Requests()) {
    EXPECT_NE(r.iid, IID_IHvpRenderContext);
  }
  Ref<HostFrame> a(NewYuvFrame(10, 4, false, 1));
  Ref<HostFrame> b(NewYuvFrame(10, 4, false, 2));
  Ref<HostFrame> dst(NewYuvFrame(10, 4, false, 3));
  const RECT rect{0, 0, 10, 4};
  for (uint8_t alpha : {255, 0}) {
    library_.alpha = alpha;
    library_.seen.clear();
    ASSERT_EQ(transition->Render(a.Get(), b.Get(), dst.Get(), &rect, 0, kClipLength, kFrameIndex, 1, 2, kPreview,
                                 nullptr),
              S_OK);
    ASSERT_EQ(library_.seen.size(), 1u);
    const SeenProcess& seen = library_.seen[0];
    EXPECT_TRUE(seen.hadSecond);
    EXPECT_EQ(seen.second.bottomUp, 1);
    EXPECT_EQ(seen.source.height, 4);
    EXPECT_EQ(seen.timing.fieldOrder, 1);
    EXPECT_FLOAT_EQ(FloatOf(seen.values[0].value), 0.25f);
    // Opaque output shows the effect, transparent output shows B.
    Ref<HostFrame> expected(CopyFrame(dst.Get()));
    ConvertInto(alpha ? Patterned(ToBgra(a.Get()), 255) : ToBgra(b.Get()), 10, 4, expected.Get());
    EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));
  }
  EXPECT_EQ(transition->EndRender(nullptr), S_OK);
}

TEST_F(RenderPaths, TransitionBypassOnceTheHostStopsRendering) {
  SetPreview("3");
  IHvpPlugInVideoMixer* transition = NewTransition();
  ASSERT_NE(transition, nullptr);
  CPlugInObject* object = ObjectOf(transition);
  Ref<HostFrame> a(NewYuvFrame(20, 40, false, 1));
  Ref<HostFrame> b(NewYuvFrame(20, 40, false, 2));
  Ref<HostFrame> dst(NewYuvFrame(20, 40, false, 3));
  const RECT rect{0, 0, 20, 40};
  // While the host renders for good, the transition runs in full.
  ASSERT_EQ(transition->Render(a.Get(), b.Get(), dst.Get(), &rect, 0, kClipLength, kFrameIndex, 0, 1, kPreview,
                               nullptr),
            S_OK);
  EXPECT_EQ(library_.seen.size(), 1u);
  object->Host().HandleNotification(kNotifyRenderEnds);
  ASSERT_EQ(transition->Render(a.Get(), b.Get(), dst.Get(), &rect, 0, kClipLength, kFrameIndex, 0, 1, kPreview,
                               nullptr),
            S_OK);
  EXPECT_EQ(library_.seen.size(), 1u);
  // Left half from A, right half from B, then the name.
  Ref<HostFrame> expected(CopyFrame(b.Get()));
  for (int32_t y = 0; y < 40; ++y) std::memcpy(expected->Row(y), a->Row(y), 20);
  DrawTextIntoYuvFrame(expected.Get(), "Pattern");
  EXPECT_TRUE(SameFrame(dst.Get(), expected.Get()));
  EXPECT_EQ(transition->Render(a.Get(), b.Get(), dst.Get(), nullptr, 0, kClipLength, kFrameIndex, 0, 1, kPreview,
                               nullptr),
            E_FAIL);
}

// ---------------------------------------------------------------------------
// Render contexts and failures
// ---------------------------------------------------------------------------

TEST_F(RenderPaths, RenderContextsOfBeginAndEndRender) {
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  CPlugInObject* object = ObjectOf(filter);
  EXPECT_EQ(filter->BeginRender(5, 9, nullptr), E_POINTER);
  RenderContext* context = nullptr;
  ASSERT_EQ(filter->BeginRender(5, 9, &context), S_OK);
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->oddFields, nullptr);
  EXPECT_NE(context->evenFields, nullptr);
  std::vector<host::RenderContextLog::Call> calls = served_.contexts->Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].object, static_cast<int>(i));
    EXPECT_EQ(calls[i].kind, host::RenderContextLog::Kind::Begin);
    EXPECT_EQ(calls[i].values[0], 1);
    EXPECT_EQ(calls[i].values[1], 5);
    EXPECT_EQ(calls[i].values[2], 9);
  }
  for (const host::RenderContextLog::Made& m : served_.contexts->Objects()) {
    EXPECT_EQ(m.renderer, static_cast<IHvpPlugInRenderer*>(object));
    EXPECT_EQ(m.context, kContext);
  }
  EXPECT_EQ(filter->FilterSlot4(1, 2), S_OK);
  EXPECT_EQ(filter->EndRender(context), S_OK);
  EXPECT_EQ(served_.contexts->Live(), 0);
  EXPECT_EQ(filter->EndRender(nullptr), E_POINTER);

  // The host offers no render context: its answer, and nothing is left over.
  served_.editor.WithdrawService(IID_IHvpRenderContext);
  context = reinterpret_cast<RenderContext*>(1);
  EXPECT_EQ(filter->BeginRender(5, 9, &context), E_NOINTERFACE);
  EXPECT_EQ(context, nullptr);
  // A host that answers success with no object.
  int asked = 0;
  served_.editor.OfferService(IID_IHvpRenderContext, [&asked](IHvpPlugInRenderer*, HostContext, void** out) {
    ++asked;
    *out = nullptr;
    return S_OK;
  });
  EXPECT_TRUE(Failed(filter->BeginRender(5, 9, &context)));
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(served_.contexts->Live(), 0);

  // Keyers keep the same contexts.
  IHvpPlugInVideoMixer* keyer = NewKeyer();
  ASSERT_NE(keyer, nullptr);
  EXPECT_EQ(keyer->MixerSlot4(1, 2), S_OK);
  EXPECT_EQ(keyer->EndRender(nullptr), E_POINTER);
}

TEST_F(RenderPaths, FailuresLeaveTheDestinationAsItWas) {
  Ref<HostFrame> src(NewYuvFrame(8, 4, true, 5));
  host::FormatDesc bgraDesc;
  bgraDesc.width = 8;
  bgraDesc.height = 4;
  bgraDesc.bits = kBgraBits;
  Ref<HostFrame> bgraFrame(HostFrame::Create(bgraDesc));
  struct Case {
    const char* what;
    int framesAllowed;          // working frames the host makes
    bool makeEffects;
    bool frameProcessor;
    bool keyer;
    const char* preview;
    bool bgraDestination;
  };
  const Case cases[] = {
      {"no effect", 100, false, true, false, "0", false},
      {"first working frame refused", 0, true, true, false, "0", false},
      {"second working frame refused", 1, true, true, false, "0", false},
      {"background's working frame refused", 2, true, true, true, "0", false},
      {"keyer without frame processor", 100, true, false, true, "0", false},
      {"preview without frame processor", 100, true, false, false, "1", false},
      {"destination not a YUV frame", 100, true, true, false, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPreview(c.preview);
    library_.makeEffects = true;
    library_.offerFrameProcessor = true;
    CPlugInObject* object = NewObject(c.keyer ? 0x3C5 : 0x3C1);
    ASSERT_NE(object, nullptr);
    void* render = nullptr;
    ASSERT_EQ(object->QueryInterface(c.keyer ? IID_IHvpPlugInVideoMixer : IID_IHvpPlugInVideoFilter, &render), S_OK);
    object->Release();
    ReadPreviewResolution(object->Host());
    library_.makeEffects = c.makeEffects;
    library_.offerFrameProcessor = c.frameProcessor;
    FlakyHost flaky(&served_.editor);
    flaky.framesAllowed = c.framesAllowed;
    HostBinding bind(&flaky);
    Ref<HostFrame> dst(c.bgraDestination ? CopyFrame(bgraFrame.Get()) : NewUniformYuvFrame(8, 4, true, 7, 7, 7));
    Ref<HostFrame> before(CopyFrame(dst.Get()));
    const RECT rect{0, 0, 8, 4};
    HRESULT hr = c.keyer ? static_cast<IHvpPlugInVideoMixer*>(render)->Render(
                               src.Get(), src.Get(), dst.Get(), &rect, 4096, kClipLength, kFrameIndex, 0, 1, kPreview,
                               nullptr)
                         : static_cast<IHvpPlugInVideoFilter*>(render)->Render(
                               src.Get(), dst.Get(), &rect, kClipLength, kFrameIndex, 0, 1, kPreview, nullptr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(SameFrame(dst.Get(), before.Get()));
    EXPECT_EQ(src->RefCount(), 1);
    EXPECT_EQ(dst->RefCount(), 1);
  }
  library_.makeEffects = true;
  library_.offerFrameProcessor = true;

  // Missing frames.
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  Ref<HostFrame> dst(NewYuvFrame(8, 4, false, 1));
  const RECT rect{0, 0, 8, 4};
  EXPECT_EQ(filter->Render(nullptr, dst.Get(), &rect, 10, 1, 0, 1, kFinal, nullptr), E_FAIL);
  EXPECT_EQ(filter->Render(src.Get(), nullptr, &rect, 10, 1, 0, 1, kFinal, nullptr), E_FAIL);
}

TEST_F(RenderPaths, WithoutTheLibrary) {
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  LibraryBinding none(nullptr);
  Ref<HostFrame> src(NewYuvFrame(64, 48, false, 5));
  struct Case {
    const char* preview;
    uint32_t mode;
    HRESULT result;
  };
  // Only a bypass preview can be made, and it shows no name.
  const Case cases[] = {{"0", kFinal, E_FAIL}, {"0", kPreview, E_FAIL}, {"3", kFinal, S_OK}, {"3", kPreview, S_OK}};
  for (const Case& c : cases) {
    SetPreview(c.preview);
    ReadPreviewResolution(ObjectOf(filter)->Host());
    Ref<HostFrame> dst(NewUniformYuvFrame(64, 48, false, 7, 7, 7));
    EXPECT_EQ(Filter(filter, src.Get(), dst.Get(), c.mode), c.result) << c.preview << " " << c.mode;
    if (c.result == S_OK) {
      EXPECT_TRUE(SameFrame(dst.Get(), src.Get()));
    }
  }
}

}  // namespace

namespace {

// The build that keeps a frame history: every filter render leaves its
// source there, and GetFrame hands out copies of it until they come back.
TEST_F(RenderPaths, TheFrameHistoryBuildKeepsRenderedSources) {
  static const PluginBuild kHistoryBuild = {kTestEffectId, "Flash Remover", u"Korvane Video Plug-In Flash Remover Effect",
                                            u"Flash Remover", u"Korvane Flash Remover effect", true};
  SetPluginBuild(&kHistoryBuild);
  IHvpPlugInVideoFilter* filter = NewFilter();
  ASSERT_NE(filter, nullptr);
  VHost& host = ObjectOf(filter)->Host();
  Ref<HostFrame> src(NewYuvFrame(10, 6, false, 3));
  Ref<HostFrame> dst(NewYuvFrame(10, 6, false, 4));
  ASSERT_EQ(Filter(filter, src.Get(), dst.Get()), S_OK);
  ASSERT_NE(host.History(), nullptr);
  EXPECT_EQ(host.History()->Count(), 1u);

  RenderTiming at{};
  at.flags = RenderTimingFrameNumber;
  at.frameNumber = kFrameIndex;
  FrameRecord frame{};
  uint8_t* data = host.GetFrame(&at, &frame);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(frame.width, 10);
  EXPECT_EQ(frame.height, 6);
  // The copy holds the source the effect saw.
  ASSERT_FALSE(library_.seen.empty());
  const FrameRecord& seen = library_.seen.back().source;
  EXPECT_EQ(frame.stride, seen.stride);
  FrameRecord foreign = frame;
  foreign.data = dst->Pixels().data();
  EXPECT_FALSE(host.ReleaseFrame(foreign.data, &foreign));
  EXPECT_TRUE(host.ReleaseFrame(data, &frame));
  EXPECT_EQ(host.History()->HandedOut(), 0u);
  SetPluginBuild(&kTestBuild);

  // Every other build has no history.
  IHvpPlugInVideoFilter* plain = NewFilter();
  ASSERT_NE(plain, nullptr);
  VHost& other = ObjectOf(plain)->Host();
  ASSERT_EQ(Filter(plain, src.Get(), dst.Get()), S_OK);
  EXPECT_EQ(other.History(), nullptr);
  FrameRecord none{};
  EXPECT_EQ(other.GetFrame(&at, &none), nullptr);
  EXPECT_FALSE(other.ReleaseFrame(nullptr, &none));
}

}  // namespace
