// Split Screen: keeps the picture on one side of a straight line and makes
// the other side transparent, so that the host shows its background there;
// the picture can be moved and enlarged in its half, and the split marked
// with a coloured line whose edges, like the transition, Feather softens.
#pragma once

#include "VideoEffectBase.h"

class CHalfview final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;
};

IVideoEffect* CreateSplitScreenEffect();

// The line's pixel measures for a working frame whose smaller side is
// `shortSide`: width m, soft edge n and strength k; no line at all when the
// width is too small to see (or the frame too small to hold one).
struct SplitLineMeasures {
  int lineWidth;  // m
  int softEdge;   // n
  float strength;  // k
  bool drawLine;
};
SplitLineMeasures MeasureSplitLine(int shortSide, float lineWidth, float feather);
