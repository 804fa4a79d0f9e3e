// Image operations on CImageBuffer (filter group).
#pragma once

#include "ImageBuffer.h"
#include "platform/CpuFeatures.h"

// Chooses this group's kernels for a code path; false when it has none.
bool BindFilterKernels(int path, const platform::CpuFeatures& features);
