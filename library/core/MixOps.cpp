#include "MixOps.h"

bool BindMixKernels(int, const platform::CpuFeatures&) { return true; }

bool MixImages(const CImageBuffer&, const CImageBuffer&, CImageBuffer&, float, float) { return false; }
bool MultiplyByColor(const CImageBuffer&, CImageBuffer&, const float[4]) { return false; }
bool AlphaCompositeFrames(const FrameRecord*, const FrameRecord*, FrameRecord*, bool) { return false; }
bool AlphaComposite(CImageBuffer&, const CImageBuffer&, const CImageBuffer&, bool) { return false; }
bool PremultiplyAlpha(const CImageBuffer&, CImageBuffer&) { return false; }
