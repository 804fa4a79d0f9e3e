#include "CopyOps.h"

bool BindCopyKernels(int, const platform::CpuFeatures&) { return true; }
