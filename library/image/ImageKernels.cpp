#include "ImageLibrary.h"
#include "ImageOps.h"

bool BindImageKernels(int path, const platform::CpuFeatures& features) {
  return BindCopyKernels(path, features) && BindMixKernels(path, features) && BindFilterKernels(path, features) &&
         BindColorKernels(path, features);
}
