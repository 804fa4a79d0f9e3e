// Rolling Shutter: corrects the skew of footage whose rows were exposed one
// after another. The camera's motion per frame (RollingShutterAnalysis.h)
// gives a shear and a change of height by a percentage of the motion, in
// the direction the sensor was scanned; the frame is warped against it and
// the strips the warped picture leaves are filled as Border Fill says.
#pragma once

#include "VideoEffectBase.h"
#include "library/image/QuadWarpOps.h"

class CSkewscanFixer final : public CVideoEffectBase {
 public:
  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;

  enum class Outcome { Failed, Unshifted, Corrected };

 private:
  Outcome CorrectFrame(IVideoHost* host, const FrameRecord* source, FrameRecord* destination,
                       const RenderTiming* timing);
  bool CorrectFrameFloat(IVideoHost* host, const FrameRecord* source, FrameRecord* destination,
                         const RenderTiming* timing);
};

IVideoEffect* CreateRollingShutterEffect();

// "Border Fill" items; the quad modes of BuildWarpQuad besides kWholeFrame.
enum RsBorderFill { kFillSource = 0, kFillZoom = 1, kFillStretch = 2 };
inline constexpr int kWholeFrame = 3;

// Pixel shifts of the correction for a measured motion (analysis-image
// pixels) on a w x h picture: the shear across, and the change of height.
struct RsShift {
  int dx = 0;
  int dy = 0;
};
RsShift CorrectionShift(double motionX, double motionY, int w, int h, float correction, bool field);

// The destination quad of the picture for a fill mode (kWholeFrame: the
// frame itself), corners top-left, top-right, bottom-right, bottom-left.
WarpQuad BuildWarpQuad(int mode, int w, int h, int dx, int dy);
// Border band 5..10 of the Stretch fill: the thin source strip at the
// frame's edge and the gap it is stretched over; false for a band that the
// shifts leave without a gap.
bool BuildBorderQuads(int band, int w, int h, int dx, int dy, WarpQuad* strip, WarpQuad* gap);
// The bands in the order they are drawn.
inline constexpr int kBorderBands[] = {5, 7, 9, 10, 6, 8};
