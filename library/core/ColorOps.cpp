#include "ColorOps.h"

bool ConvertToGray(const CImageBuffer&, CImageBuffer&) { return false; }
bool ConvertRgbToYCbCr(const CImageBuffer&, CImageBuffer&) { return false; }
bool ConvertYCbCrToRgb(const CImageBuffer&, CImageBuffer&) { return false; }
bool ConvertRgbToYCbCr422(const CImageBuffer&, CImageBuffer&) { return false; }
bool ConvertYCbCr422ToRgb(const CImageBuffer&, CImageBuffer&) { return false; }
bool ConvertRgbToHsv(const CImageBuffer&, CImageBuffer&) { return false; }
bool ConvertHsvToRgb(const CImageBuffer&, CImageBuffer&) { return false; }
ColorTwist BuildBrightnessSaturationTwist(int, float, float) { return ColorTwist{}; }
bool AdjustBrightnessSaturation(const CImageBuffer&, CImageBuffer&, float, float, MemoryAllocator*) { return false; }

bool BindColorKernels(int, const platform::CpuFeatures&) { return true; }
