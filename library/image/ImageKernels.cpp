#include "ImageLibrary.h"
#include "ImageOps.h"
#include "KernelFamily.h"

bool BindImageKernels(int path, const platform::CpuFeatures& features) {
  BindKernelFamilies(BestKernelLevel(features));
  return BindCopyKernels(path, features) && BindMixKernels(path, features);
}
