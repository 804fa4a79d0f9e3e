// Creating, configuring and running effects in the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "TestFrames.h"
#include "TestVideoHost.h"
#include "library/image/ImageOps.h"
#include "library/core/LumaInterfaces.h"
#include "platform/Ref.h"

using EffectPtr = platform::Ref<IVideoEffect>;

// The host answers every declared parameter with its default.
inline void LoadDefaults(IVideoEffect* effect, TestVideoHost& host) {
  for (int i = 0;; ++i) {
    ParamInfo info;
    std::memset(&info, 0, sizeof(info));
    if (!effect->GetParamInfo(i, &info)) break;
    host.SetRaw(i, info.defaultValue);
  }
}

inline bool Render(IVideoEffect* effect, TestVideoHost& host, TestFrame& src, TestFrame& dst,
                   const RenderTiming* timing = nullptr) {
  static const RenderTiming progressive = ProgressiveTiming();
  FrameRecord s = src.Record();
  FrameRecord d = dst.Record();
  return effect->Process(&host, &s, nullptr, &d, timing ? timing : &progressive);
}

// A destination of the source's size and format, every byte a marker.
inline TestFrame MarkedLike(const TestFrame& src, uint8_t marker = 0xA5) {
  TestFrame dst(src.width, src.height, src.format, src.bytesPerPixel);
  dst.bottomUp = src.bottomUp;
  dst.Mark(marker);
  return dst;
}

// The plain blur of the library with the given kernel lengths.
inline TestFrame ReferenceBlur(TestFrame& src, float rx, float ry) {
  TestFrame out = MarkedLike(src);
  CImageBuffer s, d;
  FrameRecord sr = src.Record(), dr = out.Record();
  s.AttachFrame(&sr);
  d.AttachFrame(&dr);
  EXPECT_TRUE(BlurImage(s, d, rx, ry, nullptr));
  return out;
}
