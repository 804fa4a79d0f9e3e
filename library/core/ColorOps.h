// Image operations on CImageBuffer (color group).
#pragma once

#include "ImageBuffer.h"
#include "platform/CpuFeatures.h"

// Chooses this group's kernels for a code path; false when it has none.
bool BindColorKernels(int path, const platform::CpuFeatures& features);
