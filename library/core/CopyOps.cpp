#include "CopyOps.h"

bool BindCopyKernels(int, const platform::CpuFeatures&) { return true; }

bool CopyImage(const CImageBuffer&, CImageBuffer&) { return false; }
bool CopyRegion(const CImageBuffer&, CImageBuffer&, int, int, int, int, int, int) { return false; }
bool CopyChannel(const CImageBuffer&, CImageBuffer&, int, int) { return false; }
bool CopyChannelAt(const CImageBuffer&, CImageBuffer&, int, int, int) { return false; }
bool SetChannel(CImageBuffer&, int, uint8_t) { return false; }
bool InvertChannel(CImageBuffer&, int) { return false; }
bool InvertImage(const CImageBuffer&, CImageBuffer&) { return false; }
bool FillImage(CImageBuffer&, uint32_t) { return false; }
bool ReverseChannels(const CImageBuffer&, CImageBuffer&) { return false; }
bool SwapChannelsInPlace(CImageBuffer&, const int[4]) { return false; }
bool ConvertPixelFormat(const CImageBuffer&, CImageBuffer&) { return false; }
bool ConvertBgraToRgb(const CImageBuffer&, CImageBuffer&) { return false; }
bool ConvertRgbToBgra(const CImageBuffer&, CImageBuffer&, uint8_t) { return false; }
bool CopyReplicateBorder(const CImageBuffer&, CImageBuffer&, int, int) { return false; }
bool ClampFloatImage(CImageBuffer&) { return false; }
