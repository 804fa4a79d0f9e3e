// Image operations on CImageBuffer (mix group).
#pragma once

#include "ImageBuffer.h"
#include "platform/CpuFeatures.h"

// Chooses this group's kernels for a code path; false when it has none.
bool BindMixKernels(int path, const platform::CpuFeatures& features);
