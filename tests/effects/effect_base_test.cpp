#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "TestFrames.h"
#include "library/effects/VideoEffectBase.h"

namespace {

// Which layout the body saw, as plain values.
struct Seen {
  int calls = 0;
  bool isFloat = false;
  int alpha = -1, firstColor = -1;
  size_t sampleBytes = 0;
};

Seen Dispatch(int format, bool* handled) {
  Seen seen;
  *handled = WithFourChannelLayout(format, [&](auto layout) {
    using L = decltype(layout);
    ++seen.calls;
    seen.isFloat = L::isFloat;
    seen.alpha = L::Order::A;
    seen.firstColor = L::Order::FirstColor;
    seen.sampleBytes = sizeof(typename L::Sample);
    static_assert(L::isFloat == std::is_same_v<typename L::Sample, float>);
  });
  return seen;
}

TEST(WithFourChannelLayout, RunsTheBodyOnceWithTheFormatsLayout) {
  for (int format : {Bgra8, Argb8, Bgra32f, Argb32f}) {
    bool handled = false;
    const Seen seen = Dispatch(format, &handled);
    EXPECT_TRUE(handled) << format;
    EXPECT_EQ(seen.calls, 1) << format;
    EXPECT_EQ(seen.isFloat, IsFloatFormat(format)) << format;
    EXPECT_EQ(seen.alpha, AlphaChannelOf(format)) << format;
    EXPECT_EQ(seen.firstColor, IsAlphaFirst(format) ? 1 : 0) << format;
    EXPECT_EQ(seen.sampleBytes * 4, static_cast<size_t>(BytesPerPixelOf(format))) << format;
  }
  for (int format : {2, 5, int{Gray8}, int{Gray32f}, 8, -1}) {
    bool handled = true;
    EXPECT_EQ(Dispatch(format, &handled).calls, 0) << format;
    EXPECT_FALSE(handled) << format;
  }
}

TEST(RenderViews, AreaIsTheCommonAreaOfBothFrames) {
  TestFrame src(7, 3, Bgra8), dst(5, 4, Bgra8);
  FrameRecord s = src.Record(), d = dst.Record();
  RenderViews views;
  ASSERT_TRUE(views.Attach(&s, &d));
  EXPECT_EQ(views.Area().width, 5);
  EXPECT_EQ(views.Area().height, 3);
  EXPECT_EQ(views.Width(), 5);
  EXPECT_EQ(views.Height(), 3);
  EXPECT_EQ(views.dstArea.width, 5);
  EXPECT_EQ(views.dstArea.height, 3);
  EXPECT_FALSE(views.Area().Empty());
}

}  // namespace
