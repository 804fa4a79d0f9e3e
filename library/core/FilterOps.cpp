#include "FilterOps.h"

bool BindFilterKernels(int, const platform::CpuFeatures&) { return true; }
