#include "MixOps.h"

bool BindMixKernels(int, const platform::CpuFeatures&) { return true; }
