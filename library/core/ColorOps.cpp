#include "ColorOps.h"

bool BindColorKernels(int, const platform::CpuFeatures&) { return true; }
