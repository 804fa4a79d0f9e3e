#include "ImageLibrary.h"
#include "ImageOps.h"

void BindOwnLevelKernels(const platform::CpuFeatures& features) {
  BindFilterKernels(0, features);
  BindColorKernels(0, features);
}
