#include "ImageLibrary.h"

bool BindImageKernels(int, const platform::CpuFeatures&) { return true; }
