// Image operations on CImageBuffer (copy group).
#pragma once

#include "ImageBuffer.h"
#include "platform/CpuFeatures.h"

// Chooses this group's kernels for a code path; false when it has none.
bool BindCopyKernels(int path, const platform::CpuFeatures& features);
