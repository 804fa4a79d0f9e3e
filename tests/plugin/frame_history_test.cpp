// The Flash Remover build's frame history: trimming by clip time and count,
// look-ups by time, position and frame number, and the release rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RenderFakes.h"
#include "plugin/FrameHistory.h"

namespace {

// A 6 x 4 Bgra8 frame whose bytes all hold `fill`.
struct Frame {
  explicit Frame(uint8_t fill, int32_t stride = 6 * 4) : bytes(static_cast<size_t>(4 * std::abs(stride)), fill) {
    record = {bytes.data(), 6, 4, stride, 4, 0, 0, Bgra8, 1};
    if (stride < 0) record.data = bytes.data() + 3 * -stride;
  }
  std::vector<uint8_t> bytes;
  FrameRecord record;
};

RenderTiming TimeAt(double time, int frame = 0, double position = 0.0) {
  RenderTiming t{};
  t.size = 56;
  t.flags = RenderTimingTime | RenderTimingPosition | RenderTimingFrameNumber;
  t.time = time;
  t.frameNumber = frame;
  t.position = position;
  t.frameRate = 25.0;
  return t;
}

RenderTiming Request(uint32_t flags, double time, int frame = 0, double position = 0.0) {
  RenderTiming t = TimeAt(time, frame, position);
  t.flags = flags;
  return t;
}

class FrameHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(library_.Get(), nullptr); }
  // The first byte of what a request is answered with; -1 for no answer.
  int Answer(const RenderTiming& request) {
    FrameRecord out{};
    if (!history_.Fetch(&request, &out, library_.Get())) return -1;
    const int v = out.data[0];
    EXPECT_TRUE(history_.Release(&out, true));
    return v;
  }
  void Store(uint8_t fill, const RenderTiming& timing) {
    Frame f(fill);
    history_.Store(library_.Get(), &f.record, &timing);
  }

  plugintest::RealLibrary library_;
  CFrameHistory history_;
};

TEST_F(FrameHistoryTest, KeepsTheLastTwoSecondsAndAtMostSixtyFour) {
  for (int i = 0; i <= 75; ++i) Store(static_cast<uint8_t>(i), TimeAt(i * 0.04, i));
  // 3.00 s newest; entries back to 1.00 s (age 2.0) stay: 51 of them.
  EXPECT_EQ(history_.Count(), 51u);
  EXPECT_NEAR(history_.TimingAt(history_.Count() - 1).time, 1.0, 1e-9);

  CFrameHistory fast;
  for (int i = 0; i < 100; ++i) {
    Frame f(1);
    const RenderTiming t = TimeAt(i * 0.001, i);
    fast.Store(library_.Get(), &f.record, &t);
  }
  EXPECT_EQ(fast.Count(), 64u);
}

TEST_F(FrameHistoryTest, TheSameTimeTwiceKeepsOnlyTheNewer) {
  Store(1, TimeAt(0.5));
  Store(2, TimeAt(0.5));
  EXPECT_EQ(history_.Count(), 1u);
  EXPECT_EQ(Answer(Request(RenderTimingTime, 0.5)), 2);
}

TEST_F(FrameHistoryTest, LookUpsByTimePositionAndFrameNumber) {
  Store(96, TimeAt(0.96, 8, 0.2));
  Store(100, TimeAt(1.00, 9, 0.3));
  Store(104, TimeAt(1.04, 10, 0.4));
  struct Case {
    RenderTiming request;
    int answer;
  };
  const Case cases[] = {
      {Request(RenderTimingTime, 1.00), 100},
      {Request(RenderTimingTime, 0.99), 96},
      {Request(RenderTimingTime, 1.02), 100},
      {Request(RenderTimingTime, 5.0), 104},  // nothing within reach: the newest
      {Request(RenderTimingPosition, 0, 0, 0.3), 100},
      {Request(RenderTimingPosition, 0, 0, 0.25), 96},
      // The newest entry is never compared: frame 10 is answered by 9.
      {Request(RenderTimingFrameNumber, 0, 10), 100},
      {Request(RenderTimingFrameNumber, 0, 8), 96},
      {Request(0, 1.0), 104},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(c.request), c.answer) << c.request.flags << " " << c.request.time;
  EXPECT_EQ(history_.HandedOut(), 0u);

  FrameRecord out{};
  const RenderTiming r = Request(RenderTimingTime, 1.0);
  EXPECT_FALSE(history_.Fetch(nullptr, &out, library_.Get()));
  EXPECT_FALSE(history_.Fetch(&r, nullptr, library_.Get()));
  EXPECT_FALSE(history_.Fetch(&r, &out, nullptr));
  CFrameHistory empty;
  EXPECT_FALSE(empty.Fetch(&r, &out, library_.Get()));
}

TEST_F(FrameHistoryTest, CopiesKeepTheMemoryOrderOfNegativeStrides) {
  Frame f(0, -24);
  for (int y = 0; y < 4; ++y) std::memset(f.record.data + y * f.record.stride, 10 + y, 24);
  const RenderTiming t = TimeAt(0.0);
  history_.Store(library_.Get(), &f.record, &t);
  FrameRecord out{};
  ASSERT_TRUE(history_.Fetch(&t, &out, library_.Get()));
  EXPECT_EQ(out.stride, -24);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(out.data[y * out.stride], 10 + y);
  EXPECT_TRUE(history_.Release(&out, true));
}

TEST_F(FrameHistoryTest, OnlyWhatWasHandedOutIsFreed) {
  Store(7, TimeAt(0.0));
  const RenderTiming r = Request(RenderTimingTime, 0.0);
  FrameRecord out{};
  ASSERT_TRUE(history_.Fetch(&r, &out, library_.Get()));

  // A foreign record, and the handed-out one with its size changed.
  Frame foreign(1);
  EXPECT_FALSE(history_.Release(&foreign.record, true));
  FrameRecord changed = out;
  changed.height = 400;
  EXPECT_FALSE(history_.Release(&changed, true));
  EXPECT_EQ(history_.HandedOut(), 1u);
  // Not owned: nothing to free.
  EXPECT_TRUE(history_.Release(&foreign.record, false));

  FrameRecord copy = out;
  EXPECT_TRUE(history_.Release(&out, true));
  EXPECT_EQ(out.data, nullptr);
  EXPECT_FALSE(history_.Release(&copy, true));  // twice
  EXPECT_EQ(history_.HandedOut(), 0u);
}

TEST_F(FrameHistoryTest, StoreNeedsAFrameATimingAndALibrary) {
  Frame f(3);
  const RenderTiming t = TimeAt(0.0);
  history_.Store(nullptr, &f.record, &t);
  history_.Store(library_.Get(), &f.record, nullptr);
  FrameRecord flat = f.record;
  flat.height = 0;
  history_.Store(library_.Get(), &flat, &t);
  EXPECT_EQ(history_.Count(), 0u);
}

}  // namespace
