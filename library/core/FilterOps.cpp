#include "FilterOps.h"

int BuildTriangleKernelInt(int, int32_t*) { return 0; }
float BuildTriangleKernelFloat(int, float*) { return 0.0f; }
bool FilterRow(const CImageBuffer&, CImageBuffer&, const int32_t*, int, int, int, int) { return false; }
bool FilterRow(const CImageBuffer&, CImageBuffer&, const float*, int, int, int, int) { return false; }
bool FilterColumn(const CImageBuffer&, CImageBuffer&, const int32_t*, int, int, int, int) { return false; }
bool FilterColumn(const CImageBuffer&, CImageBuffer&, const float*, int, int, int, int) { return false; }
bool BlurImage(const CImageBuffer&, CImageBuffer&, float, float, MemoryAllocator*) { return false; }
bool Filter3x3(const CImageBuffer&, CImageBuffer&, const float[9]) { return false; }
bool ResizeRegion(const CImageBuffer&, CImageBuffer&, int, int, int, int, int, int, int, int) { return false; }

bool BindFilterKernels(int, const platform::CpuFeatures&) { return true; }
