// Flash Remover: a frame whose mean level jumps above an earlier frame's by
// more than a threshold fraction is replaced by the earlier frame, or mixed
// with it so that it rises by that fraction only. Earlier frames come from
// the library's cross-frame cache, or from the host when it can fetch them.
#pragma once

#include "VideoEffectBase.h"

class CStrobeguard final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;

  // A host frame numbered `frame` attached to `image`; the token to give
  // it back with, or null.
  static uint8_t* FetchHostFrame(IVideoHost* host, const RenderTiming& timing, int frame, CImageBuffer& image);

 private:
  bool ProcessFromCache(IVideoHost* host, const FrameRecord* source, FrameRecord* destination,
                        const RenderTiming& timing);
  bool ProcessFromHost(IVideoHost* host, const FrameRecord* source, FrameRecord* destination,
                       const RenderTiming& timing);
};

IVideoEffect* CreateFlashRemoverEffect();

// Mean luma level in [0, 1]; 0 for formats without colour.
double MeanLevel(const CImageBuffer& image);

// The render's frame number: the timing's own when it has one, else the
// rounded frame rate times time.
int FrameNumberOf(const RenderTiming& timing);
